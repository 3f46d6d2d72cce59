/*
 * Supplies platform-dependent wording and option lists for campaigns. A PlatformCampaignVocab
 * holds nothing but its platform, and its methods branch on that value to pick a text.
 * objectiveOptions builds the list that resolveObjective then searches, so the order of that list
 * decides the fallback. formatTargetingSize chooses which figures of a search result to show and
 * hands them to compactTargetingNumber for writing. CreativeCta keeps shared button lists that its
 * lookups read; they are built once and then only read, so calls may come in any order.
 */
#include "src/features/campaigns/models/campaign_vocab.h"

#include "src/features/campaigns/models/campaign_fields.h"

#include <cmath>

namespace {
bool isGoogle(AdPlatform p) { return p == AdPlatform::google; }
bool isLinkedIn(AdPlatform p) { return p == AdPlatform::linkedin; }
} // namespace

// On LinkedIn the word "Campaign" names the level below this one, the level adSetLabel returns. A
// text that mentions both levels has to take both words from the same vocab, or the two levels end
// up with the same name.
QString PlatformCampaignVocab::campaignLabel() const
{
    return isLinkedIn(m_platform) ? QStringLiteral("Campaign group") : QStringLiteral("Campaign");
}

QString PlatformCampaignVocab::campaignLabelPlural() const
{
    return isLinkedIn(m_platform) ? QStringLiteral("Campaign groups") : QStringLiteral("Campaigns");
}

QString PlatformCampaignVocab::adSetLabel() const
{
    switch (m_platform) {
    case AdPlatform::google: case AdPlatform::tiktok: case AdPlatform::pinterest: return QStringLiteral("Ad group");
    case AdPlatform::linkedin: return QStringLiteral("Campaign");
    // Meta and Shopify end up here, as does an enum value without a case of its own.
    default: return QStringLiteral("Ad set");
    }
}

QString PlatformCampaignVocab::adSetLabelPlural() const
{
    // Appending "s" holds only while the texts of adSetLabel have regular plurals: "Ad group"
    // gives "Ad groups", and on LinkedIn "Campaign" gives "Campaigns". A label with another plural
    // needs its own branch here.
    return adSetLabel() + u's';
}

QString PlatformCampaignVocab::adLabel() const
{
    return isLinkedIn(m_platform) ? QStringLiteral("Creative") : QStringLiteral("Ad");
}

QString PlatformCampaignVocab::adLabelPlural() const
{
    // Rests on the same condition for adLabel: "Creative" gives "Creatives" and "Ad" gives "Ads".
    return adLabel() + u's';
}

QString PlatformCampaignVocab::firstAdSetName() const
{
    return isGoogle(m_platform) ? QStringLiteral("Ad group 1") : QStringLiteral("Prospecting");
}

bool PlatformCampaignVocab::singleAdSetPerCampaign() const { return isGoogle(m_platform); }
bool PlatformCampaignVocab::interestsAsKeywords() const { return isGoogle(m_platform); }

QString PlatformCampaignVocab::interestSectionTitle() const
{
    switch (m_platform) {
    case AdPlatform::google: return QStringLiteral("Keywords");
    case AdPlatform::linkedin: return QStringLiteral("Member interests / facets");
    case AdPlatform::tiktok: case AdPlatform::pinterest: return QStringLiteral("Interests");
    default: return QStringLiteral("Detailed targeting");
    }
}

QString PlatformCampaignVocab::interestSearchHint() const
{
    return isGoogle(m_platform) ? QStringLiteral("Search keywords…") : QStringLiteral("Search interests…");
}

QString PlatformCampaignVocab::interestIncludeLabel() const
{
    return isGoogle(m_platform) ? QStringLiteral("Include search terms that match") : QStringLiteral("Include people who match");
}

QString PlatformCampaignVocab::locationIncludeLabel() const
{
    return isGoogle(m_platform) ? QStringLiteral("Show ads to people in") : QStringLiteral("Include people in");
}

QString PlatformCampaignVocab::locationsSearchHint() const
{
    switch (m_platform) {
    case AdPlatform::google: case AdPlatform::meta: return QStringLiteral("Search countries, regions, cities, postcodes…");
    case AdPlatform::tiktok: return QStringLiteral("Search countries, provinces, cities…");
    case AdPlatform::pinterest: return QStringLiteral("Search countries, regions, metros…");
    case AdPlatform::linkedin: return QStringLiteral("Search countries, regions, cities…");
    default: return QStringLiteral("Search locations…");
    }
}

// The first option of each list matters beyond display, because resolveObjective falls back on it.
// Reordering a list therefore changes which objective replaces one the platform lacks. Within a
// platform no objective occurs twice, so an objective leads to a single label: traffic is "Search"
// on Google and "Consideration" on Pinterest.
QList<PlatformObjectiveOption> PlatformCampaignVocab::objectiveOptions() const
{
    using O = CampaignObjective;
    // The hints contain "·", which takes two bytes in UTF-8, so they must be decoded with
    // fromUtf8; a Latin-1 conversion would show two wrong characters. A null hint becomes an
    // absent one rather than an empty string, as for Shopify.
    auto opt = [](O o, const char *label, const char *hint) {
        return PlatformObjectiveOption{o, QString::fromUtf8(label), hint ? std::optional<QString>(QString::fromUtf8(hint)) : std::nullopt};
    };
    switch (m_platform) {
    case AdPlatform::meta:
        return {opt(O::awareness, "Awareness", "OUTCOME_AWARENESS · reach & brand"),
                opt(O::traffic, "Traffic", "OUTCOME_TRAFFIC · link clicks"),
                opt(O::engagement, "Engagement", "OUTCOME_ENGAGEMENT · post engagement"),
                opt(O::leads, "Leads", "OUTCOME_LEADS"),
                opt(O::sales, "Sales", "OUTCOME_SALES · conversions"),
                opt(O::appPromotion, "App promotion", "OUTCOME_APP_PROMOTION")};
    case AdPlatform::google:
        return {opt(O::traffic, "Search", "Search network · keywords"),
                opt(O::awareness, "Display", "Display network · awareness")};
    case AdPlatform::tiktok:
        return {opt(O::awareness, "Reach", "REACH · brand awareness"), opt(O::traffic, "Traffic", "TRAFFIC · website clicks")};
    case AdPlatform::pinterest:
        return {opt(O::awareness, "Awareness", "AWARENESS"), opt(O::traffic, "Consideration", "CONSIDERATION · traffic"),
                opt(O::engagement, "Video view", "VIDEO_VIEW"), opt(O::sales, "Web conversion", "WEB_CONVERSION · requires tag")};
    case AdPlatform::linkedin:
        return {opt(O::awareness, "Brand awareness", "BRAND_AWARENESS · CPM"), opt(O::traffic, "Website visits", "WEBSITE_VISIT · CPC"),
                opt(O::engagement, "Engagement", "ENGAGEMENT")};
    case AdPlatform::shopify:
        return {opt(O::traffic, "Traffic", nullptr)};
    }
    // Reached for a platform value without a case above. The empty list makes resolveObjective
    // return its argument unchanged.
    return {};
}

CampaignObjective PlatformCampaignVocab::resolveObjective(CampaignObjective objective) const
{
    const QList<PlatformObjectiveOption> options = objectiveOptions();
    for (const PlatformObjectiveOption &o : options) {
        if (o.objective == objective)
            return objective;
    }
    // For example, leads on Google is not in the list and becomes traffic, while leads on TikTok
    // becomes awareness. The empty check must come first, since first() may not be called on an
    // empty list.
    return options.isEmpty() ? objective : options.first().objective;
}

QString compactTargetingNumber(qint64 n)
{
    auto scaled = [](double q, const char *unit) -> QString {
        // From 10 upwards whole (halves away from zero), below 10 one decimal.
        const QString digits = q >= 10 ? QString::number(std::llround(q)) : QString::number(q, 'f', 1);
        return digits + QLatin1String(unit);
    };
    // The largest unit is tested first, so 2 340 000 gives "2.3M" and not a count of thousands.
    // Below a million, 45 300 is scaled to 45.3 and gives "45K", while 4 530 gives "4.5K".
    if (n >= 1'000'000)
        return scaled(double(n) / 1'000'000.0, "M");
    // Negative numbers also take this branch and are written out in full.
    if (n < 1'000)
        return QString::number(n);
    return scaled(double(n) / 1'000.0, "K");
}

// Several kinds of size can be present at once, and the first that applies wins: search volume,
// then the bounds, then the single size. An empty string means that none of them held a usable
// number.
QString formatTargetingSize(const QVariantMap &result)
{
    // A size that is present but not a number is treated as absent rather than failing the row.
    auto size = [&result](const char *key, const char *fallback = nullptr) -> std::optional<qint64> {
        // The camel-case key is tried before the snake-case one. A value under the first key that
        // is no finite number does not end the search; the second key still gets its turn.
        for (const char *k : {key, fallback}) {
            if (!k)
                continue;
            const QVariant v = result.value(QLatin1String(k));
            // Infinity and NaN must be kept out before the cast, since converting them to an
            // integer is undefined. Fractions are cut off, so 45 000.7 counts as 45 000.
            if (campaign_fields::isNumber(v) && std::isfinite(v.toDouble()))
                return qint64(std::trunc(v.toDouble()));
        }
        return std::nullopt;
    };
    const auto lower = size("audienceSizeLower", "audience_size_lower_bound");
    const auto upper = size("audienceSizeUpper", "audience_size_upper_bound");
    const auto single = size("audienceSize", "audience_size");
    const auto volume = size("avgMonthlySearches");
    if (volume)
        return compactTargetingNumber(*volume);
    if (!lower && !upper)
        return single ? compactTargetingNumber(*single) : QString();
    if (lower && upper) {
        // Equal bounds are shown as one figure. Otherwise 45 000 and 52 300 give "45K – 52K".
        if (*lower == *upper)
            return compactTargetingNumber(*lower);
        return compactTargetingNumber(*lower) + QStringLiteral(" – ") + compactTargetingNumber(*upper);
    }
    // Just one bound is known here, and it is shown as if it were the size itself.
    return compactTargetingNumber(lower ? *lower : *upper);
}

// The lists are function statics, built on the first call, so the returned reference stays valid
// until the program ends. Keys and labels are independent texts: "installApp" is shown as "Install
// now", so neither can be derived from the other. Google, Pinterest and Shopify share the empty
// list.
const QList<CreativeCta> &CreativeCta::forPlatform(AdPlatform platform)
{
    auto c = [](const char *key, const char *label) { return CreativeCta{QLatin1String(key), QLatin1String(label)}; };
    static const QList<CreativeCta> meta{
        c("shopNow", "Shop now"), c("learnMore", "Learn more"), c("signUp", "Sign up"), c("orderNow", "Order now"),
        c("buyNow", "Buy now"), c("getOffer", "Get offer"), c("bookNow", "Book now"), c("contactUs", "Contact us"),
        c("subscribe", "Subscribe"), c("applyNow", "Apply now"), c("getQuote", "Get quote"), c("download", "Download"),
        c("watchMore", "Watch more"), c("installApp", "Install now"), c("useApp", "Use app")};
    static const QList<CreativeCta> tiktok{
        c("shopNow", "Shop now"), c("learnMore", "Learn more"), c("signUp", "Sign up"), c("orderNow", "Order now"),
        c("getQuote", "Get quote"), c("bookNow", "Book now"), c("contactUs", "Contact us"), c("subscribe", "Subscribe"),
        c("applyNow", "Apply now"), c("download", "Download"), c("watchMore", "Watch more"), c("installApp", "Install now")};
    static const QList<CreativeCta> linkedin{
        c("learnMore", "Learn more"), c("shopNow", "Shop now"), c("buyNow", "Buy now"), c("signUp", "Sign up"),
        c("register", "Register"), c("requestDemo", "Request demo"), c("applyNow", "Apply now"), c("download", "Download"),
        c("getQuote", "Get quote"), c("subscribe", "Subscribe"), c("join", "Join"), c("attend", "Attend"),
        c("seeMore", "See more")};
    static const QList<CreativeCta> none;
    switch (platform) {
    case AdPlatform::meta: return meta;
    case AdPlatform::tiktok: return tiktok;
    case AdPlatform::linkedin: return linkedin;
    default: return none;
    }
}

std::optional<QString> CreativeCta::defaultKey(AdPlatform platform)
{
    if (forPlatform(platform).isEmpty())
        return std::nullopt;
    // Every non-empty list above contains this key. A new list must contain it too, or the default
    // would name a button the platform does not offer.
    return QStringLiteral("learnMore");
}

std::optional<CreativeCta> CreativeCta::fromLabel(AdPlatform platform, const QString &label)
{
    // Only the ends are trimmed, so " SHOP NOW " finds "Shop now" but a doubled blank inside the
    // label does not match. An empty label finds nothing, because no button has an empty one.
    const QString wanted = label.trimmed().toLower();
    for (const CreativeCta &cta : forPlatform(platform)) {
        if (cta.label.toLower() == wanted)
            return cta;
    }
    return std::nullopt;
}
