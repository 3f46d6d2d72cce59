/*
 * Translates the campaign enumerations to wire strings and, for those that are also read, back
 * again. Each enumeration has one table of value and string pairs, and two templates search these
 * tables, so both directions share one spelling. Reading always gives a value: missing or unknown
 * text yields the fallback its reader passes in. Levels and date presets have a table but no
 * reader.
 */
#include "src/core/ads/campaign_enums.h"

#include <array>
#include <utility>

namespace {
// Searches by value and not by position, so rows need not follow the enum's order. The first row
// matters, though: its string is the answer for a value in no row, which also means a table may
// not be empty.
template <typename E, std::size_t N>
QString wireOf(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[e, wire] : table) {
        if (e == value)
            return QLatin1String(wire);
    }
    return QLatin1String(table.front().second);
}

// The fallback is a parameter because it need not be the first row: objectives begin with
// awareness but fall back to traffic.
template <typename E, std::size_t N>
E fromWire(const std::array<std::pair<E, const char *>, N> &table, const std::optional<QString> &text, E fallback)
{
    if (text) {
        for (const auto &[e, wire] : table) {
            if (*text == QLatin1String(wire))
                return e;
        }
    }
    return fallback;
}

constexpr std::array<std::pair<EntityStatus, const char *>, 4> kStatuses{{
    {EntityStatus::draft, "draft"}, {EntityStatus::active, "active"},
    {EntityStatus::paused, "paused"}, {EntityStatus::ended, "ended"},
}};
constexpr std::array<std::pair<CampaignObjective, const char *>, 6> kObjectives{{
    {CampaignObjective::awareness, "awareness"}, {CampaignObjective::traffic, "traffic"},
    {CampaignObjective::engagement, "engagement"}, {CampaignObjective::leads, "leads"},
    {CampaignObjective::sales, "sales"}, {CampaignObjective::appPromotion, "appPromotion"},
}};
constexpr std::array<std::pair<BudgetType, const char *>, 2> kBudgetTypes{{
    {BudgetType::daily, "daily"}, {BudgetType::lifetime, "lifetime"},
}};
constexpr std::array<std::pair<AdFormat, const char *>, 5> kFormats{{
    {AdFormat::image, "image"}, {AdFormat::video, "video"}, {AdFormat::carousel, "carousel"},
    {AdFormat::collection, "collection"}, {AdFormat::text, "text"},
}};
// These strings differ from the value names: they are singular, and adSets is written with an
// underscore.
constexpr std::array<std::pair<CampaignEntityLevel, const char *>, 3> kLevels{{
    {CampaignEntityLevel::campaigns, "campaign"}, {CampaignEntityLevel::adSets, "ad_set"},
    {CampaignEntityLevel::ads, "ad"},
}};
constexpr std::array<std::pair<CampaignDatePreset, const char *>, 4> kPresets{{
    {CampaignDatePreset::today, "today"}, {CampaignDatePreset::last7d, "last_7d"},
    {CampaignDatePreset::last14d, "last_14d"}, {CampaignDatePreset::last30d, "last_30d"},
}};
} // namespace

QString toWire(EntityStatus status) { return wireOf(kStatuses, status); }

EntityStatus entityStatusFromString(const std::optional<QString> &text)
{
    // Has to come first, since the trimming below dereferences the optional.
    if (!text)
        return EntityStatus::draft;
    // The text is normalised here and not in fromWire(), which keeps the other readers exact: "
    // Paused " reads as paused, and "archived" as draft.
    return fromWire(kStatuses, std::optional<QString>(text->trimmed().toLower()), EntityStatus::draft);
}

QString label(EntityStatus status)
{
    switch (status) {
    case EntityStatus::active: return QStringLiteral("Active");
    case EntityStatus::paused: return QStringLiteral("Paused");
    case EntityStatus::ended: return QStringLiteral("Ended");
    // Draft leaves the switch and shares the return below with any value outside the enumeration.
    case EntityStatus::draft: break;
    }
    return QStringLiteral("Draft");
}

QString toWire(CampaignObjective objective) { return wireOf(kObjectives, objective); }
CampaignObjective campaignObjectiveFromString(const std::optional<QString> &text)
{
    // Case counts: "appPromotion" is found, while "apppromotion" reads as traffic.
    return fromWire(kObjectives, text, CampaignObjective::traffic);
}

QString toWire(BudgetType type) { return wireOf(kBudgetTypes, type); }
BudgetType budgetTypeFromString(const std::optional<QString> &text)
{
    return fromWire(kBudgetTypes, text, BudgetType::daily);
}

QString toWire(AdFormat format) { return wireOf(kFormats, format); }
AdFormat adFormatFromString(const std::optional<QString> &text)
{
    return fromWire(kFormats, text, AdFormat::image);
}

QString toWire(CampaignEntityLevel level) { return wireOf(kLevels, level); }
QString toWire(CampaignDatePreset preset) { return wireOf(kPresets, preset); }
