// The workspace server's network half: the reading of each whole request its RequestGate hands
// on into what WorkspaceServer answers.
#include "server/workspace_server.h"

#include "cloud/work_pools.h"
#include "server/callable_protocol.h"
#include "server/file_store.h"
#include "server/http_reply_send.h"
#include "server/password_reset_page.h"
#include "server/request_gate.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <new>

namespace server {

namespace {
// Lets go of what a large request left behind (its body, the data read from it) on the release
// pool, for the same reason. Its large blocks go straight back to the system as they are freed
// (the program maps blocks of 1 MiB and more alone, process_memory); no trim of the C library's
// heaps follows, which would hold every other thread's allocations for as long as it walks them.
template <typename T>
void releaseOnWorker(T value)
{
    cloud::releasePool().start([held = std::move(value)]() mutable { T gone = std::move(held); });
}

// The value of a header in a header block as sent (the request line first), or an empty text.
// The gate refuses a repeated Host, Authorization or X-Firebase-AppCheck; of other repeated
// headers the first counts.
QByteArray headerOf(const QList<QByteArray> &lines, const QByteArray &lowerName)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The request line's method and its target read as an address on this server (path and query).
struct RequestLine {
    QByteArray method;
    QUrl url;
};

RequestLine readRequestLine(const QList<QByteArray> &lines)
{
    // The gate checked the request line: "METHOD /path HTTP/1.x".
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    return RequestLine{parts.value(0), QUrl::fromEncoded(QByteArray("http://127.0.0.1").append(parts.value(1)))};
}

bool isPageAddress(const QString &path)
{
    return path.startsWith(QLatin1String(FileStore::kPathPrefix)) || path == QLatin1String(kPasswordResetPath);
}

// Sends an answer on a connection, unless it is gone, and closes it.
std::function<void(const HttpReply &)> replyOn(QTcpSocket *socket)
{
    return [connection = QPointer<QTcpSocket>(socket)](const HttpReply &reply) {
        if (connection)
            sendReply(connection, reply);
    };
}
} // namespace

// Runs a step of answering a request. The system may have no memory for it: that request is
// answered 503 and the server goes on, as it does when the memory runs out in a function.
void WorkspaceServer::answerUnlessOutOfMemory(const Send &send, QStringView what,
                                              const std::function<void()> &step) const
{
    try {
        step();
        return;
    } catch (const std::bad_alloc &) {
    }
    try {
        send(outOfMemory(what));
    } catch (const std::bad_alloc &) {
        // Not even the answer fits: the connection's deadline closes it.
    }
}

WorkspaceServer::Call WorkspaceServer::readCall(const QByteArray &head, QByteArray *host)
{
    // The gate checked the request line, "METHOD /path HTTP/1.x", and every header line's form.
    const QList<QByteArray> lines = head.split('\n');
    const RequestLine requestLine = readRequestLine(lines);
    *host = headerOf(lines, "host");
    return Call{
        .post = requestLine.method == "POST",
        .path = requestLine.url.path(),
        .contentType = headerOf(lines, "content-type"),
        .authorization = headerOf(lines, "authorization"),
        .appCheckToken = headerOf(lines, "x-firebase-appcheck"),
    };
}

RequestGate::Admitted WorkspaceServer::admitAtHead(const QByteArray &head, qint64 bodyBytes) const
{
    using Budget = RequestGate::Budget;
    QByteArray host;
    const Call call = readCall(head, &host);
    if (!isLoopbackHost(host))
        return {error(QStringLiteral("permission-denied"), QStringLiteral("Requests must be addressed to the loopback address."))};
    if (isPageAddress(call.path)) {
        // A page takes a small form at most (kMaxPageBodyBytes included), whoever sends it.
        if (bodyBytes <= kMaxPageBodyBytes && bodyBytes < m_limits.workerBodyBytes)
            return {std::nullopt, Budget::Strangers};
        HttpReply refusal = error(QStringLiteral("invalid-argument"), QStringLiteral("This address takes no request body that large."));
        refusal.status = 413;
        return {std::move(refusal)};
    }
    if (std::optional<HttpReply> refusal = refuseCall(call))
        return {std::move(refusal)};
    const FunctionRegistry::Entry *entry = m_registry.find(functionOf(call.path));
    if (!entry) // refuseCall found it
        return {std::nullopt, Budget::Strangers};
    CallContext context;
    if (std::optional<HttpReply> refusal = refuseCaller(call, *entry, &context))
        return {std::move(refusal)};
    bool member = context.caller.has_value();
    if (member && m_isMember) {
        try {
            member = m_isMember(*context.caller);
        } catch (const std::exception &) {
            member = false; // not known as a member: the small budget serves it, or refuses it
        }
    }
    return {std::nullopt, member ? Budget::Members : Budget::Strangers};
}

void WorkspaceServer::serve(QTcpSocket *socket, RequestGate::Request request)
{
    const Send send = replyOn(socket);
    // The gate took a body this long out of the connection as it came: it is read on a worker.
    if (!request.body.isEmpty() && request.body.size() >= m_limits.workerBodyBytes) {
        answerUnlessOutOfMemory(send, u"a large request", [&] { serveLargeWith(std::move(request), send); });
        return;
    }
    const QString path = readRequestLine(request.head.split('\n')).url.path();
    answerUnlessOutOfMemory(send, path, [&] { serveWith(request, send); });
}

void WorkspaceServer::serveWith(const RequestGate::Request &request, const Send &send)
{
    const QList<QByteArray> lines = request.head.split('\n');
    const RequestLine requestLine = readRequestLine(lines);
    const QString path = requestLine.url.path();
    if (!isLoopbackHost(headerOf(lines, "host"))) {
        send(error(QStringLiteral("permission-denied"), QStringLiteral("Requests must be addressed to the loopback address.")));
        return;
    }
    if (path.startsWith(QLatin1String(FileStore::kPathPrefix))) {
        send(answerFile(requestLine.method, path, headerOf(lines, "range")));
        return;
    }
    if (path == QLatin1String(kPasswordResetPath)) {
        const QByteArray &method = requestLine.method;
        m_resetPage->serve(PasswordResetPage::Request{
                               .method = method == "GET" || method == "POST" ? method : QByteArray("OTHER"),
                               .url = requestLine.url,
                               .contentType = headerOf(lines, "content-type"),
                               .fromOwnOrigin = isOwnOrigin(headerOf(lines, "origin")),
                               .body = request.body,
                           },
                           send);
        return;
    }
    QByteArray host;
    const Call call = readCall(request.head, &host);
    if (const std::optional<HttpReply> refusal = refuseCall(call)) {
        send(*refusal);
        return;
    }
    answer(send, call, callable::decodeRequest(request.body, longTextsAsBytes(call)));
}

void WorkspaceServer::serveLargeWith(RequestGate::Request request, const Send &send)
{
    // The gate checked the request line, "METHOD /path HTTP/1.x", and the header block's form,
    // and the host and the caller at the header block (admitAtHead): they are checked again
    // here, now that the body is whole, a token having perhaps expired meanwhile.
    QByteArray host;
    const Call call = readCall(request.head, &host);
    std::optional<HttpReply> refusal;
    if (!isLoopbackHost(host)) {
        refusal = error(QStringLiteral("permission-denied"), QStringLiteral("Requests must be addressed to the loopback address."));
    } else if (isPageAddress(call.path)) {
        refusal = error(QStringLiteral("invalid-argument"), QStringLiteral("This address takes no request body that large."));
        refusal->status = 413;
    }
    if (!refusal)
        refusal = refuseCall(call);
    if (refusal) {
        send(*refusal);
        releaseOnWorker(std::move(request.body));
        return;
    }
    // The body is read and let go of on a worker, where the JSON read from it goes too: freeing
    // tens of megabytes hands their pages back to the system, which can hold the freeing thread
    // for a while. The function runs here once the body is decoded. Reading it may need more
    // memory than the system gives: that is caught there, where it happens, and this call alone
    // is answered 503.
    struct Decoded {
        std::optional<QVariant> data;
        bool outOfMemory = false;
    };
    auto *reading = new QFutureWatcher<Decoded>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, call, send] {
        Decoded decoded = reading->future().takeResult();
        reading->deleteLater();
        answerUnlessOutOfMemory(send, call.path, [&] {
            if (decoded.outOfMemory)
                throw std::bad_alloc();
            answer(send, call, decoded.data);
        });
        releaseOnWorker(std::move(decoded.data));
    });
    reading->setFuture(QtConcurrent::run(&cloud::computePool(), [decode = m_decodeLarge, body = std::move(request.body),
                                          asBytes = longTextsAsBytes(call)]() mutable {
        try {
            return Decoded{decode(std::move(body), asBytes)};
        } catch (const std::bad_alloc &) {
            return Decoded{std::nullopt, true};
        }
    }));
}

} // namespace server
