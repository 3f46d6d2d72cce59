/*
 * Registers the builder of the home section, which joins the dashboard page to the tree's services
 * and to the shell. The page acts on the outside only through callbacks: notices go to the
 * registry's shower or a toast, and navigation goes to the shell controller. After the page is
 * built, the scope's change signal keeps its project current without a rebuild. The tree, registry
 * and shell are held by reference and must outlive the page.
 */
#include "src/app/home_section.h"

#include "src/app/service_tree.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/toast_overlay.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/dashboard/screens/project_home_page.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/integrations/services/integration_service.h"

namespace {

// Supplied here because the page's notice callback has no duration parameter of its own.
constexpr int kNoticeMs = 4000;

// The project is taken by value so that it stays in the coroutine frame while the dialog is open;
// the controller is only pointed to and must outlive the dialog.
QCoro::Task<> openSettings(QWidget *anchor, ProjectController *projects, Project project)
{
    co_await ProjectSettingsDialog::show(anchor, *projects, std::move(project));
}

} // namespace

void installHomeSection(ShellRegistry &registry, ServiceTree &tree)
{
    registry.setSectionScreen(ShellSection::home, [&tree, &registry](ShellScope &scope, QWidget *parent) -> QWidget * {
        const std::optional<Project> project = scope.selectedProject();
        if (!project)
            return nullptr;
        ShellController &shell = scope.context().shell;
        ProjectController *projects = &tree.get<ProjectController>();
        ProjectHomeContext context{tree.get<HomeDashboardService>(), tree.get<CampaignService>(), tree.get<CampaignActionService>(),
                                   tree.get<IntegrationService>()};
        // The shower is read at each call, so a later replacement takes effect; with none set the
        // text is dropped.
        context.notice = [&registry](QWidget *anchor, const QString &text) {
            if (const auto &show = registry.noticeShower())
                show(anchor, text, kNoticeMs);
        };
        context.undoNotice = [](QWidget *anchor, const QString &text, std::function<void()> undo) -> QWidget * {
            // The toast is returned so that the page has a handle on the widget carrying its undo
            // action.
            return ToastOverlay::show(anchor, text, 0, QStringLiteral("Undo"), std::move(undo));
        };
        context.sendToAgent = [&shell](const QString &prompt, const QString &source) { shell.sendToAgent(prompt, source); };
        context.openAgent = [&shell] { shell.setDockTab(DockTab::agent); };
        context.openApprovals = [&shell] { shell.setDockTab(DockTab::approvals); };
        context.openConnections = [&shell] { shell.goTo(ShellSection::connections); };
        context.openStudio = [&shell] { shell.goTo(ShellSection::studio); };
        // The returned task is not awaited: the click handler returns at once and the dialog
        // carries on by itself.
        context.openProjectSettings = [projects](QWidget *anchor, Project project) { openSettings(anchor, projects, std::move(project)); };
        // The page reads the time through this callback, in local time, so another clock can be
        // put in its place.
        context.clock = [] { return QDateTime::currentDateTime(); };
        auto *page = new ProjectHomePage(std::move(context), *project, parent);
        // The section is built again only for another client; a rename or a new description of
        // this one reaches the page here.
        QObject::connect(&scope, &ShellScope::changed, page, [&scope, page] {
            // With no project selected the page keeps the last one it was given instead of being
            // emptied.
            if (const std::optional<Project> current = scope.selectedProject())
                page->setProject(*current);
        });
        return page;
    });
}
