/*
 * Keeps one table with the id, label, category and logo of each platform and answers the lookups
 * from it. A platform value finds its row through info(), a stored id through
 * adPlatformTryFromId(), and the other functions build on these two. The order of the rows is also
 * the order of allAdPlatforms(), so moving a row reorders that list.
 */
#include "src/core/ads/ad_platform.h"

namespace {

struct PlatformInfo {
    AdPlatform platform;
    const char *id;
    const char *label;
    AdPlatformCategory category;
    const char *logo;
};

// The Meta logo is named after the network, not after the platform id.
constexpr PlatformInfo kPlatforms[] = {
    {AdPlatform::meta, "meta", "Meta Ads", AdPlatformCategory::ads, "facebook"},
    {AdPlatform::google, "google", "Google Ads", AdPlatformCategory::ads, "google"},
    {AdPlatform::tiktok, "tiktok", "TikTok Ads", AdPlatformCategory::ads, "tiktok"},
    {AdPlatform::pinterest, "pinterest", "Pinterest Ads", AdPlatformCategory::ads, "pinterest"},
    {AdPlatform::linkedin, "linkedin", "LinkedIn Ads", AdPlatformCategory::ads, "linkedin"},
    {AdPlatform::shopify, "shopify", "Shopify", AdPlatformCategory::commerce, "shopify"},
};

const PlatformInfo &info(AdPlatform platform)
{
    for (const auto &p : kPlatforms) {
        if (p.platform == platform)
            return p;
    }
    // Reached only by a value without a row. The function returns a reference and has to name some
    // row, so such a value takes the first, which is Meta.
    return kPlatforms[0];
}

} // namespace

const QList<AdPlatform> &allAdPlatforms()
{
    // Built once, on the first call, and then shared, so a returned reference stays valid between
    // calls.
    static const QList<AdPlatform> all = [] {
        QList<AdPlatform> list;
        for (const auto &p : kPlatforms)
            list.append(p.platform);
        return list;
    }();
    return all;
}

QString toWire(AdPlatform platform)
{
    return QString::fromLatin1(info(platform).id);
}

std::optional<AdPlatform> adPlatformTryFromId(const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    for (const auto &p : kPlatforms) {
        if (id == QLatin1String(p.id))
            return p.platform;
    }
    return std::nullopt;
}

AdPlatform adPlatformFromId(const QString &id)
{
    return adPlatformTryFromId(id).value_or(AdPlatform::meta);
}

QString label(AdPlatform platform)
{
    return QString::fromLatin1(info(platform).label);
}

QString labelForId(const QString &id)
{
    if (const std::optional<AdPlatform> platform = adPlatformTryFromId(id))
        return label(*platform);
    // Trimming affects only the name shown for an id that was not found: " snapchat " becomes
    // "snapchat", and an id of spaces alone becomes "Unknown platform".
    const QString trimmed = id.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Unknown platform") : trimmed;
}

AdPlatformCategory category(AdPlatform platform)
{
    return info(platform).category;
}

QString logoAsset(AdPlatform platform)
{
    return QStringLiteral("images/platforms/") + QString::fromLatin1(info(platform).logo)
        + QStringLiteral(".svg");
}
