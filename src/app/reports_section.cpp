/*
 * Connects reports to three places in the shell: the section screen, the project panel and the
 * command palette. The screen and the panel build separate pages over one shared context, which is
 * created when the first page is needed and holds the report services, data sources and selection
 * callbacks. Selection lives in the shell controller: pages read it, change it and hear of changes
 * through the context. The palette does not use the context; it watches the report service
 * directly.
 */
#include "src/app/reports_section.h"

#include "src/app/service_tree.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/reports_page.h"
#include "src/features/reports/services/report_service.h"

#include <QDebug>

#include <memory>

namespace {

// The id is taken by value so that it outlives the suspension. A project that is not found gives
// no name, which the caller can tell apart from an empty one.
QCoro::Task<std::optional<QString>> nameOf(ProjectService *projects, QString projectId)
{
    const std::optional<Project> project = co_await projects->getProject(projectId);
    co_return project ? std::optional<QString>(project->name) : std::nullopt;
}

} // namespace

void installReportsSection(ShellRegistry &registry, ServiceTree &tree)
{
    // One context for every reports page; the tree's entries outlive them all.
    auto context = std::make_shared<std::unique_ptr<ReportsContext>>();
    ShellRegistry *shellRegistry = &registry;
    // This lambda is copied into both builders below. The shared pointer makes all copies see the
    // same slot, so whichever page is built first fills it for the others. The callbacks bind the
    // shell of that first call, so later calls must pass the same one.
    const auto contextOf = [&tree, context, shellRegistry](ShellController &shell) -> ReportsContext & {
        if (!*context) {
            IntegrationService *integrations = &tree.get<IntegrationService>();
            CampaignService *campaigns = &tree.get<CampaignService>();
            ProjectService *projects = &tree.get<ProjectService>();
            // Built aside and stored only when complete: if a service lookup throws, the slot
            // stays empty and the next page tries again.
            auto made = std::make_unique<ReportsContext>(ReportsContext{tree.get<ReportService>(), tree.get<ReportController>()});
            made->drafts = tree.typedDrafts();
            // The data sources capture plain service pointers looked up once above, so they make
            // no further tree lookups; the services must outlive the context.
            made->sources.integrations = [integrations](QString projectId) { return integrations->getIntegrations(std::move(projectId)); };
            made->sources.campaigns = [campaigns](QString projectId) { return campaigns->getCampaigns(std::move(projectId)); };
            made->sources.adGroups = [campaigns](QString projectId, QString campaignId) {
                return campaigns->getAdGroups(std::move(projectId), std::move(campaignId));
            };
            made->sources.ads = [campaigns](QString projectId, QString campaignId) {
                return campaigns->getAds(std::move(projectId), std::move(campaignId));
            };
            made->projectName = [projects](QString projectId) { return nameOf(projects, std::move(projectId)); };
            made->selectedReportId = [&shell] { return shell.reportId(); };
            made->selectReport = [&shell](const std::optional<QString> &id) { shell.selectReport(id); };
            // The receiver is the connection's context object, so the subscription ends when it is
            // destroyed; no handle is returned for ending it sooner. The signal fires for other
            // shell changes too, so the listener has to compare the selected id itself.
            made->followSelection = [&shell](QObject *receiver, std::function<void()> onChange) {
                QObject::connect(&shell, &ShellController::changed, receiver, [onChange] { onChange(); });
            };
            made->article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
            made->notice = [shellRegistry](QWidget *anchor, const QString &text, int ms) {
                // Looked up per notice, because the context may be created before a shower is
                // registered.
                if (const auto &show = shellRegistry->noticeShower())
                    show(anchor, text, ms);
            };
            *context = std::move(made);
        }
        return **context;
    };
    // The selected project is read when the screen is built, and with none selected no context is
    // created either.
    registry.setSectionScreen(ShellSection::reports, [contextOf](ShellScope &scope, QWidget *parent) -> QWidget * {
        const std::optional<Project> project = scope.selectedProject();
        if (!project)
            return nullptr;
        return new ReportsPage(contextOf(scope.context().shell), project->id, parent);
    });
    // The page builds its report's article over several turns once the report is read: made ahead
    // while the window rests, a change to reports shows the article ready.
    registry.setMadeAhead(ShellSection::reports);
    registry.setProjectPanel(ShellRegistry::ProjectPanel::reports,
                             [contextOf](ShellContext &shell, const QString &projectId, QWidget *parent) -> QWidget * {
                                 // The panel is handed its project id, so unlike the section it
                                 // needs no check for a selection.
                                 return new ReportsPage(contextOf(shell.shell), projectId, parent);
                             });
    // The palette's REPORTS group: the user's reports by title, tagged with their type.
    registry.setPaletteSource(ShellRegistry::PaletteGroup::reports,
                              [&tree](ShellContext &, const QString &projectId, std::function<void(QList<ShellRegistry::PaletteRow>)> onRows) {
        // This is a live watch: each new list of reports sends a complete replacement set of rows,
        // and what the watch returns goes back to the palette.
        return tree.get<ReportService>().watchReports(projectId, [onRows](const QList<Report> &reports) {
            QList<ShellRegistry::PaletteRow> rows;
            // An untitled report shows its type as its title. For example, a report titled
            // "Spring" whose type label is "Monthly" gives the row "Spring" tagged "MONTHLY";
            // without the title the row reads "Monthly" with the same tag.
            for (const Report &report : reports)
                rows.append({report.title.isEmpty() ? label(report.type) : report.title, label(report.type).toUpper()});
            onRows(rows);
        }, [](const cloud::Error &error) {
            // A failed stream is only logged; no rows are sent, so the palette is not told to
            // clear what it already has.
            qWarning().noquote() << "[reports] the palette's reports stream failed:" << error.code() << error.message();
        });
    });
}
