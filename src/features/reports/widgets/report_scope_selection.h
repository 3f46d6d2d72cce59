#pragma once

#include "src/features/campaigns/models/campaign.h"
#include "src/features/integrations/models/integration.h"
#include "src/features/reports/models/report.h"

#include <QList>
#include <QSet>
#include <QString>

// One loaded ad set (ad group) or ad offered as a chip: its platform id and "Meta Ads: name".
struct ReportNamedId {
    QString id;
    QString label;
    bool operator==(const ReportNamedId &) const = default;
};

// The generate dialog's scope choices and their rules, apart from any widget: five selection
// sets (an empty set means everything at that level), the connected accounts, the campaigns and
// the loaded ad sets and ads.
class ReportScopeSelection {
public:
    static constexpr int kChipLimit = 40;
    static constexpr int kChildCampaignLimit = 12;

    // Keeps the connected accounts of ad platforms (no store).
    void setSources(const QList<Integration> &integrations, const QList<Campaign> &campaigns);

    const QList<Integration> &accounts() const { return m_accounts; }
    const QList<Campaign> &campaigns() const { return m_campaigns; }
    const QList<ReportNamedId> &adSets() const { return m_adSets; }
    const QList<ReportNamedId> &ads() const { return m_ads; }
    const QSet<QString> &platforms() const { return m_platforms; }
    const QSet<QString> &accountIds() const { return m_accountIds; }
    const QSet<QString> &campaignIds() const { return m_campaignIds; }
    const QSet<QString> &adSetIds() const { return m_adSetIds; }
    const QSet<QString> &adIds() const { return m_adIds; }

    QList<Integration> visibleAccounts() const;
    QList<Campaign> visibleCampaigns() const;
    bool googleInScope() const;
    // The campaigns whose ad sets and ads a reload reads: the selected ones, else the first 12
    // visible.
    QList<Campaign> childCampaigns() const;

    // The controls; each returns whether ad sets and ads are to be reloaded.
    bool allPlatforms();
    bool togglePlatform(AdPlatform platform);
    bool allAccounts();
    bool toggleAccount(const QString &accountId);
    bool allCampaigns();
    bool toggleCampaign(const QString &campaignId);
    void allAdSets();
    void toggleAdSet(const QString &id);
    void allAds();
    void toggleAd(const QString &id);

    // A finished reload: the new lists, and the selections they no longer hold dropped.
    void setChildren(const QList<ReportNamedId> &adSets, const QList<ReportNamedId> &ads);

    // The scope of the choices and a keyword text ("a; b\nc,,a" gives a, b, c, a); the keywords
    // only while Google is in scope.
    ReportScope scope(const QString &keywordText) const;
    static QStringList keywords(const QString &text);

private:
    QList<Integration> m_accounts;
    QList<Campaign> m_campaigns;
    QList<ReportNamedId> m_adSets;
    QList<ReportNamedId> m_ads;
    QSet<QString> m_platforms, m_accountIds, m_campaignIds, m_adSetIds, m_adIds;
};
