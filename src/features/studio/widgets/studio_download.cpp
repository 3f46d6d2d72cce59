#include "src/features/studio/widgets/studio_download.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/net/safe_url.h"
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

const QString kFailed = QStringLiteral("Couldn\u2019t download the creative.");

} // namespace

bool studioDownloadsHere(const QString &url)
{
    const QUrl mapped = safe_url::workspaceFileAddress(QUrl(url));
    const QUrl origin = safe_url::workspaceOrigin();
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
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    QString ext = QStringLiteral("jpg");
    for (const auto &[kind, extension] : kinds)
        if (type == kind)
            ext = extension;
    return stem + QLatin1Char('.') + ext;
}

QCoro::Task<> studioDownload(QWidget *context, QString url, QString suggestedName, StudioNoticeHost notice,
                             QNetworkAccessManager *client)
{
    const auto tell = [&notice, host = QPointer<QWidget>(context)](const QString &text) {
        if (notice && host)
            notice(host, text, studioNoticeMs);
    };
    if (!studioDownloadsHere(url)) {
        // Elsewhere the browser downloads it; only https is handed over.
        if (!safe_url::launch(QUrl(url)))
            tell(kFailed);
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
    QPointer<QFileDialog> dialog = new QFileDialog(host, QStringLiteral("Download"), QDir(folder).filePath(suggestedName));
    dialog->setObjectName(QStringLiteral("studio-download-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QFileInfo(suggestedName).suffix());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->selectFile(suggestedName);
    dialog->open();
    auto finished = signalOrGone(dialog.data(), &QDialog::finished);
    const std::optional<int> result = co_await finished;
    if (!result || *result != QDialog::Accepted || !dialog)
        co_return;
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty())
        co_return;

    QNetworkAccessManager &network = client ? *client : thumbnail_loader::client();
    const safe_url::FetchLimits limits{.maxBytes = 512LL * 1024 * 1024};
    const safe_url::FetchResult fetched = co_await safe_url::fetch(network, QUrl(url), limits);
    if (!fetched.ok()) {
        qWarning().noquote() << "[studio] download failed:" << fetched.error;
        tell(kFailed);
        co_return;
    }
    QSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly) || file.write(fetched.body) != fetched.body.size() || !file.commit())
        failure = file.errorString();
    if (!failure.isEmpty()) {
        file.cancelWriting(); // nothing half-written stays behind
        qWarning().noquote() << "[studio] saving the download failed:" << failure;
        tell(QStringLiteral("Couldn\u2019t save the file: ") + failure);
        co_return;
    }
    tell(QStringLiteral("Saved ") + QFileInfo(path).fileName());
}
