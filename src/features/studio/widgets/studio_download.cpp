/*
 * Saves a creative to disk or hands its address to the browser, and words the failures for the
 * user. studioDownload first asks studioDownloadsHere which of the two applies; for a stored file
 * it then shows a save dialog, fetches the bytes and writes them. It is a coroutine that waits
 * twice, for the dialog and for the fetch, and widgets may be destroyed during either wait, so it
 * holds them through QPointer. A failed fetch is worded by studioDownloadFailure, a failed write
 * by studioSaveFailure from the file error and a fresh look at the target.
 */
#include "src/features/studio/widgets/studio_download.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/net/safe_url.h"
#include "src/widgets/ds/prepared_file_dialog.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {

// An address elsewhere that is not https, or no browser to open it in.
const QString kNotOpened = QStringLiteral("Couldn\u2019t download the creative: Brisko couldn\u2019t open its address in your browser.");

} // namespace

// Kinds without a text of their own break out of the switch to the general sentence at the end. A
// Status failure with status 0 goes there too, so the user is never shown "(0)"; a 503 is shown as
// "(503)".
QString studioDownloadFailure(const safe_url::FetchResult &fetched)
{
    using safe_url::FetchFailure;
    switch (fetched.failure) {
    case FetchFailure::TimedOut:
        return QStringLiteral("The creative took too long to download. Try again in a moment.");
    case FetchFailure::TooLarge:
        return QStringLiteral("Couldn\u2019t download the creative: the file is too large to download here.");
    case FetchFailure::Refused:
        return QStringLiteral("Couldn\u2019t download the creative: Brisko doesn\u2019t download from its address.");
    case FetchFailure::Status:
        if (fetched.status == 404 || fetched.status == 410)
            return QStringLiteral("Couldn\u2019t download the creative: its file is no longer stored. Generate it again to download it.");
        if (fetched.status != 0)
            return QStringLiteral("Couldn\u2019t download the creative (%1). Try again in a moment.").arg(fetched.status);
        break;
    case FetchFailure::None:
    case FetchFailure::Cancelled:
    case FetchFailure::Network:
        break;
    }
    return QStringLiteral("Couldn\u2019t download the creative. Try again in a moment.");
}

// For "/a/b/c.png" the folder looked at is "/a/b". isWritable is also false for a path that does
// not exist, so readOnly asks for an existing file first; otherwise each new name would count as
// read-only.
StudioSaveTarget StudioSaveTarget::of(const QString &path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    return {.folderExists = folder.isDir(), .folderWritable = folder.isWritable(), .isFolder = file.isDir(),
            .readOnly = file.isFile() && !file.isWritable()};
}

// The order of the tests matters. A missing folder is also not writable, so folderExists comes
// before folderWritable, and the facts about the target come before the error code because they
// tell the user more exactly what to change.
QString studioSaveFailure(QFileDevice::FileError error, const StudioSaveTarget &target)
{
    if (!target.folderExists)
        return QStringLiteral("Couldn\u2019t save the file: its folder no longer exists. Choose another folder.");
    if (target.isFolder)
        return QStringLiteral("Couldn\u2019t save the file: a folder has that name. Choose another name.");
    if (target.readOnly)
        return QStringLiteral("Couldn\u2019t save the file: the file there is read-only. Choose another name or folder.");
    if (!target.folderWritable || error == QFileDevice::PermissionsError)
        return QStringLiteral("Couldn\u2019t save the file: Brisko may not write to that folder. Choose another folder.");
    if (error == QFileDevice::WriteError || error == QFileDevice::ResourceError)
        return QStringLiteral("Couldn\u2019t save the file. Make room on the disk or choose another folder, then try again.");
    return QStringLiteral("Couldn\u2019t save the file under that name. Choose another name or folder.");
}

bool studioDownloadsHere(const QString &url)
{
    const QUrl mapped = safe_url::workspaceFileAddress(QUrl(url));
    const QUrl origin = safe_url::workspaceOrigin();
    // The empty check is needed: an empty origin has no scheme, no host and port -1, and would
    // equal an address that is empty as well.
    return !origin.isEmpty() && mapped.scheme() == origin.scheme() && mapped.host() == origin.host()
        && mapped.port() == origin.port();
}

QString studioDownloadName(const QString &stem, const QString &contentType)
{
    static const QList<std::pair<QString, QString>> kinds{
        {QStringLiteral("image/png"), QStringLiteral("png")},   {QStringLiteral("image/webp"), QStringLiteral("webp")},
        {QStringLiteral("video/mp4"), QStringLiteral("mp4")},   {QStringLiteral("video/quicktime"), QStringLiteral("mov")},
        {QStringLiteral("video/webm"), QStringLiteral("webm")},
    };
    // Drops parameters and case before comparing: "Video/MP4; codecs=avc1" becomes "video/mp4" and
    // gives the extension mp4.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    QString ext = QStringLiteral("jpg");
    for (const auto &[kind, extension] : kinds)
        if (type == kind)
            ext = extension;
    return stem + QLatin1Char('.') + ext;
}

// The strings and the notice are taken by value, so they live in the coroutine's frame across both
// waits. client is a bare pointer and has to outlive the download.
QCoro::Task<> studioDownload(QWidget *context, QString url, QString suggestedName, StudioNoticeHost notice,
                             QNetworkAccessManager *client)
{
    // Holding notice by reference is fine here because it lives in the same frame as the lambda.
    // Once context is destroyed, tell does nothing.
    const auto tell = [&notice, host = QPointer<QWidget>(context)](const QString &text) {
        if (notice && host)
            notice(host, text, studioNoticeMs);
    };
    if (!studioDownloadsHere(url)) {
        // Elsewhere the browser downloads it; only https is handed over.
        if (!safe_url::launch(QUrl(url)))
            tell(kNotOpened);
        co_return;
    }
    if (!context)
        co_return;
    QPointer<QWidget> host = context->window();
    // The Downloads folder, else home: a folder that does not exist would leave the dialog in
    // whatever folder the program was started from.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QPointer<QFileDialog> dialog = prepared_file_dialog::take(host, QStringLiteral("Download"), QDir(folder).filePath(suggestedName));
    dialog->setObjectName(QStringLiteral("studio-download-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Adds the extension when the user types a name without one: with "ad.mp4" suggested, typing
    // "spring" gives "spring.mp4".
    dialog->setDefaultSuffix(QFileInfo(suggestedName).suffix());
    dialog->selectFile(suggestedName);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    // No result, a result other than Accepted and a destroyed dialog all end the download without
    // a notice, since nothing has been fetched yet.
    if (!result || *result != QDialog::Accepted || !dialog)
        co_return;
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty())
        co_return;

    QNetworkAccessManager &network = client ? *client : thumbnail_loader::client();
    // 512 MiB. The body is held in memory as a whole until it is written, so this also bounds the
    // memory one download takes.
    const safe_url::FetchLimits limits{.maxBytes = 512LL * 1024 * 1024};
    const safe_url::FetchResult fetched = co_await safe_url::fetch(network, QUrl(url), limits);
    if (!fetched.ok()) {
        qWarning().noquote() << "[studio] download failed:" << fetched.error;
        tell(studioDownloadFailure(fetched));
        co_return;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a file already at
    // path stays as it was if a step fails. The short-circuit stops at the first failing step.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fetched.body) != fetched.body.size() || !file.commit()) {
        // Both are read before cancelWriting so that they describe the step that failed.
        const QFileDevice::FileError error = file.error();
        const QString failure = file.errorString();
        file.cancelWriting(); // nothing half-written stays behind
        qWarning().noquote() << "[studio] saving the download failed:" << path << failure;
        tell(studioSaveFailure(error, StudioSaveTarget::of(path)));
        co_return;
    }
    tell(QStringLiteral("Saved ") + QFileInfo(path).fileName());
}
