#pragma once

#include "src/features/campaigns/models/ad.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The metrics of one entity over one date preset, one row of the metrics response.
struct CampaignMetricsRow {
    QString entityId;
    QString platform;
    QString entityLevel = QStringLiteral("campaign");
    double spend = 0;
    double impressions = 0;
    double clicks = 0;
    double ctr = 0;
    double cpc = 0;
    double reach = 0;
    double conversions = 0;
    std::optional<QString> note;

    // Forgiving: numbers may arrive as numeric texts; anything unreadable is 0.
    static CampaignMetricsRow fromMap(const QVariantMap &map);
    // The row attached to every freshly built table row.
    static CampaignMetricsRow empty() { return {}; }
};

// One row of the campaign manager's table, at one level.
struct CampaignEntityRow {
    CampaignEntityLevel level = CampaignEntityLevel::campaigns;
    QString id;
    QString apiId;
    QString name;
    AdPlatform platform = AdPlatform::meta; // for showing; requests use campaign.platformId
    EntityStatus status = EntityStatus::draft;
    Campaign campaign;
    std::optional<AdGroup> adGroup;
    std::optional<Ad> ad;
    double budgetAmount = 0;
    BudgetType budgetType = BudgetType::daily;
    QString currency;
    CampaignMetricsRow metrics;

    CampaignEntityRow withMetrics(const CampaignMetricsRow &newMetrics) const
    {
        CampaignEntityRow copy = *this;
        copy.metrics = newMetrics;
        return copy;
    }
};
