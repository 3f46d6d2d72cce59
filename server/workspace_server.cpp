/*
 * Turns function calls and file requests into HTTP replies for a server on the loopback address.
 * start() binds the gate and gives it two callbacks, one asked at a request's header block and one
 * handed the whole request. A call then runs through answer, answerCall, refuseCaller and replyOf,
 * which maps what the handler returns or throws to a reply or to work left for a worker.
 * finishLater takes up that work's outcome and passes through replyOf once more. Both routes end
 * in answerDurably, which holds a reply back until the writes behind it are on the disk.
 */
#include "server/workspace_server.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/firestore_backend.h"
#include "server/callable_protocol.h"
#include "server/file_store.h"
#include "server/function_error.h"
#include "server/password_reset_page.h"
#include "server/request_gate.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QRegularExpression>

#include <new>

namespace server {

namespace {
const QRegularExpression &functionNamePattern()
{
    // One path segment only: "/saveNote" captures "saveNote", while "/", "/a/b" and a name of 129
    // characters do not match, and captured(1) is then empty.
    static const QRegularExpression pattern(QStringLiteral("^/([A-Za-z0-9_-]{1,128})$"));
    return pattern;
}

// "Bearer <token>": HTTP reads an authentication scheme's name in any letter case.
bool isBearer(QByteArrayView authorization)
{
    // The length is tested first because first(6) and [6] need that many bytes. "Bearer " alone is
    // 7 bytes and fails, so refuseCaller's mid(7) has something to take.
    return authorization.size() > 7 && authorization.first(6).compare("bearer", Qt::CaseInsensitive) == 0
        && authorization[6] == ' ';
}

bool isJsonContentType(const QByteArray &value)
{
    // Parameters after the first semicolon are ignored: "Application/JSON; charset=utf-8" passes.
    // A missing header gives one empty part, which does not.
    const QByteArray mediaType = value.split(';').first().trimmed().toLower();
    return mediaType == "application/json";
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
    , m_decodeLarge(&callable::decodeRequest)
{
}

WorkspaceServer::~WorkspaceServer()
{
    // The address is withdrawn only if it is still this server's, since another server sharing the
    // same accounts may have set its own since. Before start() has succeeded none was set, and
    // m_port is 0.
    if (m_port != 0 && m_auth.passwordResetPage() == passwordResetPage())
        m_auth.setPasswordResetPage({});
}

void WorkspaceServer::setFileFolder(const QString &folder)
{
    // A second call destroys the earlier store, so pointers taken from files() before it must no
    // longer be used.
    m_files = std::make_unique<FileStore>(folder);
}

QString WorkspaceServer::start()
{
    if (m_port != 0)
        return origin();
    // Kept local until it listens: when listen fails and this throws, m_gate and m_port are
    // unchanged and start() can be tried again.
    auto gate = std::make_unique<RequestGate>(m_limits);
    if (!gate->listen(QHostAddress::LocalHost, 0)) {
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The local workspace server could not listen on 127.0.0.1: %1").arg(gate->errorString()));
    }
    // Set before anything below asks for origin() or passwordResetPage(), as both are built from
    // it. From here on a nonzero port also means "already started".
    m_port = gate->serverPort();
    gate->setAdmission([this](const QByteArray &head, qint64 bodyBytes) { return admitAtHead(head, bodyBytes); });
    gate->setRequestHandler([this](QTcpSocket *socket, RequestGate::Request request) { serve(socket, std::move(request)); });
    m_gate = std::move(gate);
    m_resetPage = std::make_unique<PasswordResetPage>(m_auth);
    m_auth.setPasswordResetPage(passwordResetPage());
    // The program's start-up test reads the origin from this line (tests/app/root).
    qInfo().noquote() << "[server] Listening on" << origin();
    return origin();
}

QString WorkspaceServer::origin() const
{
    return m_port == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

qint64 WorkspaceServer::bufferedRequestBytes() const
{
    // There is no gate before start(), hence zero; the two counters below do the same.
    return m_gate ? m_gate->bufferedBytesReserved() : 0;
}

qint64 WorkspaceServer::strangerBytesReserved() const
{
    return m_gate ? m_gate->strangerBytesReserved() : 0;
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
    // The port is optional, but a wrong one fails: with port 51234, "localhost:51234" and
    // "localhost" both pass, while "localhost:8080" keeps its suffix and equals none of the names.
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
    // The HTTP status follows from the code; callers that need another one, such as 405, overwrite
    // it afterwards.
    return HttpReply{callable::statusFor(code).http, "application/json", {}, callable::errorBody(code, message, details)};
}

HttpReply WorkspaceServer::outOfMemory(QStringView what) const
{
    qWarning().noquote() << "[server] Out of memory answering" << what;
    // Building this reply allocates too, so it can itself throw std::bad_alloc to the caller.
    HttpReply reply = error(QStringLiteral("unavailable"), QStringLiteral("The local server is out of memory. Try again in a moment."));
    reply.headers.emplaceBack("Retry-After", "1");
    return reply;
}

void WorkspaceServer::answer(const Send &send, const Call &call, const std::optional<QVariant> &data)
{
    // Filled only when the handler returned a DeferredCall. answerDurably then has no reply to
    // send, so a call is answered either there or through finishLater, not by both.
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
            // Rethrows what the worker threw. The failure is swapped for a function that throws,
            // so that it happens inside replyOf and is logged and answered as "internal" like a
            // handler's own.
            rest = working->future().takeResult();
        } catch (...) {
            rest = [] () -> QVariant { throw std::runtime_error("the work handed to a worker failed"); };
        }
        working->deleteLater();
        if (!rest)
            rest = [] () -> QVariant { throw std::runtime_error("the work handed to a worker gave nothing"); };
        // The null `later` means the rest may not hand on work again; replyOf treats that as an
        // error.
        answerDurably(send, [&] { return replyOf(function, rest, nullptr); });
    });
    // Set after the connection is made, so that work which has already finished is still reported.
    working->setFuture(later.work);
}

void WorkspaceServer::answerDurably(const Send &send, const std::function<std::optional<HttpReply>()> &answer)
{
    // The writes of calls answered in the same turn of the event loop share one sync to the disk.
    const cloud::DeferredSync deferred(m_firestore ? m_firestore->backend().get() : nullptr);
    // Runs while `deferred` is alive, so that the writes it makes fall under the shared sync.
    const std::optional<HttpReply> answered = answer();
    if (!answered)
        return; // the call goes on on a worker, and is answered once it is done
    const HttpReply &reply = *answered;
    if (deferred.isDurable()) {
        // Nothing is waiting for the disk, so the reply goes out at once.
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

HttpReply WorkspaceServer::answerFile(QByteArrayView method, const QString &path, QByteArrayView rangeHeader) const
{
    const bool head = method == "HEAD";
    if (method != "GET" && !head) {
        HttpReply reply{405, "text/plain; charset=utf-8", {{"Allow", "GET, HEAD"}}, "Only GET and HEAD are accepted.\n"};
        return reply;
    }
    // The path must start with the prefix; serveWith checks that before calling.
    const QString token = path.mid(int(qstrlen(FileStore::kPathPrefix)));
    // Sent from the disk as the connection takes it: a stored video is never read whole here.
    const std::shared_ptr<QFile> file = m_files ? m_files->open(token) : nullptr;
    // The same 404 whether no folder was set or the store opened nothing for the token.
    if (!file)
        return HttpReply{404, "text/plain; charset=utf-8", {}, "Not found.\n", head};
    const qint64 size = file->size();
    // The type is judged from the leading bytes, at most 16. peek leaves the read position where
    // it was.
    HttpReply reply{200, FileStore::contentTypeOf(file->peek(16)), {}, {}, head};
    reply.headers.emplaceBack("X-Content-Type-Options", "nosniff");
    // Clients may keep the file for a year (31536000 seconds) without asking again, so the bytes
    // behind a token must not change.
    reply.headers.emplaceBack("Cache-Control", "private, max-age=31536000, immutable");
    reply.headers.emplaceBack("Accept-Ranges", "bytes");
    const FileStore::ByteRange range = FileStore::rangeOf(rangeHeader, size);
    if (range.kind == FileStore::ByteRange::Kind::unsatisfiable) {
        reply.status = 416;
        // Tells the client the real size, so that it can ask for a range that exists. No file part
        // is attached.
        reply.headers.emplaceBack("Content-Range", "bytes */" + QByteArray::number(size));
        return reply;
    }
    // The whole file by default; a partial range narrows it below.
    reply.file = HttpReply::FilePart{file, 0, size};
    if (range.kind == FileStore::ByteRange::Kind::part) {
        reply.status = 206;
        reply.file->offset = range.first;
        // Both ends of a range are inclusive: bytes 100 to 199 of 1000 give offset 100, length 100
        // and "bytes 100-199/1000".
        reply.file->length = range.last - range.first + 1;
        reply.headers.emplaceBack("Content-Range", "bytes " + QByteArray::number(range.first) + '-'
                                                       + QByteArray::number(range.last) + '/' + QByteArray::number(size));
    }
    return reply;
}

QString WorkspaceServer::functionOf(const QString &path)
{
    return functionNamePattern().match(path).captured(1);
}

bool WorkspaceServer::longTextsAsBytes(const Call &call) const
{
    const FunctionRegistry::Entry *entry = m_registry.find(functionNamePattern().match(call.path).captured(1));
    // An unregistered function counts as taking strings.
    return entry && entry->longTexts == FunctionRegistry::LongTexts::AsBytes;
}

std::optional<HttpReply> WorkspaceServer::refuseCall(const Call &call) const
{
    // The order decides which refusal is seen: a GET of an unknown function gets 405, not
    // "not-found". The same checks run at the header block and again once the body is whole.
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
    // Null when no file folder was set, so handlers must allow for that.
    call.files = m_files.get();
    call.origin = origin();

    // Also fills in the caller and the App Check result, so it has to come before the handler gets
    // the context.
    if (std::optional<HttpReply> refusal = refuseCaller(request, *entry, &call))
        return refusal;

    return replyOf(function, [&] { return entry->handler(call); }, &later);
}

std::optional<HttpReply> WorkspaceServer::refuseCaller(const Call &call, const FunctionRegistry::Entry &entry,
                                                       CallContext *context) const
{
    std::optional<Caller> caller;
    const QByteArray &authorization = call.authorization;
    // A missing header means an anonymous caller, but one that is present must hold a valid token,
    // even for functions that need no sign-in.
    if (!authorization.isEmpty()) {
        const auto token = isBearer(authorization)
            ? m_auth.verifyIdToken(QString::fromLatin1(authorization.mid(7).trimmed()))
            : std::nullopt;
        if (!token)
            return error(QStringLiteral("unauthenticated"), QStringLiteral("The sign-in token is invalid or has expired."));
        caller = Caller{token->uid, token->email};
    }
    if (!caller && entry.access == FunctionRegistry::Access::SignedIn)
        return error(QStringLiteral("unauthenticated"), QStringLiteral("You must be signed in."));

    const QByteArray &appCheckToken = call.appCheckToken;
    // Only says that a token was sent; the next check refuses an invalid one, so the value stored
    // in the context does mean verified.
    const bool appCheckVerified = !appCheckToken.isEmpty();
    if (appCheckVerified && !m_appCheck.verifyToken(QString::fromLatin1(appCheckToken)))
        return error(QStringLiteral("unauthenticated"), QStringLiteral("The App Check token is invalid."));
    // Reached only when nothing was refused; a refused caller leaves the context as it was.
    if (context) {
        context->caller = std::move(caller);
        context->appCheckVerified = appCheckVerified;
    }
    return std::nullopt;
}

std::optional<HttpReply> WorkspaceServer::replyOf(const QString &function, const std::function<QVariant()> &run,
                                                  std::optional<DeferredCall> *later) const
{
    try {
        const QVariant result = run();
        // Any other result, an empty QVariant included, is the function's answer.
        if (result.metaType() != QMetaType::fromType<DeferredCall>())
            return HttpReply{200, "application/json", {}, callable::resultBody(result)};
        // Caught below as a std::exception, so it is logged and the client gets "internal".
        if (!later)
            throw std::logic_error("the rest of a call handed to a worker handed itself on again");
        *later = result.value<DeferredCall>();
        return std::nullopt;
    } catch (const FunctionError &failure) {
        return error(failure.code(), failure.message(), failure.details());
    } catch (const cloud::Error &failure) {
        // "ok" is excluded because it would report a failure as a success. That and unknown codes
        // are logged and answered as "internal".
        if (callable::isKnownCode(failure.code()) && failure.code() != QLatin1String("ok"))
            return error(failure.code(), failure.message());
        qWarning().noquote() << "[server]" << function << "failed:" << failure.code() << failure.message();
    } catch (const std::bad_alloc &) {
        // This catch must stay ahead of std::exception, its base class, or running out of memory
        // would be answered as "internal" with no Retry-After.
        return outOfMemory(function);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "[server]" << function << "failed:" << failure.what();
    }
    // Reached only after a failure was logged: the details stay in the log and the client sees a
    // fixed text.
    return error(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
}

} // namespace server
