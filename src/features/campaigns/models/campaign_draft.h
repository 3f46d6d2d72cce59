#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/core/ads/campaign_enums.h"
#include "src/features/campaigns/models/ad_creative_draft.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <optional>

// The draft of a new campaign as the create-campaign sheet edits it: one campaign on one ad
// platform with one or more ad sets, each with its audience and its one ad. Plain data and the
// rules that change it, validate it and turn it into the creation request; nothing here talks
// to the server or knows a widget.

// What the editor area shows: the campaign, or the audience or the ad of one ad set.
enum class WizardFocusKind { campaign, adSet, creative };

struct WizardFocus {
    WizardFocusKind kind = WizardFocusKind::adSet;
    QString adSetId; // empty for the campaign
    friend bool operator==(const WizardFocus &, const WizardFocus &) = default;
};

// One ad set of the draft with its one ad.
struct AdSetDraft {
    QString id;       // "as_<n>", local to one sheet, never sent
    QString nameText; // as typed
    QList<QVariantMap> interests; // audience entries as the search reported them (keywords on Google)
    QList<QVariantMap> locations;
    int ageMin = 18;
    int ageMax = 65;
    AdCreativeDraft creative;
    QString adNameText = QStringLiteral("Link ad");

    // The name trimmed, "Untitled" when blank.
    QString name() const;
    // The first location's non-empty "countryCode".
    std::optional<QString> countryHint() const;
    // The picked locations as sent: id, name, type and countryCode; entries without an id dropped.
    QVariantList locationPayload() const;
    // The two-letter codes of the picked countries, upper case, once each, in order.
    QStringList geoCountries() const;
    // A picked file, a YouTube video or a text ad.
    bool hasCreative() const;
    bool isComplete() const { return !interests.isEmpty() && !locations.isEmpty(); }
    QVariantMap toAdSetPayload() const;
    // A copy under `newId`: audience, ages and copy text kept; media, identity and call to
    // action left for the user to choose again.
    AdSetDraft duplicate(const QString &newId) const;
};

struct CampaignDraft {
    static const QStringList &currencies(); // USD, EUR, GBP, AUD, CAD

    AdPlatform platform = AdPlatform::meta;
    QList<AdSetDraft> adSets;
    std::optional<QString> accountId;
    QString name = QStringLiteral("New campaign");
    CampaignObjective objective = CampaignObjective::traffic;
    BudgetType budgetType = BudgetType::daily;
    QString budgetText = QStringLiteral("50");
    QString currency = QStringLiteral("USD");
    WizardFocus focus;
    std::optional<QString> error;
    // The field the error is about, where the keyboard goes: "budget", "name", "account",
    // "interests" or "locations" (empty with no error).
    QString errorField;
    int adSetSeq = 1;

    // A draft on `platform` (Meta when none or Shopify) with its first ad set, focused on its audience.
    static CampaignDraft start(std::optional<AdPlatform> platform);

    // A fresh ad set under the next local id, its ad in the objective's first format.
    AdSetDraft newAdSet(const QString &name);
    // Another platform starts afresh (its first ad set, no account); the selected one changes nothing.
    // True when the draft changed.
    bool changePlatform(AdPlatform platform);
    // Appends "<ad-set label> <n>"; on Google, where a campaign takes one ad group, adds nothing
    // and gives the notice to show.
    std::optional<QString> addAdSet();
    void duplicateAdSet(const QString &id);
    // Only while more than one ad set remains.
    void removeAdSet(const QString &id);
    // Lets go of every ad set's media, freed off the window's thread (AdCreativeDraft::dropFile).
    void dropFiles();
    void focusCampaign();
    void focusAdSet(const QString &id);
    void focusAd(const QString &id);

    // The focused ad set: the one the focus names, else the first.
    AdSetDraft *focusedAdSet();
    const AdSetDraft *focusedAdSet() const;
    AdSetDraft *adSet(const QString &id);

    // "New campaign" while the name is blank, else the name trimmed.
    QString campaignTitle() const;
    // The budget when it is a positive number.
    std::optional<double> budget() const;
    // Checks what creation needs, in order; the first failure sets the error and the focus.
    bool validate();
    // The `args` of "createCampaignFromManager" (the account must be chosen).
    QVariantMap requestArgs() const;
    bool duplicationOffered() const { return platform != AdPlatform::google; }
};

// The created ad sets' ids in request order, as the creation's reply gives them.
QStringList createdAdSetIds(const QVariantMap &result);

// What the user reads for a failed creation. A creation that timed out may still have been made,
// so it says so instead of inviting a second one.
QString friendlyCreateError(const std::exception &error, AdPlatform platform);

// The ad platforms a campaign can be created on, in order (never Shopify).
const QList<AdPlatform> &creatableAdPlatforms();
