#include "server/workspace_server.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/firestore_backend.h"
#include "server/callable_protocol.h"
#include "server/file_store.h"
#include "server/function_error.h"
#include "server/password_reset_page.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QFutureWatcher>
#include <QHttpServerRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslCertificate>
#endif
#include <QTcpSocket>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace server {

// The HTTP side: hands each complete request to the WorkspaceServer, which answers it.
class CallableHttpServer final : public QAbstractHttpServer {
public:
    explicit CallableHttpServer(WorkspaceServer &owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // One request per connection: nothing the client sends after it is ever read.
        disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        m_owner.serve(request, socket);
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override { socket->abort(); }

private:
    WorkspaceServer &m_owner;
};

namespace {
const QRegularExpression &functionNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^/([A-Za-z0-9_-]{1,128})$"));
    return pattern;
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    default: return "OTHER"; // the page answers nothing else
    }
}

bool isJsonContentType(const QByteArray &value)
{
    const QByteArray mediaType = value.split(';').first().trimmed().toLower();
    return mediaType == "application/json";
}

// Lets go of what a large request left behind (its body, the data read from it) on the shared
// pool, for the same reason, then hands the free pages of the C library's heaps back to the
// system: the pieces of a body read in chunks and of its JSON are small enough to come from those
// heaps, and a few bursts of uploads would otherwise keep hundreds of megabytes for good.
template <typename T>
void releaseOnWorker(T value)
{
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable {
        { T gone = std::move(held); }
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

// The value of a header in a header block as sent (the request line first), or an empty text.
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

// Sends an answer on a connection, unless it is gone, and closes it.
std::function<void(const HttpReply &)> replyOn(QTcpSocket *socket)
{
    return [connection = QPointer<QTcpSocket>(socket)](const HttpReply &reply) {
        if (connection)
            sendReply(connection, reply);
    };
}
} // namespace

WorkspaceServer::WorkspaceServer(cloud::EmbeddedAuth &auth, cloud::EmbeddedAppCheck &appCheck, QObject *parent)
    : WorkspaceServer(auth, appCheck, RequestLimits{}, parent)
{
}

WorkspaceServer::WorkspaceServer(cloud::EmbeddedAuth &auth, cloud::EmbeddedAppCheck &appCheck, RequestLimits limits,
                                 QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_appCheck(appCheck)
    , m_limits(limits)
{
}

WorkspaceServer::~WorkspaceServer()
{
    if (m_port != 0 && m_auth.passwordResetPage() == passwordResetPage())
        m_auth.setPasswordResetPage({});
}

void WorkspaceServer::setFileFolder(const QString &folder)
{
    m_files = std::make_unique<FileStore>(folder);
}

QString WorkspaceServer::start(HttpLayer when)
{
    if (m_port != 0)
        return origin();
    auto gate = std::make_unique<RequestGate>(m_limits);
    if (!gate->listen(QHostAddress::LocalHost, 0)) {
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The local workspace server could not listen on 127.0.0.1: %1").arg(gate->errorString()));
    }
    m_port = gate->serverPort();
    gate->setLargeRequestHandler([this](QTcpSocket *socket, RequestGate::LargeRequest request) {
        serveLarge(socket, std::move(request));
    });
    m_gate = gate.get();
    m_unboundGate = std::move(gate);
    m_resetPage = std::make_unique<PasswordResetPage>(m_auth);
    m_auth.setPasswordResetPage(passwordResetPage());
    qInfo().noquote() << "[server] Listening on" << origin();
    if (when == HttpLayer::Now) {
        bindHttp();
        return origin();
    }
    m_gate->hold();
    // A call that arrives first does not wait to be asked.
    m_gate->setWhenHeld([this] { prepareHttpLayer(); });
    return origin();
}

void WorkspaceServer::prepareHttpLayer()
{
    if (m_http || m_preparing || !m_unboundGate)
        return;
    m_preparing = true;
    auto *loaded = new QFutureWatcher<void>(this);
    connect(loaded, &QFutureWatcherBase::finished, this, [this, loaded] {
        loaded->deleteLater();
        bindHttp();
        m_gate->release();
    });
    loaded->setFuture(QtConcurrent::run([] {
#if QT_CONFIG(ssl)
        (void)QSslCertificate(); // loads and initialises the TLS library, once per process
#endif
    }));
}

void WorkspaceServer::bindHttp()
{
    auto http = std::make_unique<CallableHttpServer>(*this);
    http->bind(m_unboundGate.release()); // the HTTP server owns it from here
    m_http = std::move(http);
}

QString WorkspaceServer::origin() const
{
    return m_port == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

qint64 WorkspaceServer::bufferedRequestBytes() const
{
    return m_gate ? m_gate->bufferedBytesReserved() : 0;
}

int WorkspaceServer::waitingConnections() const
{
    return m_gate ? m_gate->waitingConnections() : 0;
}

QString WorkspaceServer::passwordResetPage() const
{
    return origin() + QString::fromLatin1(kPasswordResetPath);
}

bool WorkspaceServer::isLoopbackHost(QByteArrayView host) const
{
    // Refusing other names keeps pages from the web (DNS rebinding) away from the functions.
    const QByteArray port = ':' + QByteArray::number(m_port);
    const QByteArrayView name = host.endsWith(port) ? host.chopped(port.size()) : host;
    return name.compare("127.0.0.1", Qt::CaseInsensitive) == 0 || name.compare("localhost", Qt::CaseInsensitive) == 0
        || name.compare("[::1]", Qt::CaseInsensitive) == 0;
}

bool WorkspaceServer::isOwnOrigin(QByteArrayView origin) const
{
    const QByteArrayView scheme = "http://";
    const QByteArray port = ':' + QByteArray::number(m_port);
    return origin.startsWith(scheme) && origin.endsWith(port) && isLoopbackHost(origin.sliced(scheme.size()));
}

HttpReply WorkspaceServer::error(const QString &code, const QString &message, const QVariant &details) const
{
    return HttpReply{callable::statusFor(code).http, "application/json", {}, callable::errorBody(code, message, details)};
}

void WorkspaceServer::serve(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const Send send = replyOn(socket);
    if (!isLoopbackHost(request.value("Host").trimmed())) {
        send(error(QStringLiteral("permission-denied"), QStringLiteral("Requests must be addressed to the loopback address.")));
        return;
    }
    if (request.url().path().startsWith(QLatin1String(FileStore::kPathPrefix))) {
        send(answerFile(request));
        return;
    }
    if (request.url().path() == QLatin1String(kPasswordResetPath)) {
        m_resetPage->serve(PasswordResetPage::Request{
                               .method = methodName(request.method()),
                               .url = request.url(),
                               .contentType = request.value("Content-Type"),
                               .fromOwnOrigin = isOwnOrigin(request.value("Origin").trimmed()),
                               .body = request.body(),
                           },
                           send);
        return;
    }
    const Call call{
        .post = request.method() == QHttpServerRequest::Method::Post,
        .path = request.url().path(),
        .contentType = request.value("Content-Type"),
        .authorization = request.value("Authorization").trimmed(),
        .appCheckToken = request.value("X-Firebase-AppCheck").trimmed(),
    };
    if (const std::optional<HttpReply> refusal = refuseCall(call)) {
        send(*refusal);
        return;
    }
    answer(send, call, callable::decodeRequest(request.body(), longTextsAsBytes(call)));
}

void WorkspaceServer::serveLarge(QTcpSocket *socket, RequestGate::LargeRequest request)
{
    const Send send = replyOn(socket);
    // The gate checked the request line, "METHOD /path HTTP/1.x", and the header block's form.
    const QList<QByteArray> lines = request.head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray target = requestLine.value(1);
    const QString path = QUrl::fromEncoded(QByteArray("http://127.0.0.1").append(target)).path();
    std::optional<HttpReply> refusal;
    if (!isLoopbackHost(headerOf(lines, "host"))) {
        refusal = error(QStringLiteral("permission-denied"), QStringLiteral("Requests must be addressed to the loopback address."));
    } else if (path.startsWith(QLatin1String(FileStore::kPathPrefix)) || path == QLatin1String(kPasswordResetPath)) {
        refusal = error(QStringLiteral("invalid-argument"), QStringLiteral("This address takes no request body that large."));
        refusal->status = 413;
    }
    const Call call{
        .post = requestLine.value(0) == "POST",
        .path = path,
        .contentType = headerOf(lines, "content-type"),
        .authorization = headerOf(lines, "authorization"),
        .appCheckToken = headerOf(lines, "x-firebase-appcheck"),
    };
    if (!refusal)
        refusal = refuseCall(call);
    if (refusal) {
        send(*refusal);
        releaseOnWorker(std::move(request.body));
        return;
    }
    // The body is read and let go of on a worker, where the JSON read from it goes too: freeing
    // tens of megabytes hands their pages back to the system, which can hold the freeing thread
    // for a while. The function runs here once the body is decoded.
    auto *reading = new QFutureWatcher<std::optional<QVariant>>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, call, send] {
        std::optional<QVariant> data = reading->future().takeResult();
        reading->deleteLater();
        answer(send, call, data);
        releaseOnWorker(std::move(data));
    });
    reading->setFuture(QtConcurrent::run(&callable::decodeRequest, std::move(request.body), longTextsAsBytes(call)));
}

void WorkspaceServer::answer(const Send &send, const Call &call, const std::optional<QVariant> &data)
{
    std::optional<DeferredCall> later;
    answerDurably(send, [&] { return answerCall(call, data, later); });
    if (later)
        finishLater(send, functionNamePattern().match(call.path).captured(1), std::move(*later));
}

void WorkspaceServer::finishLater(const Send &send, const QString &function, DeferredCall later)
{
    // Owned by the server: once it is gone, the rest of the call never runs.
    auto *working = new QFutureWatcher<std::function<QVariant()>>(this);
    connect(working, &QFutureWatcherBase::finished, this, [this, working, send, function] {
        std::function<QVariant()> rest;
        try {
            rest = working->future().takeResult();
        } catch (...) {
            rest = [] () -> QVariant { throw std::runtime_error("the work handed to a worker failed"); };
        }
        working->deleteLater();
        if (!rest)
            rest = [] () -> QVariant { throw std::runtime_error("the work handed to a worker gave nothing"); };
        answerDurably(send, [&] { return replyOf(function, rest, nullptr); });
    });
    working->setFuture(later.work);
}

void WorkspaceServer::answerDurably(const Send &send, const std::function<std::optional<HttpReply>()> &answer)
{
    // The writes of calls answered in the same turn of the event loop share one sync to the disk.
    const cloud::DeferredSync deferred(m_firestore ? m_firestore->backend().get() : nullptr);
    const std::optional<HttpReply> answered = answer();
    if (!answered)
        return; // the call goes on on a worker, and is answered once it is done
    const HttpReply &reply = *answered;
    if (deferred.isDurable()) {
        send(reply);
        return;
    }
    // Answered once what the call wrote or read is on the disk; a write that did not get there
    // is not acknowledged.
    deferred.whenDurable([self = QPointer<const WorkspaceServer>(this), send, reply](const std::optional<cloud::Error> &failure) {
        if (self)
            send(failure ? self->error(failure->code(), failure->message()) : reply);
    });
}

HttpReply WorkspaceServer::answerFile(const QHttpServerRequest &request) const
{
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (request.method() != QHttpServerRequest::Method::Get && !head) {
        HttpReply reply{405, "text/plain; charset=utf-8", {{"Allow", "GET, HEAD"}}, "Only GET and HEAD are accepted.\n"};
        return reply;
    }
    const QString token = request.url().path().mid(int(qstrlen(FileStore::kPathPrefix)));
    // Sent from the disk as the connection takes it: a stored video is never read whole here.
    const std::shared_ptr<QFile> file = m_files ? m_files->open(token) : nullptr;
    if (!file)
        return HttpReply{404, "text/plain; charset=utf-8", {}, "Not found.\n", head};
    const qint64 size = file->size();
    HttpReply reply{200, FileStore::contentTypeOf(file->peek(16)), {}, {}, head};
    reply.headers.emplaceBack("X-Content-Type-Options", "nosniff");
    reply.headers.emplaceBack("Cache-Control", "private, max-age=31536000, immutable");
    reply.headers.emplaceBack("Accept-Ranges", "bytes");
    const FileStore::ByteRange range = FileStore::rangeOf(request.value("Range"), size);
    if (range.kind == FileStore::ByteRange::Kind::unsatisfiable) {
        reply.status = 416;
        reply.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
        return reply;
    }
    reply.file = HttpReply::FilePart{file, 0, size};
    if (range.kind == FileStore::ByteRange::Kind::part) {
        reply.status = 206;
        reply.file->offset = range.first;
        reply.file->length = range.last - range.first + 1;
        reply.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(range.first) + '-'
                                                       + QByteArray::number(range.last) + '/' + QByteArray::number(size));
    }
    return reply;
}

bool WorkspaceServer::longTextsAsBytes(const Call &call) const
{
    const FunctionRegistry::Entry *entry = m_registry.find(functionNamePattern().match(call.path).captured(1));
    return entry && entry->longTexts == FunctionRegistry::LongTexts::AsBytes;
}

std::optional<HttpReply> WorkspaceServer::refuseCall(const Call &call) const
{
    if (!call.post) {
        HttpReply reply = error(QStringLiteral("invalid-argument"), QStringLiteral("Only POST is accepted."));
        reply.status = 405;
        reply.headers.emplaceBack("Allow", "POST");
        return reply;
    }
    const auto match = functionNamePattern().match(call.path);
    if (!match.hasMatch() || !m_registry.find(match.captured(1)))
        return error(QStringLiteral("not-found"), QStringLiteral("That function is not available."));
    if (!isJsonContentType(call.contentType))
        return error(QStringLiteral("invalid-argument"), QStringLiteral("The request must be JSON (application/json)."));
    return std::nullopt;
}

std::optional<HttpReply> WorkspaceServer::answerCall(const Call &request, const std::optional<QVariant> &data,
                                                     std::optional<DeferredCall> &later) const
{
    if (!data)
        return error(QStringLiteral("invalid-argument"), QStringLiteral("The request body must be a JSON object with \"data\"."));
    const QString function = functionNamePattern().match(request.path).captured(1);
    const FunctionRegistry::Entry *entry = m_registry.find(function);
    if (!entry) // gone since the call was let through
        return error(QStringLiteral("not-found"), QStringLiteral("That function is not available."));

    CallContext call;
    call.function = function;
    call.data = *data;
    call.auth = &m_auth;
    call.firestore = m_firestore;
    call.files = m_files.get();
    call.origin = origin();

    const QByteArray &authorization = request.authorization;
    if (!authorization.isEmpty()) {
        const auto token = authorization.startsWith("Bearer ")
            ? m_auth.verifyIdToken(QString::fromLatin1(authorization.mid(7).trimmed()))
            : std::nullopt;
        if (!token)
            return error(QStringLiteral("unauthenticated"), QStringLiteral("The sign-in token is invalid or has expired."));
        call.caller = Caller{token->uid, token->email};
    }
    if (!call.caller && entry->access == FunctionRegistry::Access::SignedIn)
        return error(QStringLiteral("unauthenticated"), QStringLiteral("You must be signed in."));

    const QByteArray &appCheckToken = request.appCheckToken;
    if (!appCheckToken.isEmpty()) {
        if (!m_appCheck.verifyToken(QString::fromLatin1(appCheckToken)))
            return error(QStringLiteral("unauthenticated"), QStringLiteral("The App Check token is invalid."));
        call.appCheckVerified = true;
    }

    return replyOf(function, [&] { return entry->handler(call); }, &later);
}

std::optional<HttpReply> WorkspaceServer::replyOf(const QString &function, const std::function<QVariant()> &run,
                                                  std::optional<DeferredCall> *later) const
{
    try {
        const QVariant result = run();
        if (result.metaType() != QMetaType::fromType<DeferredCall>())
            return HttpReply{200, "application/json", {}, callable::resultBody(result)};
        if (!later)
            throw std::logic_error("the rest of a call handed to a worker handed itself on again");
        *later = result.value<DeferredCall>();
        return std::nullopt;
    } catch (const FunctionError &failure) {
        return error(failure.code(), failure.message(), failure.details());
    } catch (const cloud::Error &failure) {
        if (callable::isKnownCode(failure.code()) && failure.code() != QLatin1String("ok"))
            return error(failure.code(), failure.message());
        qWarning().noquote() << "[server]" << function << "failed:" << failure.code() << failure.message();
    } catch (const std::exception &failure) {
        qWarning().noquote() << "[server]" << function << "failed:" << failure.what();
    }
    return error(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
}

} // namespace server
