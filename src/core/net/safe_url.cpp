/*
 * Decides which addresses may leave the program, then either hands them to the system's opener or
 * downloads them under a time-out and size caps. The workspace origin and the replaceable launcher
 * are process-wide state behind one mutex, which is released before a launcher is called. A fetch
 * is a coroutine that follows redirects itself: each hop maps the address to the current origin,
 * checks it, waits for the reply and sorts the outcome. Image fetching puts a decode on the worker
 * pool after a successful fetch, with the pixel cap applied there.
 */
#include "src/core/net/safe_url.h"

#include "src/core/async/decode_pool.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <utility>

namespace safe_url {
namespace {

constexpr int kMaxRedirects = 5;

// Fires once for whichever comes first: the reply's end or its destruction.
class Relay : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// Guards both slots below. The slots hand out bare references, so callers hold this lock for as
// long as they use one and copy out what they need afterwards. The mutex is not recursive: code
// holding it must not call workspaceOrigin() or either setter.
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

// QUrl keeps the scheme in lower case, so the exact comparison also accepts an address typed with
// HTTPS in capitals.
bool isHttpsWithHost(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Only the statuses that send the client to another address count. A 304, for instance, is not
// followed and ends as a status failure, being outside 200–299.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whole-number division rounds down: a cap of 1.5 MB reads as "1 MB" and one of 512 × 1024 bytes
// as "512 KB". A cap under 1 KB is raised to "1 KB" so the text never says zero.
QString tooLarge(qint64 cap)
{
    if (cap < 1024 * 1024)
        return QStringLiteral("The download is larger than %1 KB.").arg(std::max<qint64>(1, cap / 1024));
    return QStringLiteral("The download is larger than %1 MB.").arg(cap / (1024 * 1024));
}

// Leaves out user info, query and fragment, where addresses often carry credentials or tokens,
// because the result goes into error texts.
QString describe(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}


// A download's body, taken out of its reply as it arrives. With a declared length within the cap
// it fills one buffer of that size whose pages are touched only as the bytes come, so the window
// is never held by copying a large body at its end; otherwise it grows as the bytes come.
struct Arriving {
    QByteArray bytes;
    qint64 at = 0;
    bool sized = false;

    // Called on each readyRead and once more after the end. While sized is true, only the first
    // `at` bytes hold data and the rest is uninitialized; otherwise `at` equals the buffer's size.
    void take(QNetworkReply &reply, qint64 cap)
    {
        const qint64 available = reply.bytesAvailable();
        if (available <= 0)
            return;
        if (at == 0 && !sized) {
            // A missing length header converts to 0, which leaves the buffer growing. A declared
            // length over the cap is not allocated either.
            const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (declared > 0 && declared <= cap) {
                bytes = QByteArray(declared, Qt::Uninitialized);
                sized = true;
            }
        }
        // With 1,000 bytes declared and 600 stored, 300 more are read in place and `at` becomes
        // 900. If 500 were waiting, 1,100 would not fit, so the code below takes over.
        if (sized && at + available <= bytes.size()) {
            // read() gives -1 on failure; counting that as 0 keeps `at` from moving back.
            at += std::max<qint64>(0, reply.read(bytes.data() + at, available));
            return;
        }
        // More than declared (a decoded body, say): an ordinary growing buffer from here on.
        if (sized) {
            // Drops the uninitialized tail first; otherwise the append would land behind it and
            // leave garbage in the middle of the body.
            bytes.truncate(at);
            sized = false;
        }
        bytes.append(reply.readAll());
        at = bytes.size();
    }

    QByteArray whole()
    {
        // A body shorter than declared leaves uninitialized bytes past `at`, and they are cut off
        // here.
        bytes.truncate(at);
        sized = false;
        return std::exchange(bytes, {});
    }
};
} // namespace

bool canLaunch(const QUrl &url, LaunchKind kind)
{
    if (isHttpsWithHost(url))
        return true;
    // A mailto address has no host; its recipient is in the path, so one without a path is
    // refused.
    return kind == LaunchKind::WebOrMail && url.isValid() && url.scheme() == QLatin1String("mailto")
        && !url.path().isEmpty();
}

bool launch(const QUrl &url, LaunchKind kind)
{
    if (!canLaunch(url, kind))
        return false;
    // The launcher is copied under the lock and called outside it, so a launcher that itself calls
    // back into the setters does not deadlock.
    std::function<bool(const QUrl &)> launcher;
    {
        QMutexLocker locked(&stateLock());
        launcher = launcherSlot();
    }
    return launcher ? launcher(url) : QDesktopServices::openUrl(url);
}

QCoro::Task<MailOpening> openMail(QUrl url, std::chrono::milliseconds answerWithin)
{
    // canLaunch() also lets https through for this kind, hence the separate check on the scheme.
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
    // The address goes as one argument with no shell in between, so its characters are not
    // interpreted. The encoded form is plain ASCII, which makes the Latin-1 conversion lossless.
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The first of: the opener's exit, its failure to start, or the time to answer.
    auto verdict = std::make_shared<std::optional<MailOpening>>();
    Relay relay;
    // Only the first verdict counts; later signals find it set and do nothing. The verdict is
    // shared with the handlers, while the relay lives in this coroutine.
    const auto decide = [verdict, &relay](MailOpening opening) {
        if (!*verdict) {
            *verdict = opening;
            emit relay.fired();
        }
    };
    // The relay is the connection's context object: once the coroutine returns and destroys it,
    // the connection is cut, and a late exit cannot reach the dead relay through the captured
    // reference.
    QObject::connect(process, &QProcess::finished, &relay, [decide](int code, QProcess::ExitStatus status) {
        decide(status == QProcess::NormalExit && code == 0 ? MailOpening::Handed : MailOpening::NoMailProgram);
    });
    QObject::connect(process, &QProcess::errorOccurred, &relay, [decide](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            decide(MailOpening::NoOpener);
    });
    // Here the process is its own context, so it is still deleted when it exits long after this
    // coroutine has returned. A failed start emits no finished(), which is why the next connection
    // deletes it separately.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->start();
    // A failed start can be reported from inside start(), before anyone waits on the relay.
    // Waiting then would miss the signal and last the whole time to answer.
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
    // Keeps the scheme, host and port but drops the path, so a mapped file's path can be set on it
    // directly. An invalid or hostless address is stored as an empty one, which turns mapping and
    // local fetching off.
    originSlot() = origin.isValid() && !origin.host().isEmpty() ? origin.adjusted(QUrl::RemovePath) : QUrl();
}

QUrl workspaceOrigin()
{
    QMutexLocker locked(&stateLock());
    return originSlot();
}

// With a current origin on port 5000, a stored file's address on localhost port 4100 becomes the
// same path on port 5000. Mapping an already mapped address changes nothing, so fetch() and
// canFetch() can both apply it.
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
    // The path is checked and copied in its encoded form, so a percent escape is never decoded
    // into something the pattern did not see.
    mapped.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    return mapped;
}

// Maps the address itself, so callers may pass a stored file's old address. An empty origin
// refuses everything but https.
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
    using Clock = std::chrono::steady_clock;
    // One deadline is fixed before the first hop, so a chain of redirects cannot restart the
    // time-out. A zero or negative time-out counts as 1 ms.
    const auto deadline = Clock::now() + std::max(limits.timeout, std::chrono::milliseconds(1));
    // The client can be destroyed while this coroutine is suspended, taking its replies with it,
    // so both are held through pointers that become null.
    QPointer<QNetworkAccessManager> guardClient(&client);
    FetchResult result;

    // Hops 0 to 5 allow six requests, that is the first one and five redirects. A redirect in
    // answer to the sixth ends the loop.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        url = workspaceFileAddress(url);
        if (!canFetch(url)) {
            result.error = hop == 0
                ? QStringLiteral("This address cannot be downloaded: %1").arg(describe(url))
                : QStringLiteral("The download was redirected to an address that cannot be used: %1").arg(describe(url));
            result.failure = FetchFailure::Refused;
            co_return result;
        }
        if (!guardClient) {
            result.error = QStringLiteral("The download was cancelled.");
            result.failure = FetchFailure::Cancelled;
            co_return result;
        }

        QNetworkRequest request(url);
        // Automatic redirects would reach the next address without passing canFetch(), so each one
        // comes back here as an ordinary reply. The client's cookie jar is neither read nor
        // filled.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QPointer<QNetworkReply> reply = guardClient->get(request);
        // Runs on each way out of the hop, including the continue after a redirect, and does
        // nothing if the reply has already gone.
        const auto release = qScopeGuard([reply] {
            if (reply)
                reply->deleteLater();
        });

        auto oversize = std::make_shared<bool>(false);
        const qint64 cap = limits.maxBytes;
        // The flag is set before abort(), which can emit signals at once and lead back here. It
        // also tells the code after the wait that this ending was the cap's doing.
        const auto stopIfOversize = [oversize, reply, cap](qint64 bytes) {
            if (bytes > cap && reply && !*oversize) {
                *oversize = true;
                reply->abort();
            }
        };
        // A declared length over the cap stops the download before its body is taken in; the
        // progress signal covers replies that declare none or send more.
        QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [reply, stopIfOversize] {
            if (reply)
                stopIfOversize(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
        QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                         [stopIfOversize](qint64 received, qint64) { stopIfOversize(received); });
        auto arriving = std::make_shared<Arriving>();
        QObject::connect(reply.data(), &QIODevice::readyRead, reply.data(), [reply, arriving, cap] {
            if (reply)
                arriving->take(*reply, cap);
        });

        // Earlier hops may have used up the time. The wait is then skipped, and a reply not yet
        // finished is reported as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        bool finished = reply->isFinished();
        if (!finished && left.count() > 0) {
            // The reply goes with its client: wake on that as on the end of the download.
            Relay relay;
            QObject::connect(reply.data(), &QNetworkReply::finished, &relay, &Relay::fired);
            QObject::connect(reply.data(), &QObject::destroyed, &relay, &Relay::fired);
            auto awaitable = qCoro(&relay, &Relay::fired, left);
            const auto woke = co_await awaitable;
            // No value means the time ran out. A null reply means it was destroyed with its
            // client, so it is tested before being used.
            finished = woke.has_value() && reply && reply->isFinished();
        }
        // Comes before the other outcomes because an aborted reply also counts as finished and
        // carries an error, which would otherwise be reported as a network failure.
        if (*oversize) {
            result.error = tooLarge(cap);
            result.failure = FetchFailure::TooLarge;
            co_return result;
        }
        if (!reply) {
            result.error = QStringLiteral("The download was cancelled.");
            result.failure = FetchFailure::Cancelled;
            co_return result;
        }
        if (!finished) {
            reply->abort();
            result.error = QStringLiteral("The download took too long: %1").arg(describe(url));
            result.failure = FetchFailure::TimedOut;
            co_return result;
        }

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = status.isValid() ? status.toInt() : 0;
        if (isRedirect(result.status)) {
            const QUrl location(QString::fromUtf8(reply->rawHeader("Location").trimmed()));
            if (!location.isValid() || location.isEmpty()) {
                result.error = QStringLiteral("The server sent a redirect without an address.");
                result.failure = FetchFailure::Status;
                co_return result;
            }
            // A relative Location is completed from the current address. The result is mapped and
            // checked again at the top of the loop.
            url = url.resolved(location);
            continue;
        }
        if (!status.isValid()) {
            result.error = QStringLiteral("The download failed: %1").arg(reply->errorString());
            result.failure = FetchFailure::Network;
            co_return result;
        }
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // Collects what arrived after the last readyRead, before whole() hands the body over.
        arriving->take(*reply, cap);
        result.body = arriving->whole();
        if (result.body.size() > cap) {
            result.body.clear();
            result.error = tooLarge(cap);
            result.failure = FetchFailure::TooLarge;
            co_return result;
        }
        // Tested before the reply's own error, which Qt also sets for 4xx and 5xx answers, so
        // these are reported by status. What remains for the next check is a transfer that broke
        // after a good status.
        if (result.status < 200 || result.status > 299) {
            result.error = QStringLiteral("The server answered %1 for %2.").arg(result.status).arg(describe(url));
            result.failure = FetchFailure::Status;
            co_return result;
        }
        if (reply->error() != QNetworkReply::NoError) {
            result.error = QStringLiteral("The download failed: %1").arg(reply->errorString());
            result.failure = FetchFailure::Network;
            co_return result;
        }
        co_return result;
    }
    result.error = QStringLiteral("The download was redirected too many times.");
    result.failure = FetchFailure::Status;
    co_return result;
}

ImageFetchResult decodeImage(const QByteArray &bytes, qint64 maxPixels, QSize coverBox)
{
    ImageFetchResult result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size comes from the image's header, before any pixels are decoded. The product is taken
    // in 64 bits: 50,000 × 50,000 would overflow an int.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels) {
        result.error = QStringLiteral("The image is too large (%1×%2 pixels).").arg(size.width()).arg(size.height());
        return result;
    }
    if (size.isValid() && !coverBox.isEmpty()) {
        // Gives the smallest size of the same proportions that covers the box: 4000×2000 for a
        // 200×200 box becomes 400×200.
        const QSize scaled = size.scaled(coverBox, Qt::KeepAspectRatioByExpanding);
        // Scales only when both sides shrink. A 150×400 picture for a 200×200 box would have to
        // grow to 200 wide, so it is decoded at its own size.
        if (scaled.width() < size.width() && scaled.height() < size.height())
            reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!reader.read(&image)) {
        result.error = QStringLiteral("The image cannot be read: %1").arg(reader.errorString());
        return result;
    }
    // Some formats do not tell their size beforehand, so the cap is applied again to the decoded
    // image.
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
    // Only the error text is passed on; the failure kind and status have no place in an image
    // result.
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
