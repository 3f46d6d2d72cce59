/*
 * Turns accounts found on an ad platform into linked ones, runs the browser consent that finds
 * them, and asks the server to copy campaigns. Server functions are reached through callFunction,
 * and found accounts are read and deleted through the collection discovered() picks. A connection
 * goes from beginOAuth to a launcher that gets its id, state document write and completion call
 * from callbacks built here. The registry builds one service per platform from shared references,
 * so the FirebaseServices and IntegrationService objects must outlive the services.
 */
#include "src/features/integrations/services/platform_oauth_services.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/utils/browser_launch.h"

#include <stdexcept>

namespace {

// The three names that differ between platforms in a campaign sync: the server function, the
// request key for the account, and the reply key for the middle level. They point at string
// literals, so copies stay valid for the whole run.
struct SyncCall {
    const char *function;
    const char *accountKey;
    const char *groupKey; // ad groups, or Meta's ad sets
};

SyncCall syncCallOf(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::google: return {"googleSyncCampaigns", "customerId", "adGroups"};
    case AdPlatform::meta: return {"metaSyncCampaigns", "accountId", "adSets"};
    case AdPlatform::tiktok: return {"tiktokSyncCampaigns", "advertiserId", "adGroups"};
    case AdPlatform::linkedin: return {"linkedinSyncCampaigns", "accountId", "adGroups"};
    case AdPlatform::pinterest: return {"pinterestSyncCampaigns", "accountId", "adGroups"};
    case AdPlatform::shopify: break;
    }
    // Shopify, or a value outside the enum, ends here, so syncCampaigns fails before it calls the
    // server.
    throw std::invalid_argument("Shopify has no campaigns to sync");
}

// Looks at the stored type and converts nothing: the text "12" or a bool is not a number here,
// though QVariant could convert both.
bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double
        || type == QMetaType::ULongLong || type == QMetaType::UInt;
}

// A count of the sync reply: absent reads as 0; present, it must be a number.
int count(const QVariantMap &reply, const char *key)
{
    const QVariant value = reply.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return 0;
    if (!isNumber(value))
        throw std::invalid_argument("the sync reply holds a count that is not a number");
    // Going through double gives one path for all accepted types; a fraction is cut, so 12.9 reads
    // as 12.
    return int(value.toDouble());
}

// An empty function falls back to launchInBrowser, so callers can invoke the result without
// checking it.
std::function<bool(const QUrl &)> browserOr(std::function<bool(const QUrl &)> open)
{
    return open ? std::move(open) : std::function<bool(const QUrl &)>(&launchInBrowser);
}

// Name and data are taken by value because the coroutine may outlive the caller's arguments; the
// functions object is only referenced and must last until the call ends.
QCoro::Task<QVariant> callFunction(HttpFunctionsPlatform &functions, QString name, QVariantMap data)
{
    const HttpCallable callable = functions.httpsCallable(name);
    co_return co_await callable.call(data);
}

// Each attempt's state document, written once under its fresh id.
QCoro::Task<> writeState(FirebaseServices &fb, QString stateId, QVariantMap data)
{
    const cloud::DocumentReference ref = fb.oauthStates().doc(stateId);
    co_await ref.set(data);
}

QCoro::Task<QVariantMap> completeConnection(HttpFunctionsPlatform &functions, QVariantMap request)
{
    // A failed call throws out of this task to whoever awaits it; a reply that is not a map
    // becomes an empty map.
    const QVariant reply = co_await callFunction(functions, QStringLiteral("completeOAuthConnection"), request);
    co_return reply.toMap();
}

} // namespace

OAuthUnavailableError::OAuthUnavailableError()
    : std::runtime_error(sentence().toStdString())
{
}

QString OAuthUnavailableError::sentence()
{
    return QStringLiteral("Connecting ad accounts needs the hosted Brisko service, which this local workspace does not reach.");
}

PlatformConnectionService::PlatformConnectionService(FirebaseServices &fb, IntegrationService &integrations, AdPlatform platform)
    : m_fb(fb)
    , m_integrations(integrations)
    , m_platform(platform)
{
}

// Both the watch and the delete after linking go through this choice, so they work on the same
// collection.
cloud::CollectionReference PlatformConnectionService::discovered(const QString &projectId) const
{
    switch (m_platform) {
    case AdPlatform::meta: return m_fb.metaDiscovered(projectId);
    case AdPlatform::google: return m_fb.googleDiscovered(projectId);
    case AdPlatform::tiktok: return m_fb.tiktokDiscovered(projectId);
    case AdPlatform::linkedin: return m_fb.linkedinDiscovered(projectId);
    case AdPlatform::pinterest: return m_fb.pinterestDiscovered(projectId);
    case AdPlatform::shopify: break;
    }
    return m_fb.shopifyDiscovered(projectId);
}

QCoro::Task<QVariant> PlatformConnectionService::call(QString name, QVariantMap data) const
{
    co_return co_await callFunction(m_fb.functions(), name, data);
}

cloud::ListenerRegistration PlatformConnectionService::watchDiscovered(const QString &projectId, const QString &uid,
                                                                       Handler onData, ErrorHandler onError)
{
    // The platform is copied so that the snapshot callback does not depend on this service still
    // existing.
    const AdPlatform platform = m_platform;
    return discovered(projectId)
        .where(QStringLiteral("discoveredByUserId"), uid)
        .addSnapshotListener([platform, onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
            QList<DiscoveredAccount> accounts;
            for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
                // Caught per document, so one bad entry does not cost the list: of three documents
                // with one unreadable, onData gets two. When none reads, it still gets an empty
                // list.
                try {
                    accounts << DiscoveredAccount::fromDoc(platform, doc);
                } catch (const DiscoveredAccountReadError &error) {
                    qWarning().noquote() << "[integrations] skipped a found account that does not read:" << error.what();
                }
            }
            onData(accounts);
        },
                             std::move(onError));
}

QCoro::Task<> PlatformConnectionService::linkDiscovered(DiscoveredAccount account, QString projectId, QString uid)
{
    // Only Google accounts pass on a login customer id; for other platforms it is dropped even
    // when the account holds one.
    const std::optional<QString> login = m_platform == AdPlatform::google ? account.loginCustomerId : std::nullopt;
    co_await m_integrations.linkAccount(projectId, m_platform, account.accountId, account.name, uid, login);
    const cloud::DocumentReference found = discovered(projectId).doc(account.id);
    // Must come after linking: a throw above skips it, so the account stays listed and can be
    // tried again. If the delete itself fails, the account is already linked.
    co_await found.remove();
}

AdPlatformOAuthService::AdPlatformOAuthService(FirebaseServices &fb, IntegrationService &integrations,
                                               AdPlatform platform, OAuthHooks hooks)
    : PlatformConnectionService(fb, integrations, platform)
    , m_hooks(std::move(hooks))
{
    // Settled before ensureLauncher copies the hook, so the launcher gets a callable opener.
    m_hooks.openBrowser = browserOr(std::move(m_hooks.openBrowser));
}

AdPlatformOAuthService::~AdPlatformOAuthService() = default;

// Builds the launcher on first use and keeps it for later attempts. The callbacks capture the
// FirebaseServices reference rather than this service.
OAuthLauncher &AdPlatformOAuthService::ensureLauncher()
{
    if (!m_launcher) {
        FirebaseServices &fb = m_fb;
        OAuthLauncherOps ops;
        ops.newStateId = [&fb] { return fb.oauthStates().doc().id(); };
        ops.writeState = [&fb](QString stateId, QVariantMap data) { return writeState(fb, std::move(stateId), std::move(data)); };
        ops.complete = [&fb](QVariantMap request) { return completeConnection(fb.functions(), std::move(request)); };
        ops.openBrowser = m_hooks.openBrowser;
        ops.makeListenSocket = m_hooks.makeListenSocket;
        ops.startTimer = m_hooks.startTimer;
        m_launcher = std::make_unique<OAuthLauncher>(std::move(ops));
    }
    return *m_launcher;
}

QCoro::Task<bool> AdPlatformOAuthService::beginOAuth(QString projectId, QString uid)
{
    // Checked before the launcher is made, so a platform without settings leaves no state document
    // and opens no page.
    if (!m_hooks.settings.canConnect(m_platform))
        throw OAuthUnavailableError();
    // Settings and platform are copied into the callback, which then needs nothing from this
    // service to build the address for a state id.
    const OAuthSettings settings = m_hooks.settings;
    const AdPlatform platform = m_platform;
    const OAuthLauncher::ConsentAddress consent = [settings, platform](const QString &stateId) {
        return authDialogUrl(platform, stateId, settings);
    };
    co_return co_await ensureLauncher().begin(consent, platform, projectId, uid);
}

QCoro::Task<CampaignSyncResult> AdPlatformOAuthService::syncCampaigns(QString accountId, QString projectId)
{
    const SyncCall sync = syncCallOf(m_platform);
    // For Google the request holds projectId and customerId; for TikTok the second key is
    // advertiserId.
    const QVariantMap data{{QStringLiteral("projectId"), projectId}, {QLatin1String(sync.accountKey), accountId}};
    const QVariant reply = co_await call(QLatin1String(sync.function), data);
    const QVariantMap map = reply.toMap();
    CampaignSyncResult result;
    result.campaigns = count(map, "campaigns");
    // These two counts are called for their check alone: a reply with 3 campaigns but text under
    // "ads" throws instead of returning 3. The server has already run the sync by then.
    count(map, sync.groupKey);
    count(map, "ads");
    co_return result;
}

ShopifyOAuthService::ShopifyOAuthService(FirebaseServices &fb, IntegrationService &integrations,
                                         std::function<bool(const QUrl &)> openBrowser)
    : PlatformConnectionService(fb, integrations, AdPlatform::shopify)
    , m_openBrowser(browserOr(std::move(openBrowser)))
{
}

QCoro::Task<ShopifyLinkCode> ShopifyOAuthService::createLinkCode(QString projectId)
{
    const QVariantMap data{{QStringLiteral("projectId"), projectId}};
    const QVariant reply = co_await call(QStringLiteral("createShopifyLinkCode"), data);
    co_return ShopifyLinkCode::fromResponse(reply);
}

bool ShopifyOAuthService::openAppStoreListing()
{
    return m_openBrowser(ShopifyConfig::appStoreUrl());
}

// Each of the five browser-connected services gets its own copy of the hooks and later makes its
// own launcher; Shopify needs only the browser opener.
OAuthServiceRegistry::OAuthServiceRegistry(FirebaseServices &fb, IntegrationService &integrations, OAuthHooks hooks)
    : m_meta(std::make_unique<MetaOAuthService>(fb, integrations, hooks))
    , m_google(std::make_unique<GoogleOAuthService>(fb, integrations, hooks))
    , m_linkedin(std::make_unique<LinkedInOAuthService>(fb, integrations, hooks))
    , m_pinterest(std::make_unique<PinterestOAuthService>(fb, integrations, hooks))
    , m_shopify(std::make_unique<ShopifyOAuthService>(fb, integrations, hooks.openBrowser))
    , m_tiktok(std::make_unique<TikTokOAuthService>(fb, integrations, hooks))
{
}

OAuthServiceRegistry::~OAuthServiceRegistry() = default;

AdPlatformOAuthService *OAuthServiceRegistry::adPlatform(AdPlatform platform) const
{
    switch (platform) {
    case AdPlatform::meta: return m_meta.get();
    case AdPlatform::google: return m_google.get();
    case AdPlatform::tiktok: return m_tiktok.get();
    case AdPlatform::linkedin: return m_linkedin.get();
    case AdPlatform::pinterest: return m_pinterest.get();
    case AdPlatform::shopify: break;
    }
    return nullptr;
}

// Relies on adPlatform giving null for Shopify, so a reference comes back for every platform.
PlatformConnectionService &OAuthServiceRegistry::connection(AdPlatform platform) const
{
    if (AdPlatformOAuthService *service = adPlatform(platform))
        return *service;
    return *m_shopify;
}

QCoro::Task<TikTokCapabilityReport> fetchTikTokCapabilities(HttpFunctionsPlatform &functions, QString projectId)
{
    try {
        const QVariantMap data{{QStringLiteral("projectId"), projectId}};
        const QVariant reply = co_await callFunction(functions, QStringLiteral("getTikTokCapabilityGaps"), data);
        // Parsing sits inside the try as well, so a malformed reply ends in the same empty report
        // as a failed call, and the caller cannot tell the two apart.
        co_return TikTokCapabilityReport::fromResponse(reply);
    } catch (...) {
    }
    co_return TikTokCapabilityReport{};
}
