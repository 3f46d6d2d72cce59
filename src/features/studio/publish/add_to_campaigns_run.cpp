// The add-to-campaigns wizard's publishing: what blocks a platform, and the run that prepares,
// uploads and publishes one paused ad per picked ad set and creative.

#include "src/features/studio/publish/add_to_campaigns_state.h"

#include "src/features/campaigns/services/creative_service.h"
#include "src/features/studio/services/studio_service.h"

#include "src/core/async/release_on_worker.h"

#include <QDebug>

namespace {

// Keeps the first occurrence of a string and its order, so two accounts missing the same scope
// name it once: a, b, a becomes "a, b".
QString joinedUnique(const QStringList &items)
{
    QStringList out;
    for (const QString &s : items)
        if (!out.contains(s))
            out << s;
    return out.join(QStringLiteral(", "));
}

} // namespace

// Checks run in a fixed order and the first that fails is returned, so a platform reports one
// reason at a time; nullopt means it may publish. publish() calls this for each picked platform
// before it changes any progress.
std::optional<QString> AddToCampaignsState::blocker(AdPlatform platform) const
{
    const QString platformLabel = label(platform);
    const auto setupIt = m_setups.find(platform);
    const PlatformSetup *setup = setupIt == m_setups.end() ? nullptr : &setupIt->second;

    // A platform without a setup skips the account checks; the video, link and text checks below
    // still run for it.
    if (setup) {
        QStringList scopes;
        for (const QString &account : setup->accounts)
            scopes << setup->missingScopes.value(account);
        if (!scopes.isEmpty())
            return QStringLiteral("Reconnect %1 under Integrations \u2014 this connection is missing %2, which publishing needs.")
                .arg(platformLabel, joinedUnique(scopes));
    }

    const PlatformCreativeSpec *spec = CreativeSpecs::of(platform);
    const CreativeFormatSpec *videoSpec = spec ? spec->format(QStringLiteral("video")) : nullptr;
    // Without a video spec the loop does not run at all. Images and videos whose duration is
    // unknown are passed over here, since there is nothing to compare.
    for (int i = 0; videoSpec && i < m_creatives.size(); ++i) {
        const StudioAdCreative &c = m_creatives.at(i);
        if (!c.isVideo() || !c.job.duration)
            continue;
        const qint64 seconds = *c.job.duration;
        const QString subject = many() ? QStringLiteral("Creative %1 is").arg(i + 1) : QStringLiteral("This video is");
        // The duration is in seconds and the limits in milliseconds, so a 3 s clip against a 4000
        // ms minimum compares 3000 < 4000 and reads "3s; … needs at least 4s". A clip exactly on a
        // limit passes.
        if (videoSpec->minDurationMs && seconds * 1000 < *videoSpec->minDurationMs)
            return QStringLiteral("%1 %2s; %3 needs at least %4s. Generate a longer clip.")
                .arg(subject)
                .arg(seconds)
                .arg(platformLabel)
                .arg(*videoSpec->minDurationMs / 1000);
        if (videoSpec->maxDurationMs && seconds * 1000 > *videoSpec->maxDurationMs)
            return QStringLiteral("%1 %2s; %3 takes up to %4s.").arg(subject).arg(seconds).arg(platformLabel).arg(*videoSpec->maxDurationMs / 1000);
    }

    const bool noLink = link.trimmed().isEmpty();
    if (noLink && platform != AdPlatform::google)
        return QStringLiteral("Add the destination URL.");
    if (noLink && platform == AdPlatform::google)
        return QStringLiteral("Add the final URL.");
    // A destination has to be chosen per account, not per platform: one account without a choice
    // blocks the whole platform. An entry that holds an empty optional counts as no choice.
    if (creativeDestinationField(platform) && setup) {
        for (const QString &account : setup->accounts) {
            const auto chosen = setup->chosen.find(account);
            if (chosen == setup->chosen.end() || !chosen->second)
                return QStringLiteral("Choose the %1 to publish from.").arg(destinationLabel(platform).toLower());
        }
    }
    if (platform == AdPlatform::google && businessName.trimmed().isEmpty())
        return QStringLiteral("Add your business name for Google.");
    // In draftFor the account decides just the destination, so an empty account id is enough for a
    // check of the texts.
    const CreativeValidation texts = CreativeSpecs::validateText(draftFor(platform, QString()).textFields(), platform);
    if (!texts.errors.isEmpty())
        return texts.errors.first();
    return std::nullopt;
}

// A pair without a progress entry counts as waiting, so the waiting count is right before a first
// run has filled m_progress.
int AddToCampaignsState::countOf(Pair state) const
{
    int n = 0;
    for (const QString &key : keys())
        if (const auto it = m_progress.constFind(key); it != m_progress.cend() ? it->state == state : state == Pair::waiting)
            ++n;
    return n;
}

// Pairs that are done are subtracted, so after 6 ads with 4 done this gives 2, failed ones
// included.
int AddToCampaignsState::toCreate() const { return adCount() - countOf(Pair::done); }

const AddToCampaignsState::Progress *AddToCampaignsState::progressOf(const QString &pairKey) const
{
    const auto it = m_progress.constFind(pairKey);
    return it == m_progress.cend() ? nullptr : &*it;
}

// While a run is on, the count shown is of finished ads, not of the one being worked on.
// Afterwards a single failure is enough to switch from the "All … created" line to the split
// count.
QString AddToCampaignsState::headlineText() const
{
    const int done = countOf(Pair::done);
    if (m_publishing)
        return QStringLiteral("Publishing %1 of %2\u2026").arg(done).arg(adCount());
    if (const int failed = countOf(Pair::failed))
        return QStringLiteral("%1 created \u00b7 %2 didn\u2019t go through").arg(done).arg(failed);
    return QStringLiteral("All %1 ads created, paused").arg(adCount());
}

void AddToCampaignsState::editTheAd()
{
    if (m_publishing)
        return;
    // Upload keys hold neither the ad name nor the texts, yet both go into the upload call.
    // Dropping the uploads here keeps an edited ad from reusing an asset sent with the old words.
    m_uploads.clear();
    m_step = 1;
    emit changed();
}

void AddToCampaignsState::setPair(const QString &key, Pair state, const QString &stage, std::optional<QString> error)
{
    m_progress[key] = Progress{state, stage, std::move(error)};
    emit changed();
}

void AddToCampaignsState::publish(bool retryFailed)
{
    // The m_publishing test keeps two runs from overlapping; they would share m_picks, m_uploads
    // and m_progress.
    if (m_publishing || m_targets.isEmpty())
        return;
    // One line per blocked platform is gathered before giving up, so the user sees the problems of
    // several platforms together. A block leaves the step and the progress as they were.
    QStringList lines;
    for (const AdPlatform platform : platforms())
        if (const auto reason = blocker(platform))
            lines << label(platform) + QStringLiteral(": ") + *reason;
    if (!lines.isEmpty()) {
        m_error = lines.join(u'\n');
        emit changed();
        return;
    }
    m_step = 2;
    m_publishing = true;
    m_error.reset();
    // Ads an earlier run created stay created: publishing again never makes them twice.
    for (const QString &key : keys()) {
        Progress &p = m_progress[key];
        // A retry clears failed pairs alone; a plain publish clears whatever is not done, so stale
        // stages and errors vanish before the first upload.
        if (p.state != Pair::done && (!retryFailed || p.state == Pair::failed))
            p = Progress{};
    }
    emit changed();
    run(retryFailed);
}

QCoro::Task<> AddToCampaignsState::run(bool retryFailed)
{
    Q_UNUSED(retryFailed)
    QPointer self(this);
    // The keys are copied up front, so the loop does not depend on m_targets staying unchanged
    // while it is suspended.
    QStringList work;
    for (const QString &key : keys())
        if (m_progress.value(key).state != Pair::done)
            work << key;
    for (const QString &key : std::as_const(work)) {
        // Pairs run one after another, which lets a later pair reuse the file or upload an earlier
        // one stored. runPair turns its exceptions into a failed pair, so one failure does not
        // stop the rest.
        co_await runPair(key);
        // The state object may be destroyed during the wait; no member may be touched until this
        // check has passed.
        if (!self)
            co_return;
    }
    // The prepared files live for one run; a video's megabytes go on a worker, not in this turn.
    releaseOnWorker(std::exchange(m_picks, {}));
    m_publishing = false;
    emit changed();
}

// The key is taken by value because the coroutine outlives the call's arguments once it suspends.
QCoro::Task<> AddToCampaignsState::runPair(QString pairKey)
{
    QPointer self(this);
    // Keys are built in keys() as target key, '#', creative index: "c1/g2#0" gives target "c1/g2"
    // and index 0. Searching from the end keeps a '#' inside an id from splitting the key early.
    const qsizetype hash = pairKey.lastIndexOf(u'#');
    const AddToCampaignsTarget *found = targetOf(pairKey.left(hash));
    const int index = pairKey.mid(hash + 1).toInt();
    if (!found || index < 0 || index >= m_creatives.size())
        co_return;
    // targetOf returns a pointer into m_targets, which may change during a wait, so the coroutine
    // works on its own copies of the target, the creative and the setup.
    const AddToCampaignsTarget target = *found;
    const StudioAdCreative creative = m_creatives.at(index);
    const AdPlatform platform = target.campaign.platform;
    const QString account = target.campaign.accountId.value_or(QString());
    const std::optional<QString> accountArg = account.isEmpty() ? std::nullopt : std::optional<QString>(account);
    const PlatformSetup setup = m_setups[platform];

    // A video keeps the ratio it was generated in when that is known; an image is cut to the ratio
    // picked for the platform.
    const StudioRatio ratio = creative.isVideo() && creative.job.ratio ? *creative.job.ratio : setup.ratio;
    const bool burn = burnsIn(creative);
    const QString ratioText = aspectLabel(ratio);
    // Index, ratio and burn-in decide the prepared file, so ad sets and platforms that agree on
    // these three share one file.
    const QString pickKey = QStringList{QString::number(index), ratioText, burn ? QStringLiteral("1") : QStringLiteral("0")}.join(u'|');
    QString uploadKey;
    bool uploaded = false;
    std::optional<QString> failure;

    setPair(pairKey, Pair::working, QStringLiteral("Preparing the %1 cut\u2026").arg(ratioText));
    try {
        if (!m_picks.contains(pickKey)) {
            auto building = buildStudioPick(creative.job, creative.layer, creative.output, ratio, *m_services.studio, burn, m_services.logoUrl);
            StudioCreativePick built = co_await std::move(building);
            if (!self)
                co_return;
            m_picks.insert(pickKey, std::move(built));
        }
        const StudioCreativePick pick = m_picks.value(pickKey);
        const PickedCreative &file = pick.file;
        const QString objective = toWire(target.campaign.objective);
        // The limits are tested on the finished file's real size and dimensions, before anything
        // is uploaded. Errors are thrown so that they end in the same failure path as a refused
        // upload.
        const CreativeValidation fits = CreativeSpecs::validateAsset(file.bytes.size(), file.durationMs, file.format, file.height,
                                                                     file.mimeType, objective, platform, file.width);
        if (!fits.ok())
            throw CreativeException(fits.errors.join(u'\n'));

        const QString adName = (many() ? names.value(index) : name).trimmed();
        // The draft's name carries the ad set's name, while the upload below gets the bare adName,
        // because one uploaded asset can serve several ad sets.
        const AdCreativeDraft draft =
            draftFor(platform, account, file, file.format, adName + QStringLiteral(" \u00b7 ") + target.adGroup.name);

        setPair(pairKey, Pair::working,
                creative.isVideo() ? QStringLiteral("Uploading and transcoding\u2026") : QStringLiteral("Uploading to %1\u2026").arg(label(platform)));
        // Account and destination belong to this key and not to the file's: the same file goes up
        // again for another account or identity, but once for ad sets that share them.
        uploadKey = QStringList{QString::number(index), toWire(platform), account, ratioText, burn ? QStringLiteral("1") : QStringLiteral("0"),
                                draft.destinationId.value_or(QString())}
                        .join(u'|');
        if (!m_uploads.contains(uploadKey)) {
            auto uploading = m_services.creatives->upload(accountArg, creativeUploadExtras(draft), file, adName, objective, platform,
                                                          m_services.projectId);
            UploadedCreative asset = co_await std::move(uploading);
            if (!self)
                co_return;
            m_uploads.insert(uploadKey, asset);
        }
        uploaded = true;
        const UploadedCreative asset = m_uploads.value(uploadKey);

        setPair(pairKey, Pair::working, QStringLiteral("Creating the ad (paused)\u2026"));
        const QVariantMap payload = draft.toCreativePayload(creativeDestinationField(platform));
        auto publishing = m_services.creatives->publish(accountArg, target.adGroup.apiId(), asset, target.campaign.id, payload,
                                                        file.format, draft.name, platform, m_services.projectId);
        const QVariantMap published = co_await std::move(publishing);
        if (!self)
            co_return;

        // The use is recorded on the run's output; a lost record never fails the ad.
        StudioUsageReport usage;
        usage.runId = pick.source.jobId;
        usage.outputIndex = pick.source.index;
        usage.platform = toWire(platform);
        usage.campaignId = target.campaign.id;
        usage.campaignName = target.campaign.name;
        usage.adSetId = target.adGroup.apiId();
        usage.adName = draft.name;
        usage.adId = publishedAdId(published);
        usage.ratio = pick.source.ratio;
        usage.withCopy = pick.source.withCopy;
        m_services.studio->recordUsage(usage);
    } catch (const CreativeException &error) {
        // Messages from the two service exceptions reach the user as they are; other exceptions
        // are logged and replaced by a general sentence.
        failure = error.message();
    } catch (const StudioServiceException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        qWarning().noquote() << "[studio] publishing an ad failed:" << error.what();
        failure = QStringLiteral("Something went wrong while publishing this ad. Try again.");
    }
    // An exception can also arrive after the object is gone, so the check is repeated here, after
    // the handlers.
    if (!self)
        co_return;
    if (failure) {
        // Before the upload finished, the file and the upload are made again next time; after
        // it, a retry reuses the uploaded asset.
        if (!uploaded) {
            m_picks.remove(pickKey);
            // The key is still empty when preparing or validating failed, and then there is no
            // upload entry to drop.
            if (!uploadKey.isEmpty())
                m_uploads.remove(uploadKey);
        }
        setPair(pairKey, Pair::failed, QString(), failure);
        co_return;
    }
    setPair(pairKey, Pair::done);
}
