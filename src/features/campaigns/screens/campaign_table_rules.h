#pragma once

#include "src/features/campaigns/models/campaign_rows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

struct Integration;

// Rules the campaign table's rows follow, worked out once per list rather than once per row.

// The text with every character that is not a digit 0 to 9 removed ("act_0042" → "0042").
QString accountDigits(const QString &text);

// Which campaigns sit on an ad account that must be reconnected before they can be changed: a
// reconnect integration of the campaign's platform whose account digits equal the campaign's,
// or any reconnect integration of that platform when the campaign's account has no digits.
// "act_0042" and "0042" name one account; "42" another.
class CampaignStaleRule {
public:
    // Only the integrations that need reconnecting count; the others may be passed too.
    explicit CampaignStaleRule(const QList<Integration> &integrations);

    bool isStale(const Campaign &campaign) const;
    // The ids of the rows whose campaign is stale.
    QSet<QString> staleIds(const QList<CampaignEntityRow> &rows) const;
    bool isEmpty() const { return m_accounts.isEmpty(); }

private:
    // Per platform, the digits of its reconnect integrations' accounts.
    QHash<AdPlatform, QSet<QString>> m_accounts;
};

// The metrics of a row: the entry under "<platform>_<apiId>" first (two platforms may use the
// same id), else under the bare apiId, else the empty metrics row.
CampaignMetricsRow metricsFor(const CampaignEntityRow &row, const QHash<QString, CampaignMetricsRow> &metrics);
// Whether the row carries figures from a metrics reply (not the empty metrics row).
inline bool hasMetrics(const CampaignEntityRow &row) { return !row.metrics.entityId.isEmpty(); }

// How many children each shown row has, in one pass over the children: ad sets under a campaign
// row (by campaign document id), ads with an ad set under an ad-set row (by campaign and ad-set
// document id). Ad rows and rows without children are left out (absent means 0).
QHash<QString, int> childCountsOf(CampaignEntityLevel level, const QList<CampaignEntityRow> &rows,
                                  const QList<CampaignEntityRow> &allAdSetRows,
                                  const QList<CampaignEntityRow> &allAdRows);
