#pragma once

#include "src/core/ads/ad_platform.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// Starts a one-shot timer: calls `fire` once after `delay` unless the returned handle is dropped
// first. The launcher's clock; tests replace it to pass 900 seconds at once.
using OAuthTimerStarter = std::function<std::shared_ptr<void>(std::chrono::milliseconds delay, std::function<void()> fire)>;
OAuthTimerStarter systemOAuthTimer();

// Calls "completeOAuthConnection" with a request map and answers the response map.
using OAuthCompletion = std::function<QCoro::Task<QVariantMap>(QVariantMap request)>;

// The loopback return of one browser connection: a small HTTP listener on 127.0.0.1 behind the
// given listening socket (the local server's request gate, which caps sizes, drops slow
// connections and hands a connection on once its request is whole). It reads one request's
// request line and headers of each connection it is handed. Only a GET of exactly "/oauth-return" addressed to "127.0.0.1:<port>" whose one
// "state" equals the attempt's completes it; anything else is answered 404 and the attempt waits
// on. The first match ends the attempt: one completion call, its page (never cached, no
// referrer), then the listener closes. It also closes when its lifetime passes or close() is
// called, and then emits closed() once.
class OAuthReturnListener : public QObject {
    Q_OBJECT
public:
    static constexpr char kPath[] = "/oauth-return";

    // Takes the listening socket; it must not listen yet.
    explicit OAuthReturnListener(QTcpServer *socket, QObject *parent = nullptr);
    ~OAuthReturnListener() override;

    // Listens on 127.0.0.1 at a port the system picks; false (with the reason) when it cannot.
    bool bind(QString *error);
    quint16 port() const { return m_port; }
    QString returnAddress() const;

    // Starts waiting for the return of this attempt.
    void start(AdPlatform platform, QString stateId, QString verifier, OAuthCompletion complete,
               const OAuthTimerStarter &timer, std::chrono::milliseconds lifetime);
    // Stops listening and drops open connections; emits closed() the first time.
    void close();
    bool isOpen() const { return m_open; }

signals:
    void closed();

private:
    // Takes the connections the listening socket hands on, and reads each one's request.
    void takeConnections();
    void read(QTcpSocket *socket);
    void handle(const QByteArray &method, const QUrl &url, const QByteArray &host, QTcpSocket *socket);
    QCoro::Task<> complete(QVariantMap request, QPointer<QTcpSocket> socket);

    // Owned here but no child of this: the launcher's own object tree never holds it.
    std::unique_ptr<QTcpServer> m_socket;
    quint16 m_port = 0;
    bool m_open = false;
    bool m_waiting = false;
    AdPlatform m_platform = AdPlatform::meta;
    QString m_stateId;
    QString m_verifier;
    OAuthCompletion m_complete;
    std::shared_ptr<void> m_timer;
};

namespace oauth_return {
// 32 random bytes from the system's secure source, base64url without padding: 43 characters.
QString makeVerifier();
// SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal characters.
QString verifierHash(const QString &verifier);
// The built-in page: "Connected. ..." when it went through, else the failure sentence.
QByteArray builtInPage(bool success);
QString escapeHtml(const QString &text);
// Compares without an early exit, so the time taken says nothing about where texts differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
// One HTTP/1.1 answer that closes the connection; never cached and sends no referrer.
QByteArray httpAnswer(int status, const QByteArray &body);
} // namespace oauth_return
