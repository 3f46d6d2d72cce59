/*
 * Holds what the generate dialog has chosen at five levels, from platforms down to ads, and turns
 * it into a ReportScope. setSources supplies the records, the toggle and all methods edit the
 * sets, and the visible lists and childCampaigns are worked out afresh from both on each call. An
 * empty set stands for everything at its level, so clearing one widens the scope. When a control
 * returns true, the caller is expected to load ad sets and ads for childCampaigns and hand them to
 * setChildren, which prunes the last two levels.
 */
#include "src/features/reports/widgets/report_scope_selection.h"

#include <algorithm>

namespace {

// QSet::remove reports whether the id was there, so one call both tests and removes; only an id
// that was absent is inserted.
void toggle(QSet<QString> &set, const QString &id)
{
    if (!set.remove(id))
        set.insert(id);
}

// QSet iterates in no dependable order, so the ids are sorted to make equal selections give equal
// lists.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Replaces the records but leaves the five selections alone, so an id may stay selected after its
// record is gone.
void ReportScopeSelection::setSources(const QList<Integration> &integrations, const QList<Campaign> &campaigns)
{
    m_accounts.clear();
    for (const Integration &integration : integrations) {
        if (integration.status == IntegrationStatus::connected && category(integration.platform) == AdPlatformCategory::ads)
            m_accounts << integration;
    }
    m_campaigns = campaigns;
}

QList<Integration> ReportScopeSelection::visibleAccounts() const
{
    if (m_platforms.isEmpty())
        return m_accounts;
    QList<Integration> out;
    for (const Integration &account : m_accounts) {
        if (m_platforms.contains(toWire(account.platform)))
            out << account;
    }
    return out;
}

QList<Campaign> ReportScopeSelection::visibleCampaigns() const
{
    QList<Campaign> out;
    for (const Campaign &campaign : m_campaigns) {
        // Compared as stored: a platform Brisko does not know is under none of the chosen ones.
        if (!m_platforms.isEmpty() && !m_platforms.contains(campaign.platformId))
            continue;
        // Once accounts are chosen, a campaign without an account id drops out, since it cannot be
        // matched to one of them.
        if (!m_accountIds.isEmpty() && (!campaign.accountId || !m_accountIds.contains(*campaign.accountId)))
            continue;
        out << campaign;
    }
    return out;
}

bool ReportScopeSelection::googleInScope() const
{
    return m_platforms.isEmpty() || m_platforms.contains(QStringLiteral("google"));
}

// Chosen ids are matched against the visible campaigns only, so one hidden by the platform or
// account filter is left out. The limit applies only when nothing is chosen: 15 chosen and visible
// campaigns give 15, while 15 visible with none chosen give 12.
QList<Campaign> ReportScopeSelection::childCampaigns() const
{
    const QList<Campaign> visible = visibleCampaigns();
    if (m_campaignIds.isEmpty())
        return visible.mid(0, kChildCampaignLimit);
    QList<Campaign> out;
    for (const Campaign &campaign : visible) {
        if (m_campaignIds.contains(campaign.apiId()))
            out << campaign;
    }
    return out;
}

// Every lower level is cleared too, as those choices were made within the narrower platform
// selection.
bool ReportScopeSelection::allPlatforms()
{
    m_platforms.clear();
    m_accountIds.clear();
    m_campaignIds.clear();
    m_adSetIds.clear();
    m_adIds.clear();
    return true;
}

bool ReportScopeSelection::togglePlatform(AdPlatform platform)
{
    toggle(m_platforms, toWire(platform));
    // Removing the last platform leaves the set empty, which means all platforms; pruning against
    // it would drop each choice that has a record.
    if (!m_platforms.isEmpty()) {
        // Choices that belong to a platform no longer selected go; ids with no record stay.
        const QSet<QString> accounts = m_accountIds;
        // The loop runs over a copy because it removes ids from the member set. Ad set and ad ids
        // are not touched here; setChildren prunes them after the reload.
        for (const QString &id : accounts) {
            const auto it = std::find_if(m_accounts.cbegin(), m_accounts.cend(), [&id](const Integration &a) { return a.accountId == id; });
            if (it != m_accounts.cend() && !m_platforms.contains(toWire(it->platform)))
                m_accountIds.remove(id);
        }
        const QSet<QString> campaigns = m_campaignIds;
        for (const QString &id : campaigns) {
            const auto it = std::find_if(m_campaigns.cbegin(), m_campaigns.cend(), [&id](const Campaign &c) { return c.apiId() == id; });
            if (it != m_campaigns.cend() && !m_platforms.contains(toWire(it->platform)))
                m_campaignIds.remove(id);
        }
    }
    return true;
}

bool ReportScopeSelection::allAccounts()
{
    m_accountIds.clear();
    m_campaignIds.clear();
    m_adSetIds.clear();
    m_adIds.clear();
    return true;
}

// Selecting and deselecting alike reset the campaigns, ad sets and ads below.
bool ReportScopeSelection::toggleAccount(const QString &accountId)
{
    toggle(m_accountIds, accountId);
    m_campaignIds.clear();
    m_adSetIds.clear();
    m_adIds.clear();
    return true;
}

bool ReportScopeSelection::allCampaigns()
{
    m_campaignIds.clear();
    m_adSetIds.clear();
    m_adIds.clear();
    return true;
}

bool ReportScopeSelection::toggleCampaign(const QString &campaignId)
{
    toggle(m_campaignIds, campaignId);
    m_adSetIds.clear();
    m_adIds.clear();
    return true;
}

void ReportScopeSelection::allAdSets()
{
    m_adSetIds.clear();
    m_adIds.clear();
}

void ReportScopeSelection::toggleAdSet(const QString &id)
{
    toggle(m_adSetIds, id);
}

void ReportScopeSelection::allAds()
{
    m_adIds.clear();
}

void ReportScopeSelection::toggleAd(const QString &id)
{
    toggle(m_adIds, id);
}

// Ids missing from the new lists leave the selections. A selection that loses its last id is empty
// and so means everything again.
void ReportScopeSelection::setChildren(const QList<ReportNamedId> &adSets, const QList<ReportNamedId> &ads)
{
    m_adSets = adSets;
    m_ads = ads;
    const auto keepListed = [](QSet<QString> &selected, const QList<ReportNamedId> &listed) {
        QSet<QString> ids;
        for (const ReportNamedId &item : listed)
            ids.insert(item.id);
        selected.intersect(ids);
    };
    keepListed(m_adSetIds, m_adSets);
    keepListed(m_adIds, m_ads);
}

QStringList ReportScopeSelection::keywords(const QString &text)
{
    QString unified = text;
    unified.replace(QLatin1Char(';'), QLatin1Char(',')).replace(QLatin1Char('\n'), QLatin1Char(','));
    QStringList out;
    // Splitting happens at separators only, so "red shoes; hat" gives "red shoes" and "hat"; blank
    // pieces vanish and repeats stay.
    for (const QString &piece : unified.split(QLatin1Char(','))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

ReportScope ReportScopeSelection::scope(const QString &keywordText) const
{
    ReportScope scope;
    scope.platforms = sorted(m_platforms);
    scope.accountIds = sorted(m_accountIds);
    scope.campaignIds = sorted(m_campaignIds);
    scope.adSetIds = sorted(m_adSetIds);
    scope.adIds = sorted(m_adIds);
    // Keywords narrow Google's search campaigns only: without Google in scope the typed text stays
    // in its (hidden) field and none are sent, so the summary never names what does not go out.
    if (googleInScope())
        scope.keywords = keywords(keywordText);
    return scope;
}
