#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/core/ads/campaign_enums.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// One objective a platform offers, with the platform's own name of it as a hint.
struct PlatformObjectiveOption {
    CampaignObjective objective;
    QString label;
    std::optional<QString> hint;
};

// Each platform's words for the levels of a campaign, its objectives and its targeting. Fixed
// data; cheap to make on every use.
class PlatformCampaignVocab {
public:
    static PlatformCampaignVocab of(AdPlatform platform) { return PlatformCampaignVocab(platform); }

    AdPlatform platform() const { return m_platform; }

    QString campaignLabel() const;
    QString campaignLabelPlural() const;
    QString adSetLabel() const;
    QString adSetLabelPlural() const;
    QString adLabel() const;
    QString adLabelPlural() const;
    QString firstAdSetName() const;
    bool singleAdSetPerCampaign() const;  // Google
    bool interestsAsKeywords() const;     // Google

    QString interestSectionTitle() const;
    QString interestSearchHint() const;
    QString interestIncludeLabel() const;
    QString locationSectionTitle() const { return QStringLiteral("Locations"); }
    QString locationIncludeLabel() const;
    QString locationsSearchHint() const;

    QList<PlatformObjectiveOption> objectiveOptions() const;
    // The objective when the platform offers it, else the objective of its first option.
    CampaignObjective resolveObjective(CampaignObjective objective) const;

private:
    explicit PlatformCampaignVocab(AdPlatform platform) : m_platform(platform) {}
    AdPlatform m_platform;
};

// The audience size of a targeting search result: a range, one size or a search volume, in
// compact form ("1.2M – 1.5M", "45K"); empty when the result carries none. A size that is not a
// number counts as absent.
QString formatTargetingSize(const QVariantMap &result);
// 999 → "999", 1 000 → "1.0K", 10 500 000 → "11M".
QString compactTargetingNumber(qint64 n);

// A call-to-action button a platform offers.
struct CreativeCta {
    QString key;   // the wire id in creative payloads
    QString label;

    static const QList<CreativeCta> &forPlatform(AdPlatform platform);
    // "learnMore" where the platform offers buttons, else none.
    static std::optional<QString> defaultKey(AdPlatform platform);
    // The option whose label matches, ignoring case and surrounding blanks.
    static std::optional<CreativeCta> fromLabel(AdPlatform platform, const QString &label);

    friend bool operator==(const CreativeCta &, const CreativeCta &) = default;
};
