/*
 * Drives the campaign manager page for one project. Four live streams fill m_streams, user actions
 * change m_state, and view() turns both into what the page shows. Syncs, figure loads, status
 * changes and drafts run as coroutines over the services and report through the hooks. Since the
 * page can go away while one of them waits, each holds a QPointer to the controller and tests it
 * before touching members again. subscribe() opens the streams, and startUp() starts the first
 * silent sync and the first load of figures.
 */
#include "src/features/campaigns/screens/campaign_manager_controller.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/utils/reconnect_handling.h"

#include "cloud/cloud_error.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <vector>

namespace {

// The platform as the campaign stored it: an id Brisko does not know travels as it is (and the
// service refuses it), never as the Meta the row shows for it.
QString storedPlatform(const CampaignEntityRow &row)
{
    // A row without a campaign gives an empty id rather than a crash, though the argument builders
    // below still need row.campaign for their other fields.
    return row.campaign ? row.campaign->platformId : QString();
}

// One table for the whole process, so a controller opened later for the same project still finds
// the time of its last sync. It is built on first use and has no lock.
QHash<QString, QDateTime> &syncTimes()
{
    static QHash<QString, QDateTime> times; // project id → end of its last recorded sync
    return times;
}

// The error code toggle() reads as "no answer yet" instead of as a refusal by the server.
const QString kDeadlineExceeded = QStringLiteral("deadline-exceeded");

// The five syncs differ only in these words.
struct SyncWords {
    // Both strings are read as UTF-8. resultWord begins with a space because the number stands
    // right before it: 7 gives "Synced 7 campaign(s) from Meta."
    const char *nothingLinked;
    const char *resultWord;
};

// Shopify has no campaign sync: syncFor() leaves it out of its order, and the empty words only
// complete the switch.
SyncWords syncWords(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::meta: return {"No Meta ad accounts linked. Connect one in Integrations first.", " campaign(s) from Meta."};
    case AdPlatform::google: return {"No Google ad accounts linked.", " campaign(s) from Google."};
    case AdPlatform::pinterest: return {"No Pinterest ad accounts linked.", " campaign(s) from Pinterest."};
    case AdPlatform::linkedin: return {"No LinkedIn ad accounts linked.", " campaign(s) from LinkedIn."};
    case AdPlatform::tiktok: return {"No TikTok advertiser accounts linked.", " campaign(s) from TikTok."};
    case AdPlatform::shopify: break;
    }
    return {"", ""};
}

// Turns a missing text into a null QVariant, so the key stays in the argument map with a null
// value instead of becoming an empty string.
QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// Builds the four retry timers here, before any stream is opened, because the stream callbacks use
// them without a null check. Each one reopens only its own stream, so a failing ad stream does not
// disturb the campaigns.
CampaignManagerController::CampaignManagerController(CampaignManagerServices services, CampaignManagerHooks hooks,
                                                     QString projectId, QString projectName, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_hooks(std::move(hooks))
    , m_projectId(std::move(projectId))
    , m_projectName(std::move(projectName))
{
    m_integrationsRetry = std::make_unique<RetryBackoff>([this] { subscribeIntegrations(); });
    m_campaignsRetry = std::make_unique<RetryBackoff>([this] { subscribeCampaigns(); });
    m_adSetRowsRetry = std::make_unique<RetryBackoff>([this] { subscribeAdSetRows(); });
    m_adRowsRetry = std::make_unique<RetryBackoff>([this] { subscribeAdRows(); });
}

CampaignManagerController::~CampaignManagerController()
{
    // Often the last hold on a large account's rows: they are let go on a worker.
    releaseOnWorker(std::move(m_streams.adRows), std::move(m_streams.adSetRows), std::move(m_streams.campaigns),
                    std::move(m_view.rows));
}

// Builds the view on demand. Several stream updates between two calls cost a single full
// compute(), and a call with clean rows only refreshes the existing view in place.
// m_rowsGeneration grows with each full build, so a changed number means the rows were built anew.
const CampaignManagerView &CampaignManagerController::view() const
{
    if (m_rowsDirty) {
        m_view = campaign_manager::compute(m_state, m_streams, m_projectName);
        m_rowsDirty = false;
        ++m_rowsGeneration;
    } else {
        campaign_manager::refresh(m_view, m_state, m_streams, m_projectName);
    }
    return m_view;
}

// ---- streams -------------------------------------------------------------------------------------

void CampaignManagerController::subscribe()
{
    subscribeIntegrations();
    subscribeAdSetRows();
    subscribeAdRows();
    subscribeCampaigns();
}

// The pattern all four streams share: data resets the retry and replaces the list, an error
// empties the list and schedules a reopening. Calling this again assigns a new stream over the old
// handle.
void CampaignManagerController::subscribeIntegrations()
{
    m_integrationsStream = m_services.integrations.watchIntegrations(m_projectId, [this](const QList<Integration> &list) {
        m_integrationsRetry->succeeded();
        m_streams.integrations = list;
        rowsChanged();
    }, [this](const cloud::Error &error) {
        qWarning().noquote() << "[campaigns] the integrations stream failed:" << error.code() << error.message();
        m_streams.integrations.clear();
        m_integrationsRetry->schedule();
        rowsChanged();
    });
}

// Unlike the other three streams, this one also decides whether the page counts as loaded. Both
// outcomes set loaded, so an error ends the loading state too, and campaignsFailed tells an empty
// list after a failure from a project that has no campaigns.
void CampaignManagerController::subscribeCampaigns()
{
    m_campaignsStream = m_services.campaigns.watchCampaigns(m_projectId, [this](const QList<Campaign> &list) {
        m_campaignsRetry->succeeded();
        m_streams.campaigns = list;
        m_streams.loaded = true;
        // Cleared on every delivery, so the failure sentence goes away once a reopened stream
        // brings data.
        m_streams.campaignsFailed = false;
        rowsChanged();
    }, [this](const cloud::Error &error) {
        // Loading ends with a sentence in the table; the stream is opened again after a pause.
        qWarning().noquote() << "[campaigns] the campaigns stream failed:" << error.code() << error.message();
        m_streams.campaigns.clear();
        m_streams.loaded = true;
        m_streams.campaignsFailed = true;
        m_campaignsRetry->schedule();
        rowsChanged();
    });
}

// Ad sets fail on their own: an error drops these rows but leaves the campaigns, and their loaded
// and campaignsFailed flags, as they were.
void CampaignManagerController::subscribeAdSetRows()
{
    m_adSetRowsStream = m_services.campaigns.watchAllAdSetRows(m_projectId, [this](const CampaignRowList &rows) {
        m_adSetRowsRetry->succeeded();
        m_streams.adSetRows = rows;
        rowsChanged();
    }, [this](const cloud::Error &error) {
        qWarning().noquote() << "[campaigns] the ad-set rows stream failed:" << error.code() << error.message();
        m_streams.adSetRows.clear();
        m_adSetRowsRetry->schedule();
        rowsChanged();
    });
}

void CampaignManagerController::subscribeAdRows()
{
    m_adRowsStream = m_services.campaigns.watchAllAdRows(m_projectId, [this](const CampaignRowList &rows) {
        m_adRowsRetry->succeeded();
        m_streams.adRows = rows;
        rowsChanged();
    }, [this](const cloud::Error &error) {
        qWarning().noquote() << "[campaigns] the ad rows stream failed:" << error.code() << error.message();
        m_streams.adRows.clear();
        m_adRowsRetry->schedule();
        rowsChanged();
    });
}

// Neither task is awaited: a QCoro task begins running when called and goes on after its handle is
// dropped. The figures already on the server are therefore requested without waiting for the
// syncs, and syncFor() loads them again once it is through.
void CampaignManagerController::startUp()
{
    syncFor(std::nullopt, true);
    loadMetrics();
}

// ---- transitions ---------------------------------------------------------------------------------

void CampaignManagerController::chooseLevel(CampaignEntityLevel level)
{
    m_state.chooseLevel(level);
    rowsChanged();
    loadMetrics();
}

// Goes one level up, from ads to ad sets or from ad sets to campaigns, and does nothing at
// campaigns. It passes through chooseLevel(), so the figures are reloaded as well.
void CampaignManagerController::upLevel()
{
    switch (m_state.level) {
    case CampaignEntityLevel::ads: chooseLevel(CampaignEntityLevel::adSets); return;
    case CampaignEntityLevel::adSets: chooseLevel(CampaignEntityLevel::campaigns); return;
    case CampaignEntityLevel::campaigns: return;
    }
}

// The state decides whether the row can be drilled into. When it says no, nothing is redrawn and
// no figures are requested.
void CampaignManagerController::drill(const CampaignEntityRow &row)
{
    if (!m_state.drill(row))
        return;
    rowsChanged();
    loadMetrics();
}

void CampaignManagerController::choosePlatform(std::optional<AdPlatform> platform)
{
    m_state.choosePlatform(platform);
    rowsChanged();
    loadMetrics();
}

// A period changes the figures but not which rows the streams hold, so this announces the change
// with notify() and leaves rowsChanged() out.
void CampaignManagerController::choosePreset(CampaignDatePreset preset)
{
    m_state.choosePreset(preset);
    notify();
    loadMetrics();
}

// Search text is not part of the metrics scope, so typing costs no request. The early return keeps
// an unchanged text from causing a redraw.
void CampaignManagerController::setSearch(const QString &text)
{
    if (m_state.search == text)
        return;
    m_state.search = text;
    notify();
}

void CampaignManagerController::openRow(const CampaignEntityRow &row)
{
    m_state.openOrCloseRow(row);
    notify();
}

void CampaignManagerController::closeInspector()
{
    if (m_state.closeOpenRow())
        notify();
}

// Returns true only when an open row was closed, which lets the caller pass the key on when there
// was nothing to close.
bool CampaignManagerController::escape()
{
    if (!m_state.closeOpenRow())
        return false;
    notify();
    return true;
}

void CampaignManagerController::setSelection(const QStringList &ids)
{
    m_state.selection = ids;
    notify();
}

// Dismisses the platforms the strip shows at this moment, taken from view(), which first brings
// the view up to date if rows are waiting.
void CampaignManagerController::dismissReconnect()
{
    m_state.dismissReconnect(view().shownReconnectPlatforms);
    notify();
}

// ---- figures -------------------------------------------------------------------------------------

QCoro::Task<> CampaignManagerController::loadMetrics()
{
    QPointer self(this);
    const quint64 request = ++m_metricsRequest;
    // Copied before the wait, because the user may change level or period while the request runs;
    // the reply is filed under the scope it was asked for.
    const CampaignMetricsScope scope = m_state.currentScope();
    m_state.metricsLoading = true;
    notify();
    std::optional<CampaignMetricsService::Metrics> reply;
    try {
        const std::optional<QString> platform = scope.platform ? std::optional(toWire(*scope.platform)) : std::nullopt;
        reply = co_await m_services.metrics.fetch(m_projectId, scope.level, scope.preset, platform);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[campaigns] the figures could not be loaded:" << failureText(error);
    }
    // A newer load has started meanwhile: its answer is the one to show.
    if (!self || request != m_metricsRequest)
        co_return;
    m_state.metricsLoading = false;
    if (reply) {
        m_state.metrics = *reply;
        m_state.metricsScope = scope;
        // Counts each replacement or clearing of the figures. A failed load that keeps the old
        // figures does not raise it.
        ++m_metricsVersion;
    } else if (m_state.metricsScope != scope) {
        // The figures on screen belong to another level, period or platform: show none rather
        // than those under the new label.
        m_state.metrics.clear();
        m_state.metricsScope = scope;
        ++m_metricsVersion;
    }
    notify();
}

// ---- syncs ---------------------------------------------------------------------------------------

QCoro::Task<> CampaignManagerController::syncFor(std::optional<AdPlatform> platform, bool silent)
{
    QPointer self(this);
    QList<AdPlatform> order;
    if (!platform)
        order = {AdPlatform::meta, AdPlatform::google, AdPlatform::pinterest, AdPlatform::linkedin, AdPlatform::tiktok};
    else if (*platform != AdPlatform::shopify)
        order = {*platform};
    bool failed = false;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const SyncOutcome outcome = co_await syncOne(order[i], silent);
        // Abandoned means the controller is gone or the linked accounts could not be read. It ends
        // the whole run, including the platforms still to come, the sync time and the reload.
        if (!self || outcome == SyncOutcome::abandoned)
            co_return;
        failed |= outcome == SyncOutcome::failed;
    }
    // "Synced just now" only tells the truth when every platform's sync went through.
    if (!failed)
        syncTimes().insert(m_projectId, m_services.now());
    // Cached figures may predate the sync, so they are dropped before loadMetrics() asks again.
    // This happens after a failure too, since other platforms or accounts may have brought new
    // data.
    m_services.metrics.invalidate(m_projectId);
    notify();
    co_await loadMetrics();
}

// Asks the service directly instead of reading m_streams.integrations, so a sync at start-up does
// not depend on the stream having delivered yet. Integrations without an account id are passed
// over, as there is nothing to sync for them.
QCoro::Task<QStringList> CampaignManagerController::linkedIds(AdPlatform platform)
{
    const QList<Integration> integrations = co_await m_services.integrations.getIntegrations(m_projectId);
    QStringList ids;
    for (const Integration &integration : integrations) {
        if (integration.platform == platform && !integration.accountId.isEmpty())
            ids << integration.accountId;
    }
    co_return ids;
}

// Syncs the linked accounts of one platform one after another and stops at the first that fails.
// With silent set, missing accounts, an empty result and ordinary failures are not told; a sync
// that brought campaigns and an authorization failure still are.
QCoro::Task<CampaignManagerController::SyncOutcome> CampaignManagerController::syncOne(AdPlatform platform, bool silent)
{
    QPointer self(this);
    if (m_state.syncing)
        co_return SyncOutcome::done;
    // A silent Meta sync runs only if no Meta sync has come this far before; one the user asks for
    // is not held back by the flag. The flag is set before the accounts are read, so an attempt
    // that fails counts as well.
    if (platform == AdPlatform::meta) {
        if (silent && m_state.metaSyncedOnce)
            co_return SyncOutcome::done;
        m_state.metaSyncedOnce = true;
    }
    const SyncWords words = syncWords(platform);
    QStringList ids;
    bool readable = true;
    try {
        ids = co_await linkedIds(platform);
    } catch (const std::exception &error) {
        // The linked accounts could not be read: the sync ends without a notice or a record.
        qWarning().noquote() << "[campaigns] the linked accounts could not be read:" << failureText(error);
        readable = false;
    }
    if (!self || !readable)
        co_return SyncOutcome::abandoned;
    if (ids.isEmpty()) {
        if (!silent)
            notice(QString::fromUtf8(words.nothingLinked));
        co_return SyncOutcome::done;
    }
    // Set only once there is an account to sync, so a platform with nothing linked does not show
    // as busy.
    m_state.syncing = true;
    notify();
    // Adds up all accounts of the platform: two accounts with 3 and 4 campaigns are told as 7.
    int total = 0;
    std::exception_ptr failure;
    for (qsizetype i = 0; i < ids.size() && !failure; ++i) {
        try {
            const CampaignSyncResult result = co_await m_services.syncCampaigns(platform, ids[i], m_projectId);
            total += result.campaigns;
        } catch (...) {
            // Kept for later instead of handled here, so that the test for a vanished controller
            // below covers success and failure alike and syncing is reset before any notice.
            failure = std::current_exception();
        }
        if (!self)
            co_return SyncOutcome::abandoned;
    }
    m_state.syncing = false;
    notify();
    if (!failure) {
        if (!silent || total != 0)
            notice(QStringLiteral("Synced ") + QString::number(total) + QString::fromUtf8(words.resultWord));
        co_return SyncOutcome::done;
    }
    // Thrown again only to sort it by type: an authorization error goes to the reconnect hook even
    // in a silent sync, since only the user can mend it.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        if (isIntegrationAuthError(error)) {
            if (m_hooks.reconnectNotice)
                m_hooks.reconnectNotice(error);
        } else if (!silent) {
            notice(failureText(error));
        }
    } catch (...) {
        if (!silent)
            notice(QStringLiteral("The sync failed."));
    }
    co_return SyncOutcome::failed;
}

// ---- status changes ------------------------------------------------------------------------------

QString CampaignManagerController::statusTool(CampaignEntityLevel level, bool enable)
{
    switch (level) {
    case CampaignEntityLevel::campaigns:
        return enable ? QStringLiteral("marketing.enableCampaign") : QStringLiteral("marketing.pauseCampaign");
    case CampaignEntityLevel::adSets:
        return enable ? QStringLiteral("marketing.enableAdSet") : QStringLiteral("marketing.pauseAdSet");
    case CampaignEntityLevel::ads:
        return enable ? QStringLiteral("marketing.enableAd") : QStringLiteral("marketing.pauseAd");
    }
    return {};
}

// Names the row together with its parents: an ad carries its campaign, ad set and own id, a
// campaign only its own. The row must have its campaign set, because the account id is read from
// it at every level.
QVariantMap CampaignManagerController::statusArgs(const CampaignEntityRow &row, bool enable)
{
    QVariantMap args;
    switch (row.level) {
    case CampaignEntityLevel::campaigns:
        args.insert(QStringLiteral("campaignId"), row.apiId);
        break;
    case CampaignEntityLevel::adSets:
        args.insert(QStringLiteral("campaignId"), row.campaign->apiId());
        args.insert(QStringLiteral("adSetId"), row.apiId);
        break;
    case CampaignEntityLevel::ads:
        args.insert(QStringLiteral("campaignId"), row.campaign->apiId());
        // An ad whose ad set is not known still sends the key, with a null value.
        args.insert(QStringLiteral("adSetId"), row.adGroup ? QVariant(row.adGroup->apiId()) : QVariant());
        args.insert(QStringLiteral("adId"), row.apiId);
        break;
    }
    args.insert(QStringLiteral("platform"), storedPlatform(row));
    args.insert(QStringLiteral("name"), row.name);
    args.insert(QStringLiteral("accountId"), nullable(row.campaign->accountId));
    args.insert(QStringLiteral("reason"), enable ? QStringLiteral("Enabled from Campaign Manager")
                                                 : QStringLiteral("Paused from Campaign Manager"));
    return args;
}

// Turns one row on or off and returns true only when the change is confirmed. The row is taken by
// value because the coroutine outlives the caller's variable. While it waits, pendingToggles holds
// the wanted state under the row's id, and a second toggle of that row returns false at once.
QCoro::Task<bool> CampaignManagerController::toggle(CampaignEntityRow row, bool enable)
{
    QPointer self(this);
    if (m_state.pendingToggles.contains(row.id))
        co_return false;
    // The notice area is taken now: a failure is told there even when the page has gone.
    const CampaignManagerHooks::Notice area = m_hooks.noticeArea ? m_hooks.noticeArea() : CampaignManagerHooks::Notice();
    // Checked before the row is marked as pending, so a refused row never shows as changing.
    if (const std::optional<QString> refusal = unknownPlatformRefusal(row)) {
        if (area)
            area(QStringLiteral("Couldn’t ") + (enable ? QStringLiteral("enable") : QStringLiteral("pause"))
                     + QStringLiteral(" “") + bidi::isolate(row.name) + QStringLiteral("”. ") + *refusal,
                 8000);
        co_return false;
    }
    const QString tool = statusTool(row.level, enable);
    const QVariantMap args = statusArgs(row, enable);
    m_state.pendingToggles.insert(row.id, enable);
    notify();
    std::optional<QString> failure;
    // Keeps a third outcome apart from success and failure: the time ran out and the result is
    // unknown.
    bool unconfirmed = false;
    try {
        // A failure can arrive in two ways, as a returned text or as an exception; both end up in
        // the same variable.
        failure = co_await m_services.actions.setStatus(m_projectId, tool, args, row.campaign->accountId);
    } catch (const ServerFunctionError &error) {
        if (error.code() == kDeadlineExceeded)
            unconfirmed = true;
        else
            failure = failureText(error);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // Only the pending mark needs the controller. The notices below use the local row and the area
    // taken earlier, so they work without it.
    if (self) {
        m_state.pendingToggles.remove(row.id);
        notify();
    }
    if (!failure && !unconfirmed)
        co_return true;
    if (area) {
        const QString name = QStringLiteral("“") + bidi::isolate(row.name) + QStringLiteral("” on ") + labelForId(row.campaign->platformId);
        if (unconfirmed) {
            // The server may still make the change; the rows show what the platform did.
            area((enable ? QStringLiteral("Turning on ") : QStringLiteral("Pausing ")) + name
                     + QStringLiteral(" is not confirmed yet — check its status before retrying."),
                 8000);
        } else {
            area(QStringLiteral("Couldn’t ") + (enable ? QStringLiteral("enable") : QStringLiteral("pause")) + QLatin1Char(' ')
                     + name + QStringLiteral(". ") + *failure,
                 8000);
        }
    }
    co_return false;
}

// Pauses or turns on the selected rows of the current level, matched against rows read afresh from
// the service. A selected id that is no longer among them is left out and does not count in the
// total.
QCoro::Task<> CampaignManagerController::bulkPause(bool pause)
{
    QPointer self(this);
    QList<CampaignEntityRow> rows;
    try {
        const QList<Campaign> campaigns = co_await m_services.campaigns.getCampaigns(m_projectId);
        if (!self)
            co_return;
        QList<CampaignEntityRow> adSets, ads;
        // Campaigns are needed at every level, ad sets and ads only at their own, so at campaign
        // level no second request is made.
        if (m_state.level == CampaignEntityLevel::adSets)
            adSets = co_await m_services.campaigns.adSetRows(m_projectId, campaigns);
        else if (m_state.level == CampaignEntityLevel::ads)
            ads = co_await m_services.campaigns.adRows(m_projectId, campaigns);
        if (!self)
            co_return;
        // The search does not apply: selected rows it hides are acted on too.
        for (const CampaignRowView &row : campaign_manager::rowsAt(m_state, m_state.level, campaigns, ads, adSets)) {
            if (m_state.selection.contains(row.id()))
                rows << row.row();
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "[campaigns] the rows for a bulk change could not be read:" << failureText(error);
        co_return;
    }
    // Each toggle() starts as soon as it is called, so the changes run side by side; the loop
    // below only collects their answers in order.
    std::vector<QCoro::Task<bool>> changes;
    changes.reserve(size_t(rows.size()));
    for (const CampaignEntityRow &row : rows)
        changes.push_back(toggle(row, !pause));
    int confirmed = 0;
    for (auto &change : changes)
        confirmed += (co_await std::move(change)) ? 1 : 0;
    // A single row gets no summary. With more, rows that were refused, failed, unconfirmed or
    // already pending lower the first number: one failure among three gives "Paused 2 of 3."
    if (!self || rows.size() <= 1)
        co_return;
    notice((pause ? QStringLiteral("Paused ") : QStringLiteral("Enabled ")) + QString::number(confirmed)
           + QStringLiteral(" of ") + QString::number(rows.size()) + QLatin1Char('.'));
}

// ---- drafts --------------------------------------------------------------------------------------

QString CampaignManagerController::budgetTool(CampaignEntityLevel level)
{
    switch (level) {
    case CampaignEntityLevel::campaigns: return QStringLiteral("marketing.updateBudget");
    case CampaignEntityLevel::adSets: return QStringLiteral("marketing.updateAdSetBudget");
    case CampaignEntityLevel::ads: break;
    }
    return {};
}

// For campaigns and ad sets only. The row's own id goes under adSetId or campaignId depending on
// its level, and an ad set adds its parent campaign's id. The budget type is the row's present
// one; only the amount is new.
QVariantMap CampaignManagerController::budgetArgs(const CampaignEntityRow &row, double amount)
{
    QVariantMap args{{QStringLiteral("platform"), storedPlatform(row)}};
    if (row.level == CampaignEntityLevel::adSets) {
        args.insert(QStringLiteral("campaignId"), row.campaign->apiId());
        args.insert(QStringLiteral("adSetId"), row.apiId);
    } else {
        args.insert(QStringLiteral("campaignId"), row.apiId);
    }
    args.insert(QStringLiteral("budgetAmount"), amount);
    args.insert(QStringLiteral("budgetType"), toWire(row.budgetType));
    args.insert(QStringLiteral("name"), row.name);
    args.insert(QStringLiteral("accountId"), nullable(row.campaign->accountId));
    args.insert(QStringLiteral("reason"), QStringLiteral("Changed from Campaign Manager"));
    return args;
}

// Expects an ad-set row, which duplicateAdSet() checks first: apiId is sent as the source ad set.
// An ad set called "Retargeting" is drafted as "Retargeting copy".
QVariantMap CampaignManagerController::duplicateArgs(const CampaignEntityRow &row)
{
    return {{QStringLiteral("platform"), storedPlatform(row)},
            {QStringLiteral("campaignId"), row.campaign->apiId()},
            {QStringLiteral("sourceAdSetId"), row.apiId},
            {QStringLiteral("name"), QString(row.name + QStringLiteral(" copy"))},
            {QStringLiteral("accountId"), nullable(row.campaign->accountId)}};
}

// Drafts the new budget for approval instead of applying it. The unknown-platform check comes
// first, so a refused row leaves no draft behind.
QCoro::Task<> CampaignManagerController::queueBudget(CampaignEntityRow row, double amount)
{
    const QString tool = budgetTool(row.level);
    if (tool.isEmpty())
        co_return;
    if (const std::optional<QString> refusal = unknownPlatformRefusal(row)) {
        notice(QStringLiteral("Could not draft: ") + *refusal);
        co_return;
    }
    co_await draft(tool, budgetArgs(row, amount), row.campaign->accountId);
}

QCoro::Task<> CampaignManagerController::duplicateAdSet(CampaignEntityRow row)
{
    if (row.level != CampaignEntityLevel::adSets)
        co_return;
    if (const std::optional<QString> refusal = unknownPlatformRefusal(row)) {
        notice(QStringLiteral("Could not draft: ") + *refusal);
        co_return;
    }
    co_await draft(QStringLiteral("marketing.duplicateAdSet"), duplicateArgs(row), row.campaign->accountId);
}

// The shared end of queueBudget() and duplicateAdSet(). The arguments are taken by value so that
// they live through the wait, and the approvals open only after the draft was accepted.
QCoro::Task<> CampaignManagerController::draft(QString tool, QVariantMap args, std::optional<QString> accountId)
{
    QPointer self(this);
    std::optional<QString> failure;
    try {
        co_await m_services.actions.draft(m_projectId, tool, args, accountId);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        notice(QStringLiteral("Could not draft: ") + *failure);
        co_return;
    }
    notice(QStringLiteral("Queued for approval"));
    if (m_hooks.openApprovals)
        m_hooks.openApprovals();
}

// ---- copy across platforms -----------------------------------------------------------------------

QString CampaignManagerController::copyNotice(const QVariantMap &reply)
{
    const auto textOf = [&reply](const char *key) { return reply.value(QString::fromLatin1(key)).toString(); };
    const QString name = reply.contains(QStringLiteral("name")) ? textOf("name") : QStringLiteral("Campaign");
    QString text = QStringLiteral("Copied “") + bidi::isolate(name) + QStringLiteral("” to ") + textOf("platform") + QStringLiteral(" (paused)");
    if (reply.contains(QStringLiteral("matchedCount")) && !reply.value(QStringLiteral("matchedCount")).isNull())
        text += QStringLiteral(" · ") + textOf("matchedCount") + QStringLiteral(" interests/keywords mapped");
    const QVariant unmatched = reply.value(QStringLiteral("unmatchedCount"));
    // Compared as text, so a zero counts as nothing to tell whether it came as a number or a
    // string. A matched count of zero, by contrast, is still shown.
    if (!unmatched.isNull() && unmatched.isValid() && unmatched.toString() != QLatin1String("0"))
        text += QStringLiteral(" · ") + unmatched.toString() + QStringLiteral(" unmatched");
    return text + QLatin1Char('.');
}

// Hands a campaign to the copy dialog and, if it returns a reply, announces the copy and syncs the
// target platform. An empty reply ends it quietly.
QCoro::Task<> CampaignManagerController::copyAcross(CampaignEntityRow row)
{
    QPointer self(this);
    if (row.level != CampaignEntityLevel::campaigns)
        co_return;
    if (const std::optional<QString> refusal = unknownPlatformRefusal(row)) {
        notice(QStringLiteral("Couldn’t copy “") + bidi::isolate(row.name) + QStringLiteral("”. ") + *refusal, 8000);
        co_return;
    }
    if (!m_hooks.copyAcross)
        co_return;
    std::optional<QVariantMap> reply;
    try {
        reply = co_await m_hooks.copyAcross(*row.campaign);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[campaigns] the copy dialog failed:" << failureText(error);
        co_return;
    }
    if (!self || !reply)
        co_return;
    notice(copyNotice(*reply));
    m_services.metrics.invalidate(m_projectId);
    const QString platformText = reply->value(QStringLiteral("platform")).toString();
    // Without a platform in the reply the current filter is used; with no filter either, the empty
    // value makes syncFor() go through all five platforms.
    const std::optional<AdPlatform> target = platformText.isEmpty() ? m_state.platformFilter
                                                                     : std::optional(adPlatformFromId(platformText));
    co_await syncFor(target, true);
    if (!self)
        co_return;
    co_await loadMetrics();
}

// ---- new campaign --------------------------------------------------------------------------------

QString CampaignManagerController::createdNotice(const QVariantMap &result, bool *withWarnings)
{
    QStringList warnings;
    for (const QVariant &warning : result.value(QStringLiteral("adWarnings")).toList()) {
        const QString text = warning.toString();
        if (!text.isEmpty())
            warnings << text;
    }
    if (withWarnings)
        *withWarnings = !warnings.isEmpty();
    if (warnings.size() == 1)
        return QStringLiteral("Campaign created paused, but the ad was not published.\n") + warnings.first();
    if (warnings.size() > 1)
        return QStringLiteral("Campaign created paused, but ") + QString::number(warnings.size())
            + QStringLiteral(" ads were not published.\n") + warnings.join(u'\n');
    const QString platform = result.value(QStringLiteral("platform")).toString();
    return platform.isEmpty() ? QStringLiteral("Campaign created paused. Syncing…")
                              : QStringLiteral("Campaign created paused on ") + platform + QStringLiteral(". Syncing…");
}

// Opens the create sheet with the current platform filter, then announces the result and syncs, as
// copyAcross() does.
QCoro::Task<> CampaignManagerController::newCampaign()
{
    QPointer self(this);
    if (!m_hooks.newCampaign)
        co_return;
    std::optional<QVariantMap> result;
    try {
        result = co_await m_hooks.newCampaign(m_state.platformFilter);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[campaigns] the create-campaign sheet failed:" << failureText(error);
        co_return;
    }
    if (!self || !result)
        co_return;
    bool withWarnings = false;
    const QString text = createdNotice(*result, &withWarnings);
    // Warnings name ads that were not published, so they go to the lasting notice if the page has
    // one; otherwise they stay for 12 seconds instead of 4.
    if (withWarnings && m_hooks.persistentNotice)
        m_hooks.persistentNotice(text);
    else
        notice(text, withWarnings ? 12000 : 4000);
    m_services.metrics.invalidate(m_projectId);
    const QString platformText = result->value(QStringLiteral("platform")).toString();
    const std::optional<AdPlatform> target = platformText.isEmpty() ? m_state.platformFilter
                                                                     : std::optional(adPlatformFromId(platformText));
    co_await syncFor(target, true);
    if (!self)
        co_return;
    co_await loadMetrics();
}

// ---- the agent -----------------------------------------------------------------------------------

void CampaignManagerController::askAgentAbout(const CampaignEntityRow &row)
{
    if (m_hooks.sendToAgent)
        m_hooks.sendToAgent(campaign_manager::askAgentPrompt(row), row.name);
}

void CampaignManagerController::sendSelectionToAgent()
{
    if (m_state.selection.isEmpty() || !m_hooks.sendToAgent)
        return;
    m_hooks.sendToAgent(campaign_manager::selectionPrompt(m_state.selection),
                        campaign_manager::selectionLabel(int(m_state.selection.size())));
}

// ---- helpers -------------------------------------------------------------------------------------

std::optional<QString> CampaignManagerController::unknownPlatformRefusal(const CampaignEntityRow &row)
{
    return CampaignActionService::unknownPlatformRefusal(row.campaign ? row.campaign->platformId : QString());
}

// Asks for the notice area at each call, so the text goes to the one current now. Without a hook,
// or when the hook returns no area, the text is dropped.
void CampaignManagerController::notice(const QString &text, int ms) const
{
    if (!m_hooks.noticeArea)
        return;
    if (const CampaignManagerHooks::Notice area = m_hooks.noticeArea())
        area(text, ms);
}

// Returns nothing until a sync without failures has been recorded for the project in this process.
// The time is not saved anywhere here, so it is gone after a restart.
std::optional<QDateTime> CampaignManagerController::syncedAt(const QString &projectId)
{
    const auto it = syncTimes().constFind(projectId);
    if (it == syncTimes().constEnd())
        return std::nullopt;
    return it.value();
}

// Forgets the times of every project, not just the one a controller is open for.
void CampaignManagerController::forgetSyncTimes()
{
    syncTimes().clear();
}

// Prefers the message of a known error type and falls back to its code when the message is blank:
// a message of spaces with the code "deadline-exceeded" gives "deadline-exceeded". Other
// exceptions give their what() text.
QString CampaignManagerController::failureText(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const ServerFunctionError *>(&error)) {
        const QString message = failure->message().trimmed();
        return message.isEmpty() ? failure->code() : message;
    }
    if (const auto *failure = dynamic_cast<const cloud::Error *>(&error)) {
        const QString message = failure->message().trimmed();
        return message.isEmpty() ? failure->code() : message;
    }
    return QString::fromUtf8(error.what());
}
