#pragma once

#include "src/features/accounts/models/organisation.h"
#include "src/features/accounts/models/project.h"
#include "src/features/dashboard/screens/org_home_model.h"
#include "src/features/integrations/models/integration.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class BriskoButton;
class CampaignActionService;
class DsText;
class HomeSeries;
class IntegrationService;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class WorkspaceHeader;
class WorkspaceKpiStrip;
class WorkspaceSearchField;

namespace org_home {
class ClientsView;
class ViewToggle;
}

// What the organisation page reads and whom it asks: the integration and campaign-action
// streams, the dashboard's series, the signed-in user's name, the shell (to open a client) and
// the new-client dialog. Everything it names outlives the page.
struct OrganisationHomeContext {
    using SeriesFetcher = std::function<QCoro::Task<HomeSeries>(QString projectId)>;
    using ClientCreator = std::function<QCoro::Task<std::optional<Project>>(QWidget *host, QString organisationId)>;

    IntegrationService &integrations;
    CampaignActionService &actions;
    SeriesFetcher fetchSeries;
    std::function<QString()> displayName;
    std::function<void(const QString &projectId)> openClient; // on its home section
    ClientCreator createClient;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); }; // local time
};

// The organisation section's page: a greeting, the organisation's advertising over 30 days and
// what waits for approval, and every client as a card or a table row with its health, note,
// figures, trend, platforms and approvals. A click opens the client; "New client" creates one.
// The page writes nothing: it follows each client's integrations and pending actions and asks
// the dashboard for each client's series (4 at a time, kept 10 minutes for the process).
class OrganisationHomePage : public QWidget {
    Q_OBJECT
public:
    OrganisationHomePage(OrganisationHomeContext context, Organisation organisation, QList<Project> projects,
                         QWidget *parent = nullptr);
    ~OrganisationHomePage() override;

    // The shell rebuilt the page: follow the (possibly changed) organisation and project list.
    void setData(const Organisation &organisation, const QList<Project> &projects);

    // What the page shows, for tests and the benchmark.
    WorkspaceHeader *header() const { return m_header; }
    WorkspaceSearchField *searchField() const { return m_search; }
    org_home::ViewToggle *viewToggle() const { return m_toggle; }
    BriskoButton *newClientButton() const { return m_newClient; }
    WorkspaceKpiStrip *kpiStrip() const { return m_strip; }
    org_home::ClientsView *clientsView() const { return m_clientsView; }
    const QList<org_home::Client> &clients() const { return m_clients; }
    std::optional<org_home::Client> client(const QString &projectId) const;
    QList<WorkspaceKpi> kpis() const { return m_kpis; }
    bool showsEmptyState() const;
    QString noMatchLine() const;   // empty when not shown
    QString hostedLine() const;    // empty when not shown
    org_home::View view() const { return m_view; }
    int seriesRequests() const { return m_requests; }
    bool seriesLoading() const { return m_loadsRunning > 0; }
    // Every client's streams have delivered, no series load runs, and the header, the strip and
    // the line under it show what came.
    bool isSettled() const;

    void setQuery(const QString &text);
    void setView(org_home::View view);
    void newClient();

    // The process-wide series cache, emptied by tests.
    static void clearSeriesCache();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Streams {
        cloud::ListenerRegistration integrations;
        cloud::ListenerRegistration pending;
    };

    void sync();
    void loadSeries(const QList<QString> &ids);
    QCoro::Task<> runLoads(QList<QString> ids);
    static QCoro::Task<> loadOne(QPointer<OrganisationHomePage> self, OrganisationHomeContext::SeriesFetcher fetch,
                                 std::function<QDateTime()> clock, QString projectId);
    void seriesArrived(const QString &projectId, const org_home::SeriesFigures &figures);
    void seriesFailed(const QString &projectId, org_home::LoadFailure failure);

    org_home::Client summaryOf(const Project &project) const;
    void refreshClient(const QString &projectId);
    void rebuildClients();
    void refilter();
    void scheduleSummary();
    void refreshSummary();
    void applyWidth();
    QWidget *buildEmptyState();
    QCoro::Task<> runNewClient();

    OrganisationHomeContext m_context;
    Organisation m_organisation;
    QList<Project> m_projects;
    org_home::View m_view;
    QString m_typed;

    QHash<QString, org_home::SeriesFigures> m_series;
    QHash<QString, org_home::LoadFailure> m_failed;
    QHash<QString, QList<Integration>> m_integrations;
    QHash<QString, int> m_pending;
    std::map<QString, Streams> m_streams;

    QList<org_home::Client> m_clients; // every client, in project order
    QHash<QString, int> m_indexOf;
    QList<int> m_shown;                // indexes into m_clients that match the search
    QList<WorkspaceKpi> m_kpis;
    bool m_summaryPending = false;
    int m_requests = 0;
    int m_loadsRunning = 0;

    WorkspaceHeader *m_header = nullptr;
    WorkspaceSearchField *m_search = nullptr;
    org_home::ViewToggle *m_toggle = nullptr;
    BriskoButton *m_newClient = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    WorkspaceKpiStrip *m_strip = nullptr;
    DsText *m_hosted = nullptr;
    org_home::ClientsView *m_clientsView = nullptr;
    DsText *m_noMatch = nullptr;
};
