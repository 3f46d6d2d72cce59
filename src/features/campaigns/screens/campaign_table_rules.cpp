/*
 * Works out for a list of rows which ones sit on an account to reconnect, which figures belong to
 * a row and how many children it has. The stale rule gathers account digits per platform once, in
 * its constructor, so that later checks are hash lookups. Child counting takes two passes: the
 * children are tallied under a key, then the rows read their tally by the same key. Only the
 * rule's table outlives a call.
 */
#include "src/features/campaigns/screens/campaign_table_rules.h"

#include "src/features/integrations/models/integration.h"

QString accountDigits(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

CampaignStaleRule::CampaignStaleRule(const QList<Integration> &integrations)
{
    for (const Integration &integration : integrations) {
        if (integration.needsReconnect())
            m_accounts[integration.platform].insert(accountDigits(integration.accountId));
    }
}

bool CampaignStaleRule::isStale(const Campaign &campaign) const
{
    const auto it = m_accounts.constFind(campaign.platform);
    if (it == m_accounts.cend())
        return false;
    const QString digits = accountDigits(campaign.accountId.value_or(QString()));
    // The platform has an account to reconnect by now, so a missing account id, or one without
    // digits such as "act_", counts as stale.
    return digits.isEmpty() || it->contains(digits);
}

QSet<QString> CampaignStaleRule::staleIds(const QList<CampaignEntityRow> &rows) const
{
    QSet<QString> ids;
    if (m_accounts.isEmpty())
        return ids;
    for (const CampaignEntityRow &row : rows) {
        if (isStale(row.campaign))
            ids.insert(row.id);
    }
    return ids;
}

CampaignMetricsRow metricsFor(const CampaignEntityRow &row, const QHash<QString, CampaignMetricsRow> &metrics)
{
    if (const auto it = metrics.constFind(toWire(row.platform) + u'_' + row.apiId); it != metrics.cend())
        return *it;
    if (const auto it = metrics.constFind(row.apiId); it != metrics.cend())
        return *it;
    return CampaignMetricsRow::empty();
}

namespace {
QString adSetKey(const QString &campaignId, const QString &adGroupId)
{
    // The separator keeps pairs apart that would otherwise join to the same text: "a1" with "2"
    // and "a" with "12" would both give "a12".
    return campaignId + QChar(0x1f) + adGroupId;
}
} // namespace

QHash<QString, int> childCountsOf(CampaignEntityLevel level, const QList<CampaignEntityRow> &rows,
                                  const QList<CampaignEntityRow> &allAdSetRows,
                                  const QList<CampaignEntityRow> &allAdRows)
{
    QHash<QString, int> children;
    if (level == CampaignEntityLevel::campaigns) {
        for (const CampaignEntityRow &adSet : allAdSetRows)
            ++children[adSet.campaign.id];
    } else if (level == CampaignEntityLevel::adSets) {
        for (const CampaignEntityRow &ad : allAdRows) {
            if (ad.adGroup)
                ++children[adSetKey(ad.campaign.id, ad.adGroup->id)];
        }
    } else {
        return {};
    }
    QHash<QString, int> counts;
    counts.reserve(rows.size());
    for (const CampaignEntityRow &row : rows) {
        const QString key = level == CampaignEntityLevel::campaigns
            ? row.campaign.id
            : adSetKey(row.campaign.id, row.adGroup ? row.adGroup->id : QString());
        // A row without an ad set has no pair to look up: its key ends in an empty id and is
        // dropped.
        if (level == CampaignEntityLevel::adSets && !row.adGroup)
            continue;
        if (const int n = children.value(key); n > 0)
            counts.insert(row.id, n);
    }
    return counts;
}
