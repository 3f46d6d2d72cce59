#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/campaigns/models/ad_creative_draft.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/campaigns/models/creative_records.h"
#include "src/features/campaigns/models/creative_specs.h"
#include "src/features/studio/models/studio_records.h"
#include "src/features/studio/models/studio_text_layer.h"
#include "src/features/studio/services/studio_creative_source.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class CampaignService;
class CreativeService;
class QWidget;
class StudioService;

// One finished studio output chosen for ads.
struct StudioAdCreative {
    StudioJob job;
    StudioJobOutput output;
    StudioTextLayer layer;

    bool isVideo() const { return output.isVideo(); }
    // "Studio · " and the prompt's first six words; "Studio · creative" for a blank prompt.
    QString defaultName() const;
};

// What the wizard works with, found by its opener.
struct AddToCampaignsServices {
    StudioService *studio = nullptr;
    CampaignService *campaigns = nullptr;
    CreativeService *creatives = nullptr;
    QString projectId;
    QString cta;                    // the studio's call-to-action label ("Shop now")
    std::optional<QString> logoUrl; // burned in with the text overlay
    // Asks for a TikTok identity by hand; without it the wizard offers no "Enter TikTok account".
    std::function<QCoro::Task<std::optional<CreativeDestination>>(QWidget *context, QList<BusinessCenter> centres)> enterTikTokIdentity{};
};

// One picked ad set.
struct AddToCampaignsTarget {
    Campaign campaign;
    AdGroup adGroup;
    QString key() const { return campaign.id + u'/' + adGroup.id; }
};

// The limit of one text over every picked platform that limits it: the strictest maximum (and
// the platform that sets it), the largest minimum and the shortest length shown in full.
struct AddToCampaignsLimit {
    std::optional<int> max;
    std::optional<QString> platform;
    std::optional<int> min;
    std::optional<int> shown;
    friend bool operator==(const AddToCampaignsLimit &, const AddToCampaignsLimit &) = default;
};

// The state and the rules of the add-to-campaigns wizard, shared by its three steps: picking
// ad sets of existing campaigns (Where), the ad's texts and each platform's settings (Ad), and
// the publishing run (Publish). It reads campaigns and ad sets and writes only through the
// creative and studio services; every ad it creates is paused. Asynchronous results change
// the state only while it exists: destroying it drops whatever is still under way.
class AddToCampaignsState : public QObject {
    Q_OBJECT
public:
    enum class Load { pending, failed, done };
    enum class Pair { waiting, working, done, failed };
    enum class Check { unticked, ticked, indeterminate };

    struct AdGroupLoad {
        Load state = Load::pending;
        QList<AdGroup> groups;
        QString error; // a sentence
    };
    struct DestinationRequest {
        Load state = Load::pending;
        CreativeDestinations result;
        QString error; // a sentence
        quint64 generation = 0;
    };
    struct PlatformSetup {
        AdPlatform platform = AdPlatform::meta;
        StudioRatio ratio = StudioRatio::square;
        std::optional<QString> cta;
        std::map<QString, std::optional<CreativeDestination>> chosen;
        QStringList accounts; // in the order their requests started
        QHash<QString, DestinationRequest> destinations;
        QHash<QString, QStringList> missingScopes;
    };
    struct Progress {
        Pair state = Pair::waiting;
        QString stage;
        std::optional<QString> error;
    };
    struct PlatformChip {
        AdPlatform platform;
        int count = 0;
    };

    // The pauses before the second and third try of a destination request that failed on the
    // network (tests shorten them).
    std::chrono::milliseconds retryUnit{600};

    AddToCampaignsState(AddToCampaignsServices services, QList<StudioAdCreative> creatives, QObject *parent = nullptr);
    ~AddToCampaignsState() override;

    const AddToCampaignsServices &services() const { return m_services; }
    const QList<StudioAdCreative> &creatives() const { return m_creatives; }
    int step() const { return m_step; }
    bool publishing() const { return m_publishing; }
    const std::optional<QString> &error() const { return m_error; }

    // ---- derived values
    bool many() const { return m_creatives.size() > 1; }
    const StudioAdCreative &first() const { return m_creatives.first(); }
    bool anyImage() const;
    bool anyVideo() const;
    QString formatWords() const; // "an image", "a video", "image and video"
    int adCount() const { return int(m_targets.size()) * int(m_creatives.size()); }
    QStringList keys() const;
    bool canBurn() const;
    QList<AdPlatform> platforms() const;
    QString title() const;
    QString subtitle() const;

    // ---- Where
    // Starts the campaign list once; later calls do nothing.
    void loadCampaigns();
    Load campaignsState() const { return m_campaignsState; }
    const QString &campaignsError() const { return m_campaignsError; }
    const QList<Campaign> &allCampaigns() const { return m_all; }
    QList<Campaign> candidates() const;
    std::optional<QString> hiddenReason(const Campaign &campaign) const;
    bool fits(const Campaign &campaign) const { return !hiddenReason(campaign); }
    bool isLinkedInGroup(const Campaign &campaign) const;
    std::optional<QString> linkedInBlock(const std::optional<QString> &adFormat, const std::optional<QString> &platformObjective) const;
    QString hiddenWords(const QMap<QString, int> &counts) const;
    // "<h> campaign(s) hidden — …." or empty when every candidate fits.
    QString hiddenLine() const;
    static QString objectiveLabel(CampaignObjective objective);
    // None when the whole step is a message instead (no campaigns, none fits).
    std::optional<QString> wholeNote() const;
    // The chips of the platforms whose campaigns are listed; a campaign of a platform Brisko does
    // not know counts under none.
    QList<PlatformChip> platformChips() const;
    // The listed campaigns: those that fit, under the platform filter and the search. A campaign
    // of a platform Brisko does not know is listed (under "All") but takes no pick.
    QList<Campaign> shownCampaigns() const;
    // Why a listed campaign takes no pick (its platform is unknown); none when it takes one.
    static std::optional<QString> unpickableReason(const Campaign &campaign);
    const std::optional<AdPlatform> &platformFilter() const { return m_platformFilter; }
    void setPlatformFilter(std::optional<AdPlatform> platform);
    void tapPlatformChip(AdPlatform platform);
    const QString &query() const { return m_query; }
    void setQuery(const QString &text);

    bool isExpanded(const QString &campaignId) const { return m_expanded.contains(campaignId); }
    void toggleExpanded(const Campaign &campaign);
    // The campaign's offered ad sets, requested on first use.
    const AdGroupLoad &adGroups(const Campaign &campaign);
    // Requests the ad sets again after a failure.
    void retryAdGroups(const Campaign &campaign);
    int pickedIn(const QString &campaignId) const;
    Check checkOf(const Campaign &campaign);
    // Selects every ad set of the campaign (opening its row) or clears them, once they are loaded.
    void toggleCampaign(const Campaign &campaign, bool select);
    void toggleAdGroup(const Campaign &campaign, const AdGroup &adGroup);
    void removeTarget(const QString &key);
    void clearTargets();
    bool isPicked(const QString &key) const { return m_targetIndex.contains(key); }
    const QList<AddToCampaignsTarget> &targets() const { return m_targets; }
    QString selectionLine() const; // "Nothing yet" or "3 ads · 1 campaign · 1 platform"

    // ---- Ad
    void toAdStep();
    void back();
    QString name, headline, message, link, description, businessName;
    QStringList names; // per creative
    bool withCopy = false;
    void setWithCopy(bool on);
    // Redraws the step after a text changed.
    void touched() { emit changed(); }
    // Whether any of the ad's texts differs from what the wizard offered.
    bool adTextsEdited() const { return adTexts() != m_offeredTexts; }

    const std::map<AdPlatform, PlatformSetup> &setups() const { return m_setups; }
    PlatformSetup *setupOf(AdPlatform platform);
    void setRatio(AdPlatform platform, StudioRatio ratio);
    void setCta(AdPlatform platform, const QString &key);
    void choose(AdPlatform platform, const QString &accountId, const QString &destinationId);
    // (Re)starts one account's destination request from its first try.
    void loadDestinations(AdPlatform platform, const QString &accountId);
    // Adds a TikTok identity by hand through the services' dialog.
    void enterIdentity(QWidget *context, const QString &accountId);
    // Puts a hand-entered identity into the account's list and chooses it.
    void addIdentity(const QString &accountId, const CreativeDestination &identity);

    AddToCampaignsLimit limit(const QString &key) const;
    static QString normalisedLink(const QString &text);
    QString normalisedLink() const { return normalisedLink(link); }
    static QString destinationLabel(AdPlatform platform);
    static QString plural(const QString &label);
    const StudioAdCreative &preview() const;
    AdCreativeDraft draftFor(AdPlatform platform, const QString &accountId, std::optional<PickedCreative> file = {},
                             std::optional<QString> format = {}, std::optional<QString> name = {}) const;
    // Whether the creative's text overlay is burned in (the switch, an image, some text).
    bool burnsIn(const StudioAdCreative &creative) const;

    // ---- Publish
    std::optional<QString> blocker(AdPlatform platform) const;
    // The run; with blockers it stays on the Ad step with `error` set.
    void publish(bool retryFailed = false);
    // Back to the Ad step with the uploads forgotten.
    void editTheAd();
    const Progress *progressOf(const QString &pairKey) const;
    int countOf(Pair state) const;
    // The ads still to create: created pairs are never created again.
    int toCreate() const;
    QString headlineText() const;

signals:
    void changed();

private:
    QStringList adTexts() const;

    QStringList m_offeredTexts; // the ad's texts as the wizard offered them
    struct AdGroupRequest {
        AdGroupLoad load;
        quint64 generation = 0;
    };

    QCoro::Task<> runCampaigns();
    QCoro::Task<> runAdGroups(Campaign campaign, quint64 generation);
    QCoro::Task<> runDestinations(AdPlatform platform, QString accountId, quint64 generation);
    QCoro::Task<> runIdentity(QPointer<QWidget> context, QString accountId);
    QCoro::Task<> run(bool retryFailed);
    QCoro::Task<> runPair(QString pairKey);
    void addTarget(const AddToCampaignsTarget &target);
    void setPair(const QString &key, Pair state, const QString &stage = {}, std::optional<QString> error = {});
    void recomputeGroups();
    const AddToCampaignsTarget *targetOf(const QString &key) const;

    AddToCampaignsServices m_services;
    QList<StudioAdCreative> m_creatives;
    int m_step = 0;
    bool m_publishing = false;
    std::optional<QString> m_error;

    Load m_campaignsState = Load::pending;
    bool m_campaignsStarted = false;
    QList<Campaign> m_all;
    QString m_campaignsError;
    QSet<QString> m_groupsWithChildren;
    // Per campaign of m_all: whether it is a candidate, and why it is hidden (none when it
    // fits). The campaigns and the creatives are fixed once loaded, so a keystroke in the search
    // reads this instead of judging five hundred campaigns again.
    struct Standing {
        bool candidate = false;
        std::optional<QString> hidden;
    };
    QList<Standing> m_standing;
    void recomputeStanding();
    QHash<QString, AdGroupRequest> m_adGroupCache;
    QHash<QString, bool> m_pendingToggles; // campaign id -> select, once its ad sets are there
    QSet<QString> m_expanded;
    QList<AddToCampaignsTarget> m_targets;
    QSet<QString> m_targetIndex;
    std::optional<AdPlatform> m_platformFilter;
    QString m_query;

    std::map<AdPlatform, PlatformSetup> m_setups;
    QHash<QString, Progress> m_progress;
    QHash<QString, StudioCreativePick> m_picks;     // one run
    QHash<QString, UploadedCreative> m_uploads;     // until "Edit the ad"
    quint64 m_generation = 0;
};
