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

// Members are declared in entry order, so they are destroyed in reverse: controllers first,
// then the services they use, the database handle last.
struct ServiceTree::Entries {
    cloud::Auth &auth;
    cloud::Firestore &firestore;
    HttpFunctionsPlatform &functions;

    std::unique_ptr<FirebaseServices> firebase;                 // 1
    std::unique_ptr<AuthService> authService;                   // 2
    std::unique_ptr<PrivacyService> privacyService;             // 3
    std::unique_ptr<OrganisationService> organisationService;   // 4
    std::unique_ptr<OrgMembersService> orgMembersService;
    std::unique_ptr<ProjectService> projectService;             // 5
    std::unique_ptr<ChatService> chatService;                   // 6
    std::unique_ptr<AgentRunService> agentRunService;           // 7
    std::unique_ptr<AgentAiService> aiService;                  // 25
    std::unique_ptr<AuthController> authController;             // 27
    std::unique_ptr<OrganisationController> organisationController; // 28
    std::unique_ptr<ProjectController> projectController;       // 29
    std::unique_ptr<ChatController> chatController;             // 30
    std::unique_ptr<ModelSelectionController> modelSelection;   // 35
    std::unique_ptr<AccountScopeController> accountScope;       // 36
    std::unique_ptr<ThemeController> themeController;           // 37
    std::unique_ptr<ShellController> shellController;           // 38
};

namespace {
template <typename T, typename Make>
T &lazy(std::unique_ptr<T> &slot, Make make)
{
    if (!slot)
        slot = make();
    return *slot;
}
} // namespace

ServiceTree::ServiceTree(cloud::Auth &auth, cloud::Firestore &firestore, HttpFunctionsPlatform &functions)
    : m(new Entries{auth, firestore, functions})
{
}

ServiceTree::~ServiceTree() = default;

template <> FirebaseServices &ServiceTree::get<FirebaseServices>()
{
    return lazy(m->firebase, [this] { return std::make_unique<FirebaseServices>(m->auth, m->firestore, m->functions); });
}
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
        return std::make_unique<ChatController>(get<ChatService>(), get<AiService>(), &m->auth);
    });
}
template <> ModelSelectionController &ServiceTree::get<ModelSelectionController>()
{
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
template <> ShellController &ServiceTree::get<ShellController>()
{
    return lazy(m->shellController, [] { return std::make_unique<ShellController>(); });
}

template <> bool ServiceTree::created<ChatController>() const { return m->chatController != nullptr; }
template <> bool ServiceTree::created<AuthService>() const { return m->authService != nullptr; }
