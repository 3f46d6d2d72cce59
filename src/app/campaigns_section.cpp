/*
 * Registers two builders with the shell registry: one for the campaigns section and one for the
 * project panel that lists approvals. Neither builds a widget at install time; the registry keeps
 * the lambdas, which fetch services from the tree when they run. The campaign page receives a
 * context of callbacks, so its notices, navigation, syncs and wizard go through the shell and the
 * connections context without the page holding either. The tree and registry are captured by
 * reference and must outlive the registered builders and the widgets they make.
 */
#include "src/app/campaigns_section.h"

#include "src/app/service_tree.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/toast_overlay.h"
#include "src/features/campaigns/screens/campaign_approvals_rail.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/create_campaign_wizard.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/integrations/screens/connections_context.h"
#include "src/features/integrations/screens/integrations_page.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/studio/publish/studio_creative_library.h"

#include <stdexcept>

namespace {

// The ids are taken by value because a coroutine keeps its parameters in its frame; references to
// the caller's strings could dangle once the sync suspends.
QCoro::Task<CampaignSyncResult> syncWith(OAuthServiceRegistry *services, AdPlatform platform, QString accountId, QString projectId)
{
    AdPlatformOAuthService *service = services->adPlatform(platform);
    // A platform without a registered service ends as an exception, which the caller meets when it
    // awaits the task, not as an empty sync result.
    if (!service)
        throw std::invalid_argument("Only the ad platforms sync campaigns.");
    co_return co_await service->syncCampaigns(std::move(accountId), std::move(projectId));
}

} // namespace

void installCampaignsSection(ShellRegistry &registry, ServiceTree &tree, std::function<ConnectionsContext &()> connectionsOf)
{
    registry.setSectionScreen(ShellSection::campaigns, [&tree, &registry, connectionsOf](ShellScope &scope, QWidget *parent) -> QWidget * {
        // Without a selected project there is nothing to show, so the builder returns null before
        // it touches the connections.
        const std::optional<Project> project = scope.selectedProject();
        if (!project)
            return nullptr;
        // Asked for here rather than at install time, so the connections context need not exist
        // until the first page is built.
        ConnectionsContext &connections = connectionsOf();
        ShellController &shell = scope.context().shell;
        // The sync callback outlives this function, so it holds a pointer to the registry inside
        // the connections context; that context must live as long as the page.
        OAuthServiceRegistry *oauth = &connections.services;
        CampaignManagerContext context{
            .services = {tree.get<CampaignService>(), tree.get<CampaignMetricsService>(), tree.get<CampaignActionService>(),
                         connections.integrations,
                         [oauth](AdPlatform platform, QString accountId, QString projectId) {
                             return syncWith(oauth, platform, std::move(accountId), std::move(projectId));
                         }},
        };
        // The shower is looked up on every notice, so one registered after the page was built is
        // still used; with none set the notice is dropped.
        context.notice = [&registry](QWidget *anchor, const QString &text, int ms) {
            if (const auto &show = registry.noticeShower())
                show(anchor, text, ms);
        };
        // The toast takes the duration before the action label, so the arguments change order
        // here.
        context.actionNotice = [](QWidget *anchor, const QString &text, const QString &actionLabel, std::function<void()> action,
                                  int ms) { ToastOverlay::show(anchor, text, ms, actionLabel, std::move(action)); };
        context.sendToAgent = [&shell](const QString &prompt, const QString &label) { shell.sendToAgent(prompt, label); };
        context.openApprovals = [&shell] { shell.setDockTab(DockTab::approvals); };
        context.openConnections = [&shell] { shell.goTo(ShellSection::connections); };
        // Copied out because the callbacks below run long after the local project is gone.
        const QString projectId = project->id;
        ConnectionsContext *shared = &connections;
        context.openIntegrationsPage = [shared, projectId](QWidget *anchor) { openIntegrationsPage(anchor, *shared, projectId); };
        // The composer's "From Studio" picks through the studio's creative library.
        CreateCampaignServices create{tree.get<CampaignActionService>(), tree.get<CreativeService>(), connections.integrations};
        // The studio library is fetched from the tree only when the wizard asks for it, not while
        // the page is being built.
        create.library = [&tree]() -> CreativeLibrary * { return &tree.get<StudioCreativeLibrary>(); };
        // Must come before the context is moved into the page below, which would leave this
        // callback empty.
        create.notice = context.notice;
        // The wizard's services are captured by value, so the page can open it repeatedly from the
        // same set.
        context.createCampaign = [create, projectId](QWidget *anchor, std::optional<AdPlatform> platform) {
            return CreateCampaignWizard::show(anchor, create, platform, projectId);
        };
        return new CampaignManagerPage(std::move(context), project->id, project->name, parent);
    });

    // The agent dock's and the phone's Approvals tab: the project's pending actions.
    registry.setProjectPanel(ShellRegistry::ProjectPanel::approvals,
                             [&tree, &registry](ShellContext &context, const QString &projectId, QWidget *parent) -> QWidget * {
                                 ShellController &shell = context.shell;
                                 ApprovalsRailDeps deps{
                                     tree.get<CampaignActionService>(),
                                     [&shell] { return shell.pendingApprovalId(); },
                                     [&shell] { shell.clearPendingApproval(); },
                                     [&shell](QObject *owner, std::function<void()> onChange) {
                                         // The owner is the connection's context object, so its
                                         // destruction ends the subscription; the returned handle
                                         // lets the rail disconnect earlier.
                                         return QObject::connect(&shell, &ShellController::changed, owner, std::move(onChange));
                                     },
                                     [&registry](QWidget *anchor, const QString &text, int ms) {
                                         if (const auto &show = registry.noticeShower())
                                             show(anchor, text, ms);
                                     },
                                 };
                                 return new CampaignApprovalsRail(std::move(deps), projectId, parent);
                             });
}
