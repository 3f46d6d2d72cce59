#include "src/core/net/safe_url.h"

#include "src/core/async/decode_pool.h"
#include "cloud/net_module.h"
#include "src/core/net/safe_url_net.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>

namespace safe_url {

namespace net {

const Entries &entries()
{
    return net_module::table<Entries>("brisko_net_safe_url");
}

} // namespace net

namespace {

// Fires once for whichever comes first: the reply's end or its destruction.
class Relay : public QObject {
    Q_OBJECT
signals:
    void fired();
};

QMutex &stateLock()
{
    static QMutex lock;
    return lock;
}

QUrl &originSlot()
{
    static QUrl origin;
    return origin;
}

std::function<bool(const QUrl &)> &launcherSlot()
{
    static std::function<bool(const QUrl &)> launcher;
    return launcher;
}

bool isHttpsWithHost(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

bool canLaunch(const QUrl &url, LaunchKind kind)
{
    if (isHttpsWithHost(url))
        return true;
    return kind == LaunchKind::WebOrMail && url.isValid() && url.scheme() == QLatin1String("mailto")
        && !url.path().isEmpty();
}

bool launch(const QUrl &url, LaunchKind kind)
{
    if (!canLaunch(url, kind))
        return false;
    std::function<bool(const QUrl &)> launcher;
    {
        QMutexLocker locked(&stateLock());
        launcher = launcherSlot();
    }
    return launcher ? launcher(url) : QDesktopServices::openUrl(url);
}

QCoro::Task<MailOpening> openMail(QUrl url, std::chrono::milliseconds answerWithin)
{
    if (!canLaunch(url, LaunchKind::WebOrMail) || url.scheme() != QLatin1String("mailto"))
        co_return MailOpening::NoOpener;
    std::function<bool(const QUrl &)> launcher;
    {
        QMutexLocker locked(&stateLock());
        launcher = launcherSlot();
    }
    if (launcher)
        co_return launcher(url) ? MailOpening::Handed : MailOpening::NoOpener;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt's own launcher writes the whole address into the log when it finds no opener, and says
    // yes as soon as one starts, whatever it then reports.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        co_return MailOpening::NoOpener;
    // The opener may keep the mail program in the foreground for as long as it is open: the
    // process object goes when it ends and never ends it.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The first of: the opener's exit, its failure to start, or the time to answer.
    auto verdict = std::make_shared<std::optional<MailOpening>>();
    Relay relay;
    const auto decide = [verdict, &relay](MailOpening opening) {
        if (!*verdict) {
            *verdict = opening;
            emit relay.fired();
        }
    };
    QObject::connect(process, &QProcess::finished, &relay, [decide](int code, QProcess::ExitStatus status) {
        decide(status == QProcess::NormalExit && code == 0 ? MailOpening::Handed : MailOpening::NoMailProgram);
    });
    QObject::connect(process, &QProcess::errorOccurred, &relay, [decide](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            decide(MailOpening::NoOpener);
    });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
    if (!*verdict) {
        auto awaitable = qCoro(&relay, &Relay::fired, answerWithin);
        co_await awaitable;
    }
    // Still running after the time to answer: it is showing the mail program.
    co_return verdict->value_or(MailOpening::Handed);
#else
    co_return QDesktopServices::openUrl(url) ? MailOpening::Handed : MailOpening::NoOpener;
#endif
}

void setLauncherForTesting(std::function<bool(const QUrl &)> launcher)
{
    QMutexLocker locked(&stateLock());
    launcherSlot() = std::move(launcher);
}

void setWorkspaceOrigin(const QUrl &origin)
{
    QMutexLocker locked(&stateLock());
    originSlot() = origin.isValid() && !origin.host().isEmpty() ? origin.adjusted(QUrl::RemovePath) : QUrl();
}

QUrl workspaceOrigin()
{
    QMutexLocker locked(&stateLock());
    return originSlot();
}

QUrl workspaceFileAddress(const QUrl &url)
{
    // The local server's file route: 32 hexadecimal digits of a random token after /files/.
    static const QRegularExpression filePath(QStringLiteral("^/files/[0-9a-f]{32}$"));
    const QUrl origin = workspaceOrigin();
    const QString host = url.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
    if (origin.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("http") || !loopback || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment() || !filePath.match(url.path(QUrl::FullyEncoded)).hasMatch())
        return url;
    QUrl mapped = origin;
    mapped.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    return mapped;
}

bool canFetch(const QUrl &address)
{
    if (isHttpsWithHost(address))
        return true;
    const QUrl url = workspaceFileAddress(address);
    const QUrl origin = workspaceOrigin();
    return url.isValid() && !origin.isEmpty() && url.scheme() == origin.scheme()
        && url.host() == origin.host() && url.port() == origin.port() && url.userInfo().isEmpty();
}

QCoro::Task<FetchResult> fetch(QNetworkAccessManager &client, QUrl url, FetchLimits limits)
{
    return net::entries().fetch(client, std::move(url), limits);
}

QNetworkAccessManager *newClient(QObject *parent)
{
    return net::entries().newClient(parent);
}

void ClientDeleter::operator()(QNetworkAccessManager *client) const
{
    if (client)
        net::entries().deleteClient(client);
}

ClientPtr makeClient()
{
    return ClientPtr(newClient(nullptr));
}

QObject *clientObject(QNetworkAccessManager *client)
{
    return client ? net::entries().clientObject(client) : nullptr;
}

ImageFetchResult decodeImage(const QByteArray &bytes, qint64 maxPixels, QSize coverBox)
{
    ImageFetchResult result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) {
        result.error = QStringLiteral("The image is too large (%1×%2 pixels).").arg(size.width()).arg(size.height());
        return result;
    }
    if (size.isValid() && !coverBox.isEmpty()) {
        const QSize scaled = size.scaled(coverBox, Qt::KeepAspectRatioByExpanding);
        if (scaled.width() < size.width() && scaled.height() < size.height())
            reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image)) {
        result.error = QStringLiteral("The image cannot be read: %1").arg(reader.errorString());
        return result;
    }
    if (qint64(image.width()) * image.height() > maxPixels) {
        result.error = QStringLiteral("The image is too large (%1×%2 pixels).").arg(image.width()).arg(image.height());
        return result;
    }
    result.image = std::move(image);
    return result;
}

QCoro::Task<ImageFetchResult> fetchImage(QNetworkAccessManager &client, QUrl url, FetchLimits limits)
{
    auto fetching = fetch(client, std::move(url), limits);
    FetchResult fetched = co_await std::move(fetching);
    if (!fetched.ok()) {
        ImageFetchResult failed;
        failed.error = fetched.error;
        co_return failed;
    }
    // Decoding a large picture takes long enough to drop frames: it runs on the decode pool.
    QFuture<ImageFetchResult> decoding =
        QtConcurrent::run(&decodePool(), [body = std::move(fetched.body), maxPixels = limits.maxPixels, box = limits.coverBox] {
            return decodeImage(body, maxPixels, box);
        });
    co_return co_await decoding;
}

} // namespace safe_url

#include "safe_url.moc"
