#pragma once

#include <QString>

#include <optional>

// Platform-neutral classifications of campaigns, ad groups and ads. The wire id of each value is
// its name unless given below.

enum class EntityStatus { draft, active, paused, ended };
QString toWire(EntityStatus status);
// Trims and lower-cases the text first; unknown or missing reads as draft.
EntityStatus entityStatusFromString(const std::optional<QString> &text);
// "Draft", "Active", "Paused", "Ended".
QString label(EntityStatus status);

enum class CampaignObjective { awareness, traffic, engagement, leads, sales, appPromotion };
QString toWire(CampaignObjective objective);
// Exact match; unknown or missing reads as traffic.
CampaignObjective campaignObjectiveFromString(const std::optional<QString> &text);

enum class BudgetType { daily, lifetime };
QString toWire(BudgetType type);
// Exact match; unknown or missing reads as daily.
BudgetType budgetTypeFromString(const std::optional<QString> &text);

enum class AdFormat { image, video, carousel, collection, text };
QString toWire(AdFormat format);
// Exact match; unknown or missing reads as image.
AdFormat adFormatFromString(const std::optional<QString> &text);

// Written only: "campaign", "ad_set", "ad".
enum class CampaignEntityLevel { campaigns, adSets, ads };
QString toWire(CampaignEntityLevel level);

// Written only: "today", "last_7d", "last_14d", "last_30d".
enum class CampaignDatePreset { today, last7d, last14d, last30d };
QString toWire(CampaignDatePreset preset);
