/*
 * Turns the fields of a release document into an AppRelease and works out how urgent an update is
 * and which link to use. Text fields pass through one reader that tells absent from malformed, so
 * later code only tests for presence. Urgency rests on comparing versions as digit strings, part
 * by part. Both installation queries build on one payload decision, which needs Windows, an .exe
 * link and a digest.
 */
#include "src/features/update/models/app_release.h"

#include "cloud/firestore.h"

#include <QUrl>
#include <QVariantMap>

namespace {

// Text or absent; trimmed; empty reads as absent. Anything else is a malformed document.
std::optional<QString> readText(const QVariantMap &data, const QString &key, bool lowerCase = false)
{
    const QVariant value = data.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A number or list throws instead of being converted, so a version stored as the number 1.2 is
    // reported rather than guessed at.
    if (value.typeId() != QMetaType::QString)
        throw AppReleaseFormatError("release field \"" + key.toStdString() + "\" is not text");
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (lowerCase)
        text = text.toLower();
    return text;
}

// The version's dot-separated parts as digit strings without leading zeros ("" is zero).
QList<QStringView> segments(QStringView version, QList<QString> &storage)
{
    version = version.trimmed();
    if (const qsizetype plus = version.indexOf(u'+'); plus >= 0)
        version = version.left(plus);
    if (const qsizetype dash = version.indexOf(u'-'); dash >= 0)
        version = version.left(dash);
    QList<QStringView> parts;
    for (QStringView part : version.split(u'.')) {
        // Only ASCII digits are kept, so "v2" becomes "2", and "1.02.0+7" ends up as "1", "2" and
        // "".
        QString digits;
        for (QChar c : part)
            if (c >= u'0' && c <= u'9')
                digits += c;
        qsizetype first = 0;
        while (first < digits.size() && digits.at(first) == u'0')
            ++first;
        // The views refer to the text of the strings in storage. That text stays put when the list
        // grows, but the caller must keep storage alive while it uses the parts.
        storage.append(digits.mid(first));
        parts.append(storage.constLast());
    }
    return parts;
}

// Needs both runs free of leading zeros: the longer one is then the larger number, as "10" over
// "9", and equal lengths compare correctly character by character.
int compareDigits(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Looks at the path alone, in lower case, so a query after "Setup.EXE" does not hide the
// extension. An address that fails strict parsing counts as an empty path.
bool hasExtension(const QString &url, const QString &extension)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    return path.endsWith(extension);
}

} // namespace

std::optional<AppRelease> AppRelease::fromDoc(const cloud::DocumentSnapshot &doc)
{
    if (!doc.exists())
        return std::nullopt;
    return fromMap(doc.data());
}

std::optional<AppRelease> AppRelease::fromMap(const QVariantMap &data)
{
    // Read first: without a version the result is empty before another field is looked at, so a
    // malformed one beside it does not throw.
    const std::optional<QString> latest = readText(data, QStringLiteral("latestVersion"));
    if (!latest)
        return std::nullopt;
    AppRelease release;
    release.latestVersion = *latest;
    release.minSupportedVersion = readText(data, QStringLiteral("minSupportedVersion"));
    release.downloadUrl = readText(data, QStringLiteral("downloadUrl"));
    release.downloadUrlMacOS = readText(data, QStringLiteral("downloadUrlMacOS"));
    release.downloadUrlWindows = readText(data, QStringLiteral("downloadUrlWindows"));
    release.updateZipUrlMacOS = readText(data, QStringLiteral("updateZipUrlMacOS"));
    release.sha256MacOS = readText(data, QStringLiteral("sha256MacOS"), true);
    release.sha256MacOSZip = readText(data, QStringLiteral("sha256MacOSZip"), true);
    release.sha256Windows = readText(data, QStringLiteral("sha256Windows"), true);
    release.notes = readText(data, QStringLiteral("notes"));
    return release;
}

int AppRelease::compareVersions(const QString &a, const QString &b)
{
    QList<QString> storageA, storageB;
    const QList<QStringView> left = segments(a, storageA);
    const QList<QStringView> right = segments(b, storageB);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing part counts as zero, which makes "1.2" equal to "1.2.0".
        const QStringView x = i < left.size() ? left.at(i) : QStringView();
        const QStringView y = i < right.size() ? right.at(i) : QStringView();
        if (const int order = compareDigits(x, y); order != 0)
            return order;
    }
    return 0;
}

UpdateUrgency AppRelease::urgencyFor(const QString &runningVersion) const
{
    // The minimum outranks the optional case. With minimum 1.5 and latest 2.0, version 1.4 gives
    // required, 1.5 optional and 2.0 upToDate.
    if (minSupportedVersion && compareVersions(runningVersion, *minSupportedVersion) < 0)
        return UpdateUrgency::required;
    if (compareVersions(runningVersion, latestVersion) < 0)
        return UpdateUrgency::optional;
    return UpdateUrgency::upToDate;
}

std::optional<UpdatePayload> AppRelease::installPayload(ReleasePlatform platform) const
{
    if (platform != ReleasePlatform::windows || !downloadUrlWindows || !sha256Windows)
        return std::nullopt;
    if (!hasExtension(*downloadUrlWindows, QStringLiteral(".exe")))
        return std::nullopt;
    return UpdatePayload{*downloadUrlWindows, InstallFormat::windowsInstaller, *sha256Windows};
}

bool AppRelease::installsAutomatically(ReleasePlatform platform) const
{
    const std::optional<UpdatePayload> payload = installPayload(platform);
    return payload && payload->format != InstallFormat::macDmg;
}

bool AppRelease::canInstallInPlace(ReleasePlatform platform) const
{
    return installPayload(platform).has_value();
}

std::optional<QString> AppRelease::downloadUrlForPlatform(ReleasePlatform platform) const
{
    // Windows without its own link falls back to the general one, which may itself be absent.
    if (platform == ReleasePlatform::windows && downloadUrlWindows)
        return downloadUrlWindows;
    return downloadUrl;
}
