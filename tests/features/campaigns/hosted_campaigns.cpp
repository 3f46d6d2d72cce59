/*
 * Plays the hosted campaign service against the local database: it fills a project with
 * synchronised campaigns and answers the callable functions that read or change them. Both paths
 * share one layout, a campaign document with ad sets and ads in two collections under it, so what
 * sync() writes is what the answers later find. playOn() must run before a call can reach the
 * answers. It records every call's name before answering, and the ids of created campaigns and ads
 * are numbered from that record.
 */
#include "tests/features/campaigns/hosted_campaigns.h"

#include "server/function_error.h"
#include "server/function_registry.h"

#include "cloud/firestore.h"
#include "src/core/async/release_on_worker.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

namespace {

const QString kCampaigns = QStringLiteral("campaigns");
// Ad sets and ads are sibling collections directly under the campaign. An ad is not nested in its
// ad set but points to it through adGroupId, which holds the ad set's bare external id.
const QString kAdGroups = QStringLiteral("ad_groups");
const QString kAds = QStringLiteral("ads");

// An absent key gives an empty string, which the callers read as "not given", for example as no
// platform filter or no new name.
QString textOf(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// Zero stands for "no time given" and becomes the current time, so a campaign without createdAtMs
// looks newly created.
QVariant stampOf(qint64 ms)
{
    return QVariant::fromValue(ms ? cloud::Timestamp::fromMillis(ms) : cloud::Timestamp::now());
}

// The hosted sync rewrites a campaign whenever anything under it changes; the row streams of
// the application follow the campaign list, so this is how they hear of it.
void touch(const cloud::DocumentReference &campaign)
{
    campaign.updateNow(QVariantMap{{QStringLiteral("syncedAt"), QVariant::fromValue(cloud::Timestamp::now())}});
}

// Ends the call by throwing. Being noreturn, it lets a guard stand on its own, with the code after
// it free to rely on the condition.
[[noreturn]] void refuse(const QString &code, const QString &message)
{
    throw server::FunctionError(code, message);
}

} // namespace

// The two ratios are derived here and not stored in the struct, so they follow the counts. A zero
// divisor gives 0 instead of a division by zero: 25 spent over 50 clicks is a cpc of 0.5, and with
// no clicks it is 0. The ctr is a percentage. All six keys are present even when the figures are
// zero, which is why metrics() still reports a synchronised entity without traffic.
QVariantMap HostedCampaigns::Metrics::toMap() const
{
    return {{QStringLiteral("spend"), spend},
            {QStringLiteral("impressions"), impressions},
            {QStringLiteral("clicks"), clicks},
            {QStringLiteral("conversions"), conversions},
            {QStringLiteral("ctr"), impressions > 0 ? clicks / impressions * 100 : 0.0},
            {QStringLiteral("cpc"), clicks > 0 ? spend / clicks : 0.0}};
}

// Writes the campaign with its ad sets and ads in one batch and returns the document id, not the
// external id. Document ids are platform, underscore, external id, so "google" and "95001" give
// "google_95001". The answers rebuild the same id from a request, so the two must change together.
QString HostedCampaigns::sync(const Campaign &c)
{
    const cloud::DocumentReference campaign =
        m_db.collection(QStringLiteral("projects/%1/campaigns").arg(m_projectId)).doc(c.platform + u'_' + c.externalId);
    cloud::WriteBatch batch = m_db.batch();
    QVariantMap data{{QStringLiteral("name"), c.name},
                     {QStringLiteral("platform"), c.platform},
                     {QStringLiteral("objective"), c.objective},
                     {QStringLiteral("status"), c.status},
                     {QStringLiteral("budgetAmount"), c.budgetAmount},
                     {QStringLiteral("budgetType"), c.budgetType},
                     {QStringLiteral("currency"), c.currency},
                     {QStringLiteral("createdAt"), stampOf(c.createdAtMs)},
                     {QStringLiteral("source"), QStringLiteral("sync")},
                     {QStringLiteral("externalId"), c.externalId},
                     {QStringLiteral("accountId"), c.accountId},
                     {QStringLiteral("metrics"), c.metrics.toMap()}};
    // Unset optionals are left out of the document altogether, so a reader can tell a missing
    // field from an empty one. The ad set budget below is treated the same way.
    for (const auto &[key, value] : {std::pair{"channelType", c.channelType}, std::pair{"adFormat", c.adFormat},
                                     std::pair{"platformObjective", c.platformObjective},
                                     std::pair{"parentCampaignGroupId", c.parentCampaignGroupId}})
        if (value)
            data.insert(QLatin1String(key), *value);
    if (c.isCampaignGroup)
        data.insert(QStringLiteral("isCampaignGroup"), true);
    batch.set(campaign, data);
    // Each ad set and ad is stamped one millisecond after the previous one, so ordering by
    // createdAt gives back the order of the lists. A campaign at 1000 with two sets of two ads
    // gets set 1001, ads 1002 and 1003, then set 1004, ads 1005 and 1006.
    qint64 at = c.createdAtMs ? c.createdAtMs : QDateTime::currentMSecsSinceEpoch();
    for (const AdSet &s : c.adSets) {
        QVariantMap set{{QStringLiteral("name"), s.name},
                        {QStringLiteral("status"), s.status},
                        {QStringLiteral("externalId"), s.externalId},
                        {QStringLiteral("accountId"), c.accountId},
                        {QStringLiteral("createdAt"), stampOf(++at)},
                        {QStringLiteral("metrics"), s.metrics.toMap()}};
        if (s.budgetAmount)
            set.insert(QStringLiteral("budgetAmount"), *s.budgetAmount);
        batch.set(campaign.collection(kAdGroups).doc(c.platform + u'_' + s.externalId), set);
        for (const Ad &a : s.ads) {
            batch.set(campaign.collection(kAds).doc(c.platform + u'_' + a.externalId),
                      {{QStringLiteral("name"), a.name},
                       {QStringLiteral("adGroupId"), s.externalId},
                       {QStringLiteral("status"), a.status},
                       {QStringLiteral("format"), a.format},
                       {QStringLiteral("headline"), a.headline},
                       {QStringLiteral("externalId"), a.externalId},
                       {QStringLiteral("createdAt"), stampOf(++at)},
                       {QStringLiteral("metrics"), a.metrics.toMap()}});
        }
    }
    // Nothing is written before this commit, so the campaign and its children arrive together and
    // not one by one.
    batch.commitNow();
    return campaign.id();
}

// Adds two fixed campaigns whose channel type or platform objective is set, fields that
// syncSample() leaves unset. Each has a single ad set and no ads.
void HostedCampaigns::syncSearchAndLeadGeneration()
{
    Campaign search;
    search.platform = QStringLiteral("google");
    search.externalId = QStringLiteral("95001");
    search.name = QStringLiteral("Brand search · exact match");
    search.channelType = QStringLiteral("SEARCH");
    search.adSets = {{.externalId = QStringLiteral("95002"), .name = QStringLiteral("Brand terms")}};
    sync(search);
    Campaign leads;
    leads.platform = QStringLiteral("linkedin");
    leads.externalId = QStringLiteral("95011");
    leads.name = QStringLiteral("Whitepaper leads");
    leads.objective = QStringLiteral("leads");
    leads.platformObjective = QStringLiteral("LEAD_GENERATION");
    leads.adSets = {{.externalId = QStringLiteral("95012"), .name = QStringLiteral("Marketing leaders")}};
    sync(leads);
}

// Generates a project of any size from a seed. The same arguments give the same names, statuses,
// budgets and figures, while creation times are counted back from now. All random values come from
// one generator, so adding, removing or reordering a draw changes every value after it.
void HostedCampaigns::syncSample(int count, int adSetsPer, int adsPer, quint32 seed)
{
    static const char *platforms[] = {"meta", "google", "tiktok", "pinterest", "linkedin"};
    static const char *themes[] = {"Spring sale", "Brand search", "Retargeting", "Lookalike prospecting", "New arrivals",
                                   "Holiday gifting", "Video views", "Lead magnet"};
    QRandomGenerator rng(seed);
    // Each figure is derived from the one before, so they stay plausible together: clicks are 0.4
    // to 3.4 percent of impressions, a click costs 0.3 to 2.3, and conversions stay under 8
    // percent of clicks. A scale of 1 gives 2000 to 41999 impressions. Spend is rounded to two
    // decimals.
    auto metricsOf = [&rng](double scale) {
        Metrics m;
        m.impressions = std::round(scale * (2000 + rng.bounded(40000)));
        m.clicks = std::round(m.impressions * (0.004 + rng.bounded(0.03)));
        m.spend = std::round(m.clicks * (0.3 + rng.bounded(2.0)) * 100) / 100;
        m.conversions = std::round(m.clicks * rng.bounded(0.08));
        return m;
    };
    // Campaigns are spaced one hour apart, oldest first, the last one an hour before now. With a
    // count of 3 they are three, two and one hours old.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 3'600'000;
    for (int i = 0; i < count; ++i) {
        Campaign c;
        // Platforms repeat every five campaigns and themes every eight, so a pairing of the two
        // comes back only after forty. Index 8 is "Spring sale" again, but on pinterest instead of
        // meta.
        c.platform = QLatin1String(platforms[i % 5]);
        c.externalId = QString::number(100000 + i);
        c.name = QStringLiteral("%1 · %2").arg(QLatin1String(themes[i % 8])).arg(i + 1);
        c.status = rng.bounded(5) == 0 ? QStringLiteral("paused") : QStringLiteral("active");
        // Gives a budget from 20 to 310 in steps of 10.
        c.budgetAmount = 20 + 10 * rng.bounded(30);
        c.createdAtMs = base + qint64(i) * 3'600'000;
        // Scaled by the number of ad sets to be of the size of their total, but drawn separately,
        // so the campaign's figures are not the exact sum of its sets. The same holds for a set
        // and its ads.
        c.metrics = metricsOf(adSetsPer);
        for (int s = 0; s < adSetsPer; ++s) {
            AdSet set;
            // Child ids extend the parent's with a two-digit index: campaign 100000, its second
            // set 10000001, that set's third ad 1000000102.
            set.externalId = QStringLiteral("%1%2").arg(c.externalId).arg(s, 2, 10, QLatin1Char('0'));
            set.name = QStringLiteral("%1 · set %2").arg(c.name).arg(s + 1);
            // Every second set carries a budget of its own and the others none, so both kinds
            // occur in the sample once there are two sets per campaign.
            if (s % 2)
                set.budgetAmount = c.budgetAmount / 2;
            set.metrics = metricsOf(1);
            for (int a = 0; a < adsPer; ++a) {
                Ad ad;
                ad.externalId = QStringLiteral("%1%2").arg(set.externalId).arg(a, 2, 10, QLatin1Char('0'));
                ad.name = QStringLiteral("%1 · ad %2").arg(set.name).arg(a + 1);
                ad.headline = QStringLiteral("Discover %1").arg(QString::fromLatin1(themes[(i + a) % 8]).toLower());
                ad.metrics = metricsOf(0.4);
                set.ads << ad;
            }
            c.adSets << set;
        }
        sync(c);
    }
}

// Collects stored figures at one level. An empty platform means all platforms, and a level other
// than "campaign" or "ad" is answered with ad sets. The two lower levels run one more query for
// each matching campaign.
QVariant HostedCampaigns::metrics(const QVariantMap &request)
{
    const QString level = textOf(request, "entityLevel");
    const QString platform = textOf(request, "platform");
    const cloud::CollectionReference campaigns = m_db.collection(QStringLiteral("projects/%1/campaigns").arg(m_projectId));
    QVariantList rows;
    auto addRow = [&](const cloud::DocumentSnapshot &doc, const QString &campaignPlatform, const char *idKey) {
        QVariantMap row = doc.data().value(QStringLiteral("metrics")).toMap();
        // An entity without a metrics map gets no row at all. Ads made by publish() are such a
        // case, as it stores none.
        if (row.isEmpty())
            return;
        // The row carries the external id, without the platform prefix of the document id. The
        // platform comes from the campaign because child documents do not store it.
        row.insert(QLatin1String(idKey), doc.data().value(QStringLiteral("externalId")));
        row.insert(QStringLiteral("platform"), campaignPlatform);
        row.insert(QStringLiteral("entityLevel"), level);
        rows << row;
    };
    const cloud::QuerySnapshot all = campaigns.getNow();
    for (const cloud::DocumentSnapshot &campaign : all.docs()) {
        const QString campaignPlatform = campaign.data().value(QStringLiteral("platform")).toString();
        if (!platform.isEmpty() && campaignPlatform != platform)
            continue;
        if (level == QLatin1String("campaign")) {
            addRow(campaign, campaignPlatform, "campaignId");
            continue;
        }
        const QString sub = level == QLatin1String("ad") ? kAds : kAdGroups;
        const cloud::QuerySnapshot children = campaign.reference().collection(sub).getNow();
        for (const cloud::DocumentSnapshot &doc : children.docs())
            addRow(doc, campaignPlatform, level == QLatin1String("ad") ? "adId" : "adSetId");
    }
    return QVariantMap{{QStringLiteral("rows"), rows}};
}

// The tool's name decides everything: the prefix "marketing.enable" means active and any other
// name paused, while the ending "AdSet" or "Ad" picks the child to change and any other ending the
// campaign itself.
QVariant HostedCampaigns::setStatus(const QVariantMap &request)
{
    const QString tool = textOf(request, "tool");
    const QVariantMap args = request.value(QStringLiteral("args")).toMap();
    const QString platform = textOf(args, "platform");
    const bool enable = tool.startsWith(QLatin1String("marketing.enable"));
    const QString status = enable ? QStringLiteral("active") : QStringLiteral("paused");
    const cloud::CollectionReference campaigns = m_db.collection(QStringLiteral("projects/%1/campaigns").arg(m_projectId));
    const cloud::DocumentReference campaign = campaigns.doc(platform + u'_' + textOf(args, "campaignId"));
    cloud::DocumentReference target = campaign;
    if (tool.endsWith(QLatin1String("AdSet")))
        target = campaign.collection(kAdGroups).doc(platform + u'_' + textOf(args, "adSetId"));
    else if (tool.endsWith(QLatin1String("Ad")))
        target = campaign.collection(kAds).doc(platform + u'_' + textOf(args, "adId"));
    // A missing entity is reported inside a normal reply, as a platform's refusal, and not thrown
    // as decide() and copyCampaign() do.
    if (!target.getNow().exists())
        return QVariantMap{{QStringLiteral("error"), QVariantMap{{QStringLiteral("reason"), QStringLiteral("The platform has no such entity.")}}}};
    target.updateNow(QVariantMap{{QStringLiteral("status"), status}});
    // Needed for ad sets and ads, whose update alone leaves the campaign document unchanged.
    touch(campaign);
    return QVariantMap{{QStringLiteral("status"), QStringLiteral("completed")}};
}

// Settles an action that waits for approval, once: the lifecycle written at the end makes a second
// decision fail the check below. Any decision other than "approve" counts as a rejection and
// leaves the campaign alone.
QVariant HostedCampaigns::decide(const QVariantMap &request, const QString &uid)
{
    const cloud::DocumentReference action = m_db.collection(QStringLiteral("projects/%1/campaignActions").arg(m_projectId))
                                                .doc(textOf(request, "actionId"));
    const cloud::DocumentSnapshot snapshot = action.getNow();
    if (!snapshot.exists())
        refuse(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
    const QString lifecycle = snapshot.data().value(QStringLiteral("lifecycle")).toString();
    if (lifecycle != QLatin1String("awaiting_approval"))
        refuse(QStringLiteral("failed-precondition"), QStringLiteral("This action was already decided."));
    const bool approve = textOf(request, "decision") == QLatin1String("approve");
    if (approve) {
        const QVariantMap args = snapshot.data().value(QStringLiteral("args")).toMap();
        const QString platform = textOf(args, "platform");
        const cloud::DocumentReference campaign =
            m_db.collection(QStringLiteral("projects/%1/campaigns").arg(m_projectId)).doc(platform + u'_' + textOf(args, "campaignId"));
        // Only the two budget tools change campaign data. Approving an action of another tool just
        // marks it completed.
        const QString tool = snapshot.data().value(QStringLiteral("tool")).toString();
        if (tool == QLatin1String("marketing.updateBudget"))
            campaign.updateNow(QVariantMap{{QStringLiteral("budgetAmount"), args.value(QStringLiteral("budgetAmount"))}});
        else if (tool == QLatin1String("marketing.updateAdSetBudget"))
        {
            campaign.collection(kAdGroups).doc(platform + u'_' + textOf(args, "adSetId"))
                .updateNow(QVariantMap{{QStringLiteral("budgetAmount"), args.value(QStringLiteral("budgetAmount"))}});
            // The campaign's own budget update above changes its document already, so only the ad
            // set's needs this.
            touch(campaign);
        }
    }
    const QString outcome = approve ? QStringLiteral("completed") : QStringLiteral("rejected");
    action.updateNow(QVariantMap{{QStringLiteral("lifecycle"), outcome},
                                 {QStringLiteral("decidedAt"), QVariant::fromValue(cloud::Timestamp::now())},
                                 {QStringLiteral("decidedByUid"), uid}});
    return QVariantMap{{QStringLiteral("status"), outcome}};
}

// Creates a paused campaign through sync(), so it is stored exactly like a synchronised one, and
// replies with the ids the platform would assign.
QVariant HostedCampaigns::createCampaign(const QVariantMap &request)
{
    const QVariantMap args = request.value(QStringLiteral("args")).toMap();
    Campaign c;
    c.platform = textOf(args, "platform");
    // The current call is already in m_calls, so the first call of all would give 900001. Copies
    // count from 800000 and ads from 700000, which keeps the three ranges apart.
    c.externalId = QString::number(900000 + m_calls.size());
    c.name = textOf(args, "name");
    c.status = QStringLiteral("paused");
    c.budgetAmount = args.value(QStringLiteral("budgetAmount")).toDouble();
    if (!textOf(request, "accountId").isEmpty())
        c.accountId = textOf(request, "accountId");
    // The ad sets the platform made, in request order (Google's one ad group from the campaign's own audience).
    const QVariantList sets = args.value(QStringLiteral("adSets")).toList();
    for (int i = 0; i < sets.size(); ++i) {
        AdSet s;
        // The campaign's id and a two-digit position from 1: the second set of 900003 is 90000302.
        s.externalId = c.externalId + QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        s.name = sets.at(i).toMap().value(QStringLiteral("name")).toString();
        s.status = QStringLiteral("paused");
        c.adSets << s;
    }
    if (c.platform == QLatin1String("google"))
        c.adSets << AdSet{c.externalId + QStringLiteral("01"), QStringLiteral("Ad group 1"), QStringLiteral("paused"), {}, {}, {}};
    const QString id = sync(c);
    QVariantMap reply{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("platform"), c.platform},
                      {QStringLiteral("campaignId"), c.externalId}, {QStringLiteral("documentId"), id}};
    // Google's reply names one ad group, and the list has a first element because one was appended
    // above. Other platforms get the list of sets with their new ids, in request order.
    if (c.platform == QLatin1String("google")) {
        reply.insert(QStringLiteral("adGroupId"), c.adSets.first().externalId);
    } else {
        QVariantList created;
        for (const AdSet &s : std::as_const(c.adSets))
            created << QVariantMap{{QStringLiteral("id"), s.externalId}, {QStringLiteral("name"), s.name}};
        reply.insert(QStringLiteral("adSets"), created);
    }
    return reply;
}

// The source is looked up by its full document id, platform prefix included, unlike the bare
// campaignId that setStatus() takes. Only the name and budget are carried over. Ad sets and ads
// are not copied, and the matched and unmatched counts are fixed.
QVariant HostedCampaigns::copyCampaign(const QVariantMap &request)
{
    const cloud::CollectionReference campaigns = m_db.collection(QStringLiteral("projects/%1/campaigns").arg(m_projectId));
    const cloud::DocumentSnapshot source = campaigns.doc(textOf(request, "sourceCampaignId")).getNow();
    if (!source.exists())
        refuse(QStringLiteral("not-found"), QStringLiteral("That campaign is no longer synchronised."));
    Campaign c;
    c.platform = textOf(request, "targetPlatform");
    c.externalId = QString::number(800000 + m_calls.size());
    const QString newName = textOf(request, "newName");
    c.name = newName.isEmpty() ? source.data().value(QStringLiteral("name")).toString() + QStringLiteral(" (copy)") : newName;
    c.status = QStringLiteral("paused");
    c.budgetAmount = source.data().value(QStringLiteral("budgetAmount")).toDouble();
    sync(c);
    return QVariantMap{{QStringLiteral("platform"), c.platform}, {QStringLiteral("name"), c.name},
                       {QStringLiteral("matchedCount"), 3}, {QStringLiteral("unmatchedCount"), 1}};
}

QVariant HostedCampaigns::upload(const QVariantMap &request)
{
    // The name is only a label here: nothing is ever written under it. The last video's text goes
    // on a worker, as the hosted service's memory is none of the program's.
    const QVariant text = request.value(QStringLiteral("dataBase64"));
    // The exchange stores the new text first and hands the old one to the worker, so the lines
    // below already measure the new upload. Text may come as bytes or as a string, and both end up
    // as bytes.
    releaseOnWorker(std::exchange(m_lastUpload, text.typeId() == QMetaType::QByteArray ? text.toByteArray() : text.toString().toLatin1()));
    const qsizetype padding = m_lastUpload.endsWith("==") ? 2 : m_lastUpload.endsWith('=') ? 1 : 0;
    const QString youtube = textOf(request, "youtubeVideoId");
    QVariantMap asset{{QStringLiteral("platform"), textOf(request, "platform")},
                      {QStringLiteral("kind"), youtube.isEmpty() ? textOf(request, "format") : QStringLiteral("video")},
                      {QStringLiteral("assetId"), QStringLiteral("asset-%1").arg(++m_assets)}};
    if (youtube.isEmpty()) {
        asset.insert(QStringLiteral("mimeType"), textOf(request, "mimeType"));
        asset.insert(QStringLiteral("fileName"), textOf(request, "fileName"));
        // Base64 turns three bytes into four characters, and each padding sign stands for one byte
        // less: 8 characters ending in "==" are 8 / 4 * 3 - 2 = 4 bytes. The size is found without
        // decoding.
        asset.insert(QStringLiteral("byteLength"), m_lastUpload.size() / 4 * 3 - padding);
    } else {
        asset.insert(QStringLiteral("youtubeVideoId"), youtube);
    }
    return QVariantMap{{QStringLiteral("asset"), asset}};
}

// Adds a paused ad to an existing campaign. The request's adSetId is stored as adGroupId, the same
// link sync() writes.
QVariant HostedCampaigns::publish(const QVariantMap &request)
{
    const QString platform = textOf(request, "platform");
    const QString campaignId = textOf(request, "campaignId");
    if (campaignId.isEmpty())
        refuse(QStringLiteral("invalid-argument"), QStringLiteral("Choose a campaign first."));
    const QString adId = QString::number(700000 + m_calls.size());
    const QVariantMap creative = request.value(QStringLiteral("creative")).toMap();
    // The campaign by its platform id, or by its document id as the studio's publishing sends it.
    const QString documentId = campaignId.startsWith(platform + u'_') ? campaignId : platform + u'_' + campaignId;
    const cloud::DocumentReference campaign = m_db.collection(QStringLiteral("projects/%1/campaigns").arg(m_projectId)).doc(documentId);
    campaign.collection(kAds)
        .doc(platform + u'_' + adId)
        .setNow({{QStringLiteral("name"), textOf(request, "name")},
                 {QStringLiteral("adGroupId"), textOf(request, "adSetId")},
                 {QStringLiteral("status"), QStringLiteral("paused")},
                 {QStringLiteral("format"), textOf(request, "format")},
                 {QStringLiteral("headline"), creative.value(QStringLiteral("headline"))},
                 {QStringLiteral("externalId"), adId},
                 {QStringLiteral("creative"), request.value(QStringLiteral("asset"))},
                 {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::now())}});
    touch(campaign);
    return QVariantMap{{QStringLiteral("adId"), adId}, {QStringLiteral("status"), QStringLiteral("paused")}};
}

// Registers the answers on the registry. The registered functions keep a pointer to this object,
// so it must outlive any call made through them.
void HostedCampaigns::playOn(server::FunctionRegistry &registry)
{
    auto play = [this, &registry](const char *name, std::function<QVariant(const QVariantMap &, const QString &)> answer,
                                  server::FunctionRegistry::LongTexts longTexts = server::FunctionRegistry::LongTexts::AsStrings) {
        registry.add(QLatin1String(name), [this, name, answer = std::move(answer)](const server::CallContext &call) {
            const server::Caller &caller = call.requireCaller();
            // Recorded before the answer runs, so a refused call is listed too and the answers can
            // number new ids from the count.
            m_calls << QLatin1String(name);
            return answer(call.dataMap(), caller.uid);
        }, server::FunctionRegistry::Access::SignedIn, longTexts);
    };
    play("getCampaignManagerMetrics", [this](const QVariantMap &r, const QString &) { return metrics(r); });
    play("setCampaignStatusFromManager", [this](const QVariantMap &r, const QString &) { return setStatus(r); });
    play("executeCampaignAction", [this](const QVariantMap &r, const QString &uid) { return decide(r, uid); });
    play("createCampaignFromManager", [this](const QVariantMap &r, const QString &) { return createCampaign(r); });
    play("copyCampaignAcrossPlatforms", [this](const QVariantMap &r, const QString &) { return copyCampaign(r); });
    // A file's Base64 comes as bytes, as large as the file's text and no larger.
    play("uploadAdCreative", [this](const QVariantMap &r, const QString &) { return upload(r); },
         server::FunctionRegistry::LongTexts::AsBytes);
    play("publishAdFromManager", [this](const QVariantMap &r, const QString &) { return publish(r); });
    // Echoes the query in two results, one with a lower and upper audience size and one with a
    // single figure, so both forms reach the reader.
    play("searchCampaignTargeting", [](const QVariantMap &r, const QString &) -> QVariant {
        const QString query = textOf(r, "query");
        return QVariantMap{{QStringLiteral("results"),
                            QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("6003")}, {QStringLiteral("name"), query},
                                                     {QStringLiteral("audienceSizeLower"), 1'200'000}, {QStringLiteral("audienceSizeUpper"), 1'500'000}},
                                         QVariantMap{{QStringLiteral("id"), QStringLiteral("6004")}, {QStringLiteral("name"), QString(query + QStringLiteral(" lovers"))},
                                                     {QStringLiteral("audienceSize"), 45'000}}}}};
    });
    // The same single destination is returned whatever the request asks for.
    play("getCreativeDestinations", [](const QVariantMap &r, const QString &) -> QVariant {
        return QVariantMap{{QStringLiteral("destinations"), QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("page-1")},
                                                                                     {QStringLiteral("name"), QStringLiteral("Acme Store")}}}},
                           {QStringLiteral("field"), QStringLiteral("pageId")},
                           {QStringLiteral("label"), QStringLiteral("Facebook Page")},
                           {QStringLiteral("canCreate"), false}};
    });
}
