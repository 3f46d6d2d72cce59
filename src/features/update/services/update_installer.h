#pragma once

#include "src/features/update/models/app_release.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A failure the user should read: one sentence. Its text form is "UpdateInstallException: "
// and the sentence.
class UpdateInstallException : public std::runtime_error {
public:
    explicit UpdateInstallException(QString message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// What starting the installer came to: started, or the reason it did not start.
struct InstallerStart {
    bool started = false;
    QString error; // for the log
};

// Downloads the published installer into a new private folder, checks it against the published
// SHA-256 digest and starts it, detached, for a silent install that closes and restarts the
// application. Every download gets a folder of its own (owner-only, under the system temporary
// folder) and the fixed file name "Brisko-<version>.<ext>", so nothing in the link decides
// where the file goes, and the file that is started is the one that was checked.
class UpdateInstaller {
public:
    using Progress = std::function<void(std::optional<double>)>;
    using ProcessStarter = std::function<QCoro::Task<InstallerStart>(QString program, QStringList arguments)>;

    struct Options {
        std::chrono::milliseconds stallTimeout{30'000};
        // How long a started installer must keep running (or end successfully) to count as
        // started: an installer whose elevation prompt is cancelled ends at once with an error.
        std::chrono::milliseconds startConfirmation{10'000};
        QString temporaryRoot;                // empty: the system temporary folder
        std::optional<QSslConfiguration> tls; // tests trust their own certificate
        ProcessStarter startProcess;          // empty: a detached process of the system
    };

    UpdateInstaller();
    explicit UpdateInstaller(Options options);
    virtual ~UpdateInstaller(); // cancels a running download
    UpdateInstaller(const UpdateInstaller &) = delete;
    UpdateInstaller &operator=(const UpdateInstaller &) = delete;

    static const QStringList &installerArguments(); // "/SILENT" "/CLOSEAPPLICATIONS" ...
    // "Brisko-" + the version reduced to safe characters + "." + the format's extension.
    static QString fileNameFor(InstallFormat format, const QString &version);

    // The downloaded file's path. Throws UpdateInstallException with the user's sentence, or
    // a plain error when the private folder cannot be made.
    virtual QCoro::Task<QString> download(QString url, InstallFormat format, Progress progress, QString version);
    // Deletes the file and throws UpdateInstallException when its digest differs.
    virtual QCoro::Task<> verify(QString file, QString expectedSha256);
    // True once the installer runs; throws UpdateInstallException when it could not start.
    virtual QCoro::Task<bool> apply(QString file, InstallFormat format);

    // Ends a running download at once (it fails as cancelled).
    void cancel();

private:
    struct Shared;
    Options m_options;
    std::shared_ptr<Shared> m_shared;
};

// The system's detached process start, confirmed as described at Options::startConfirmation.
QCoro::Task<InstallerStart> startDetachedInstaller(QString program, QStringList arguments,
                                                   std::chrono::milliseconds confirmation);
