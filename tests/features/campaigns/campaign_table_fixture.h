/*
 * Builds campaign rows whose outer fields agree with the Campaign nested inside, so a caller names
 * just what matters to it.
 */
#pragma once

#include "src/features/campaigns/models/campaign_rows.h"

// Rows for the campaign table's tests: one campaign-level row of a platform with figures.
inline CampaignEntityRow tableRow(const QString &id, const QString &name, double spend = 0,
                                  EntityStatus status = EntityStatus::active, AdPlatform platform = AdPlatform::meta)
{
    CampaignEntityRow row;
    row.level = CampaignEntityLevel::campaigns;
    // The platform prefix keeps one id apart across platforms, while apiId and the metrics'
    // entityId keep the bare id.
    row.id = toWire(platform) + u'_' + id;
    row.apiId = id;
    row.name = name;
    row.platform = platform;
    row.status = status;
    Campaign &campaign = row.campaign.edit();
    campaign.id = row.id;
    campaign.name = name;
    campaign.platform = platform;
    campaign.platformId = toWire(platform);
    campaign.status = status;
    row.currency = QStringLiteral("USD");
    row.metrics.entityId = id;
    row.metrics.spend = spend;
    return row;
}
