/*
 * Keeps the state behind a home dashboard and tells its listeners to read it again through one
 * changed() signal. Server reads start in load(), which hands them to coroutines that store a
 * reply only while its ticket is still the newest. Layout edits take another path: updateConfig()
 * shows and queues a layout, runSaves() stores the queue one at a time, and onStoredConfig() holds
 * back what the database delivers until that run ends. The controller may be destroyed while a
 * coroutine is suspended, so afterwards the coroutines check a QPointer or touch only locals.
 */
#include "src/features/dashboard/controllers/home_dashboard_controller.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/dashboard/services/home_dashboard_service.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <algorithm>

// The outcome of one save, shared by every caller whose layout it carries.
struct HomeDashboardController::SaveSlot {
    // Finishes on success and failure alike; `failure` tells the two apart and is null after a
    // successful save.
    QPromise<void> done;
    std::exception_ptr failure;

    SaveSlot() { done.start(); }
};

// The layouts waiting to be saved: one at most (a newer layout replaces it and joins its slot).
// Shared with the running save, which goes on after the controller is gone so that no edit is
// lost.
struct HomeDashboardController::SaveQueue {
    bool saving = false;
    std::optional<DashboardConfig> next;
    // Set together with `next` and taken together with it, so a waiting layout has a slot to
    // report to.
    std::shared_ptr<SaveSlot> nextSlot;
};

// Maps calendar days to window positions, then places changes and anomalies by that position. With
// a 90-day series and `days` 30, start is 60, so an anomaly at day 83 lands at position 23. A
// window longer than the series starts at 0.
QList<ChartEvent> chartEvents(const HomeSeries &series, int days, const QList<ChangeEntry> &changes,
                              const QList<DashInsight> &insights)
{
    const int n = series.days;
    const int start = std::max(n - days, 0);
    QHash<QDate, int> positions;
    for (int i = start; i < n && i < series.dates.size(); ++i)
        positions.insert(series.dates.at(i), i - start);

    QList<ChartEvent> events;
    QSet<int> daysWithChange;
    for (const ChangeEntry &change : changes) {
        if (change.actorKind == ChangeActorKind::platform)
            continue;
        // The change's moment becomes a local calendar day, because the lookup is by date. A day
        // outside the window is not in the hash and drops the change.
        const auto it = positions.constFind(change.at.toLocalTime().date());
        if (it == positions.cend() || daysWithChange.contains(*it))
            continue;
        daysWithChange.insert(*it);
        events.append(ChartEvent{*it, change.title, change, std::nullopt});
    }
    for (const DashInsight &insight : insights) {
        if (insight.kind != InsightKind::anomaly || !insight.dayIndex || *insight.dayIndex < start)
            continue;
        events.append(ChartEvent{*insight.dayIndex - start, insight.title, std::nullopt, insight});
    }
    // The sort is stable and changes were appended first, so on a shared day the change comes
    // before the anomaly.
    std::stable_sort(events.begin(), events.end(), [](const ChartEvent &a, const ChartEvent &b) { return a.index < b.index; });
    return events;
}

HomeDashboardController::HomeDashboardController(QString projectId, HomeDashboardService &service, QObject *parent)
    : QObject(parent)
    , m_projectId(std::move(projectId))
    , m_service(service)
    , m_saves(std::make_shared<SaveQueue>())
{
    // The callback captures `this`, so the registration must be removed before the controller's
    // members go; the destructor does that.
    m_configWatch = m_service.watchConfig(
        m_projectId, [this](const DashboardConfig &config) { onStoredConfig(config); },
        [](const cloud::Error &error) {
            qWarning().noquote() << QStringLiteral("home dashboard config: ") + error.message() + QStringLiteral(" (")
                    + error.code() + u')';
        });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    load();
}

HomeDashboardController::~HomeDashboardController()
{
    m_disposed = true;
    m_configWatch.remove();
}

bool HomeDashboardController::saving() const
{
    return m_saves->saving;
}

Loadable<CreativeFeed> HomeDashboardController::creatives() const
{
    // A range without an entry reads as loading, which also covers the moment after
    // clearCreatives().
    return m_creatives.value(m_range, Loadable<CreativeFeed>::loadingState());
}

std::optional<HomeSeries> HomeDashboardController::view() const
{
    if (!m_series.value)
        return std::nullopt;
    return m_series.value->only(m_platformFilter);
}

void HomeDashboardController::notify()
{
    if (!m_disposed)
        emit changed();
}

// Keeps the chart on a metric the layout lists: if the current one is not among its KPIs, the
// first KPI takes over. A layout without KPIs leaves the chart metric alone.
void HomeDashboardController::applyConfig(const DashboardConfig &config)
{
    m_config = config;
    if (!config.kpis.isEmpty() && !config.kpis.contains(m_chartMetric))
        m_chartMetric = config.kpis.first();
}

void HomeDashboardController::onStoredConfig(const DashboardConfig &config)
{
    // Recorded even during a save, because savingEnded() needs the latest delivered layout to
    // decide what to show.
    m_stored = config;
    if (m_saves->saving) {
        // The database's echo of the layout being saved, or another member's layout: shown when
        // saving ends, never over the layout being saved.
        if (config.toMap() == m_echoTarget)
            m_echoSeen = true;
        return;
    }
    applyConfig(config);
    notify();
}

void HomeDashboardController::clearCreatives()
{
    m_creatives.clear();
    // Dropping the tickets also disowns replies in flight: a missing ticket reads as 0, while
    // issued ones start at 1. The counter itself is not reset, so an old number cannot come back.
    m_creativeTickets.clear();
}

// Rethrows the stored exception to learn its type, so `error` must not be null. Only "not-found"
// is logged; other failures are swallowed here and stay in the Loadable for display.
void HomeDashboardController::noteFailure(const std::exception_ptr &error, const QString &function) const
{
    try {
        std::rethrow_exception(error);
    } catch (const ServerFunctionError &e) {
        if (e.code() == QLatin1String("not-found"))
            qWarning().noquote() << QStringLiteral("home dashboard: %1 is not available on this workspace").arg(function);
    } catch (...) {
    }
}

QCoro::Task<> HomeDashboardController::load(bool refresh)
{
    QPointer<HomeDashboardController> self(this);
    const quint64 ticket = ++m_loadTicket;
    // An ordinary load over figures already present leaves them up until replies replace them. A
    // first load, a retry after a failed series or a refresh goes back to loading.
    if (refresh || !m_series.value) {
        m_series = Loadable<HomeSeries>::loadingState();
        m_changes = Loadable<ChangeFeed>::loadingState();
        clearCreatives();
        notify();
    }
    // QCoro tasks start when created, so the three fetches are under way together before the first
    // co_await below.
    QCoro::Task<> series = settle(ticket, m_service.fetchSeries(m_projectId, refresh), &HomeDashboardController::m_series,
                                  QStringLiteral("getHomeDashboard"));
    QCoro::Task<> changes = settle(ticket, m_service.fetchChanges(m_projectId, refresh), &HomeDashboardController::m_changes,
                                   QStringLiteral("getHomeChangeHistory"));
    QCoro::Task<> creatives = loadCreatives(m_range, refresh);
    co_await std::move(series);
    co_await std::move(changes);
    co_await std::move(creatives);
    // settle() stores without signalling, so this announces the series and the changes. An
    // overtaken load stays silent.
    if (self && ticket == m_loadTicket)
        notify();
}

template <typename T>
QCoro::Task<> HomeDashboardController::settle(quint64 ticket, QCoro::Task<T> fetch, Loadable<T> HomeDashboardController::*slot,
                                              QString function)
{
    QPointer<HomeDashboardController> self(this);
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        // Caught here rather than passed on, so one failed fetch leaves the other results of the
        // same load usable.
        value = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply for a controller that is gone, or overtaken by a later load, changes nothing.
    if (!self || ticket != m_loadTicket)
        co_return;
    if (value) {
        this->*slot = Loadable<T>::loaded(std::move(*value));
    } else {
        this->*slot = Loadable<T>::failed(failure);
        noteFailure(failure, function);
    }
}

QCoro::Task<> HomeDashboardController::loadCreatives(int days, bool refresh)
{
    QPointer<HomeDashboardController> self(this);
    if (!refresh) {
        // Only an entry with a value counts as cached. A failed or still loading range is fetched
        // again, and the newer ticket makes the earlier reply void.
        const auto it = m_creatives.constFind(days);
        if (it != m_creatives.cend() && it->value)
            co_return;
    }
    const quint64 ticket = ++m_creativeCounter;
    m_creativeTickets.insert(days, ticket);
    m_creatives.insert(days, Loadable<CreativeFeed>::loadingState());
    std::optional<CreativeFeed> feed;
    std::exception_ptr failure;
    try {
        feed = co_await m_service.fetchCreatives(m_projectId, days, refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tickets are kept per range, so switching from 30 to 7 days does not discard the 30-day
    // reply; it is cached for later.
    if (!self || m_creativeTickets.value(days) != ticket)
        co_return;
    if (feed) {
        m_creatives.insert(days, Loadable<CreativeFeed>::loaded(std::move(*feed)));
    } else {
        m_creatives.insert(days, Loadable<CreativeFeed>::failed(failure));
        noteFailure(failure, QStringLiteral("getHomeTopCreatives"));
    }
    notify();
}

QCoro::Task<> HomeDashboardController::updateConfig(DashboardConfig config, bool undoable)
{
    // Taken only when no save is running or waiting, so a run of several edits can fall back to
    // the layout shown before the first of them.
    if (!m_saves->saving && !m_saves->next)
        m_chainBase = m_config;
    // Must come before applyConfig(), which overwrites m_config.
    if (undoable)
        m_undo = m_config;
    applyConfig(config);
    notify();

    std::shared_ptr<SaveQueue> queue = m_saves;
    // Callers replaced while waiting share one slot. If A is being saved, B waits and C then
    // replaces B, both B's and C's callers complete with C's save.
    if (!queue->nextSlot)
        queue->nextSlot = std::make_shared<SaveSlot>();
    queue->next = config;
    std::shared_ptr<SaveSlot> slot = queue->nextSlot;
    if (!queue->saving)
        runSaves(queue, QPointer<HomeDashboardController>(this), &m_service, m_projectId);

    // From here on only locals are used, and `slot` keeps the outcome alive even if the controller
    // goes away during the wait.
    QFuture<void> done = slot->done.future();
    co_await done;
    if (slot->failure)
        std::rethrow_exception(slot->failure);
}

QCoro::Task<> HomeDashboardController::undo()
{
    if (!m_undo)
        co_return;
    DashboardConfig previous = *m_undo;
    // Cleared before the save starts, so a second undo during the wait does nothing. Passing false
    // keeps the undo from filling the slot again.
    m_undo.reset();
    co_await updateConfig(std::move(previous), false);
}

void HomeDashboardController::beginSave(const DashboardConfig &config)
{
    // The database gives back what its reader makes of the stored map.
    m_echoTarget = DashboardConfig::fromMap(config.toMap()).toMap();
    m_echoSeen = false;
}

void HomeDashboardController::savingEnded(bool saved)
{
    if (saved) {
        // Once the database has delivered the saved layout, anything it delivered after that is
        // newer; before that, the saved layout stands and its echo follows.
        if (m_echoSeen && m_stored)
            applyConfig(*m_stored);
    } else {
        // Without any delivered layout there is nothing stored to show, so the one from before the
        // run returns.
        applyConfig(m_stored ? *m_stored : m_chainBase);
    }
    notify();
}

// Static and given its own handles, so it needs no live controller; `service` is a plain pointer
// and must outlive the whole run.
QCoro::Task<> HomeDashboardController::runSaves(std::shared_ptr<SaveQueue> queue, QPointer<HomeDashboardController> owner,
                                                HomeDashboardService *service, QString projectId)
{
    queue->saving = true;
    bool saved = false;
    while (queue->next) {
        const DashboardConfig config = *queue->next;
        // Moving the slot out leaves nextSlot null, so a layout arriving during this save gets a
        // slot of its own.
        const std::shared_ptr<SaveSlot> slot = std::move(queue->nextSlot);
        queue->next.reset();
        if (owner)
            owner->beginSave(config);
        std::exception_ptr failure;
        try {
            QCoro::Task<> save = service->saveConfig(projectId, config);
            co_await std::move(save);
        } catch (...) {
            failure = std::current_exception();
        }
        // Set before finish(), since finishing is what lets the waiting callers read it.
        slot->failure = failure;
        slot->done.finish();
        // Holds the last save's outcome only: if A fails and B after it succeeds, the run ends as
        // saved.
        saved = !failure;
    }
    queue->saving = false;
    if (owner)
        owner->savingEnded(saved);
}

void HomeDashboardController::setRange(int days)
{
    m_range = days;
    // Runs up to its first suspension before returning, so a range not yet cached is already
    // marked as loading when notify() follows.
    loadCreatives(days, false);
    notify();
}

void HomeDashboardController::setPlatformFilter(QSet<AdPlatform> platforms)
{
    m_platformFilter = std::move(platforms);
    notify();
}

void HomeDashboardController::setChartMetric(DashMetric metric)
{
    m_chartMetric = metric;
    // The same metric is not drawn twice: choosing the secondary one as the main one clears the
    // secondary.
    if (m_secondary == metric)
        m_secondary.reset();
    notify();
}

void HomeDashboardController::setSecondary(std::optional<DashMetric> metric)
{
    // Choosing the main metric as the secondary one means no secondary; none stays none.
    m_secondary = metric == m_chartMetric ? std::nullopt : metric;
    notify();
}

void HomeDashboardController::toggleCompare()
{
    m_compare = !m_compare;
    notify();
}

void HomeDashboardController::toggleEvents()
{
    m_showEvents = !m_showEvents;
    notify();
}

void HomeDashboardController::setEditing(bool editing)
{
    m_editing = editing;
    notify();
}
