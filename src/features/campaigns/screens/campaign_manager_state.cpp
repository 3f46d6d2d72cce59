/*
 * Holds the rules that turn page state and the latest stream values into what the page shows. The
 * transitions change the state and report whether figures must be fetched again; compute then
 * builds a whole view, picking the rows for the level, filter and drill before deriving counts and
 * stale marks from them. It ends by calling refresh, which can also run alone on an existing view
 * when just the search, figures, open row or dismissals change. The view must therefore come from
 * compute first, with the same streams. The text helpers build the sentences from plain values.
 */
#include "src/features/campaigns/screens/campaign_manager_state.h"

#include "src/core/text/bidi_isolate.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/campaign_tree.h"
#include "src/widgets/ds/campaign_format.h"

#include <algorithm>
#include <array>

namespace {

// The word carries its own leading space, so plural(1, " ad account") gives "1 ad account" and
// plural(0, " ad account") gives "0 ad accounts".
QString plural(qsizetype n, const QString &word)
{
    return QString::number(n) + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// The wire id of each platform, made once.
const QString &wireName(AdPlatform platform)
{
    // Indexed by the enum's own value, so each platform must have a value from 0 to 5. The checked
    // at() throws for a larger one, here and in the lookup below, instead of reading past the
    // array.
    static const std::array<QString, 6> names = [] {
        std::array<QString, 6> out;
        for (AdPlatform p : allAdPlatforms())
            out.at(size_t(p)) = toWire(p);
        return out;
    }();
    return names.at(size_t(platform));
}

// Keeps the order of first appearance. The search is linear, which suits the short platform lists
// it is used on.
template <typename T>
void appendOnce(QList<T> &list, const T &value)
{
    if (!list.contains(value))
        list.append(value);
}

} // namespace

// ---- transitions -------------------------------------------------------------------------------

bool CampaignManagerState::chooseLevel(CampaignEntityLevel next)
{
    // A drill survives only where it still narrows the level chosen: campaigns drops both, ad sets
    // keeps the campaign, and ads keeps the campaign and the ad set. The open row and the
    // selection belong to the level being left, so they go in each case.
    level = next;
    openRow.reset();
    selection.clear();
    if (next == CampaignEntityLevel::campaigns) {
        drilledCampaign.reset();
        drilledAdSet.reset();
    } else if (next == CampaignEntityLevel::adSets) {
        drilledAdSet.reset();
    }
    // The level is part of CampaignMetricsScope, so figures fetched for the former level no longer
    // fit.
    return true;
}

// Steps one level down into the row: a campaign leads to its ad sets, an ad set to its ads. An ad
// has nothing below it, so the call returns false before any state is touched. The row's campaign
// must be set, since it is dereferenced.
bool CampaignManagerState::drill(const CampaignEntityRow &row)
{
    if (row.level == CampaignEntityLevel::ads)
        return false;
    openRow.reset();
    selection.clear();
    // Set for an ad-set row too, so a drilled ad set comes with its parent campaign even when the
    // user reached it from the undrilled ad-set list.
    drilledCampaign = *row.campaign;
    if (row.level == CampaignEntityLevel::campaigns) {
        // An ad set left from an earlier drill may belong to another campaign and would wrongly
        // narrow the ads level later.
        drilledAdSet.reset();
        level = CampaignEntityLevel::adSets;
    } else {
        drilledAdSet = row;
        level = CampaignEntityLevel::ads;
    }
    return true;
}

bool CampaignManagerState::choosePlatform(std::optional<AdPlatform> platform)
{
    platformFilter = platform;
    // Selected rows may not pass the new filter, and the selection must not go on naming rows the
    // user can't see. The level, the drill and the open row stay as they are.
    selection.clear();
    return true;
}

// The period changes the figures but not which rows exist, so the selection, the drill and the
// open row are kept.
bool CampaignManagerState::choosePreset(CampaignDatePreset next)
{
    preset = next;
    return true;
}

// Acts as a toggle: the same row again closes it, while another row takes its place, so at most
// one is open. An empty openRow equals no id, so the first call opens.
void CampaignManagerState::openOrCloseRow(const CampaignEntityRow &row)
{
    if (openRow == row.id)
        openRow.reset();
    else
        openRow = row.id;
}

bool CampaignManagerState::closeOpenRow()
{
    if (!openRow)
        return false;
    openRow.reset();
    return true;
}

// Adds to the earlier dismissals, and a platform dismissed twice is listed once. refresh takes
// these platforms out of the reconnect strip and out of its affected count.
void CampaignManagerState::dismissReconnect(const QList<AdPlatform> &shown)
{
    for (AdPlatform platform : shown)
        appendOnce(dismissedPlatforms, platform);
}

// ---- rows ----------------------------------------------------------------------------------------

namespace campaign_manager {

// Filtered once on first use and kept for the life of the program, so callers may hold the
// reference. The order is that of allAdPlatforms().
const QList<AdPlatform> &adPlatforms()
{
    static const QList<AdPlatform> platforms = [] {
        QList<AdPlatform> out;
        for (AdPlatform p : allAdPlatforms()) {
            if (category(p) == AdPlatformCategory::ads)
                out << p;
        }
        return out;
    }();
    return platforms;
}

const CampaignMetricsRow *findMetrics(const CampaignEntityRow &row, const QHash<QString, CampaignMetricsRow> &metrics,
                                      QString *scratch)
{
    return findMetrics(row.platform, row.apiId, metrics, scratch);
}

// The result points into `metrics`, so it must not be used after that hash is changed or
// destroyed. `scratch` is overwritten, so `apiId` must not be a view into it.
const CampaignMetricsRow *findMetrics(AdPlatform platform, QStringView apiId, const QHash<QString, CampaignMetricsRow> &metrics,
                                      QString *scratch)
{
    // Spares building two keys per row while no figures have arrived.
    if (metrics.isEmpty())
        return nullptr;
    QString own;
    QString &key = scratch ? *scratch : own;
    key.resize(0); // keeps the room a reused text already has
    key += wireName(platform);
    key += QLatin1Char('_');
    key += apiId;
    const auto prefixed = metrics.constFind(key);
    if (prefixed != metrics.constEnd())
        return &prefixed.value();
    // The hash is keyed by QString, so the bare id is copied into the same buffer rather than into
    // a new string.
    key.resize(0);
    key += apiId;
    const auto bare = metrics.constFind(key);
    if (bare != metrics.constEnd())
        return &bare.value();
    return nullptr;
}

// Returns a copy, which stays valid when the hash is later replaced, unlike the pointer from
// findMetrics.
CampaignMetricsRow metricFor(const CampaignEntityRow &row, const QHash<QString, CampaignMetricsRow> &metrics)
{
    const CampaignMetricsRow *found = findMetrics(row, metrics);
    return found ? *found : CampaignMetricsRow::empty();
}

namespace {

// Calls `visit` with each row at the level that passes the platform filter and the drill.
template <typename Visit>
void forEachAt(const CampaignManagerState &state, CampaignEntityLevel level, const QList<Campaign> &campaigns,
               const CampaignRowList &adRows, const CampaignRowList &adSetRows, Visit visit)
{
    // A campaign of a platform Brisko does not know is under no platform's filter.
    const auto platformPasses = [&state](const Campaign &campaign) {
        return !state.platformFilter || *state.platformFilter == campaign.knownPlatform();
    };
    const auto campaignPasses = [&state](const CampaignRowView &row) {
        return !state.drilledCampaign || row.campaign()->id == state.drilledCampaign->id;
    };
    // Once an ad set is drilled, an ad without an ad group can't belong to it and is left out.
    const auto adSetPasses = [&state](const CampaignRowView &row) {
        if (!state.drilledAdSet)
            return true;
        const SharedRecord<AdGroup> &adGroup = row.adGroup();
        if (!adGroup)
            return false;
        const CampaignEntityRow &s = *state.drilledAdSet;
        // Either id is enough. A drilled row that has no ad group record can still be matched by
        // its apiId.
        return (s.adGroup && adGroup->id == s.adGroup->id) || adGroup->apiId() == s.apiId;
    };
    switch (level) {
    case CampaignEntityLevel::ads:
        for (const CampaignRowView &row : adRows) {
            if (platformPasses(*row.campaign()) && campaignPasses(row) && adSetPasses(row))
                visit(row);
        }
        break;
    // The drilled ad set is not applied here: while the page shows one ad set's ads, the ad-set
    // count still covers all the ad sets of the drilled campaign that pass the filter.
    case CampaignEntityLevel::adSets:
        for (const CampaignRowView &row : adSetRows) {
            if (platformPasses(*row.campaign()) && campaignPasses(row))
                visit(row);
        }
        break;
    case CampaignEntityLevel::campaigns: {
        QList<Campaign> shown;
        for (const Campaign &campaign : campaigns) {
            if (platformPasses(campaign))
                shown << campaign;
        }
        const CampaignRowList rows(CampaignService::campaignRows(shown));
        for (const CampaignRowView &row : rows)
            visit(row);
        break;
    }
    }
}

} // namespace

CampaignRowList rowsAt(const CampaignManagerState &state, CampaignEntityLevel level, const QList<Campaign> &campaigns,
                       const CampaignRowList &adRows, const CampaignRowList &adSetRows)
{
    // Nothing narrows the ad or ad-set rows: the stream's own list, shared rather than copied.
    if (!state.platformFilter && !state.drilledCampaign && !state.drilledAdSet) {
        // The campaigns level can't leave here, as its rows are built from the campaigns below.
        if (level == CampaignEntityLevel::ads)
            return adRows;
        if (level == CampaignEntityLevel::adSets)
            return adSetRows;
    }
    // The drill is left out on purpose at this level: a drilled campaign narrows what lies beneath
    // it, not the list of campaigns.
    if (level == CampaignEntityLevel::campaigns) {
        QList<Campaign> shown;
        for (const Campaign &campaign : campaigns) {
            if (!state.platformFilter || *state.platformFilter == campaign.knownPlatform())
                shown << campaign;
        }
        return CampaignService::campaignRows(shown);
    }
    // Some of the stream's rows: pointers to them, their owners kept.
    CampaignRowList::Builder out;
    // Must name the same list that forEachAt walks for this level, because the rows appended below
    // point into it. Campaigns have already returned, so the other case can only be ad sets.
    out.keepOwnersOf(level == CampaignEntityLevel::ads ? adRows : adSetRows);
    forEachAt(state, level, campaigns, adRows, adSetRows, [&out](const CampaignRowView &row) { out.append(row); });
    return out.take();
}

// Must agree with the size of rowsAt for the same arguments: compute takes the current level's
// count from its rows and the other two from here, and a difference would make a number jump when
// the user changes level.
int countAt(const CampaignManagerState &state, CampaignEntityLevel level, const QList<Campaign> &campaigns,
            const CampaignRowList &adRows, const CampaignRowList &adSetRows)
{
    int n = 0;
    if (level == CampaignEntityLevel::campaigns) {
        // Counted without building the rows. A LinkedIn campaign and its group pass the platform
        // filter together, so the campaigns kept of the filtered list are those kept of the whole.
        const std::vector<bool> top = campaign_tree::topLevelFlags(campaigns);
        // The flags run parallel to `campaigns`, one for each index. With flags true, false, true
        // and no platform filter the count is 2.
        for (qsizetype i = 0; i < campaigns.size(); ++i) {
            if (top[size_t(i)] && (!state.platformFilter || *state.platformFilter == campaigns[i].knownPlatform()))
                ++n;
        }
        return n;
    }
    forEachAt(state, level, campaigns, adRows, adSetRows, [&n](const CampaignRowView &) { ++n; });
    return n;
}

// Lets account ids written in different styles compare equal: "123-456" and "act_123456" both
// become "123456". A missing text gives an empty one, and digits of other scripts are dropped.
QString digits(const std::optional<QString> &text)
{
    QString out;
    if (!text)
        return out;
    for (QChar c : *text) {
        if (c >= u'0' && c <= u'9')
            out += c;
    }
    return out;
}

// A campaign whose account id holds no digits can't be told apart by account, so an integration of
// its platform in the list is enough. The reverse does not hold: an integration without digits
// never matches a campaign that has some. A campaign with no known platform is never stale.
bool isStale(const Campaign &campaign, const QList<Integration> &reconnectIntegrations)
{
    const QString own = digits(campaign.accountId);
    return std::any_of(reconnectIntegrations.begin(), reconnectIntegrations.end(), [&](const Integration &integration) {
        return integration.platform == campaign.knownPlatform() && (own.isEmpty() || digits(integration.accountId) == own);
    });
}

QHash<QString, int> childCounts(const CampaignRowList &rows, const CampaignRowList &adSetRows,
                                const CampaignRowList &adRows)
{
    // A narrowed list of ads may not share storage with adRows, but it ends with the same empty
    // result, as neither flag below gets set.
    if (rows.sharesWith(adRows))
        return {}; // the ads themselves: none has children, and a large list needs no pass to say so
    QHash<QString, int> adSetsOfCampaign;
    QHash<QString, int> adsOfAdSet; // "<campaign id>\n<ad group id>"
    // The campaign id keeps equal ad group ids under two campaigns apart. The line break keeps the
    // joined parts apart: without it, "1" with "23" and "12" with "3" would both read "123".
    const auto adSetKey = [](const QString &campaignId, const QString &adGroupId) -> QString {
        return campaignId + QLatin1Char('\n') + adGroupId;
    };
    // Each full pass over a stream list is made only if a row at the level that needs it is
    // present.
    bool needAdSets = false, needAds = false;
    for (const CampaignRowView &row : rows) {
        needAdSets |= row.level() == CampaignEntityLevel::campaigns;
        needAds |= row.level() == CampaignEntityLevel::adSets;
    }
    // Counts from the stream's full list rather than the shown rows, so a filter or drill does not
    // shrink a parent's number.
    if (needAdSets) {
        for (const CampaignRowView &row : adSetRows)
            ++adSetsOfCampaign[row.campaign()->id];
    }
    if (needAds) {
        for (const CampaignRowView &row : adRows) {
            // An ad without an ad group has no ad set to be counted under.
            if (const SharedRecord<AdGroup> &adGroup = row.adGroup())
                ++adsOfAdSet[adSetKey(row.campaign()->id, adGroup->id)];
        }
    }
    QHash<QString, int> out;
    for (const CampaignRowView &row : rows) {
        int count = 0;
        switch (row.level()) {
        case CampaignEntityLevel::campaigns:
            count = adSetsOfCampaign.value(row.campaign()->id);
            break;
        case CampaignEntityLevel::adSets: {
            const SharedRecord<AdGroup> &adGroup = row.adGroup();
            count = adGroup ? adsOfAdSet.value(adSetKey(row.campaign()->id, adGroup->id)) : 0;
            break;
        }
        case CampaignEntityLevel::ads: // ads have none
            break;
        }
        if (count > 0)
            out.insert(row.id(), count);
    }
    return out;
}

// Looks at the name alone, so typing an id finds nothing unless the name contains it. " Spring "
// matches "Early spring sale".
bool matchesSearch(const CampaignEntityRow &row, const QString &search)
{
    const QString needle = search.trimmed().toLower();
    return needle.isEmpty() || row.name.toLower().contains(needle);
}

// The order matters: the integrations are sorted out before stale rows are judged, the rows are
// chosen before their children and counts, and refresh comes last because it reads all of these.
CampaignManagerView compute(const CampaignManagerState &state, const CampaignManagerStreams &streams,
                            const QString &projectName)
{
    CampaignManagerView view;
    for (const Integration &integration : streams.integrations) {
        // The two tests are independent. An ad integration that needs reconnecting lands in both
        // lists, and so still counts as connected.
        if (integration.needsReconnect()) {
            view.reconnectIntegrations << integration;
            appendOnce(view.reconnectPlatforms, integration.platform);
        }
        if (category(integration.platform) == AdPlatformCategory::ads) {
            view.adIntegrations << integration;
            appendOnce(view.connectedPlatforms, integration.platform);
        }
    }
    // Judged on the unfiltered campaigns, so a filter that hides everything is not the empty
    // state. The failure test matters because a failed stream also counts as an empty list.
    view.emptyState = streams.loaded && streams.campaigns.isEmpty() && !streams.campaignsFailed;

    // Unfiltered levels share the stream's list instead of copying every row.
    const bool whole = !state.platformFilter && !state.drilledCampaign;
    // The drilled ad set needs no test of its own: drill() sets the campaign along with it, and
    // chooseLevel() never clears the campaign without clearing the ad set.
    if (whole && state.level == CampaignEntityLevel::adSets)
        view.rows = streams.adSetRows;
    else if (whole && state.level == CampaignEntityLevel::ads)
        view.rows = streams.adRows;
    else
        view.rows = rowsAt(state, state.level, streams.campaigns, streams.adRows, streams.adSetRows);
    view.childCounts = childCounts(view.rows, streams.adSetRows, streams.adRows);
    if (!view.reconnectIntegrations.isEmpty()) {
        // Staleness follows the campaign, so an ad set or ad is marked whenever its campaign is.
        for (const CampaignRowView &row : view.rows) {
            if (isStale(*row.campaign(), view.reconnectIntegrations))
                view.staleIds.insert(row.id());
        }
    }
    // In the empty state the counts keep their zeros. The level's enum value is the array index,
    // so the three levels must stay within 0 to 2.
    if (!view.emptyState) {
        for (CampaignEntityLevel level : {CampaignEntityLevel::campaigns, CampaignEntityLevel::adSets, CampaignEntityLevel::ads})
            view.levelCounts[size_t(level)] = level == state.level
                ? int(view.rows.size())
                : countAt(state, level, streams.campaigns, streams.adRows, streams.adSetRows);
    }
    // Covers all campaigns whatever the filter, to match the total that the subtitle sets beside
    // it.
    for (const Campaign &campaign : streams.campaigns) {
        if (campaign.status == EntityStatus::active)
            ++view.activeCount;
    }
    refresh(view, state, streams, projectName);
    return view;
}

// Safe to repeat on the same view, since each part is reset or overwritten before use. It relies
// on the rows, reconnect lists, emptyState and activeCount that compute left, so new stream values
// call for compute instead.
void refresh(CampaignManagerView &view, const CampaignManagerState &state, const CampaignManagerStreams &streams,
             const QString &projectName)
{
    view.shownReconnectPlatforms.clear();
    for (AdPlatform platform : view.reconnectPlatforms) {
        if (!state.dismissedPlatforms.contains(platform))
            view.shownReconnectPlatforms << platform;
    }
    // Dismissing a platform also takes its campaigns out of this number. With two platforms to
    // reconnect and one dismissed, only the stale campaigns of the other are counted.
    view.affectedCount = 0;
    if (!view.shownReconnectPlatforms.isEmpty()) {
        for (const Campaign &campaign : streams.campaigns) {
            const std::optional<AdPlatform> platform = campaign.knownPlatform();
            if (platform && view.shownReconnectPlatforms.contains(*platform) && isStale(campaign, view.reconnectIntegrations))
                ++view.affectedCount;
        }
    }
    // The state keeps its open row id even when no record is found, so a row hidden by the search
    // or filter opens again once it is back.
    view.openRowRecord.reset();
    if (state.openRow) {
        for (const CampaignRowView &shown : view.rows) {
            if (shown.id() == *state.openRow) {
                const CampaignEntityRow row = shown.row();
                // The rows carry no figures, so they are looked up here for this one row.
                if (matchesSearch(row, state.search))
                    view.openRowRecord = row.withMetrics(metricFor(row, state.metrics));
                break;
            }
        }
    }
    view.subtitle = subtitle(projectName, streams.loaded, view.emptyState, int(view.adIntegrations.size()), view.activeCount,
                             int(streams.campaigns.size()), state.preset);
    view.searchHint = QStringLiteral("Search ") + levelWord(state.level);
    // The ad and ad-set rows come from streams of their own and may be there although the
    // campaigns failed, so the failure text waits until there is nothing to show.
    view.tableMessage = streams.campaignsFailed && view.rows.isEmpty() ? loadFailedMessage()
                                                                        : tableMessage(state.level, state.search);
}

// ---- texts ---------------------------------------------------------------------------------------

QString levelWord(CampaignEntityLevel level)
{
    switch (level) {
    case CampaignEntityLevel::campaigns: return QStringLiteral("campaigns");
    case CampaignEntityLevel::adSets: return QStringLiteral("ad sets");
    case CampaignEntityLevel::ads: return QStringLiteral("ads");
    }
    return {};
}

// With no platform the general names are used. levelNoun cuts the last letter off these, so they
// must stay plurals ending in a single "s".
QString levelLabel(CampaignEntityLevel level, std::optional<AdPlatform> platform)
{
    if (!platform) {
        switch (level) {
        case CampaignEntityLevel::campaigns: return QStringLiteral("Campaigns");
        case CampaignEntityLevel::adSets: return QStringLiteral("Ad sets");
        case CampaignEntityLevel::ads: return QStringLiteral("Ads");
        }
    }
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(*platform);
    switch (level) {
    case CampaignEntityLevel::campaigns: return vocab.campaignLabelPlural();
    case CampaignEntityLevel::adSets: return vocab.adSetLabelPlural();
    case CampaignEntityLevel::ads: return vocab.adLabelPlural();
    }
    return {};
}

QString presetLabel(CampaignDatePreset preset)
{
    switch (preset) {
    case CampaignDatePreset::today: return QStringLiteral("Today");
    case CampaignDatePreset::last7d: return QStringLiteral("Last 7 days");
    case CampaignDatePreset::last14d: return QStringLiteral("Last 14 days");
    case CampaignDatePreset::last30d: return QStringLiteral("Last 30 days");
    }
    return {};
}

// Parts that don't apply are left out, separators included. Project "Spring" with 3 of 12 active
// over a week gives "Spring · 3 active of 12 · last 7 days"; before the first delivery it is
// "Spring · last 7 days"; in the empty state with two accounts it is "Spring · 2 ad accounts
// connected".
QString subtitle(const QString &projectName, bool loaded, bool emptyState, int adIntegrations, int activeCount,
                 int campaignCount, CampaignDatePreset preset)
{
    QStringList parts;
    // Isolated so that a right-to-left name can't reorder the separators and numbers that follow
    // it.
    if (!projectName.isEmpty())
        parts << bidi::isolate(projectName);
    if (emptyState)
        parts << plural(adIntegrations, QStringLiteral(" ad account")) + QStringLiteral(" connected");
    else if (loaded)
        parts << QString::number(activeCount) + QStringLiteral(" active of ") + QString::number(campaignCount);
    if (!emptyState)
        parts << (preset == CampaignDatePreset::today ? QStringLiteral("today") : presetLabel(preset).toLower());
    return parts.join(QStringLiteral(" · "));
}

QString tableMessage(CampaignEntityLevel level, const QString &search)
{
    // A search of blanks alone counts as none, in line with matchesSearch, which lets every row
    // through for it.
    if (!search.trimmed().isEmpty())
        return QStringLiteral("No ") + levelWord(level) + QStringLiteral(" match “") + bidi::isolate(search) + QStringLiteral("”.");
    return QStringLiteral("No ") + levelWord(level)
        + QStringLiteral(" here yet. Sync your accounts, or clear the platform filter.");
}

QString loadFailedMessage()
{
    return QStringLiteral("Campaigns could not be loaded. Trying again…");
}

// Each unit is rounded down and the largest whole one wins: 5,400,000,000 microseconds are 90
// minutes, hence "1H AGO", and 47 hours read "1D AGO". A negative age, as from a clock set back,
// gives "JUST NOW".
QString ago(qint64 elapsedMicroseconds)
{
    const qint64 minutes = elapsedMicroseconds / 60'000'000;
    if (minutes < 1)
        return QStringLiteral("JUST NOW");
    const qint64 hours = elapsedMicroseconds / 3'600'000'000LL;
    if (hours < 1)
        return QString::number(minutes) + QStringLiteral("M AGO");
    const qint64 days = elapsedMicroseconds / 86'400'000'000LL;
    if (days < 1)
        return QString::number(hours) + QStringLiteral("H AGO");
    return QString::number(days) + QStringLiteral("D AGO");
}

QString joinNames(const QStringList &names)
{
    // value(0) returns an empty string for an empty list, where names.last() would not be allowed.
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString reconnectLead(const QList<AdPlatform> &platforms)
{
    QStringList names;
    for (AdPlatform platform : platforms)
        names << CampaignFormat::platformShort(platform);
    // Ends with a space so that the text of reconnectDetail can follow directly.
    return joinNames(names) + QLatin1Char(' ') + (platforms.size() == 1 ? QStringLiteral("needs") : QStringLiteral("need"))
        + QStringLiteral(" reconnecting. ");
}

// "Its" or "Their" refers back to the platforms named by reconnectLead, so the count must be of
// the same list. One platform with 4 campaigns begins "Its 4 campaigns show".
QString reconnectDetail(int platformCount, int affected)
{
    if (affected <= 0)
        return QStringLiteral("Access expired or was revoked.");
    return (platformCount == 1 ? QStringLiteral("Its") : QStringLiteral("Their")) + QLatin1Char(' ')
        + plural(affected, QStringLiteral(" campaign")) + QStringLiteral(" show the last synced data and can’t be edited.");
}

QString emptyStateBody(bool hasAdIntegrations)
{
    return hasAdIntegrations
        ? QStringLiteral("Sync your connected ad accounts to bring in existing campaigns, or create a new one. New campaigns always start paused.")
        : QStringLiteral("Connect an ad account to bring in its existing campaigns, or create a new one. New campaigns always start paused.");
}

QString emptyStateSyncLabel(int adIntegrations)
{
    return QStringLiteral("Sync ") + plural(adIntegrations, QStringLiteral(" account"));
}

// The verb follows the number of platforms, not of accounts: two accounts on one platform still
// give "is", provided the list holds each platform once, as connectedPlatforms does.
QString connectedLine(const QList<AdPlatform> &platforms)
{
    if (platforms.isEmpty())
        return QStringLiteral("No ad accounts are connected yet.");
    QStringList names;
    for (AdPlatform platform : platforms)
        names << label(platform);
    return joinNames(names) + QLatin1Char(' ') + (platforms.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"))
        + QStringLiteral(" connected.");
}

// Drops the plural "s" of the general label: "Ad sets" becomes "ad sets", then "ad set".
QString levelNoun(CampaignEntityLevel level)
{
    const QString word = levelLabel(level, std::nullopt).toLower();
    return word.left(word.size() - 1);
}

// The platform is named from the campaign's raw platformId, so knownPlatform() need not have a
// value. The row's campaign must be set.
QString askAgentPrompt(const CampaignEntityRow &row)
{
    return QStringLiteral("Look at the ") + levelNoun(row.level) + QStringLiteral(" \"") + row.name + QStringLiteral("\" on ")
        + labelForId(row.campaign->platformId) + QStringLiteral(" in the campaign manager and recommend the next optimisation. Id: ")
        + row.apiId;
}

QString selectionLabel(int count)
{
    return plural(count, QStringLiteral(" selected row"));
}

// The ids keep the order given, and the count comes from the same list, so the two can't disagree:
// ids a and b give "2 selected rows" and end with "a, b".
QString selectionPrompt(const QStringList &ids)
{
    return QStringLiteral("Look at ") + selectionLabel(int(ids.size()))
        + QStringLiteral(" in the campaign manager and recommend the next optimisation. Selection ids: ")
        + ids.join(QStringLiteral(", "));
}

} // namespace campaign_manager
