#pragma once

#include "src/features/integrations/config/oauth_config.h"
#include "src/features/integrations/models/discovered_account.h"
#include "src/features/integrations/models/link_codes_and_capabilities.h"
#include "src/features/integrations/services/oauth_launcher.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class FirebaseServices;
class HttpFunctionsPlatform;
class IntegrationService;
class QTcpServer;

// The build cannot connect the platform (it has no client id): the connection needs the hosted
// service. Thrown before anything is written or opened.
class OAuthUnavailableError : public std::runtime_error {
public:
    OAuthUnavailableError();
    // "Connecting ad accounts needs the hosted Brisko service, which this local workspace does not reach."
    static QString sentence();
};

// What the connection services need from the application around them.
struct OAuthHooks {
    OAuthSettings settings = OAuthSettings::fromBuild();
    // Opens an address in the system browser (https only); false when it did not open.
    std::function<bool(const QUrl &)> openBrowser;
    // A listening socket for a loopback return, not yet listening. None: no loopback return.
    std::function<QTcpServer *()> makeListenSocket;
    OAuthTimerStarter startTimer; // none: real time
};

// The number of campaigns the server copied into the project.
struct CampaignSyncResult {
    int campaigns = 0;
};
using GoogleSyncResult = CampaignSyncResult;
using MetaSyncResult = CampaignSyncResult;
using TikTokSyncResult = CampaignSyncResult;
using LinkedInSyncResult = CampaignSyncResult;
using PinterestSyncResult = CampaignSyncResult;

// The found accounts of one platform: listed live for a user and turned into linked accounts.
class PlatformConnectionService {
public:
    using Handler = std::function<void(const QList<DiscoveredAccount> &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    PlatformConnectionService(FirebaseServices &fb, IntegrationService &integrations, AdPlatform platform);
    virtual ~PlatformConnectionService() = default;

    AdPlatform platform() const { return m_platform; }

    // The accounts found for the user in the project, by document id; one list per snapshot. A
    // document that does not read is left out and logged.
    [[nodiscard]] virtual cloud::ListenerRegistration watchDiscovered(const QString &projectId, const QString &uid,
                                                                      Handler onData, ErrorHandler onError);
    // Links the account (IntegrationService::linkAccount), then deletes the found document.
    // When linking fails the found document stays and the failure is passed on.
    virtual QCoro::Task<> linkDiscovered(DiscoveredAccount account, QString projectId, QString uid);

protected:
    cloud::CollectionReference discovered(const QString &projectId) const;
    QCoro::Task<QVariant> call(QString name, QVariantMap data) const;

    FirebaseServices &m_fb;
    IntegrationService &m_integrations;
    AdPlatform m_platform;
};

// One of the five ad platforms: browser connection and campaign sync.
class AdPlatformOAuthService : public PlatformConnectionService {
public:
    AdPlatformOAuthService(FirebaseServices &fb, IntegrationService &integrations, AdPlatform platform, OAuthHooks hooks);
    ~AdPlatformOAuthService() override;

    // True when the consent page opened. OAuthUnavailableError when the build has no client id;
    // other failures of the launcher pass on.
    virtual QCoro::Task<bool> beginOAuth(QString projectId, QString uid);
    // The platform's "<platform>SyncCampaigns"; failures pass on.
    virtual QCoro::Task<CampaignSyncResult> syncCampaigns(QString accountId, QString projectId);

    // The launcher, made at the first beginOAuth; null before.
    OAuthLauncher *launcher() const { return m_launcher.get(); }
    const OAuthHooks &hooks() const { return m_hooks; }

private:
    OAuthLauncher &ensureLauncher();

    OAuthHooks m_hooks;
    std::unique_ptr<OAuthLauncher> m_launcher;
};

class MetaOAuthService final : public AdPlatformOAuthService {
public:
    MetaOAuthService(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks)
        : AdPlatformOAuthService(fb, integrations, AdPlatform::meta, std::move(hooks)) {}
};
class GoogleOAuthService final : public AdPlatformOAuthService {
public:
    GoogleOAuthService(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks)
        : AdPlatformOAuthService(fb, integrations, AdPlatform::google, std::move(hooks)) {}
};
class TikTokOAuthService final : public AdPlatformOAuthService {
public:
    TikTokOAuthService(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks)
        : AdPlatformOAuthService(fb, integrations, AdPlatform::tiktok, std::move(hooks)) {}
};
class LinkedInOAuthService final : public AdPlatformOAuthService {
public:
    LinkedInOAuthService(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks)
        : AdPlatformOAuthService(fb, integrations, AdPlatform::linkedin, std::move(hooks)) {}
};
class PinterestOAuthService final : public AdPlatformOAuthService {
public:
    PinterestOAuthService(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks)
        : AdPlatformOAuthService(fb, integrations, AdPlatform::pinterest, std::move(hooks)) {}
};

// Shopify links a store through a code entered in the store's admin, not a browser consent.
class ShopifyOAuthService final : public PlatformConnectionService {
public:
    ShopifyOAuthService(FirebaseServices &fb, IntegrationService &integrations,
                        std::function<bool(const QUrl &)> openBrowser);

    // "createShopifyLinkCode"; the reply must hold the code and its expiry. Failures pass on.
    QCoro::Task<ShopifyLinkCode> createLinkCode(QString projectId);
    // Opens the listing of Brisko Connector in the browser.
    bool openAppStoreListing();

private:
    std::function<bool(const QUrl &)> m_openBrowser;
};

// The six services, one instance per platform for the whole application.
class OAuthServiceRegistry {
public:
    OAuthServiceRegistry(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks);
    ~OAuthServiceRegistry();

    MetaOAuthService &meta() const { return *m_meta; }
    GoogleOAuthService &google() const { return *m_google; }
    LinkedInOAuthService &linkedin() const { return *m_linkedin; }
    PinterestOAuthService &pinterest() const { return *m_pinterest; }
    ShopifyOAuthService &shopify() const { return *m_shopify; }
    TikTokOAuthService &tiktok() const { return *m_tiktok; }

    // The browser-connected service of an ad platform; null for Shopify.
    AdPlatformOAuthService *adPlatform(AdPlatform platform) const;
    PlatformConnectionService &connection(AdPlatform platform) const;

private:
    std::unique_ptr<MetaOAuthService> m_meta;
    std::unique_ptr<GoogleOAuthService> m_google;
    std::unique_ptr<LinkedInOAuthService> m_linkedin;
    std::unique_ptr<PinterestOAuthService> m_pinterest;
    std::unique_ptr<ShopifyOAuthService> m_shopify;
    std::unique_ptr<TikTokOAuthService> m_tiktok;
};

// "getTikTokCapabilityGaps" for the project. Never fails: any failure gives the empty report.
QCoro::Task<TikTokCapabilityReport> fetchTikTokCapabilities(HttpFunctionsPlatform &functions, QString projectId);
