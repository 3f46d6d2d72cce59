#pragma once

#include "src/core/ads/ad_platform.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;

// Starts a one-shot timer: calls `fire` once after `delay` unless the returned handle is dropped
// first. The launcher's clock; tests replace it to pass 900 seconds at once.
using OAuthTimerStarter = std::function<std::shared_ptr<void>(std::chrono::milliseconds delay, std::function<void()> fire)>;
OAuthTimerStarter systemOAuthTimer();

// Calls "completeOAuthConnection" with a request map and answers the response map.
using OAuthCompletion = std::function<QCoro::Task<QVariantMap>(QVariantMap request)>;

// The loopback return of one browser connection: a small HTTP listener on 127.0.0.1 behind the
// given listening socket (the local server's request gate, which caps sizes and drops slow
// connections). Only a GET of exactly "/oauth-return" addressed to "127.0.0.1:<port>" whose one
// "state" equals the attempt's completes it; anything else is answered 404 and the attempt waits
// on. The first match ends the attempt: one completion call, its page (never cached, no
// referrer), then the listener closes. It also closes when its lifetime passes or close() is
// called, and then emits closed() once.
//
// The listener speaks over the network, so it lives in the network library
// (cloud/net_module.h): the program knows it by this interface and makes it with
// oauth_return::newListener().
class OAuthReturnListener : public QObject {
    Q_OBJECT
public:
    static constexpr char kPath[] = "/oauth-return";

    ~OAuthReturnListener() override;

    // Listens on 127.0.0.1 at a port the system picks; false (with the reason) when it cannot.
    virtual bool bind(QString *error) = 0;
    virtual quint16 port() const = 0;
    QString returnAddress() const;

    // Starts waiting for the return of this attempt.
    virtual void start(AdPlatform platform, QString stateId, QString verifier, OAuthCompletion complete,
                       const OAuthTimerStarter &timer, std::chrono::milliseconds lifetime) = 0;
    // Stops listening and drops open connections; emits closed() the first time.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

signals:
    void closed();

protected:
    explicit OAuthReturnListener(QObject *parent) : QObject(parent) {}
};

namespace oauth_return {
// A listener behind the listening socket, which it takes (the socket must not listen yet); a
// child of `parent`. Loads the network library the first time.
OAuthReturnListener *newListener(QTcpServer *socket, QObject *parent);
// The listening socket of a loopback return in the application: the local server's request gate
// with a return's limits, made in the network library (loaded the first time).
QTcpServer *newListenSocket();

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
