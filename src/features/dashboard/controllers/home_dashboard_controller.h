#pragma once

#include "src/features/dashboard/models/dash_feeds.h"
#include "src/features/dashboard/models/dash_insight.h"
#include "src/features/dashboard/models/dashboard_config.h"
#include "src/features/dashboard/models/home_series.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <exception>
#include <memory>
#include <optional>

class HomeDashboardService;

// The state of one load: loading (the start), loaded (a value) or failed (the failure, worded
// for the user by dashErrorText). Replaced, never changed.
template <typename T>
struct Loadable {
    bool loading = true;
    std::optional<T> value;
    std::exception_ptr error;

    static Loadable loadingState() { return {}; }
    static Loadable loaded(T v) { return {false, std::move(v), nullptr}; }
    static Loadable failed(std::exception_ptr e) { return {false, std::nullopt, std::move(e)}; }
};

// A marker on the dashboard chart: a change (`change`) or an agent anomaly (`insight`).
struct ChartEvent {
    int index = 0; // the day's position within the chart's window
    QString label;
    std::optional<ChangeEntry> change;
    std::optional<DashInsight> insight;
};

// The markers of a chart over the last `days` days of the series: at most one change per day
// (the first in feed order, never a platform's own), and every anomaly anchored in the window;
// sorted by position.
QList<ChartEvent> chartEvents(const HomeSeries &series, int days, const QList<ChangeEntry> &changes,
                              const QList<DashInsight> &insights);

// The whole state of one client's home dashboard: the shared layout (live from the project
// document, saved one at a time with a one-level undo), the three loads from the server and the
// view settings that are not saved. One per project; destroying it cancels the layout stream,
// and replies still in flight then change nothing.
class HomeDashboardController : public QObject {
    Q_OBJECT
public:
    // Subscribes to the project's layout and starts an ordinary load.
    HomeDashboardController(QString projectId, HomeDashboardService &service, QObject *parent = nullptr);
    ~HomeDashboardController() override;

    const QString &projectId() const { return m_projectId; }

    const Loadable<HomeSeries> &series() const { return m_series; }
    const Loadable<ChangeFeed> &changes() const { return m_changes; }
    // The top creatives of the current range; loading while the range has none yet.
    Loadable<CreativeFeed> creatives() const;
    // The loaded series restricted to the platform filter; none while it has not loaded.
    std::optional<HomeSeries> view() const;

    int range() const { return m_range; }
    bool compare() const { return m_compare; }
    bool showEvents() const { return m_showEvents; }
    const QSet<AdPlatform> &platformFilter() const { return m_platformFilter; }
    DashMetric chartMetric() const { return m_chartMetric; }
    std::optional<DashMetric> secondary() const { return m_secondary; }
    bool editing() const { return m_editing; }
    const DashboardConfig &config() const { return m_config; }
    const std::optional<DashboardConfig> &undoSlot() const { return m_undo; }
    // A layout is being saved (others may wait behind it).
    bool saving() const;

    // Loads the series, the change history and the current range's creatives; with `refresh`
    // the server computes fresh figures and the old ones leave the screen first. Only the latest
    // load applies its results. Never fails.
    QCoro::Task<> load(bool refresh = false);

    // Shows the layout at once and saves it. Saves run one at a time; a layout given while one
    // runs waits, and a later one replaces it (the last wins). Completes when the layout (or the
    // one that replaced it) is saved, and fails with that save's failure. When saving ends after
    // a failure the screen shows the layout the database holds.
    QCoro::Task<> updateConfig(DashboardConfig config, bool undoable = false);
    // Re-applies the layout before the last undoable change, once.
    QCoro::Task<> undo();

    void setRange(int days);
    void setPlatformFilter(QSet<AdPlatform> platforms);
    void setChartMetric(DashMetric metric);
    void setSecondary(std::optional<DashMetric> metric);
    void toggleCompare();
    void toggleEvents();
    void setEditing(bool editing);

signals:
    void changed();

private:
    struct SaveSlot;
    struct SaveQueue;

    void notify();
    void applyConfig(const DashboardConfig &config);
    void onStoredConfig(const DashboardConfig &config);
    void beginSave(const DashboardConfig &config);
    void savingEnded(bool saved);
    void clearCreatives();
    void noteFailure(const std::exception_ptr &error, const QString &function) const;

    // Puts the outcome of one fetch of load number `ticket` into `slot`, unless a later load began.
    template <typename T>
    QCoro::Task<> settle(quint64 ticket, QCoro::Task<T> fetch, Loadable<T> HomeDashboardController::*slot, QString function);
    QCoro::Task<> loadCreatives(int days, bool refresh);
    static QCoro::Task<> runSaves(std::shared_ptr<SaveQueue> queue, QPointer<HomeDashboardController> owner,
                                  HomeDashboardService *service, QString projectId);

    QString m_projectId;
    HomeDashboardService &m_service;
    bool m_disposed = false;

    Loadable<HomeSeries> m_series;
    Loadable<ChangeFeed> m_changes;
    QHash<int, Loadable<CreativeFeed>> m_creatives;
    quint64 m_loadTicket = 0;               // the latest load; older ones apply nothing
    quint64 m_creativeCounter = 0;
    QHash<int, quint64> m_creativeTickets;  // range -> its latest creatives load

    int m_range = 30;
    bool m_compare = true;
    bool m_showEvents = true;
    QSet<AdPlatform> m_platformFilter;
    DashMetric m_chartMetric = DashMetric::revenue;
    std::optional<DashMetric> m_secondary = DashMetric::spend;
    bool m_editing = false;

    DashboardConfig m_config = DashboardConfig::defaults();
    std::optional<DashboardConfig> m_undo;
    std::optional<DashboardConfig> m_stored; // the latest layout the database delivered
    DashboardConfig m_chainBase;             // the layout shown before the current run of saves
    QVariantMap m_echoTarget;                // the layout being saved, as the database will echo it
    bool m_echoSeen = false;                 // ...and the database has delivered it
    std::shared_ptr<SaveQueue> m_saves;

    cloud::ListenerRegistration m_configWatch; // last: removed first
};
