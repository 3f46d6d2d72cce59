#include "server/workspace_server.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "server/callable_protocol.h"
#include "server/function_error.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

namespace server {

// The HTTP side: hands each complete request to the WorkspaceServer and writes its answer.
class CallableHttpServer final : public QAbstractHttpServer {
public:
    explicit CallableHttpServer(WorkspaceServer &owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const WorkspaceServer::Reply reply = m_owner.answer(request);
        auto responder = makeResponder(request, socket);
        const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.httpStatus);
        if (reply.httpStatus == 405)
            responder.write(reply.body, {{"Content-Type", "application/json"}, {"Connection", "close"}, {"Allow", "POST"}},
                            status);
        else
            responder.write(reply.body, {{"Content-Type", "application/json"}, {"Connection", "close"}}, status);
        socket->disconnectFromHost();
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

bool isJsonContentType(const QByteArray &value)
{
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
{
}

WorkspaceServer::~WorkspaceServer() = default;

QString WorkspaceServer::start()
{
    if (m_port != 0)
        return origin();
    auto http = std::make_unique<CallableHttpServer>(*this);
    auto *gate = new RequestGate(m_limits);
    if (!gate->listen(QHostAddress::LocalHost, 0)) {
        const QString reason = gate->errorString();
        delete gate;
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The local workspace server could not listen on 127.0.0.1: %1").arg(reason));
    }
    m_port = gate->serverPort();
    http->bind(gate);
    m_http = std::move(http);
    qInfo().noquote() << "[server] Listening on" << origin();
    return origin();
}

QString WorkspaceServer::origin() const
{
    return m_port == 0 ? QString() : QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool WorkspaceServer::isLoopbackHost(const QByteArray &host) const
{
    // Refusing other names keeps pages from the web (DNS rebinding) away from the functions.
    const QByteArray port = ':' + QByteArray::number(m_port);
    const QByteArray name = host.endsWith(port) ? host.chopped(port.size()) : host;
    return name.compare("127.0.0.1", Qt::CaseInsensitive) == 0 || name.compare("localhost", Qt::CaseInsensitive) == 0
        || name.compare("[::1]", Qt::CaseInsensitive) == 0;
}

WorkspaceServer::Reply WorkspaceServer::error(const QString &code, const QString &message, const QVariant &details) const
{
    return Reply{callable::statusFor(code).http, callable::errorBody(code, message, details)};
}

WorkspaceServer::Reply WorkspaceServer::answer(const QHttpServerRequest &request) const
{
    if (!isLoopbackHost(request.value("Host").trimmed()))
        return error(QStringLiteral("permission-denied"), QStringLiteral("Requests must be addressed to the loopback address."));
    if (request.method() != QHttpServerRequest::Method::Post) {
        Reply reply = error(QStringLiteral("invalid-argument"), QStringLiteral("Only POST is accepted."));
        reply.httpStatus = 405;
        return reply;
    }

    const auto match = functionNamePattern().match(request.url().path());
    const FunctionRegistry::Entry *entry = match.hasMatch() ? m_registry.find(match.captured(1)) : nullptr;
    if (!entry)
        return error(QStringLiteral("not-found"), QStringLiteral("That function is not available."));

    if (!isJsonContentType(request.value("Content-Type")))
        return error(QStringLiteral("invalid-argument"), QStringLiteral("The request must be JSON (application/json)."));
    QJsonParseError parseError;
    const QJsonDocument body = QJsonDocument::fromJson(request.body(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !body.isObject() || !body.object().contains(QStringLiteral("data")))
        return error(QStringLiteral("invalid-argument"), QStringLiteral("The request body must be a JSON object with \"data\"."));

    CallContext call;
    call.function = match.captured(1);
    call.data = callable::decode(body.object().value(QStringLiteral("data")));
    call.auth = &m_auth;
    call.firestore = m_firestore;

    const QByteArray authorization = request.value("Authorization").trimmed();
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

    const QByteArray appCheckToken = request.value("X-Firebase-AppCheck").trimmed();
    if (!appCheckToken.isEmpty()) {
        if (!m_appCheck.verifyToken(QString::fromLatin1(appCheckToken)))
            return error(QStringLiteral("unauthenticated"), QStringLiteral("The App Check token is invalid."));
        call.appCheckVerified = true;
    }

    try {
        return Reply{200, callable::resultBody(entry->handler(call))};
    } catch (const FunctionError &failure) {
        return error(failure.code(), failure.message(), failure.details());
    } catch (const cloud::Error &failure) {
        if (callable::isKnownCode(failure.code()) && failure.code() != QLatin1String("ok"))
            return error(failure.code(), failure.message());
        qWarning().noquote() << "[server]" << call.function << "failed:" << failure.code() << failure.message();
    } catch (const std::exception &failure) {
        qWarning().noquote() << "[server]" << call.function << "failed:" << failure.what();
    }
    return error(QStringLiteral("internal"), QStringLiteral("INTERNAL"));
}

} // namespace server
