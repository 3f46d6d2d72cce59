#include "src/features/update/services/update_installer.h"

#include "cloud/work_pools.h"
#include "src/features/update/services/update_download.h"
#include "src/features/update/services/update_messages.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifndef BRISKO_WEBSITE_DOMAIN
#define BRISKO_WEBSITE_DOMAIN "brisko.app"
#endif

QString update_messages::websiteDomain()
{
    return QStringLiteral(BRISKO_WEBSITE_DOMAIN);
}

QString update_messages::checksumMismatch()
{
    return QStringLiteral("The downloaded file did not match its published checksum and was discarded. Download from " BRISKO_WEBSITE_DOMAIN " instead.");
}

UpdateInstallException::UpdateInstallException(QString message)
    : std::runtime_error(QString(QStringLiteral("UpdateInstallException: ") + message).toStdString())
    , m_message(std::move(message))
{
}

// What running downloads and made folders outlive the installer by: a download resumes after
// the installer that started it may be gone, so it reaches this and never the installer.
struct UpdateInstaller::Shared {
    QSet<UpdateDownload *> running;
    QString lastFolder; // this process's previous download folder, removed at the next one
};

namespace {

const QString kFolderPrefix = QStringLiteral("brisko_update-");

// The folders earlier downloads left in `root` (another run's, a crashed one's, the one an
// installer was started from): "brisko_update-" and the six characters mkdtemp adds, the user's
// own, no link, untouched for ten minutes, so a download another Brisko of the same user is
// running right now keeps its folder.
void removeEarlierDownloads(const QString &root)
{
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-10 * 60);
    const QFileInfoList entries = QDir(root).entryInfoList({kFolderPrefix + QStringLiteral("??????")},
                                                           QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || entry.lastModified().toUTC() > settled)
            continue;
#ifdef Q_OS_UNIX
        if (entry.ownerId() != ::getuid())
            continue;
#endif
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

QString extensionFor(InstallFormat format)
{
    switch (format) {
    case InstallFormat::macZip:
        return QStringLiteral("zip");
    case InstallFormat::macDmg:
        return QStringLiteral("dmg");
    case InstallFormat::windowsInstaller:
        break;
    }
    return QStringLiteral("exe");
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

UpdateInstaller::UpdateInstaller()
    : UpdateInstaller(Options{})
{
}

UpdateInstaller::UpdateInstaller(Options options)
    : m_options(std::move(options))
    , m_shared(std::make_shared<Shared>())
{
}

UpdateInstaller::~UpdateInstaller()
{
    cancel();
}

void UpdateInstaller::cancel()
{
    const QSet<UpdateDownload *> running = m_shared->running;
    for (UpdateDownload *download : running)
        download->cancel();
}

const QStringList &UpdateInstaller::installerArguments()
{
    static const QStringList arguments{QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                       QStringLiteral("/RESTARTAPPLICATIONS"), QStringLiteral("/NORESTART")};
    return arguments;
}

QString UpdateInstaller::fileNameFor(InstallFormat format, const QString &version)
{
    // Letters, digits, dots, hyphens, pluses and underscores; no run of dots, none at either end.
    QString safe = version;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.+_-]")), QStringLiteral("_"));
    safe.replace(QRegularExpression(QStringLiteral("\\.{2,}")), QStringLiteral("."));
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    while (safe.endsWith(u'.'))
        safe.chop(1);
    safe.truncate(64);
    if (safe.isEmpty())
        safe = QStringLiteral("update");
    return QStringLiteral("Brisko-") + safe + u'.' + extensionFor(format);
}

QCoro::Task<QString> UpdateInstaller::download(QString url, InstallFormat format, Progress progress, QString version)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0
        || parsed.host().isEmpty())
        throw UpdateInstallException(update_messages::notSecure());

    // Copied into the frame: nothing below may reach `this` once the download has been awaited.
    const std::shared_ptr<Shared> shared = m_shared;
    if (!shared->lastFolder.isEmpty()) {
        QDir(shared->lastFolder).removeRecursively();
        shared->lastFolder.clear();
    }
    // A new folder that only this user can enter (mkdtemp), never a shared, predictable one;
    // what earlier downloads left behind goes first.
    const QString root = m_options.temporaryRoot.isEmpty() ? QDir::tempPath() : m_options.temporaryRoot;
    removeEarlierDownloads(root);
    QTemporaryDir folder(root + u'/' + kFolderPrefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("cannot create a download folder under " + root.toStdString() + ": "
                                 + folder.errorString().toStdString());
    folder.setAutoRemove(false);
    const QString folderPath = folder.path();
    QFile::setPermissions(folderPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = folderPath + u'/' + fileNameFor(format, version);

    UpdateDownload job(parsed, path, {m_options.stallTimeout, m_options.tls}, std::move(progress));
    shared->running.insert(&job);
    job.start();
    if (job.outcome() == UpdateDownload::Outcome::running) {
        auto finished = qCoro(&job, &UpdateDownload::finished);
        co_await std::move(finished);
    }
    shared->running.remove(&job);
    if (job.outcome() != UpdateDownload::Outcome::done) {
        QDir(folderPath).removeRecursively(); // no partial file is left behind
        if (job.outcome() == UpdateDownload::Outcome::cancelled)
            throw UpdateInstallException(update_messages::downloadFailed());
        throw UpdateInstallException(job.error());
    }
    shared->lastFolder = folderPath;
    co_return path;
}

QCoro::Task<> UpdateInstaller::verify(QString file, QString expectedSha256)
{
    // Hashed away from the UI thread, reading the file as a stream.
    QFuture<QString> future = QtConcurrent::run(&cloud::waitPool(), sha256Of, file);
    const QString actual = co_await future;
    if (actual == expectedSha256.trimmed().toLower())
        co_return;
    QFile::remove(file);
    throw UpdateInstallException(update_messages::checksumMismatch());
}

QCoro::Task<bool> UpdateInstaller::apply(QString file, InstallFormat format)
{
    if (format != InstallFormat::windowsInstaller)
        throw UpdateInstallException(update_messages::cannotStart());
    InstallerStart start;
    try {
        if (m_options.startProcess) {
            start = co_await m_options.startProcess(file, installerArguments());
        } else {
            start = co_await startDetachedInstaller(file, installerArguments(), m_options.startConfirmation);
        }
    } catch (const UpdateInstallException &) {
        throw;
    } catch (const std::exception &error) {
        start = {false, QString::fromUtf8(error.what())};
    }
    if (!start.started) {
        qWarning().noquote() << "UpdateInstaller: apply failed:" << start.error;
        throw UpdateInstallException(update_messages::cannotStart());
    }
    co_return true;
}

namespace {

// A future that finishes at the process's first emission of `signal` or once `limit` has passed,
// whichever comes first.
template <typename Signal>
QFuture<void> firstOf(QProcess *process, Signal signal, std::chrono::milliseconds limit)
{
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    const auto finish = [settled] {
        if (!settled->future().isFinished())
            settled->finish();
    };
    QObject::connect(process, signal, process, finish, Qt::SingleShotConnection);
    QTimer::singleShot(std::max(limit, std::chrono::milliseconds(0)), process, finish);
    return settled->future();
}

} // namespace

QCoro::Task<InstallerStart> startDetachedInstaller(QString program, QStringList arguments,
                                                   std::chrono::milliseconds confirmation)
{
    // Not owned by anything: the installer keeps running after the application has quit, and
    // the object goes once the process has ended. Channels are the application's own (no pipes).
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    // The start is awaited without holding up the window: the process leaves "starting" for
    // "running", or for "not running" as soon as it cannot start.
    if (process->state() == QProcess::Starting) {
        QFuture<void> leftStarting = firstOf(process, &QProcess::stateChanged, std::chrono::seconds(10));
        co_await leftStarting;
    }
    if (process->state() != QProcess::Running) {
        const QString error = process->errorString();
        process->deleteLater();
        co_return InstallerStart{false, error};
    }
    // Then it is given `confirmation` to end by itself (an installer that fails at once).
    QFuture<void> finishedOrDue = firstOf(process, &QProcess::finished, confirmation);
    co_await finishedOrDue;
    if (process->state() == QProcess::NotRunning) {
        const bool succeeded = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        const int code = process->exitCode();
        process->deleteLater();
        if (!succeeded)
            co_return InstallerStart{false, QStringLiteral("the installer ended with code %1").arg(code)};
        co_return InstallerStart{true, {}};
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    co_return InstallerStart{true, {}};
}
