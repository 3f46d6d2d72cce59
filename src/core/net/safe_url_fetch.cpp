/*
 * Downloads one address over a client the caller supplies, as a coroutine that ends in a
 * FetchResult. fetchOver() sends one request per hop and follows redirects itself, so each hop
 * passes the address check and all share one deadline. While a hop waits, handlers on the reply
 * move its bytes into an Arriving buffer and abort it once it exceeds the cap. The coroutine then
 * sorts the outcome in a fixed order: too large, cancelled, timed out, redirect, network, status.
 * The exported table hands fetchOver() and the client helpers to the program.
 */
#include "src/core/net/safe_url.h"
#include "src/core/net/safe_url_net.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

// The network half of safe_url: fetch() and its clients.
namespace safe_url {
namespace {

// Counts redirects followed, not requests: the loop runs for hops 0 to 5, so a sixth redirect
// answer ends the download.
constexpr int kMaxRedirects = 5;

// Fires once for whichever comes first: the reply's end or its destruction.
class Relay : public QObject {
    Q_OBJECT
signals:
    void fired();
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString tooLarge(qint64 cap)
{
    // Whole-number division rounds down: a cap of 1536 KB reads as 1 MB, and one of 500 bytes is
    // raised from 0 to 1 KB.
    if (cap < 1024 * 1024)
        return QStringLiteral("The download is larger than %1 KB.").arg(std::max<qint64>(1, cap / 1024));
    return QStringLiteral("The download is larger than %1 MB.").arg(cap / (1024 * 1024));
}

// Drops credentials, query and fragment, since the text goes into error messages and those parts
// can carry tokens.
QString describe(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}


// A download's body, taken out of its reply as it arrives. With a declared length within the cap
// it fills one buffer of that size whose pages are touched only as the bytes come, so the window
// is never held by copying a large body at its end; otherwise it grows as the bytes come.
struct Arriving {
    QByteArray bytes;
    // Count of bytes received; while sized is true, anything in the buffer past this point is
    // uninitialised.
    qint64 at = 0;
    bool sized = false;

    void take(QNetworkReply &reply, qint64 cap)
    {
        const qint64 available = reply.bytesAvailable();
        if (available <= 0)
            return;
        if (at == 0 && !sized) {
            const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (declared > 0 && declared <= cap) {
                bytes = QByteArray(declared, Qt::Uninitialized);
                sized = true;
            }
        }
        // With 1000 declared and 600 held, 300 more go in place, while 500 more would overrun and
        // switch to the growing buffer.
        if (sized && at + available <= bytes.size()) {
            at += std::max<qint64>(0, reply.read(bytes.data() + at, available));
            return;
        }
        // More than declared (a decoded body, say): an ordinary growing buffer from here on.
        if (sized) {
            bytes.truncate(at);
            sized = false;
        }
        bytes.append(reply.readAll());
        at = bytes.size();
    }

    QByteArray whole()
    {
        // Cuts the unfilled tail when fewer bytes came than were declared, so no uninitialised
        // memory leaves with the body.
        bytes.truncate(at);
        sized = false;
        return std::exchange(bytes, {});
    }
};
} // namespace

namespace {

QCoro::Task<FetchResult> fetchOver(QNetworkAccessManager &client, QUrl url, FetchLimits limits)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers all hops: with a timeout of 30 seconds and a first hop of 12, the next
    // has 18 left.
    const auto deadline = Clock::now() + std::max(limits.timeout, std::chrono::milliseconds(1));
    QPointer<QNetworkAccessManager> guardClient(&client);
    FetchResult result;

    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        // Repeated on each hop, so a redirect target meets the same check as the first address.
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
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QPointer<QNetworkReply> reply = guardClient->get(request);
        // Runs on every way out of the iteration, including continue; the guarded pointer covers a
        // reply already destroyed with its client.
        const auto release = qScopeGuard([reply] {
            if (reply)
                reply->deleteLater();
        });

        // Shared because the reply's handlers hold it too and may outlive this iteration, as the
        // reply is deleted later.
        auto oversize = std::make_shared<bool>(false);
        const qint64 cap = limits.maxBytes;
        const auto stopIfOversize = [oversize, reply, cap](qint64 bytes) {
            // A body of exactly the cap passes. The flag is set before abort(), which emits
            // finished() itself, so the waiting coroutine already sees the reason.
            if (bytes > cap && reply && !*oversize) {
                *oversize = true;
                reply->abort();
            }
        };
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

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        bool finished = reply->isFinished();
        if (!finished && left.count() > 0) {
            // The reply goes with its client: wake on that as on the end of the download.
            Relay relay;
            QObject::connect(reply.data(), &QNetworkReply::finished, &relay, &Relay::fired);
            QObject::connect(reply.data(), &QObject::destroyed, &relay, &Relay::fired);
            auto awaitable = qCoro(&relay, &Relay::fired, left);
            const auto woke = co_await awaitable;
            // woke is empty on a timeout and reply is null after destruction, so only a real end
            // counts as finished.
            finished = woke.has_value() && reply && reply->isFinished();
        }
        // Comes first because abort() also finishes the reply, which could otherwise be sorted as
        // another kind of failure.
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
            url = url.resolved(location);
            continue;
        }
        if (!status.isValid()) {
            result.error = QStringLiteral("The download failed: %1").arg(reply->errorString());
            result.failure = FetchFailure::Network;
            co_return result;
        }
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // Picks up bytes still unread at the end. Type and body are filled before the status
        // check, so an answer such as 404 still carries them.
        arriving->take(*reply, cap);
        result.body = arriving->whole();
        if (result.body.size() > cap) {
            result.body.clear();
            result.error = tooLarge(cap);
            result.failure = FetchFailure::TooLarge;
            co_return result;
        }
        // Tested before the reply's error, because an HTTP answer such as 404 sets that too and
        // would lose its own message.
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

// Named apart from the program's newClient() and clientObject() (safe_url.h): a qualified name
// in the table below would find those first, and they call back into this table.
QNetworkAccessManager *newNetworkClient(QObject *parent)
{
    return new QNetworkAccessManager(parent);
}

void deleteClient(QNetworkAccessManager *client)
{
    // The client's replies are destroyed with it, so a fetchOver() waiting on one wakes through
    // destroyed() and reports Cancelled.
    delete client;
}

QObject *objectOf(QNetworkAccessManager *client)
{
    return client;
}

} // namespace
} // namespace safe_url

extern "C" Q_DECL_EXPORT const safe_url::net::Entries *brisko_net_safe_url()
{
    // The initialisers are positional and must follow the field order of Entries. Being static,
    // the table outlives the call.
    static const safe_url::net::Entries entries{&safe_url::fetchOver, &safe_url::newNetworkClient, &safe_url::deleteClient,
                                                &safe_url::objectOf};
    return &entries;
}

#include "safe_url_fetch.moc"
