#pragma once

#include "src/features/accounts/models/project.h"
#include "src/features/agent/models/agent_action.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/integrations/models/integration.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CampaignActionService;
class CampaignService;
class HomeBlockers;
class HomeDashboardService;
class HomeEditBar;
class HomeGrid;
class HomeHeader;
class IntegrationService;
class QScrollArea;
class QVBoxLayout;
struct HomeGridActions;

// What the client's home page reaches beyond its own feature: the services it reads, the
// shell's notices and hand-offs, the dialogs of other features and the clock.
struct ProjectHomeContext {
    HomeDashboardService &dashboard;
    CampaignService &campaigns;
    CampaignActionService &actions;
    IntegrationService &integrations;
    // A transient notice over the anchor's window.
    std::function<void(QWidget *anchor, const QString &text)> notice{};
    // A notice with an "Undo" action that stays until closed or replaced; gives the notice, which
    // the page hides while its dialogs are open and closes when it goes.
    std::function<QWidget *(QWidget *anchor, const QString &text, std::function<void()> undo)> undoNotice{};
    // Opens the agent dock with the prompt waiting in its composer; nothing is sent.
    std::function<void(const QString &prompt, const QString &source)> sendToAgent{};
    std::function<void()> openAgent{};
    std::function<void()> openApprovals{};
    std::function<void()> openConnections{};
    std::function<void()> openStudio{};
    std::function<void(QWidget *anchor, Project project)> openProjectSettings{};
    std::function<QDateTime()> clock{};
};

// The client's home: the header (or the edit bar while editing), the blockers and the dashboard
// grid over the client's figures, campaigns, pending approvals and linked accounts. One page and
// one controller per client; the layout is shared by every member and saved as it changes.
class ProjectHomePage : public QWidget {
    Q_OBJECT
public:
    ProjectHomePage(ProjectHomeContext context, Project project, QWidget *parent = nullptr);
    ~ProjectHomePage() override;

    HomeDashboardController &controller() const { return *m_controller; }
    const Project &project() const { return m_project; }
    // The client's document changed: the title, the meta line and the settings dialog follow
    // it. Another client's project is ignored (the shell makes a new page for it).
    void setProject(Project project);
    // The bundle the page built last.
    const DashData &data() const { return m_data; }

    HomeHeader *header() const { return m_header; }
    HomeEditBar *editBar() const { return m_editBar; }
    HomeBlockers *blockers() const { return m_blockers; }
    HomeGrid *grid() const { return m_grid; }
    QWidget *loadingLayout() const { return m_loading; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // The page's actions, as the controls run them.
    void openPicker();
    void editGoals();
    void showAllChanges();
    void resetLayout();
    void runInsight(const DashInsight &insight);
    void runChartEvent(const ChartEvent &event);

    // The "Undo" notice of the page's last change while it is shown (null otherwise).
    QWidget *undoNotice() const { return m_undoNotice; }

    // Rebuilds now instead of at the next turn of the event loop.
    void refreshNow();

private:
    void scheduleRefresh();
    void refresh();
    QDate today() const;
    QCoro::Task<> commit(DashboardConfig config, QString notice);
    QCoro::Task<> save(DashboardConfig config, QString failurePrefix);
    QCoro::Task<> runPicker();
    QCoro::Task<> runGoalsEditor();
    void showNotice(const QString &text);

    ProjectHomeContext m_context;
    Project m_project;
    std::unique_ptr<HomeDashboardController> m_controller;
    std::optional<QList<Campaign>> m_campaigns;
    std::optional<QList<AgentAction>> m_pending;
    std::optional<QList<Integration>> m_integrations;
    DashData m_data;
    // Insights are worked out once per series, filter and range, so a card keeps its place
    // while the key metrics change under it.
    QString m_insightsKey;
    QList<DashInsight> m_insights;

    QVBoxLayout *m_top = nullptr;
    HomeHeader *m_header = nullptr;
    HomeEditBar *m_editBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    HomeBlockers *m_blockers = nullptr;
    QWidget *m_loading = nullptr;
    HomeGrid *m_grid = nullptr;
    bool m_refreshQueued = false;
    // The undo notice speaks for this page's controller: it goes with the page.
    QPointer<QWidget> m_undoNotice;

    cloud::ListenerRegistration m_campaignsWatch;
    cloud::ListenerRegistration m_pendingWatch;
    cloud::ListenerRegistration m_integrationsWatch;
};
