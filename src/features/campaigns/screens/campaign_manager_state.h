#pragma once

#include "src/features/campaigns/models/campaign_rows.h"
#include "src/features/integrations/models/integration.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The state of one campaign manager page and everything the page shows that follows from it and
// from the latest stream values: plain values and pure functions, so every rule can be tested
// without a widget. The page (and its controller) own one CampaignManagerState each.

// What a set of figures was fetched for: the level, the period and the platform filter.
struct CampaignMetricsScope {
    CampaignEntityLevel level = CampaignEntityLevel::campaigns;
    CampaignDatePreset preset = CampaignDatePreset::last7d;
    std::optional<AdPlatform> platform;
    bool operator==(const CampaignMetricsScope &) const = default;
};

// The latest value of each of the page's four streams. A stream that has not delivered, or whose
// last event was an error, counts as an empty list.
struct CampaignManagerStreams {
    QList<Integration> integrations;
    CampaignRowList adSetRows;
    CampaignRowList adRows;
    QList<Campaign> campaigns;
    bool loaded = false;       // the campaigns stream has delivered at least once
    bool campaignsFailed = false; // the campaigns stream's last event was an error
};

struct CampaignManagerState {
    std::optional<AdPlatform> platformFilter;
    CampaignEntityLevel level = CampaignEntityLevel::campaigns;
    CampaignDatePreset preset = CampaignDatePreset::last7d;
    QString search;
    std::optional<Campaign> drilledCampaign;
    std::optional<CampaignEntityRow> drilledAdSet;
    std::optional<QString> openRow;
    QStringList selection; // row ids, in the order the table handed them over
    QList<AdPlatform> dismissedPlatforms;
    QHash<QString, CampaignMetricsRow> metrics;
    std::optional<CampaignMetricsScope> metricsScope; // what `metrics` holds the figures of
    bool metricsLoading = false;
    bool syncing = false;
    bool metaSyncedOnce = false;
    QHash<QString, bool> pendingToggles; // row id → the status asked for (true: on)

    CampaignMetricsScope currentScope() const { return {level, preset, platformFilter}; }

    // The transitions. Each returns whether the metrics must be loaded again.
    bool chooseLevel(CampaignEntityLevel next);
    bool drill(const CampaignEntityRow &row);
    bool choosePlatform(std::optional<AdPlatform> platform);
    bool choosePreset(CampaignDatePreset next);
    void openOrCloseRow(const CampaignEntityRow &row);
    // Escape: clears the open row; false when none was open.
    bool closeOpenRow();
    void dismissReconnect(const QList<AdPlatform> &shown);
};

// What one rebuild shows, worked out afresh from the state and the streams.
struct CampaignManagerView {
    QList<Integration> reconnectIntegrations;
    QList<AdPlatform> reconnectPlatforms;      // in order of first appearance
    QList<Integration> adIntegrations;         // every platform but Shopify
    QList<AdPlatform> connectedPlatforms;
    QList<AdPlatform> shownReconnectPlatforms; // not dismissed
    // The rows at the current level after the platform filter and the drill, without figures;
    // the table attaches the figures and applies the search itself.
    CampaignRowList rows;
    QHash<QString, int> childCounts;
    QSet<QString> staleIds;
    std::array<int, 3> levelCounts{0, 0, 0};   // by CampaignEntityLevel; the search does not apply
    std::optional<CampaignEntityRow> openRowRecord; // among the searched rows, figures attached
    int activeCount = 0;
    int affectedCount = 0;
    bool emptyState = false;
    QString subtitle;
    QString searchHint;
    QString tableMessage;

    int levelCount(CampaignEntityLevel level) const { return levelCounts[size_t(level)]; }
};

namespace campaign_manager {

// The ad platforms, in the product's order: meta, google, tiktok, pinterest, linkedin.
const QList<AdPlatform> &adPlatforms();

CampaignManagerView compute(const CampaignManagerState &state, const CampaignManagerStreams &streams,
                            const QString &projectName);
// Brings the parts of a view that follow the search, the figures, the open row, the period and
// the dismissed platforms up to date, leaving the rows and their counts as they are.
void refresh(CampaignManagerView &view, const CampaignManagerState &state, const CampaignManagerStreams &streams,
             const QString &projectName);
// Whether the row's name holds the trimmed search text, ignoring case (blanks match every row).
bool matchesSearch(const CampaignEntityRow &row, const QString &search);

// The rows at a level after the platform filter and the drill, without figures.
// The ad and ad-set rows are those of the lists given, shared.
CampaignRowList rowsAt(const CampaignManagerState &state, CampaignEntityLevel level, const QList<Campaign> &campaigns,
                       const CampaignRowList &adRows, const CampaignRowList &adSetRows);
// The number of rows at a level after the platform filter and the drill.
int countAt(const CampaignManagerState &state, CampaignEntityLevel level, const QList<Campaign> &campaigns,
            const CampaignRowList &adRows, const CampaignRowList &adSetRows);
// The figures of a row: the entry under "<platform>_<apiId>" first (two platforms may share an
// id), then the one under the bare apiId, else the empty row.
CampaignMetricsRow metricFor(const CampaignEntityRow &row, const QHash<QString, CampaignMetricsRow> &metrics);
// The same entry in place, none when neither id has one.
// A caller that looks up many rows passes a `scratch` text for the prefixed key, reused for each.
const CampaignMetricsRow *findMetrics(const CampaignEntityRow &row, const QHash<QString, CampaignMetricsRow> &metrics,
                                      QString *scratch = nullptr);
const CampaignMetricsRow *findMetrics(AdPlatform platform, QStringView apiId, const QHash<QString, CampaignMetricsRow> &metrics,
                                      QString *scratch = nullptr);
// The digits 0–9 of a text, in order.
QString digits(const std::optional<QString> &text);
// Whether the campaign's account is one of the integrations that must be reconnected.
bool isStale(const Campaign &campaign, const QList<Integration> &reconnectIntegrations);
// Children of each row (ad sets of a campaign, ads of an ad set) over all the rows, in one
// hashed pass over each list. Only rows with children are listed: absent is 0.
QHash<QString, int> childCounts(const CampaignRowList &rows, const CampaignRowList &adSetRows,
                                const CampaignRowList &adRows);

// "campaigns", "ad sets", "ads".
QString levelWord(CampaignEntityLevel level);
// The level track's label under a platform filter, in that platform's words.
QString levelLabel(CampaignEntityLevel level, std::optional<AdPlatform> platform);
// "Last 7 days" and the like; "Today".
QString presetLabel(CampaignDatePreset preset);
QString subtitle(const QString &projectName, bool loaded, bool emptyState, int adIntegrations, int activeCount,
                 int campaignCount, CampaignDatePreset preset);
QString tableMessage(CampaignEntityLevel level, const QString &search);
// The table's sentence while the campaigns cannot be read.
QString loadFailedMessage();

// The age of the last sync: "JUST NOW", "5M AGO", "3H AGO", "2D AGO".
QString ago(qint64 elapsedMicroseconds);

// "Meta", "Meta and Google", "Meta, Google and TikTok".
QString joinNames(const QStringList &names);
// The reconnect strip's two parts.
QString reconnectLead(const QList<AdPlatform> &platforms);
QString reconnectDetail(int platformCount, int affected);
// The empty state's sentences and sync button.
QString emptyStateBody(bool hasAdIntegrations);
QString emptyStateSyncLabel(int adIntegrations);
QString connectedLine(const QList<AdPlatform> &platforms);

// The level noun of a row ("campaign", "ad set", "ad").
QString levelNoun(CampaignEntityLevel level);
QString askAgentPrompt(const CampaignEntityRow &row);
QString selectionLabel(int count);
QString selectionPrompt(const QStringList &ids);

} // namespace campaign_manager
