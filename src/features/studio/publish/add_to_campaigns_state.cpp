/*
 * Holds the state behind the wizard that puts studio creatives into existing campaigns: loading
 * campaigns and ad sets, picking targets, and collecting texts, ratios and destinations per
 * platform. Campaigns are sorted into shown, hidden with a reason, or folded into a LinkedIn
 * group, and the picked ad sets then decide which platforms and accounts need a setup. Loads are
 * coroutines that check the object still exists after a wait; ad-set and destination requests also
 * carry a generation number, so an outdated answer is dropped. Changes are announced through
 * changed(), and draftFor turns the collected fields into what publishing validates and sends.
 */
#include "src/features/studio/publish/add_to_campaigns_state.h"

#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/screens/creative_composer.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"

#include "cloud/cloud_error.h"
#include "cloud/coro_wait.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

// Reason keys shared by hiddenReason, which returns them, and hiddenWords, which counts them. The
// two LinkedIn keys must stay equal to "linkedin_" plus what linkedInBlock returns, "lead" or
// "format".
const QString kGoogle = QStringLiteral("google");
const QString kObjective = QStringLiteral("objective");
const QString kLinkedInLead = QStringLiteral("linkedin_lead");
const QString kLinkedInFormat = QStringLiteral("linkedin_format");

// Adds an s unless the count is exactly 1, so 0 gives "0 ads" and 1 gives "1 ad". It suits nouns
// with a regular plural.
QString plain(const QString &noun, qsizetype n) { return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s")); }

// What the user reads after "Couldn’t load campaigns: " and for a failed ad-set list.
QString readFailure(const std::exception &error)
{
    // The raw error goes to the log; the user gets one of two plain sentences. The cast yields
    // null for errors that are not cloud errors, and those take the general sentence.
    qWarning().noquote() << "[studio] publishing: a read failed:" << error.what();
    if (const auto *cloudError = dynamic_cast<const cloud::Error *>(&error);
        cloudError && cloudError->code() == QLatin1String("permission-denied"))
        return QStringLiteral("you no longer have access to this client.");
    return QStringLiteral("the workspace could not read them. Try again.");
}

// Retried: the failures a second try may get past.
bool retriable(const QString &code)
{
    // An empty code, as left by an exception that carries none, is not retried.
    return code == QLatin1String("unavailable") || code == QLatin1String("deadline-exceeded") || code == QLatin1String("network");
}

} // namespace

// Uses the first six words of the prompt, with runs of white space and line breaks reduced to
// single spaces. A blank prompt falls back to a fixed name.
QString StudioAdCreative::defaultName() const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = job.prompt.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("Studio \u00b7 creative");
    return QStringLiteral("Studio \u00b7 ") + words.mid(0, 6).join(u' ');
}

AddToCampaignsState::AddToCampaignsState(AddToCampaignsServices services, QList<StudioAdCreative> creatives, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_creatives(std::move(creatives))
{
    Q_ASSERT(!m_creatives.isEmpty());
    name = m_creatives.isEmpty() ? QString() : first().defaultName();
    for (const StudioAdCreative &c : std::as_const(m_creatives)) {
        names << c.defaultName();
        // The first creative with a non-blank headline in its text layer supplies the ad's
        // headline; later ones do not replace it.
        if (headline.isEmpty() && !c.layer.headline.trimmed().isEmpty())
            headline = c.layer.headline.trimmed();
    }
    withCopy = canBurn();
    // This snapshot has to come last, after name, names and headline are filled, so that it holds
    // the texts as the wizard first offered them.
    m_offeredTexts = adTexts();
}

// The order and number of entries matter to a comparison with m_offeredTexts: six shared texts
// first, then one name per creative.
QStringList AddToCampaignsState::adTexts() const
{
    return QStringList{name, headline, message, link, description, businessName} + names;
}

AddToCampaignsState::~AddToCampaignsState() = default;

// ---------------------------------------------------------------- derived values

bool AddToCampaignsState::anyImage() const
{
    return std::ranges::any_of(m_creatives, [](const StudioAdCreative &c) { return !c.isVideo(); });
}

bool AddToCampaignsState::anyVideo() const
{
    return std::ranges::any_of(m_creatives, [](const StudioAdCreative &c) { return c.isVideo(); });
}

QString AddToCampaignsState::formatWords() const
{
    if (anyImage() && anyVideo())
        return QStringLiteral("image and video");
    return anyVideo() ? QStringLiteral("a video") : QStringLiteral("an image");
}

// Ad sets form the outer loop, so 2 ad sets and 3 creatives give 6 keys, with #0, #1 and #2 of the
// first ad set ahead of the second. run() publishes in this order, and runPair takes the keys
// apart again.
QStringList AddToCampaignsState::keys() const
{
    QStringList out;
    for (const AddToCampaignsTarget &t : m_targets)
        for (int i = 0; i < m_creatives.size(); ++i)
            out << t.key() + u'#' + QString::number(i);
    return out;
}

bool AddToCampaignsState::canBurn() const
{
    return std::ranges::any_of(m_creatives, [](const StudioAdCreative &c) { return !c.isVideo() && !c.layer.isEmpty(); });
}

// Platforms come in the order they were first picked, without repeats; error lines and setups
// follow the same order.
QList<AdPlatform> AddToCampaignsState::platforms() const
{
    QList<AdPlatform> out;
    for (const AddToCampaignsTarget &t : m_targets)
        if (!out.contains(t.campaign.platform))
            out << t.campaign.platform;
    return out;
}

QString AddToCampaignsState::title() const
{
    return many() ? QStringLiteral("Add %1 creatives to campaigns").arg(m_creatives.size()) : QStringLiteral("Add to campaigns");
}

QString AddToCampaignsState::subtitle() const
{
    return many() ? QStringLiteral("One paused ad per creative in each ad set. Nothing spends until you switch it on.")
                  : QStringLiteral("One paused ad per ad set. Nothing spends until you switch it on.");
}

// ---------------------------------------------------------------- Where

void AddToCampaignsState::loadCampaigns()
{
    if (m_campaignsStarted)
        return;
    // Set before the request starts, so a second call during the wait does not send another one.
    m_campaignsStarted = true;
    runCampaigns();
}

QCoro::Task<> AddToCampaignsState::runCampaigns()
{
    QPointer self(this);
    std::optional<QList<Campaign>> loaded;
    QString failure;
    try {
        auto call = m_services.campaigns->getCampaigns(m_services.projectId);
        loaded = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = readFailure(error);
    }
    if (!self)
        co_return;
    if (loaded) {
        m_all = std::move(*loaded);
        m_campaignsState = Load::done;
        // Groups first: recomputeStanding reads m_groupsWithChildren to tell members of a group
        // from campaigns of their own.
        recomputeGroups();
        recomputeStanding();
    } else {
        m_campaignsError = failure;
        m_campaignsState = Load::failed;
    }
    emit changed();
}

// Two passes are needed because a child may come before its group in the list. A child whose group
// is not among the loaded campaigns is not recorded, so it remains a campaign of its own.
void AddToCampaignsState::recomputeGroups()
{
    QSet<QString> linkedIn;
    for (const Campaign &c : std::as_const(m_all))
        if (c.platform == AdPlatform::linkedin && c.externalId)
            linkedIn.insert(*c.externalId);
    m_groupsWithChildren.clear();
    for (const Campaign &c : std::as_const(m_all))
        if (c.platform == AdPlatform::linkedin && c.parentCampaignGroupId && linkedIn.contains(*c.parentCampaignGroupId))
            m_groupsWithChildren.insert(*c.parentCampaignGroupId);
}

// m_standing runs parallel to m_all, one entry per campaign at the same index, so a campaign that
// is skipped over must still append its entry.
void AddToCampaignsState::recomputeStanding()
{
    m_standing.clear();
    m_standing.reserve(m_all.size());
    for (const Campaign &c : std::as_const(m_all)) {
        // A member of a synchronised group is one of the group's ad sets, not a campaign here.
        if (!c.knownPlatform()) {
            // Read as Meta by the campaign's reader: judged as nothing, picked as nothing.
            m_standing << Standing{true, std::nullopt};
            continue;
        }
        const bool member =
            c.platform == AdPlatform::linkedin && c.parentCampaignGroupId && m_groupsWithChildren.contains(*c.parentCampaignGroupId);
        // A group member is no candidate and gets no reason, which also keeps it out of the hidden
        // count.
        m_standing << Standing{!member, member ? std::nullopt : hiddenReason(c)};
    }
}

QList<Campaign> AddToCampaignsState::candidates() const
{
    QList<Campaign> out;
    for (int i = 0; i < m_all.size(); ++i)
        if (m_standing.value(i).candidate)
            out << m_all.at(i);
    return out;
}

// A campaign counts as a group when it is flagged as one or when another loaded campaign names it
// as its parent.
bool AddToCampaignsState::isLinkedInGroup(const Campaign &campaign) const
{
    return campaign.platform == AdPlatform::linkedin
        && (campaign.isCampaignGroup || (campaign.externalId && m_groupsWithChildren.contains(*campaign.externalId)));
}

// Compares without regard to case and returns the reason without its prefix. An unknown format
// blocks a video but not an image. With both kinds selected the result is a block: the video needs
// SINGLE_VIDEO, which the image test refuses.
std::optional<QString> AddToCampaignsState::linkedInBlock(const std::optional<QString> &adFormat,
                                                          const std::optional<QString> &platformObjective) const
{
    const QString format = adFormat.value_or(QString()).toUpper();
    if (platformObjective.value_or(QString()).toUpper() == QLatin1String("LEAD_GENERATION"))
        return QStringLiteral("lead");
    if (anyVideo() && format != QLatin1String("SINGLE_VIDEO"))
        return QStringLiteral("format");
    if (anyImage() && !format.isEmpty() && format != QLatin1String("UNSUPPORTED") && format != QLatin1String("STANDARD_UPDATE"))
        return QStringLiteral("format");
    return std::nullopt;
}

// The first matching reason wins, so a campaign is counted under one heading. nullopt means it can
// be shown.
std::optional<QString> AddToCampaignsState::hiddenReason(const Campaign &campaign) const
{
    // A Google campaign without a channel type passes this test and is judged by its objective
    // below.
    if (campaign.platform == AdPlatform::google && campaign.channelType && *campaign.channelType != QLatin1String("DISPLAY"))
        return kGoogle;
    if (!CreativeSpecs::supports(campaign.platform))
        return kObjective;
    const std::optional<QStringList> allowed = CreativeSpecs::allowedFormats(campaign.platform, toWire(campaign.objective));
    // With images and videos both selected the objective has to accept both formats. An objective
    // for which no formats are listed is hidden too.
    if (!allowed || (anyImage() && !allowed->contains(QStringLiteral("image"))) || (anyVideo() && !allowed->contains(QStringLiteral("video"))))
        return kObjective;
    // A group's own format is not judged; its children appear as ad sets and are filtered one by
    // one in runAdGroups.
    if (campaign.platform == AdPlatform::linkedin && !isLinkedInGroup(campaign))
        if (const auto block = linkedInBlock(campaign.adFormat, campaign.platformObjective))
            return QStringLiteral("linkedin_") + *block;
    return std::nullopt;
}

// The parts come in a fixed order whatever the map holds, and reasons with a count of 0 are left
// out.
QString AddToCampaignsState::hiddenWords(const QMap<QString, int> &counts) const
{
    QStringList parts;
    if (const int n = counts.value(kGoogle))
        parts << QStringLiteral("%1 Google Search, Shopping or Performance Max (Studio images go in Display campaigns)").arg(n);
    if (const int n = counts.value(kLinkedInLead))
        parts << QStringLiteral("%1 LinkedIn Lead Generation (LinkedIn needs a Lead Gen Form on those ads)").arg(n);
    if (const int n = counts.value(kLinkedInFormat))
        parts << QStringLiteral("%1 LinkedIn in another ad format \u2014 carousel, message, %2\u2026 (LinkedIn fixes a campaign\u2019s format)")
                     .arg(n)
                     .arg(anyVideo() ? QStringLiteral("image") : QStringLiteral("video"));
    if (const int n = counts.value(kObjective))
        parts << QStringLiteral("%1 whose objective can\u2019t take %2 ad").arg(n).arg(formatWords());
    return parts.join(QStringLiteral("; "));
}

// With 2 campaigns hidden for Google's channel and 1 for its objective, this starts "3 campaigns
// hidden" and lists the 2 and the 1 after it.
QString AddToCampaignsState::hiddenLine() const
{
    QMap<QString, int> counts;
    int hidden = 0;
    for (const Standing &s : m_standing)
        if (s.candidate && s.hidden) {
            ++counts[*s.hidden];
            ++hidden;
        }
    if (!hidden)
        return {};
    return QStringLiteral("%1 hidden \u2014 %2.").arg(plain(QStringLiteral("campaign"), hidden), hiddenWords(counts));
}

QString AddToCampaignsState::objectiveLabel(CampaignObjective objective)
{
    QString name;
    switch (objective) {
    case CampaignObjective::awareness: name = QStringLiteral("awareness"); break;
    case CampaignObjective::traffic: name = QStringLiteral("traffic"); break;
    case CampaignObjective::engagement: name = QStringLiteral("engagement"); break;
    case CampaignObjective::leads: name = QStringLiteral("leads"); break;
    case CampaignObjective::sales: name = QStringLiteral("sales"); break;
    case CampaignObjective::appPromotion: name = QStringLiteral("appPromotion"); break;
    }
    static const QRegularExpression hump(QStringLiteral("([a-z])([A-Z])"));
    // Splits a camel-case name at the hump before the case is changed: appPromotion becomes "app
    // Promotion" and then "App promotion".
    name.replace(hump, QStringLiteral("\\1 \\2"));
    return name.left(1).toUpper() + name.mid(1).toLower();
}

// Explains an empty list once loading has succeeded. One pickable campaign is enough for no note;
// a campaign on an unknown platform is listed but does not count as pickable.
std::optional<QString> AddToCampaignsState::wholeNote() const
{
    if (m_campaignsState != Load::done)
        return std::nullopt;
    for (int i = 0; i < m_all.size(); ++i)
        if (m_standing.value(i).candidate && !m_standing.value(i).hidden && m_all.at(i).knownPlatform())
            return std::nullopt;
    if (m_all.isEmpty())
        return QStringLiteral("This client has no campaigns yet. Create one in Campaigns, then add this creative to it.");
    return QStringLiteral("None of this client\u2019s campaigns can take %1 ad that Brisko publishes.").arg(formatWords());
}

QList<AddToCampaignsState::PlatformChip> AddToCampaignsState::platformChips() const
{
    QList<PlatformChip> chips;
    for (int i = 0; i < m_all.size(); ++i) {
        const Standing standing = m_standing.value(i);
        const Campaign &c = m_all.at(i);
        // Unknown platforms have to be left out, because their platform value reads as Meta and
        // would raise that chip's count.
        if (!standing.candidate || standing.hidden || !c.knownPlatform())
            continue;
        const auto it = std::ranges::find_if(chips, [&c](const PlatformChip &chip) { return chip.platform == c.platform; });
        if (it == chips.end())
            chips << PlatformChip{c.platform, 1};
        else
            ++it->count;
    }
    return chips;
}

QList<Campaign> AddToCampaignsState::shownCampaigns() const
{
    QList<Campaign> out;
    for (int i = 0; i < m_all.size(); ++i) {
        if (!m_standing.value(i).candidate || m_standing.value(i).hidden)
            continue;
        const Campaign &c = m_all.at(i);
        // Campaigns on an unknown platform are listed while no filter is set; with a filter they
        // drop out, even for Meta, whose value they carry.
        if (m_platformFilter && (!c.knownPlatform() || c.platform != *m_platformFilter))
            continue;
        if (!m_query.isEmpty() && !c.name.contains(m_query, Qt::CaseInsensitive))
            continue;
        out << c;
    }
    return out;
}

std::optional<QString> AddToCampaignsState::unpickableReason(const Campaign &campaign)
{
    if (campaign.knownPlatform())
        return std::nullopt;
    if (campaign.platformId.trimmed().isEmpty())
        return QStringLiteral("This campaign names no ad platform Brisko knows, so no ad can be added to it.");
    return QStringLiteral("Brisko does not know the ad platform \u201c%1\u201d, so no ad can be added to it.").arg(campaign.platformId);
}

void AddToCampaignsState::setPlatformFilter(std::optional<AdPlatform> platform)
{
    m_platformFilter = platform;
    emit changed();
}

void AddToCampaignsState::tapPlatformChip(AdPlatform platform)
{
    // Tapping the chip that is already active clears the filter.
    setPlatformFilter(m_platformFilter == platform ? std::nullopt : std::optional<AdPlatform>(platform));
}

void AddToCampaignsState::setQuery(const QString &text)
{
    // Trimming and lowering first means that typing a trailing space or changing case does not
    // trigger a refresh.
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

void AddToCampaignsState::toggleExpanded(const Campaign &campaign)
{
    if (!campaign.knownPlatform())
        return;
    // remove() reports whether the id was there, so one call both collapses an open campaign and
    // detects a closed one.
    if (!m_expanded.remove(campaign.id))
        m_expanded.insert(campaign.id);
    emit changed();
}

// Starts the load on first use and answers from the cache afterwards. The entry is stored before
// the request begins, so repeated calls while it is pending do not send more, and runAdGroups
// finds an entry to fill.
const AddToCampaignsState::AdGroupLoad &AddToCampaignsState::adGroups(const Campaign &campaign)
{
    auto it = m_adGroupCache.find(campaign.id);
    if (it == m_adGroupCache.end()) {
        it = m_adGroupCache.insert(campaign.id, AdGroupRequest{{}, ++m_generation});
        runAdGroups(campaign, it->generation);
    }
    return it->load;
}

void AddToCampaignsState::retryAdGroups(const Campaign &campaign)
{
    // Removing the entry makes adGroups start again under a new generation. If the old request was
    // 4 and the new one is 5, a late answer to 4 is ignored.
    m_adGroupCache.remove(campaign.id);
    adGroups(campaign);
    emit changed();
}

QCoro::Task<> AddToCampaignsState::runAdGroups(Campaign campaign, quint64 generation)
{
    QPointer self(this);
    std::optional<QList<AdGroup>> loaded;
    QString failure;
    try {
        auto call = m_services.campaigns->getAdGroups(m_services.projectId, campaign.id);
        loaded = co_await std::move(call);
    } catch (const std::exception &error) {
        failure = readFailure(error);
    }
    if (!self)
        co_return;
    auto it = m_adGroupCache.find(campaign.id);
    // The entry may have been removed or replaced during the wait; this answer then belongs to an
    // older request.
    if (it == m_adGroupCache.end() || it->generation != generation)
        co_return;
    if (loaded) {
        QList<AdGroup> groups;
        // LinkedIn ad sets carry their own format and objective, so the ones the selected
        // creatives cannot go into are dropped here, before they can be counted or ticked.
        for (const AdGroup &g : std::as_const(*loaded))
            if (campaign.platform != AdPlatform::linkedin || !linkedInBlock(g.adFormat, g.platformObjective))
                groups << g;
        it->load = AdGroupLoad{Load::done, groups, {}};
        if (const auto toggle = m_pendingToggles.constFind(campaign.id); toggle != m_pendingToggles.cend()) {
            const bool select = *toggle;
            // The wish is taken out before toggleCampaign runs, which now finds the list loaded
            // and announces the change itself; hence the early return.
            m_pendingToggles.remove(campaign.id);
            toggleCampaign(campaign, select);
            co_return;
        }
    } else {
        // A failed load forgets the waiting tick, so a later retry does not select ad sets by
        // surprise.
        m_pendingToggles.remove(campaign.id);
        const QString level = PlatformCampaignVocab::of(campaign.platform).adSetLabelPlural().toLower();
        it->load = AdGroupLoad{Load::failed, {}, QStringLiteral("Couldn\u2019t load the %1: %2").arg(level, failure)};
    }
    emit changed();
}

int AddToCampaignsState::pickedIn(const QString &campaignId) const
{
    return int(std::ranges::count_if(m_targets, [&campaignId](const AddToCampaignsTarget &t) { return t.campaign.id == campaignId; }));
}

// Not a plain getter: once something is picked, it may start loading the ad sets. Until their
// number is known the box is indeterminate, as it is with 2 of 3 picked. With none picked it
// returns without a load.
AddToCampaignsState::Check AddToCampaignsState::checkOf(const Campaign &campaign)
{
    const int picked = pickedIn(campaign.id);
    if (picked == 0)
        return Check::unticked;
    const AdGroupLoad &load = adGroups(campaign);
    if (load.state == Load::done && picked == load.groups.size())
        return Check::ticked;
    return Check::indeterminate;
}

void AddToCampaignsState::toggleCampaign(const Campaign &campaign, bool select)
{
    if (!campaign.knownPlatform())
        return;
    const AdGroupLoad &load = adGroups(campaign);
    if (load.state != Load::done) {
        // Acts once the list is there; a failed list adds nothing.
        if (load.state == Load::pending)
            m_pendingToggles.insert(campaign.id, select);
        return;
    }
    const QList<AdGroup> groups = load.groups;
    if (select) {
        for (const AdGroup &g : groups)
            addTarget({campaign, g});
        m_expanded.insert(campaign.id);
    } else {
        for (const AdGroup &g : groups)
            if (m_targetIndex.remove(campaign.id + u'/' + g.id))
                m_targets.removeIf([&](const AddToCampaignsTarget &t) { return t.campaign.id == campaign.id && t.adGroup.id == g.id; });
    }
    emit changed();
}

// Keeps m_targets, which holds the order, and m_targetIndex, which answers lookups, in step and
// free of duplicates. It does not emit, so toggleCampaign can add a whole campaign and announce it
// once.
void AddToCampaignsState::addTarget(const AddToCampaignsTarget &target)
{
    if (m_targetIndex.contains(target.key()))
        return;
    m_targetIndex.insert(target.key());
    m_targets << target;
}

void AddToCampaignsState::toggleAdGroup(const Campaign &campaign, const AdGroup &adGroup)
{
    const AddToCampaignsTarget target{campaign, adGroup};
    if (m_targetIndex.contains(target.key())) {
        removeTarget(target.key());
    } else if (campaign.knownPlatform()) {
        addTarget(target);
        emit changed();
    }
}

void AddToCampaignsState::removeTarget(const QString &key)
{
    if (!m_targetIndex.remove(key))
        return;
    m_targets.removeIf([&key](const AddToCampaignsTarget &t) { return t.key() == key; });
    emit changed();
}

void AddToCampaignsState::clearTargets()
{
    m_targets.clear();
    m_targetIndex.clear();
    emit changed();
}

// Two ad sets in one campaign with three creatives read "6 ads · 1 campaign · 1 platform".
QString AddToCampaignsState::selectionLine() const
{
    if (m_targets.isEmpty())
        return QStringLiteral("Nothing yet");
    QSet<QString> campaigns;
    for (const AddToCampaignsTarget &t : m_targets)
        campaigns.insert(t.campaign.id);
    return QStringLiteral("%1 \u00b7 %2 \u00b7 %3")
        .arg(plain(QStringLiteral("ad"), adCount()), plain(QStringLiteral("campaign"), campaigns.size()),
             plain(QStringLiteral("platform"), platforms().size()));
}

// The pointer refers into m_targets and holds until that list changes; copy the target before
// waiting on anything.
const AddToCampaignsTarget *AddToCampaignsState::targetOf(const QString &key) const
{
    for (const AddToCampaignsTarget &t : m_targets)
        if (t.key() == key)
            return &t;
    return nullptr;
}

// ---------------------------------------------------------------- Ad

void AddToCampaignsState::toAdStep()
{
    for (const AdPlatform platform : platforms()) {
        // An existing setup is kept, so going back to pick more ad sets does not lose the ratio,
        // button or destination chosen earlier.
        if (!m_setups.contains(platform)) {
            PlatformSetup setup;
            setup.platform = platform;
            const QList<StudioRatio> &ratios = studioRatiosFor(platform);
            // With an image in the selection the platform's first studio ratio is the default.
            // With videos alone the first video's own ratio is used, or square when it is unknown.
            setup.ratio = anyImage() && !ratios.isEmpty() ? ratios.first() : first().job.ratio.value_or(StudioRatio::square);
            // The configured button text is turned into this platform's key; a text the platform
            // does not have falls back to its default.
            if (const auto option = CreativeCta::fromLabel(platform, m_services.cta))
                setup.cta = option->key;
            else
                setup.cta = CreativeCta::defaultKey(platform);
            m_setups.emplace(platform, setup);
        }
        for (const AddToCampaignsTarget &t : std::as_const(m_targets)) {
            if (t.campaign.platform != platform)
                continue;
            const QString account = t.campaign.accountId.value_or(QString());
            // Ad sets that share an account cause one request. Campaigns without an account id
            // share the empty string as their key.
            if (!m_setups[platform].destinations.contains(account))
                loadDestinations(platform, account);
        }
    }
    m_step = 1;
    m_error.reset();
    emit changed();
}

void AddToCampaignsState::back()
{
    m_step = 0;
    emit changed();
}

void AddToCampaignsState::setWithCopy(bool on)
{
    withCopy = on;
    emit changed();
}

AddToCampaignsState::PlatformSetup *AddToCampaignsState::setupOf(AdPlatform platform)
{
    const auto it = m_setups.find(platform);
    return it == m_setups.end() ? nullptr : &it->second;
}

void AddToCampaignsState::setRatio(AdPlatform platform, StudioRatio ratio)
{
    if (PlatformSetup *setup = setupOf(platform)) {
        setup->ratio = ratio;
        emit changed();
    }
}

void AddToCampaignsState::setCta(AdPlatform platform, const QString &key)
{
    if (PlatformSetup *setup = setupOf(platform)) {
        setup->cta = key;
        emit changed();
    }
}

// Accepts just an id found in the account's loaded list; an unknown id or an account without a
// request changes nothing.
void AddToCampaignsState::choose(AdPlatform platform, const QString &accountId, const QString &destinationId)
{
    PlatformSetup *setup = setupOf(platform);
    if (!setup)
        return;
    // value() returns a copy, and the const reference keeps it alive for the loop.
    const DestinationRequest &request = setup->destinations.value(accountId);
    for (const CreativeDestination &d : request.result.destinations)
        if (d.id == destinationId) {
            setup->chosen[accountId] = d;
            emit changed();
            return;
        }
}

void AddToCampaignsState::loadDestinations(AdPlatform platform, const QString &accountId)
{
    PlatformSetup &setup = m_setups[platform];
    setup.platform = platform;
    if (!setup.accounts.contains(accountId))
        setup.accounts << accountId;
    DestinationRequest &request = setup.destinations[accountId];
    // Replacing the request with a new generation is what cancels the earlier one: its answer no
    // longer matches in runDestinations.
    request = DestinationRequest{Load::pending, {}, {}, ++m_generation};
    runDestinations(platform, accountId, request.generation);
    emit changed();
}

// Makes up to three attempts, with pauses of one and then two retryUnits between them. Errors
// without a retriable code end the loop at once.
QCoro::Task<> AddToCampaignsState::runDestinations(AdPlatform platform, QString accountId, quint64 generation)
{
    QPointer self(this);
    std::optional<CreativeDestinations> result;
    QString failure;
    for (int attempt = 0;; ++attempt) {
        QString code;
        try {
            const std::optional<QString> account = accountId.isEmpty() ? std::nullopt : std::optional<QString>(accountId);
            auto call = m_services.creatives->destinations(account, platform, m_services.projectId);
            result = co_await std::move(call);
        } catch (const CreativeException &error) {
            failure = error.message();
            code = error.code();
        } catch (const std::exception &error) {
            qWarning().noquote() << "[studio] publishing destinations failed:" << error.what();
            failure = QStringLiteral("Brisko could not read the answer. Try again.");
        }
        if (!self)
            co_return;
        if (result || !retriable(code) || attempt >= 2)
            break;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(retryUnit * (attempt + 1));
        coro_wait::Timeout paused(pause);
        co_await paused;
        if (!self)
            co_return;
        // If the request was replaced during the pause, stop here rather than spend another
        // attempt on it.
        const PlatformSetup *setup = setupOf(platform);
        if (!setup || setup->destinations.value(accountId).generation != generation)
            co_return;
    }
    // The setup is looked up again after the waits and not held across them, and the generation
    // decides whether this answer may still be stored.
    PlatformSetup *setup = setupOf(platform);
    if (!setup)
        co_return;
    const auto it = setup->destinations.find(accountId);
    if (it == setup->destinations.end() || it->generation != generation)
        co_return;
    if (!result) {
        it->state = Load::failed;
        it->error = failure;
    } else {
        it->state = Load::done;
        it->result = *result;
        // blocker() reads these scopes, so a complete answer has to clear what an earlier one
        // recorded or the platform would stay blocked.
        if (!result->missingScopes.isEmpty())
            setup->missingScopes[accountId] = result->missingScopes;
        else
            setup->missingScopes.remove(accountId);
        const auto chosen = setup->chosen.find(accountId);
        // A lone destination is chosen for the user, unless a choice already exists.
        if (result->destinations.size() == 1 && (chosen == setup->chosen.end() || !chosen->second))
            setup->chosen[accountId] = result->destinations.first();
    }
    emit changed();
}

void AddToCampaignsState::enterIdentity(QWidget *context, const QString &accountId)
{
    if (m_services.enterTikTokIdentity)
        runIdentity(context, accountId);
}

// The widget is held by QPointer, so the dialog gets null rather than a dangling pointer if it is
// gone. A dialog that returns no identity leaves the setup unchanged.
QCoro::Task<> AddToCampaignsState::runIdentity(QPointer<QWidget> context, QString accountId)
{
    QPointer self(this);
    const PlatformSetup *setup = setupOf(AdPlatform::tiktok);
    const QList<BusinessCenter> centres = setup ? setup->destinations.value(accountId).result.businessCenters : QList<BusinessCenter>();
    auto dialog = m_services.enterTikTokIdentity(context.data(), centres);
    const std::optional<CreativeDestination> identity = co_await std::move(dialog);
    if (!self || !identity)
        co_return;
    addIdentity(accountId, *identity);
}

// Makes an identity typed in by hand count as a finished destination load: it is listed, chosen,
// and the missing scopes are cleared so that blocker() does not ask for a reconnect on this
// account.
void AddToCampaignsState::addIdentity(const QString &accountId, const CreativeDestination &identity)
{
    PlatformSetup &setup = m_setups[AdPlatform::tiktok];
    setup.platform = AdPlatform::tiktok;
    if (!setup.accounts.contains(accountId))
        setup.accounts << accountId;
    DestinationRequest &request = setup.destinations[accountId];
    CreativeDestinations list = request.result;
    // Removing the same id first means that entering an identity again replaces it instead of
    // listing it twice.
    list.destinations.removeIf([&identity](const CreativeDestination &d) { return d.id == identity.id; });
    list.destinations << identity;
    list.missingScopes.clear();
    list.canCreate = false;
    // The new generation also shuts out a destination request still on its way, which would
    // otherwise overwrite the identity.
    request = DestinationRequest{Load::done, list, {}, ++m_generation};
    setup.missingScopes.remove(accountId);
    setup.chosen[accountId] = identity;
    emit changed();
}

// Combines the picked platforms' rules for one text field into the strictest: smallest maximum,
// largest minimum, smallest recommended length. Maxima of 40 and 30 give 30, along with the label
// of the platform that sets it. A key without limits leaves the result empty.
AddToCampaignsLimit AddToCampaignsState::limit(const QString &key) const
{
    AddToCampaignsLimit out;
    for (const AdPlatform platform : platforms()) {
        const PlatformCreativeSpec *spec = CreativeSpecs::of(platform);
        if (!spec)
            continue;
        for (const TextLimit &l : spec->textLimits) {
            if (l.key != key)
                continue;
            if (!out.max || l.max < *out.max) {
                out.max = l.max;
                out.platform = label(platform);
            }
            if (l.min && (!out.min || *l.min > *out.min))
                out.min = l.min;
            if (!out.shown || l.recommended < *out.shown)
                out.shown = l.recommended;
        }
    }
    return out;
}

QString AddToCampaignsState::normalisedLink(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*://"), QRegularExpression::CaseInsensitiveOption);
    const QString link = text.trimmed();
    if (link.isEmpty() || scheme.match(link).hasMatch())
        return link;
    return QStringLiteral("https://") + link;
}

QString AddToCampaignsState::destinationLabel(AdPlatform platform) { return defaultDestinationLabel(platform); }

QString AddToCampaignsState::plural(const QString &label)
{
    QString word = label.toLower();
    // Drops what follows a middle dot before the plural is formed, so "Page · name" gives "pages";
    // a word in y changes its ending, as identity to "identities".
    if (const qsizetype cut = word.indexOf(QStringLiteral(" \u00b7 ")); cut >= 0)
        word = word.left(cut);
    if (word.endsWith(u'y'))
        return word.chopped(1) + QStringLiteral("ies");
    return word + u's';
}

// Prefers the first image and falls back to the first creative when the selection is videos alone.
const StudioAdCreative &AddToCampaignsState::preview() const
{
    for (const StudioAdCreative &c : m_creatives)
        if (!c.isVideo())
            return c;
    return first();
}

// Builds the draft for both uses: blocker() passes no file to check the texts, and runPair passes
// the file, its format and the final name. Missing arguments fall back to the first creative's
// kind and the shared name.
AdCreativeDraft AddToCampaignsState::draftFor(AdPlatform platform, const QString &accountId, std::optional<PickedCreative> file,
                                              std::optional<QString> format, std::optional<QString> adName) const
{
    AdCreativeDraft draft;
    draft.platform = platform;
    draft.format = format.value_or(first().isVideo() ? QStringLiteral("video") : QStringLiteral("image"));
    draft.name = adName.value_or(name.trimmed());
    draft.headline = headline.trimmed();
    draft.message = message.trimmed();
    draft.description = description.trimmed();
    draft.link = normalisedLink();
    if (const auto setup = m_setups.find(platform); setup != m_setups.end()) {
        // Without a chosen destination its three fields stay unset, while the button below is
        // still taken from the setup.
        if (const auto chosen = setup->second.chosen.find(accountId); chosen != setup->second.chosen.end() && chosen->second) {
            draft.destinationId = chosen->second->id;
            draft.identityType = chosen->second->type;
            draft.identityAuthorizedBcId = chosen->second->authorizedBcId;
        }
        draft.callToAction = setup->second.cta;
    }
    draft.businessName = businessName.trimmed();
    // Google takes lists of headlines and descriptions, so the single texts are repeated there.
    // Empty ones are left out so that a list does not hold a blank entry.
    if (platform == AdPlatform::google) {
        if (!draft.headline.isEmpty())
            draft.headlines = {draft.headline};
        if (!draft.description.isEmpty())
            draft.descriptions = {draft.description};
    }
    draft.file = std::move(file);
    return draft;
}

// Decided per creative: with the copy switched on, an image whose layer holds nothing but spaces
// is still prepared without it. The answer is part of the file and upload keys in runPair.
bool AddToCampaignsState::burnsIn(const StudioAdCreative &creative) const
{
    const StudioTextLayer &l = creative.layer;
    return withCopy && !creative.isVideo()
        && (!l.headline.trimmed().isEmpty() || !l.sub.trimmed().isEmpty() || !l.badge.trimmed().isEmpty());
}
