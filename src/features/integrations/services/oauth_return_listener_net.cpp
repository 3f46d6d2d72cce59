// The network half of the loopback return: the listener behind OAuthReturnListener, its HTTP
// side, and the listening socket the application gives it.
#include "src/features/integrations/services/oauth_return_listener.h"
#include "src/features/integrations/services/oauth_return_net.h"

#include "server/request_gate.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace {

class ReturnHttpServer;

class LoopbackReturnListener final : public OAuthReturnListener {
public:
    // Takes the listening socket; it must not listen yet.
    LoopbackReturnListener(QTcpServer *socket, QObject *parent);
    ~LoopbackReturnListener() override;

    bool bind(QString *error) override;
    quint16 port() const override { return m_port; }
    void start(AdPlatform platform, QString stateId, QString verifier, OAuthCompletion complete,
               const OAuthTimerStarter &timer, std::chrono::milliseconds lifetime) override;
    void close() override;
    bool isOpen() const override { return m_open; }

private:
    friend class ReturnHttpServer;
    void handle(const QByteArray &method, const QUrl &url, const QByteArray &host, QTcpSocket *socket);
    QCoro::Task<> complete(QVariantMap request, QPointer<QTcpSocket> socket);

    std::unique_ptr<ReturnHttpServer> m_http;
    QTcpServer *m_socket = nullptr; // owned by m_http once bound, else by this
    quint16 m_port = 0;
    bool m_open = false;
    bool m_waiting = false;
    AdPlatform m_platform = AdPlatform::meta;
    QString m_stateId;
    QString m_verifier;
    OAuthCompletion m_complete;
    std::shared_ptr<void> m_timer;
};

// Hands each complete request to the listener.
class ReturnHttpServer final : public QAbstractHttpServer {
public:
    explicit ReturnHttpServer(LoopbackReturnListener &owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // One request per connection: nothing sent after it is read.
        disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        const QByteArray method = request.method() == QHttpServerRequest::Method::Get ? QByteArray("GET") : QByteArray("OTHER");
        m_owner.handle(method, request.url(), request.value("Host"), socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override { socket->abort(); }

private:
    LoopbackReturnListener &m_owner;
};

LoopbackReturnListener::LoopbackReturnListener(QTcpServer *socket, QObject *parent)
    : OAuthReturnListener(parent)
    , m_http(std::make_unique<ReturnHttpServer>(*this))
    , m_socket(socket)
{
    m_socket->setParent(this);
}

LoopbackReturnListener::~LoopbackReturnListener()
{
    m_timer.reset();
    // Connections go with the listening socket; the HTTP side first, it refers to the socket.
    m_http.reset();
}

bool LoopbackReturnListener::bind(QString *error)
{
    if (!m_socket->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = m_socket->errorString();
        return false;
    }
    m_port = m_socket->serverPort();
    m_http->bind(m_socket);
    m_open = true;
    return true;
}

void LoopbackReturnListener::start(AdPlatform platform, QString stateId, QString verifier, OAuthCompletion complete,
                                   const OAuthTimerStarter &timer, std::chrono::milliseconds lifetime)
{
    if (!m_open)
        return;
    m_platform = platform;
    m_stateId = std::move(stateId);
    m_verifier = std::move(verifier);
    m_complete = std::move(complete);
    m_waiting = true;
    QPointer self(this);
    m_timer = timer(lifetime, [self] {
        if (self)
            self->close();
    });
}

void LoopbackReturnListener::close()
{
    m_waiting = false;
    m_timer.reset();
    if (!m_open)
        return;
    m_open = false;
    m_socket->close();
    // Open connections are dropped, not answered.
    const auto connections = m_socket->findChildren<QTcpSocket *>();
    for (QTcpSocket *connection : connections) {
        // An answered connection is closing by itself once its page is out.
        if (connection->state() != QAbstractSocket::ClosingState)
            connection->abort();
    }
    emit closed();
}

void LoopbackReturnListener::handle(const QByteArray &method, const QUrl &url, const QByteArray &host, QTcpSocket *socket)
{
    const QUrlQuery query(url);
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    const QByteArray expectedHost = "127.0.0.1:" + QByteArray::number(m_port);
    const bool matches = m_waiting && method == "GET" && url.path(QUrl::FullyEncoded) == QLatin1String(kPath)
        && host.trimmed() == expectedHost && states.size() == 1
        && oauth_return::constantTimeEquals(states.first().toUtf8(), m_stateId.toUtf8());
    if (!matches) {
        socket->write(oauth_return::httpAnswer(404, {}));
        socket->disconnectFromHost();
        return;
    }

    // The first match ends the attempt: no second completion, and the lifetime no longer runs.
    m_waiting = false;
    m_timer.reset();

    QVariantMap all;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        all.insert(key, value);
    QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("code")))
        code = query.queryItemValue(QStringLiteral("auth_code"), QUrl::FullyDecoded);
    const QVariantMap request{
        {QStringLiteral("platform"), toWire(m_platform)},
        {QStringLiteral("state"), m_stateId},
        {QStringLiteral("code"), code},
        {QStringLiteral("verifier"), m_verifier},
        {QStringLiteral("query"), all},
    };
    complete(request, QPointer<QTcpSocket>(socket));
}

QCoro::Task<> LoopbackReturnListener::complete(QVariantMap request, QPointer<QTcpSocket> socket)
{
    QPointer self(this);
    int status = 400;
    QString html;
    try {
        const QVariantMap response = co_await m_complete(request);
        const QVariant given = response.value(QStringLiteral("status"));
        status = given.isValid() && !given.isNull() ? int(given.toDouble()) : 200;
        html = response.value(QStringLiteral("html")).toString();
    } catch (const std::exception &error) {
        // The server's code and message only: the request's code and the verifier stay out of logs.
        qWarning().noquote() << "OAuthLauncher: completeOAuthConnection failed: " + QString::fromUtf8(error.what());
        status = 400;
        html.clear();
    }
    if (!self)
        co_return;
    if (status < 100 || status > 599)
        status = 400;
    const QByteArray page = html.isEmpty() ? oauth_return::builtInPage(status < 400) : html.toUtf8();
    if (socket) {
        socket->write(oauth_return::httpAnswer(status, page));
        socket->flush();
        socket->disconnectFromHost();
    }
    close();
}

// The loopback return listens behind the local server's request gate: small requests only, and a
// connection is dropped when it is not answered in time (the completion call it waits for has 60
// seconds).
QTcpServer *newGatedListenSocket()
{
    server::RequestLimits limits;
    limits.maxBodyBytes = 0;
    limits.maxHeaderBytes = 8 * 1024;
    limits.maxBufferedBytes = 256 * 1024;
    limits.connectionTimeout = std::chrono::seconds(75);
    return new server::RequestGate(limits);
}

OAuthReturnListener *newLoopbackListener(QTcpServer *socket, QObject *parent)
{
    return new LoopbackReturnListener(socket, parent);
}

} // namespace

extern "C" Q_DECL_EXPORT const oauth_return::net::Entries *brisko_net_oauth()
{
    static const oauth_return::net::Entries entries{&newLoopbackListener, &newGatedListenSocket};
    return &entries;
}
