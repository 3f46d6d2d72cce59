#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/integrations/services/oauth_return_listener.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <vector>

class QTcpServer;

// What a launcher does to the outside world, fixed when it is made.
struct OAuthLauncherOps {
    // A new generated id of the "oauth_states" collection, made without a write.
    std::function<QString()> newStateId;
    // Writes the state document (whole-document write, create only).
    std::function<QCoro::Task<>(QString stateId, QVariantMap data)> writeState;
    // "completeOAuthConnection".
    OAuthCompletion complete;
    // Opens an address in the system browser; false when it did not open.
    std::function<bool(const QUrl &)> openBrowser;
    // A listening socket for the loopback return, not yet listening (the local server's gate).
    std::function<QTcpServer *()> makeListenSocket;
    OAuthTimerStarter startTimer;
};

// Starts the browser connection of one ad platform for one project and one user: writes the
// attempt's state document, opens the consent page and, where it can bind a loopback listener,
// waits up to 900 seconds for the browser's return and completes the connection through the
// server. The accounts found arrive in the project's found-account collection; nothing is
// handed back except whether the browser opened. Running attempts close with the launcher.
class OAuthLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReturnLifetime{900};
    using ConsentAddress = std::function<QUrl(const QString &stateId)>;

    explicit OAuthLauncher(OAuthLauncherOps ops, QObject *parent = nullptr);
    ~OAuthLauncher() override;

    // True when the browser opened. Refuses (cloud::Error "unauthenticated") to start for an
    // empty user id, before anything is written. A failed state write or browser launch is
    // passed on, and the listener bound for the attempt is closed.
    QCoro::Task<bool> begin(ConsentAddress consentAddress, AdPlatform platform, QString projectId, QString uid);

    // Attempts whose listener still waits for the browser.
    int waitingReturns() const;

private:
    void drop(OAuthReturnListener *listener);

    OAuthLauncherOps m_ops;
    std::vector<OAuthReturnListener *> m_listeners; // children of this
};
