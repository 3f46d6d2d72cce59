#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

#include <QVariantMap>
namespace cloud {
class DocumentSnapshot;
}

// How urgent an update is for the running version.
enum class UpdateUrgency { upToDate, optional, required };

// The kinds of download that can be installed without the browser. Only the Windows installer
// arises in this program; the two macOS kinds are read from the document and never used.
enum class InstallFormat { macZip, macDmg, windowsInstaller };

// Which downloads of a release the running system can use. Only Windows runs the published
// installer; every other system is sent to the general download page.
enum class ReleasePlatform { windows, other };

constexpr ReleasePlatform currentReleasePlatform()
{
#ifdef Q_OS_WIN
    return ReleasePlatform::windows;
#else
    return ReleasePlatform::other;
#endif
}

// A download that can be installed without the browser.
struct UpdatePayload {
    QString url;
    InstallFormat format = InstallFormat::windowsInstaller;
    QString sha256; // lower-case hexadecimal; never empty (see AppRelease::installPayload)
};

// The release document holds a value that is not text where text belongs.
class AppReleaseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The publisher's announcement of the newest version ("app_config/release"), read only. The
// application never writes it.
struct AppRelease {
    QString latestVersion; // never empty
    std::optional<QString> minSupportedVersion;
    std::optional<QString> downloadUrl;
    std::optional<QString> downloadUrlMacOS;
    std::optional<QString> downloadUrlWindows;
    std::optional<QString> updateZipUrlMacOS;
    std::optional<QString> sha256MacOS;
    std::optional<QString> sha256MacOSZip;
    std::optional<QString> sha256Windows;
    std::optional<QString> notes;

    // None when the document does not exist or has no usable latestVersion. Throws
    // AppReleaseFormatError when a field holds something other than text.
    static std::optional<AppRelease> fromDoc(const cloud::DocumentSnapshot &doc);
    static std::optional<AppRelease> fromMap(const QVariantMap &data);

    // −1, 0 or 1. Versions compare by their dot-separated digit runs, ignoring pre-release and
    // build suffixes; runs of any length compare exactly (they are never converted to numbers).
    static int compareVersions(const QString &a, const QString &b);

    UpdateUrgency urgencyFor(const QString &runningVersion) const;

    // The installer that can be downloaded, checked and started in place: a Windows ".exe"
    // link with a published digest, on Windows. Without a digest the update goes through the
    // browser like any link that is not an installer: nothing unverified is ever run.
    std::optional<UpdatePayload> installPayload(ReleasePlatform platform = currentReleasePlatform()) const;
    bool installsAutomatically(ReleasePlatform platform = currentReleasePlatform()) const;
    bool canInstallInPlace(ReleasePlatform platform = currentReleasePlatform()) const;
    // The page to open in the browser: on Windows the Windows download, else the general page.
    std::optional<QString> downloadUrlForPlatform(ReleasePlatform platform = currentReleasePlatform()) const;

    bool operator==(const AppRelease &) const = default;
};
