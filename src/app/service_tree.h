#pragma once

#include <QtGlobal>

#include <memory>

namespace cloud {
class Auth;
class Firestore;
} // namespace cloud
class HttpFunctionsPlatform;

class FirebaseServices;
class AuthService;
class PrivacyService;
class OrganisationService;
class ProjectService;
class OrgMembersService;
class ChatService;
class AgentRunService;
class CampaignService;
class CreativeService;
class CampaignActionService;
class HomeDashboardService;
class CampaignMetricsService;
class KnowledgeService;
class ReportService;
class StudioService;
class StudioCreativeLibrary;
class AiService;
class IntegrationService;
class OAuthServiceRegistry;
class MetaOAuthService;
class PinterestOAuthService;
class GoogleOAuthService;
class LinkedInOAuthService;
class ShopifyOAuthService;
class TikTokOAuthService;
class IntegrationController;
class AuthController;
class OrganisationController;
class ProjectController;
class ChatController;
class CampaignController;
class KnowledgeController;
class ReportController;
class ModelSelectionController;
class AccountScopeController;
class ThemeController;
class ShellController;
class UpdateController;
class TypedDrafts;

// Every shared service and controller of the application, declared once in a fixed order and
// kept for the life of the process. Each entry is created at its first lookup (an entry may
// look up only entries above it) and never re-created: signing out or switching organisation or
// project changes their state, not the instances. Screens look entries up with get<T>().
class ServiceTree {
public:
    ServiceTree(cloud::Auth &auth, cloud::Firestore &firestore, HttpFunctionsPlatform &functions);
    ~ServiceTree();
    ServiceTree(const ServiceTree &) = delete;
    ServiceTree &operator=(const ServiceTree &) = delete;

    template <typename T>
    T &get();

    // Whether the entry of that type exists already (for tests of the lazy order).
    template <typename T>
    bool created() const;

    // The kit's one store of what was typed and not saved (the entry get<TypedDrafts>()), for
    // the screens that hold it: a save still running when its screen has gone keeps it alive.
    std::shared_ptr<TypedDrafts> typedDrafts();

    // The entry of a tree that may be absent (a screen built without one): none then.
    template <typename T>
    static T *find(ServiceTree *tree)
    {
        return tree ? &tree->get<T>() : nullptr;
    }

private:
    struct Entries;
    std::unique_ptr<Entries> m;
};

// Entries, in their order. 1–26 are plain values, 27–39 change-notifying controllers.
template <> FirebaseServices &ServiceTree::get<FirebaseServices>();               // 1
template <> AuthService &ServiceTree::get<AuthService>();                         // 2
template <> PrivacyService &ServiceTree::get<PrivacyService>();                   // 3
template <> OrganisationService &ServiceTree::get<OrganisationService>();         // 4
template <> ProjectService &ServiceTree::get<ProjectService>();                   // 5
template <> ChatService &ServiceTree::get<ChatService>();                         // 6
template <> AgentRunService &ServiceTree::get<AgentRunService>();                 // 7
template <> IntegrationService &ServiceTree::get<IntegrationService>();           // 8
template <> OAuthServiceRegistry &ServiceTree::get<OAuthServiceRegistry>();       // 9
template <> MetaOAuthService &ServiceTree::get<MetaOAuthService>();               // 10
template <> PinterestOAuthService &ServiceTree::get<PinterestOAuthService>();     // 11
template <> GoogleOAuthService &ServiceTree::get<GoogleOAuthService>();           // 12
template <> LinkedInOAuthService &ServiceTree::get<LinkedInOAuthService>();       // 13
template <> ShopifyOAuthService &ServiceTree::get<ShopifyOAuthService>();         // 14
template <> TikTokOAuthService &ServiceTree::get<TikTokOAuthService>();           // 15
template <> CampaignService &ServiceTree::get<CampaignService>();                 // 16
template <> CreativeService &ServiceTree::get<CreativeService>();                 // 17
template <> CampaignActionService &ServiceTree::get<CampaignActionService>();     // 18
template <> HomeDashboardService &ServiceTree::get<HomeDashboardService>();       // 19
template <> CampaignMetricsService &ServiceTree::get<CampaignMetricsService>();   // 20
template <> KnowledgeService &ServiceTree::get<KnowledgeService>();               // 21
template <> ReportService &ServiceTree::get<ReportService>();                     // 22
template <> StudioService &ServiceTree::get<StudioService>();                     // 23
// The studio's creative library for campaign creation, over entry 23; it reads the current
// organisation from the shell controller (38) only when it picks.
template <> StudioCreativeLibrary &ServiceTree::get<StudioCreativeLibrary>();     // 24
template <> AiService &ServiceTree::get<AiService>();                             // 25
template <> AuthController &ServiceTree::get<AuthController>();                   // 27
template <> OrganisationController &ServiceTree::get<OrganisationController>();   // 28
template <> ProjectController &ServiceTree::get<ProjectController>();             // 29
template <> ChatController &ServiceTree::get<ChatController>();                   // 30
template <> IntegrationController &ServiceTree::get<IntegrationController>();     // 31
template <> CampaignController &ServiceTree::get<CampaignController>();           // 32
template <> KnowledgeController &ServiceTree::get<KnowledgeController>();         // 33
template <> ReportController &ServiceTree::get<ReportController>();               // 34
template <> ModelSelectionController &ServiceTree::get<ModelSelectionController>(); // 35
template <> AccountScopeController &ServiceTree::get<AccountScopeController>();   // 36
template <> ThemeController &ServiceTree::get<ThemeController>();                 // 37
template <> ShellController &ServiceTree::get<ShellController>();                 // 38
template <> UpdateController &ServiceTree::get<UpdateController>();               // 39
// The members and invitations service is looked up beside the organisation service.
template <> OrgMembersService &ServiceTree::get<OrgMembersService>();
// What people typed and have not saved, for every screen of the run (the kit's one store).
template <> TypedDrafts &ServiceTree::get<TypedDrafts>();

template <> bool ServiceTree::created<ChatController>() const;
template <> bool ServiceTree::created<AuthService>() const;
template <> bool ServiceTree::created<StudioCreativeLibrary>() const;
template <> bool ServiceTree::created<StudioService>() const;
