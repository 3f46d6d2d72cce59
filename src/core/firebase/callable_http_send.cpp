#include "src/core/firebase/callable_http_transport.h"

#include "cloud/work_pools.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/async/signal_or_timeout.h"
#include "src/core/firebase/http_exchange.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// The network half of CallableHttpTransport::call(): call() builds the request; from the
// connection pool to the decoded reply it is this file's.
namespace {

// Inflates a gzip or deflate body. Only a stream that reaches its end counts: one cut short or
// damaged fails as the transport's failure, and one that inflates past the cap as too large. One
// that inflates past `bound`, when that is below the cap, gives nothing: it is read elsewhere.
// Stops once `cancelled` is set (the call has ended already).
std::optional<QByteArray> inflated(const QByteArray &raw, bool rawDeflate, const QUrl &uri, qint64 bound,
                                   const std::atomic<bool> *cancelled)
{
    z_stream stream{};
    // 15 + 32: zlib or gzip, told apart by their header; -15: a bare deflate stream.
    if (inflateInit2(&stream, rawDeflate ? -15 : 15 + 32) != Z_OK)
        throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("The reply cannot be decompressed."));
    const auto end = qScopeGuard([&stream] { inflateEnd(&stream); });
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
    stream.avail_in = uInt(raw.size());
    QByteArray out;
    char chunk[64 * 1024];
    int result = Z_OK;
    while (result == Z_OK) {
        if (cancelled && cancelled->load())
            throw ServerFunctionError(QStringLiteral("cancelled"), QStringLiteral("The call has ended."));
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > bound) {
            if (bound < CallableHttpTransport::kMaxResponseBytes)
                return std::nullopt;
            throw ServerFunctionError(QStringLiteral("resource-exhausted"), CallableHttpTransport::oversizeMessage(uri));
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the input ended before the stream did
    }
    if (result != Z_STREAM_END)
        throw ServerFunctionError(QStringLiteral("unavailable"),
                                  QStringLiteral("The reply cannot be decompressed: it is damaged or cut short."));
    // Bytes after the stream's end (a second gzip member, or anything else) are not part of
    // the one body the coding names: a reader that took them would read another reply.
    if (stream.avail_in != 0)
        throw ServerFunctionError(QStringLiteral("unavailable"),
                                  QStringLiteral("The reply cannot be decompressed: more follows its end."));
    return out;
}

// The body as the server meant it: decoded from the content coding it names. Nothing when it is
// longer than `bound`, below the cap; past the cap, the call fails as too large.
std::optional<QByteArray> decodedBody(const QByteArray &codingHeader, const QByteArray &raw, const QUrl &uri,
                                      qint64 bound, const std::atomic<bool> *cancelled)
{
    const QByteArray coding = codingHeader.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        return raw.size() > bound ? std::nullopt : std::optional(raw);
    if (coding == "gzip" || coding == "x-gzip")
        return inflated(raw, false, uri, bound, cancelled);
    if (coding == "deflate") {
        // The coding means a zlib stream; some servers send a bare deflate stream instead.
        try {
            return inflated(raw, false, uri, bound, cancelled);
        } catch (const ServerFunctionError &error) {
            if (error.code() != QStringLiteral("unavailable"))
                throw;
            return inflated(raw, true, uri, bound, cancelled);
        }
    }
    throw ServerFunctionError(QStringLiteral("unavailable"),
                              QStringLiteral("The reply came in an unknown content coding: ") + QString::fromLatin1(coding));
}

// A request at least this long is let go of as soon as the connection has taken it.
constexpr qsizetype kReleaseWhenSentBytes = 1024 * 1024;

// Replies up to this size, once decompressed, are read on the calling thread (well under a
// millisecond). A compressed reply is judged by what it inflates to: a few kilobytes of gzip can
// hold tens of megabytes.
constexpr qsizetype kReadAtOnceBytes = 64 * 1024;

struct Decoded {
    QVariant value;
    std::optional<ServerFunctionError> error;
};

ServerFunctionError deadlineError(const QUrl &uri, std::chrono::milliseconds timeout)
{
    return ServerFunctionError(QStringLiteral("deadline-exceeded"), CallableHttpTransport::timeoutMessage(uri, timeout));
}

using Clock = std::chrono::steady_clock;

// What is left of a call's time, or the call's time-out error once nothing is.
std::chrono::milliseconds timeLeft(Clock::time_point deadline, const QUrl &uri, std::chrono::milliseconds timeout)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        throw deadlineError(uri, timeout);
    return left;
}

// The pool goes with its thread: a call then ends without touching it again.
void stillThere(const QPointer<HttpConnectionPool> &pool)
{
    if (!pool)
        throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("The connection was closed."));
}

// Writes the request on the connection and reads the reply, then gives the connection back to
// the pool (or closes it). No reply when a kept-alive connection turned out closed before any
// byte of the request left: the call may go out once more on a fresh one.
QCoro::Task<std::optional<HttpReplyData>> exchangeOn(HttpConnectionPool &pool, QPointer<HttpConnectionPool> pooled,
                                                     QString origin, QAbstractSocket *socket, bool reused, bool fresh,
                                                     QByteArray &request, QUrl uri, Clock::time_point deadline,
                                                     std::chrono::milliseconds timeout)
{
    HttpExchange exchange(socket, reused, CallableHttpTransport::kMaxResponseBytes);
    exchange.start(request);
    if (request.size() >= kReleaseWhenSentBytes) {
        // Once the connection has taken all of a large request (an upload), it is never sent
        // again: its bytes go now, on a worker, not when the answer comes.
        QObject::connect(socket, &QIODevice::bytesWritten, &exchange, [socket, &request] {
            if (socket->bytesToWrite() == 0 && !request.isEmpty())
                releaseOnWorker(std::move(request));
        });
    }
    if (exchange.outcome() == HttpExchange::Outcome::Pending) {
        std::optional<SignalOrTimeout> done;
        try {
            done.emplace(&exchange, &HttpExchange::done, timeLeft(deadline, uri, timeout));
        } catch (const ServerFunctionError &) {
            pool.discard(origin, socket);
            throw;
        }
        const bool ended = co_await *done;
        stillThere(pooled);
        if (!ended) {
            pool.discard(origin, socket);
            throw deadlineError(uri, timeout);
        }
    }
    switch (exchange.outcome()) {
    case HttpExchange::Outcome::Pending:
    case HttpExchange::Outcome::Replied:
        break;
    case HttpExchange::Outcome::Oversize:
        pool.discard(origin, socket);
        throw ServerFunctionError(QStringLiteral("resource-exhausted"), CallableHttpTransport::oversizeMessage(uri));
    case HttpExchange::Outcome::Failed:
        pool.discard(origin, socket);
        if (exchange.neverSent() && !fresh)
            co_return std::nullopt;
        throw ServerFunctionError(QStringLiteral("unavailable"), exchange.errorText());
    }
    if (exchange.reusable())
        pool.putIdle(origin, socket);
    else
        pool.discard(origin, socket);
    co_return std::move(exchange.reply());
}

// The reply's result, or its error.
QCoro::Task<QVariant> readReply(HttpReplyData reply, QUrl uri, Clock::time_point deadline, std::chrono::milliseconds timeout)
{
    // Decompressing and reading a large reply takes a while: it happens on a worker, and the
    // call still ends at its time-out (the worker then stops at its next check). A reply that is
    // small once decompressed is read at once; the first kReadAtOnceBytes of inflating tell.
    const QString contentType = QString::fromLatin1(reply.header("content-type"));
    const auto decodeBody = [uri, contentType, status = reply.status, coding = reply.header("content-encoding")](
                                const QByteArray &raw, qint64 bound, const std::atomic<bool> *cancelled) -> std::optional<Decoded> {
        try {
            const std::optional<QByteArray> bytes = decodedBody(coding, raw, uri, bound, cancelled);
            if (!bytes)
                return std::nullopt;
            return Decoded{CallableHttpTransport::decodeResponseBytes(status, *bytes, contentType, cancelled), std::nullopt};
        } catch (const ServerFunctionError &error) {
            return Decoded{QVariant(), error};
        } catch (const std::bad_alloc &) {
            return Decoded{QVariant(), ServerFunctionError(QStringLiteral("resource-exhausted"), CallableHttpTransport::oversizeMessage(uri))};
        }
    };
    std::optional<Decoded> atOnce;
    if (reply.body.size() <= kReadAtOnceBytes)
        atOnce = decodeBody(reply.body, kReadAtOnceBytes, nullptr);
    Decoded decoded;
    if (atOnce) {
        decoded = std::move(*atOnce);
    } else {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        const auto stop = qScopeGuard([cancelled] { cancelled->store(true); });
        QFuture<Decoded> future = QtConcurrent::run(&cloud::computePool(), [cancelled, decodeBody, raw = std::move(reply.body)]() mutable {
            const QByteArray held = std::exchange(raw, {}); // let go of on this thread
            return decodeBody(held, CallableHttpTransport::kMaxResponseBytes, cancelled.get()).value_or(Decoded{});
        });
        QFutureWatcher<Decoded> watcher;
        watcher.setFuture(future);
        if (!future.isFinished()) {
            auto finished = signalOrTimeout(&watcher, &QFutureWatcherBase::finished, timeLeft(deadline, uri, timeout));
            if (!co_await finished)
                throw deadlineError(uri, timeout);
        }
        decoded = future.result();
    }
    if (decoded.error)
        throw *decoded.error;
    co_return std::move(decoded.value);
}

} // namespace

QCoro::Task<QVariant> CallableHttpTransport::send(QUrl uri, QByteArray &request, std::chrono::milliseconds timeout)
{
    // The transport's pool is that of the thread it is first called on, for every later call.
    if (!m_pool)
        m_pool = &HttpConnectionPool::forThisThread();

    // Never wait without a limit: a zero or negative time-out fails as soon as it can.
    const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(1));

    const QString origin = HttpConnectionPool::originOf(uri);
    // The pool goes with its thread: a call that still waits then ends without touching it again.
    const QPointer<HttpConnectionPool> pooled(m_pool);
    HttpConnectionPool &pool = *m_pool;
    // A kept-alive connection that turns out closed before any byte of the request left is
    // replaced once by a fresh one; a request that went out is never written again.
    for (bool fresh = false;; fresh = true) {
        QAbstractSocket *socket = nullptr;
        bool reused = false;
        bool wokenBefore = false; // a call woken once waits again at the head of the line
        for (;;) {
            if (!fresh && (socket = pool.takeIdle(origin))) {
                reused = true;
                break;
            }
            if (fresh && !pool.hasRoom(origin)) {
                // Make room when idle connections hold every place.
                if (QAbstractSocket *idle = pool.takeIdle(origin))
                    pool.discard(origin, idle);
            }
            if (pool.hasRoom(origin)) {
                socket = pool.open(uri);
                break;
            }
            // In line for the next place that comes free; a wake that comes once this call has
            // timed out goes on to the next in line.
            timeLeft(deadline, uri, timeout); // a call out of time waits no more
            const std::unique_ptr<HttpConnectionWaiter> waiter = pool.wait(origin, deadline, wokenBefore);
            auto turn = waiter->turn(); // named: g++ 12 mishandles awaited temporaries
            const bool freed = co_await turn;
            stillThere(pooled);
            if (!freed)
                throw deadlineError(uri, timeout);
            waiter->claim();
            wokenBefore = true;
        }

        // The exchange and the reading of the reply run in coroutines of their own: a call that
        // waits in line holds only this one's state.
        std::optional<HttpReplyData> reply =
            co_await exchangeOn(pool, pooled, origin, socket, reused, fresh, request, uri, deadline, timeout);
        if (!reply)
            continue; // the kept-alive connection was closed: once more on a fresh one
        co_return co_await readReply(std::move(*reply), uri, deadline, timeout);
    }
}
