/*
 * Builds the application's services and controllers on first request and keeps one of each for the
 * life of the tree. Each getter looks at its slot in Entries and, if that is empty, runs a factory
 * that asks the tree for what the new object needs, so a single request can build a whole chain.
 * Creation follows demand, but destruction follows the declaration order of the slots. Nothing
 * here takes a lock, so getters must not race each other on several threads.
 */
#include "src/app/service_tree.h"

#include "src/app/shell/shell_controller.h"
#include "src/core/analytics/analytics.h"
#include "src/core/firebase/firebase_services.h"
#include "src/design/theme/theme_controller.h"
#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/controllers/organisation_controller.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/org_members_service.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/privacy_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/services/agent_ai_service.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/campaigns/controllers/campaign_controller.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/integrations/controllers/integration_controller.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/knowledge/controllers/knowledge_controller.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/studio/publish/studio_creative_library.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/update/controllers/update_controller.h"
#include "src/widgets/ds/typed_drafts.h"

#include "server/request_gate.h"

// Members are declared in entry order, so they are destroyed in reverse: controllers first,
// then the services they use, the database handle last.
struct ServiceTree::Entries {
    Entries(cloud::Auth &a, cloud::Firestore &f, HttpFunctionsPlatform &fn) : auth(a), firestore(f), functions(fn) {}

    // The three handles are borrowed, not owned: the caller has to keep them alive longer than the
    // tree, because the services built from them are destroyed with it.
    cloud::Auth &auth;
    cloud::Firestore &firestore;
    HttpFunctionsPlatform &functions;

    // The first slot is the last to be destroyed, as almost every service below is built from this
    // object. A new slot belongs after the slots of everything its object refers to.
    std::unique_ptr<FirebaseServices> firebase;                 // 1
    std::unique_ptr<AuthService> authService;                   // 2
    std::unique_ptr<PrivacyService> privacyService;             // 3
    std::unique_ptr<OrganisationService> organisationService;   // 4
    std::unique_ptr<OrgMembersService> orgMembersService;
    std::unique_ptr<ProjectService> projectService;             // 5
    std::unique_ptr<ChatService> chatService;                   // 6
    std::unique_ptr<AgentRunService> agentRunService;           // 7
    std::unique_ptr<IntegrationService> integrationService;     // 8
    std::unique_ptr<OAuthServiceRegistry> oauthServices;        // 9 (10–15 are its six services)
    std::unique_ptr<CampaignService> campaignService;           // 16
    std::unique_ptr<CreativeService> creativeService;           // 17
    std::unique_ptr<CampaignActionService> campaignActionService; // 18
    std::unique_ptr<HomeDashboardService> homeDashboardService; // 19
    std::unique_ptr<CampaignMetricsService> campaignMetricsService; // 20
    std::unique_ptr<KnowledgeService> knowledgeService;         // 21
    std::unique_ptr<ReportService> reportService;               // 22
    std::unique_ptr<StudioService> studioService;               // 23
    std::unique_ptr<StudioCreativeLibrary> creativeLibrary;     // 24
    // Callers ask for this object as AiService; the slot keeps the concrete type, and the getter
    // returns it through the base.
    std::unique_ptr<AgentAiService> aiService;                  // 25
    std::unique_ptr<AuthController> authController;             // 27
    std::unique_ptr<OrganisationController> organisationController; // 28
    std::unique_ptr<ProjectController> projectController;       // 29
    std::unique_ptr<ChatController> chatController;             // 30
    std::unique_ptr<IntegrationController> integrationController; // 31
    std::unique_ptr<CampaignController> campaignController;     // 32
    std::unique_ptr<KnowledgeController> knowledgeController;   // 33
    std::unique_ptr<ReportController> reportController;         // 34
    std::unique_ptr<ModelSelectionController> modelSelection;   // 35
    std::unique_ptr<AccountScopeController> accountScope;       // 36
    std::unique_ptr<ThemeController> themeController;           // 37
    std::unique_ptr<ShellController> shellController;           // 38
    std::unique_ptr<UpdateController> updateController;         // 39
    // Shared, unlike the other slots: a holder of a copy keeps the drafts alive even after the
    // tree is gone.
    std::shared_ptr<TypedDrafts> typedDrafts;
};

namespace {
// Returns the object in the slot, calling make only when the slot is empty. The slot is filled
// after make returns, so a factory that throws leaves it empty and the next request tries again.
// For the same reason two factories that ask for each other would recurse without end:
// dependencies must not form a cycle.
template <typename T, typename Make>
T &lazy(std::unique_ptr<T> &slot, Make make)
{
    if (!slot)
        slot = make();
    return *slot;
}
} // namespace

// Makes the empty slots only; no service or controller exists until something asks for it.
ServiceTree::ServiceTree(cloud::Auth &auth, cloud::Firestore &firestore, HttpFunctionsPlatform &functions)
    : m(new Entries(auth, firestore, functions))
{
}

// Defined here because Entries is a complete type only in this file, and destroying the slots
// needs the full type.
ServiceTree::~ServiceTree() = default;

// The root of the dependency chain: it needs only the borrowed handles and asks the tree for
// nothing else.
template <> FirebaseServices &ServiceTree::get<FirebaseServices>()
{
    return lazy(m->firebase, [this] { return std::make_unique<FirebaseServices>(m->auth, m->firestore, m->functions); });
}
// On an empty tree this request fills two slots, first FirebaseServices and then AuthService. A
// second request finds the slot filled and returns the same object.
template <> AuthService &ServiceTree::get<AuthService>()
{
    return lazy(m->authService, [this] { return std::make_unique<AuthService>(get<FirebaseServices>()); });
}
template <> PrivacyService &ServiceTree::get<PrivacyService>()
{
    return lazy(m->privacyService, [this] { return std::make_unique<PrivacyService>(get<FirebaseServices>()); });
}
template <> OrganisationService &ServiceTree::get<OrganisationService>()
{
    return lazy(m->organisationService, [this] { return std::make_unique<OrganisationService>(get<FirebaseServices>()); });
}
template <> OrgMembersService &ServiceTree::get<OrgMembersService>()
{
    return lazy(m->orgMembersService, [this] { return std::make_unique<OrgMembersService>(get<FirebaseServices>()); });
}
template <> ProjectService &ServiceTree::get<ProjectService>()
{
    return lazy(m->projectService, [this] { return std::make_unique<ProjectService>(get<FirebaseServices>()); });
}
template <> ChatService &ServiceTree::get<ChatService>()
{
    return lazy(m->chatService, [this] { return std::make_unique<ChatService>(get<FirebaseServices>()); });
}
template <> AgentRunService &ServiceTree::get<AgentRunService>()
{
    return lazy(m->agentRunService, [this] { return std::make_unique<AgentRunService>(get<FirebaseServices>()); });
}
template <> IntegrationService &ServiceTree::get<IntegrationService>()
{
    // Takes the sign-in handle directly as well as the bundle of services.
    return lazy(m->integrationService, [this] { return std::make_unique<IntegrationService>(get<FirebaseServices>(), m->auth); });
}
template <> OAuthServiceRegistry &ServiceTree::get<OAuthServiceRegistry>()
{
    // The hooks are put together only when the registry is first made. The order in which the two
    // dependencies are requested below doesn't matter: IntegrationService asks for
    // FirebaseServices itself, and whichever request comes first builds the single instance.
    return lazy(m->oauthServices, [this] {
        OAuthHooks hooks;
        // The loopback return listens behind the local server's request gate: small requests
        // only, and a connection is dropped when it is not answered in time (the completion
        // call it waits for has 60 seconds).
        hooks.makeListenSocket = []() -> QTcpServer * {
            server::RequestLimits limits;
            // An OAuth return carries its values in the address of the request, so no body is
            // expected.
            limits.maxBodyBytes = 0;
            limits.maxHeaderBytes = 8 * 1024;
            // 262144 bytes, which is room for 32 requests with headers at their 8192-byte limit.
            limits.maxBufferedBytes = 256 * 1024;
            // The 60 seconds of the completion call plus 15 to spare. A value below 60 could drop
            // the browser's connection before the answer is ready, so raise this together with
            // that call's limit.
            limits.connectionTimeout = std::chrono::seconds(75);
            // Each call makes a new server without a parent, and nothing here keeps the pointer,
            // so its owner is whoever calls the hook.
            return new server::RequestGate(limits);
        };
        return std::make_unique<OAuthServiceRegistry>(get<FirebaseServices>(), get<IntegrationService>(), std::move(hooks));
    });
}
// The six platform services have no slots of their own: each getter builds the registry if needed
// and returns a reference into it. Asking for one therefore also brings up IntegrationService and
// FirebaseServices, and the reference is good only as long as the registry.
template <> MetaOAuthService &ServiceTree::get<MetaOAuthService>() { return get<OAuthServiceRegistry>().meta(); }
template <> PinterestOAuthService &ServiceTree::get<PinterestOAuthService>() { return get<OAuthServiceRegistry>().pinterest(); }
template <> GoogleOAuthService &ServiceTree::get<GoogleOAuthService>() { return get<OAuthServiceRegistry>().google(); }
template <> LinkedInOAuthService &ServiceTree::get<LinkedInOAuthService>() { return get<OAuthServiceRegistry>().linkedin(); }
template <> ShopifyOAuthService &ServiceTree::get<ShopifyOAuthService>() { return get<OAuthServiceRegistry>().shopify(); }
template <> TikTokOAuthService &ServiceTree::get<TikTokOAuthService>() { return get<OAuthServiceRegistry>().tiktok(); }
template <> CampaignService &ServiceTree::get<CampaignService>()
{
    return lazy(m->campaignService, [this] { return std::make_unique<CampaignService>(get<FirebaseServices>()); });
}
template <> CreativeService &ServiceTree::get<CreativeService>()
{
    return lazy(m->creativeService, [this] { return std::make_unique<CreativeService>(get<FirebaseServices>()); });
}
template <> CampaignActionService &ServiceTree::get<CampaignActionService>()
{
    // The service reports its events through this callback. It captures nothing and calls a static
    // function, so it doesn't depend on the lifetime of the tree.
    return lazy(m->campaignActionService, [this] {
        return std::make_unique<CampaignActionService>(get<FirebaseServices>(), [](const QString &event, const QVariantMap &params) {
            Analytics::logEvent(event, params);
        });
    });
}
template <> HomeDashboardService &ServiceTree::get<HomeDashboardService>()
{
    return lazy(m->homeDashboardService, [this] { return std::make_unique<HomeDashboardService>(get<FirebaseServices>()); });
}
template <> CampaignMetricsService &ServiceTree::get<CampaignMetricsService>()
{
    return lazy(m->campaignMetricsService, [this] { return std::make_unique<CampaignMetricsService>(get<FirebaseServices>()); });
}
template <> KnowledgeService &ServiceTree::get<KnowledgeService>()
{
    return lazy(m->knowledgeService, [this] { return std::make_unique<KnowledgeService>(get<FirebaseServices>()); });
}
template <> ReportService &ServiceTree::get<ReportService>()
{
    return lazy(m->reportService, [this] { return std::make_unique<ReportService>(get<FirebaseServices>()); });
}
template <> StudioService &ServiceTree::get<StudioService>()
{
    return lazy(m->studioService, [this] { return std::make_unique<StudioService>(get<FirebaseServices>()); });
}
template <> StudioCreativeLibrary &ServiceTree::get<StudioCreativeLibrary>()
{
    return lazy(m->creativeLibrary, [this] {
        // The organisation is read when a pick starts, from the shell's state at that moment.
        return std::make_unique<StudioCreativeLibrary>(get<StudioService>(), [this]() -> std::optional<QString> {
            return get<ShellController>().organisationId();
        });
    });
}
// Registered under the base type: consumers such as the chat controller ask for AiService and
// don't name the concrete class. Putting another implementation in its place means changing this
// getter and the type of its slot.
template <> AiService &ServiceTree::get<AiService>()
{
    return lazy(m->aiService, [this] {
        return std::make_unique<AgentAiService>(get<FirebaseServices>(), [](const QString &event) {
            Analytics::logEvent(event);
        });
    });
}
template <> AuthController &ServiceTree::get<AuthController>()
{
    return lazy(m->authController, [this] { return std::make_unique<AuthController>(get<AuthService>()); });
}
template <> OrganisationController &ServiceTree::get<OrganisationController>()
{
    return lazy(m->organisationController, [this] { return std::make_unique<OrganisationController>(get<OrganisationService>()); });
}
template <> ProjectController &ServiceTree::get<ProjectController>()
{
    return lazy(m->projectController, [this] { return std::make_unique<ProjectController>(get<ProjectService>()); });
}
template <> ChatController &ServiceTree::get<ChatController>()
{
    return lazy(m->chatController, [this] {
        // The sign-in handle goes in as a pointer to the borrowed object, while the two services
        // come from the tree. Both have slots above the controller's, so they are still alive
        // while it is destroyed.
        return std::make_unique<ChatController>(get<ChatService>(), get<AiService>(), &m->auth);
    });
}
template <> IntegrationController &ServiceTree::get<IntegrationController>()
{
    return lazy(m->integrationController, [this] { return std::make_unique<IntegrationController>(get<IntegrationService>()); });
}
template <> CampaignController &ServiceTree::get<CampaignController>()
{
    // This controller is made without dependencies, so asking for it doesn't bring up
    // CampaignService or the Firebase bundle.
    return lazy(m->campaignController, [] { return std::make_unique<CampaignController>(); });
}
template <> KnowledgeController &ServiceTree::get<KnowledgeController>()
{
    return lazy(m->knowledgeController, [this] { return std::make_unique<KnowledgeController>(get<KnowledgeService>()); });
}
template <> ReportController &ServiceTree::get<ReportController>()
{
    return lazy(m->reportController, [this] { return std::make_unique<ReportController>(get<ReportService>()); });
}
template <> ModelSelectionController &ServiceTree::get<ModelSelectionController>()
{
    // Nothing is captured because nothing is needed from the tree. The same holds for the account
    // scope, theme and shell controllers below, which can thus be requested before any service
    // exists.
    return lazy(m->modelSelection, [] { return std::make_unique<ModelSelectionController>(); });
}
template <> AccountScopeController &ServiceTree::get<AccountScopeController>()
{
    return lazy(m->accountScope, [] { return std::make_unique<AccountScopeController>(); });
}
template <> ThemeController &ServiceTree::get<ThemeController>()
{
    return lazy(m->themeController, [] { return std::make_unique<ThemeController>(); });
}
// The creative library's getter above already calls this specialisation, so it has to be declared
// ahead of that use, not just defined here.
template <> ShellController &ServiceTree::get<ShellController>()
{
    return lazy(m->shellController, [] { return std::make_unique<ShellController>(); });
}

template <> UpdateController &ServiceTree::get<UpdateController>()
{
    // Built straight on the Firebase bundle, with no service of its own in between.
    return lazy(m->updateController, [this] { return std::make_unique<UpdateController>(get<FirebaseServices>()); });
}

std::shared_ptr<TypedDrafts> ServiceTree::typedDrafts()
{
    // The slot is a shared pointer, which lazy doesn't accept, so the same check is written out
    // here.
    if (!m->typedDrafts)
        m->typedDrafts = std::make_shared<TypedDrafts>();
    return m->typedDrafts;
}

template <> TypedDrafts &ServiceTree::get<TypedDrafts>()
{
    // The temporary shared pointer ends with this statement, but the tree's own share keeps the
    // object alive. Code that may outlive the tree should hold the result of typedDrafts() instead
    // of this reference.
    return *typedDrafts();
}

// These checks look at the slot and build nothing, so they can be asked on a const tree. Calling
// get to find out would create the object, along with everything it depends on.
template <> bool ServiceTree::created<ChatController>() const { return m->chatController != nullptr; }
template <> bool ServiceTree::created<AuthService>() const { return m->authService != nullptr; }
template <> bool ServiceTree::created<StudioCreativeLibrary>() const { return m->creativeLibrary != nullptr; }
template <> bool ServiceTree::created<StudioService>() const { return m->studioService != nullptr; }
