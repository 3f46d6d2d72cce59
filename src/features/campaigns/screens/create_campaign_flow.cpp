/*
 * Runs the create-campaign submission as coroutines and announces every change of the draft
 * through signals. An edit goes into the draft first and is then announced, structureChanged()
 * before changed() where both are sent. submit() validates, raises the busy flag and hands a copy
 * of the draft to run(), which creates the campaign and then awaits publishAds() for the
 * creatives. A failed creation ends as an error on the draft, whereas a failed ad becomes a
 * warning in the result that created() carries. After an await, both coroutines check a QPointer
 * to the flow before they touch its members again.
 */
#include "src/features/campaigns/screens/create_campaign_flow.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/studio/services/studio_service.h"

#include <QDebug>
#include <QPointer>

namespace {

// The name is isolated so that right-to-left text in it cannot reorder the sentence it is put
// into.
QString quoted(const QString &text)
{
    return QStringLiteral("“") + bidi::isolate(text) + QStringLiteral("”");
}

// The reason of a failed upload or publish: the creative service's sentence, a server's message,
// never a transport's whole text.
QString reasonOf(const std::exception &error)
{
    if (const auto *creative = dynamic_cast<const CreativeException *>(&error))
        return creative->message();
    if (const auto *server = dynamic_cast<const ServerFunctionError *>(&error)) {
        const QString message = server->message().trimmed();
        // A server error whose message is blank after trimming is shown by its code, so the
        // sentence never ends in nothing.
        return message.isEmpty() ? server->code() : message;
    }
    return QString::fromUtf8(error.what());
}

} // namespace

CreateCampaignFlow::CreateCampaignFlow(Services services, QString projectId, std::optional<AdPlatform> platform, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_projectId(std::move(projectId))
    , m_draft(CampaignDraft::start(platform))
{
}

CreateCampaignFlow::~CreateCampaignFlow()
{
    // Closing the sheet lets go of the picked files, tens of megabytes for a video, on a worker.
    m_draft.dropFiles();
}

void CreateCampaignFlow::changePlatform(AdPlatform platform)
{
    // The draft answers false when the choice changed nothing; then no signal goes out and the
    // flow does not count as edited.
    if (m_draft.changePlatform(platform)) {
        m_edited = true;
        emit structureChanged();
        emit changed();
    }
}

std::optional<QString> CreateCampaignFlow::addAdSet()
{
    // A refusal leaves the edited mark and the signals alone; the caller only gets the text to
    // show.
    std::optional<QString> refusal = m_draft.addAdSet();
    if (!refusal) {
        m_edited = true;
        emit structureChanged();
        emit changed();
    }
    return refusal;
}

void CreateCampaignFlow::duplicateAdSet(const QString &id)
{
    if (!m_draft.duplicationOffered())
        return;
    m_draft.duplicateAdSet(id);
    m_edited = true;
    emit structureChanged();
    emit changed();
}

void CreateCampaignFlow::removeAdSet(const QString &id)
{
    m_draft.removeAdSet(id);
    m_edited = true;
    emit structureChanged();
    emit changed();
}

void CreateCampaignFlow::focusCampaign()
{
    // Moving the focus announces a new structure but leaves the edited mark as it is, here and in
    // the two methods below.
    m_draft.focusCampaign();
    emit structureChanged();
    emit changed();
}

void CreateCampaignFlow::focusAdSet(const QString &id)
{
    m_draft.focusAdSet(id);
    emit structureChanged();
    emit changed();
}

void CreateCampaignFlow::focusAd(const QString &id)
{
    m_draft.focusAd(id);
    emit structureChanged();
    emit changed();
}

void CreateCampaignFlow::setAccount(const std::optional<QString> &accountId)
{
    // Setting the same account again ends here, so a listener that sets the account in answer to
    // changed() does not loop.
    if (m_draft.accountId == accountId)
        return;
    m_draft.accountId = accountId;
    emit changed();
}

void CreateCampaignFlow::setObjective(CampaignObjective objective)
{
    m_draft.objective = objective;
    m_edited = true;
    emit changed();
}

// The typed ad name without outer spaces, or one derived from the ad set: a blank text in a set
// named "Spring" gives "Spring ad".
QString CreateCampaignFlow::adNameFor(const AdSetDraft &set)
{
    const QString name = set.adNameText.trimmed();
    return name.isEmpty() ? set.name() + QStringLiteral(" ad") : name;
}

void CreateCampaignFlow::submit()
{
    // One submission at a time: a second click while the first is running would create a second
    // campaign.
    if (m_busy)
        return;
    // validate() can move the focus to another part of the draft. The old focus is kept for
    // comparison, so the sheet is told to switch editors only when that happened.
    const WizardFocus before = m_draft.focus;
    if (!m_draft.validate()) {
        if (!(before == m_draft.focus))
            emit structureChanged();
        emit changed();
        return;
    }
    // Set before run() is called, because the coroutine starts at once and its first setStatus()
    // already emits changed(); listeners must find the flow busy by then.
    m_busy = true;
    m_draft.error.reset();
    // What is sent is the draft as it stands now; later edits wait for the next submission.
    run(m_draft);
}

void CreateCampaignFlow::setStatus(const QString &status)
{
    m_status = status;
    emit changed();
}

// Takes the draft by value, so the copy lives in the coroutine's frame and neither later edits nor
// the end of the flow can reach it.
QCoro::Task<> CreateCampaignFlow::run(CampaignDraft snapshot)
{
    QPointer self(this);
    const PlatformCampaignVocab vocab = PlatformCampaignVocab::of(snapshot.platform);
    setStatus(QStringLiteral("Creating the ") + vocab.campaignLabel().toLower() + QStringLiteral("…"));
    QVariantMap result;
    // The failure is carried out of the catch block so that the flow's members are written only
    // after the check that it still exists.
    std::optional<QString> failure;
    try {
        const QVariantMap args = snapshot.requestArgs();
        auto call = m_services.actions.createCampaign(m_projectId, args, snapshot.accountId);
        result = co_await std::move(call);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[campaigns] creating the campaign failed:" << error.what();
        failure = friendlyCreateError(error, snapshot.platform);
    }
    if (!self)
        co_return;
    if (failure) {
        // The draft stays as it was, so the user can correct it and publish again.
        m_busy = false;
        m_status.clear();
        m_draft.error = failure;
        emit changed();
        co_return;
    }
    // From here on the campaign exists, so trouble with single ads is collected as warnings and no
    // longer turns the submission into a failure.
    const QStringList warnings = co_await publishAds(snapshot, result);
    if (!self)
        co_return;
    if (!warnings.isEmpty())
        result.insert(QStringLiteral("adWarnings"), warnings);
    // The flow is idle again before created() goes out, and the signal comes last: a listener may
    // close the sheet, and nothing of the flow is used afterwards.
    m_busy = false;
    m_status.clear();
    emit created(result);
}

QCoro::Task<QStringList> CreateCampaignFlow::publishAds(CampaignDraft snapshot, QVariantMap result)
{
    QPointer self(this);
    QStringList warnings;
    // The ids are matched to the draft's ad sets by position, so both lists must keep the same
    // order.
    const QStringList ids = createdAdSetIds(result);
    const QString campaignText = result.value(QStringLiteral("campaignId")).toString();
    const std::optional<QString> campaignId = campaignText.isEmpty() ? std::nullopt : std::optional(campaignText);
    const AdPlatform platform = snapshot.platform;
    const QString objective = toWire(snapshot.objective);
    // Positions of the ad sets that have a creative. With creatives in the first and third of
    // three sets this holds 0 and 2: the progress counts 1/2 and 2/2, while the second ad still
    // takes its ad set id from position 2.
    QList<int> positions;
    for (int i = 0; i < snapshot.adSets.size(); ++i) {
        if (snapshot.adSets.at(i).hasCreative())
            positions << i;
    }
    const int n = int(positions.size());
    for (int k = 1; k <= n; ++k) {
        const int position = positions.at(k - 1);
        const AdSetDraft set = snapshot.adSets.at(position);
        // A reply with fewer ids than ad sets yields an empty id here, which costs that one ad a
        // warning and lets the loop go on.
        const QString adSetId = position < ids.size() ? ids.at(position) : QString();
        if (adSetId.isEmpty()) {
            warnings << quoted(set.name()) + QStringLiteral(" was created but ") + label(platform)
                    + QStringLiteral(" did not return its id, so its ad was not published.");
            continue;
        }
        const QString adName = adNameFor(set);
        const QString progress = QStringLiteral(" (") + QString::number(k) + u'/' + QString::number(n) + QStringLiteral(")…");
        setStatus(QStringLiteral("Uploading creative for ") + quoted(set.name()) + progress);
        try {
            std::optional<UploadedCreative> asset;
            const AdCreativeDraft &creative = set.creative;
            // A YouTube video takes precedence over a picked file. With neither, the asset stays
            // empty and publish() is called without one.
            if (!creative.youtubeVideoId.isEmpty()) {
                auto call = m_services.creatives.registerYouTubeVideo(snapshot.accountId, adName, m_projectId,
                                                                      creative.youtubeVideoId);
                asset = co_await std::move(call);
            } else if (creative.file) {
                auto call = m_services.creatives.upload(snapshot.accountId, creativeUploadExtras(creative), *creative.file,
                                                        adName, objective, platform, m_projectId);
                asset = co_await std::move(call);
            }
            if (!self)
                co_return warnings;
            setStatus(QStringLiteral("Publishing ") + quoted(adName) + QStringLiteral(" paused") + progress);
            const QVariantMap payload = creative.toCreativePayload(creativeDestinationField(platform));
            auto call = m_services.creatives.publish(snapshot.accountId, adSetId, asset, campaignId, payload, creative.format,
                                                     adName, platform, m_projectId);
            const QVariantMap published = co_await std::move(call);
            if (!self)
                co_return warnings;
            // Usage is reported only after the ad was published, and only for a creative that came
            // from the studio.
            if (creative.studioSource) {
                if (CreativeLibrary *library = creativeLibraryOf(m_services.library)) {
                    StudioUsageReport usage;
                    usage.runId = creative.studioSource->jobId;
                    usage.outputIndex = creative.studioSource->index;
                    usage.ratio = creative.studioSource->ratio;
                    usage.withCopy = creative.studioSource->withCopy;
                    usage.platform = toWire(platform);
                    usage.campaignId = campaignId;
                    usage.adSetId = adSetId;
                    usage.adName = adName;
                    usage.adId = publishedAdId(published);
                    library->studio().recordUsage(usage); // not awaited: a lost record is not the user's concern
                }
            }
        } catch (const std::exception &error) {
            // An await can also end in an exception after the flow is gone, so the check is needed
            // here as well as on the normal path.
            if (!self)
                co_return warnings;
            qWarning().noquote() << "[campaigns] publishing an ad failed:" << error.what();
            // The loop continues with the next ad after a failure; ads published before it stay
            // published.
            warnings << quoted(adName) + QStringLiteral(" was not published: ") + reasonOf(error);
        }
    }
    co_return warnings;
}
