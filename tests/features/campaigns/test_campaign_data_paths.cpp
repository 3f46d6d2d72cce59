/*
 * These tests run the campaign services from end to end: a change is made on the server side or
 * through a service call, and the result is awaited in the lists that the watch callbacks fill.
 * The hosted service is played by handlers that write into the same server store the clients
 * synchronise from. Each test first waits for the starting rows, since the later steps read ids
 * from them or count on from them. The direct reply of a call and the change in the watched rows
 * are checked separately, because they arrive by different routes.
 */
#include "tests/features/campaigns/campaign_workspace.h"
#include "tests/features/campaigns/hosted_campaigns.h"

#include "src/features/campaigns/models/ad_creative_draft.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"

#include <QTest>

using Map = QVariantMap;

// The campaign services against the real local server and embedded store, with the hosted
// service played by the fixture: what a platform sync writes reaches the rows, the metrics come
// back under both keys, and every change arrives through the synchronised documents.
class TestCampaignDataPaths : public QObject {
    Q_OBJECT
private slots:
    void syncedTreeWithMetrics();
    void statusChangeArrivesThroughTheDocuments();
    void approvedBudgetChangeIsApplied();
    void uploadedCreativeBecomesAnAd();
    void copyAndCreateAppearAsCampaigns();
};

namespace {
// ws must stay above hosted, whose initialiser uses the workspace's store. The handlers are
// registered in the constructor, so they are in place before a test makes its first call.
struct Hosted {
    CampaignWorkspace ws;
    HostedCampaigns hosted{*ws.serverDb, QStringLiteral("p1")};
    Hosted() { hosted.playOn(ws.server->registry()); }
};

// One campaign with one ad set and one ad. The figures differ at each level (120.5 and 60 spent,
// 31 clicks), so metrics attached to the wrong level show up. The budget is set on the campaign
// alone.
HostedCampaigns::Campaign spring()
{
    HostedCampaigns::Campaign c;
    c.platform = QStringLiteral("meta");
    c.externalId = QStringLiteral("123");
    c.name = QStringLiteral("Spring sale");
    c.budgetAmount = 80;
    c.metrics.spend = 120.5;
    HostedCampaigns::AdSet set;
    set.externalId = QStringLiteral("456");
    set.name = QStringLiteral("Prospecting");
    set.metrics.spend = 60;
    HostedCampaigns::Ad ad;
    ad.externalId = QStringLiteral("789");
    ad.name = QStringLiteral("Hero image");
    ad.metrics.clicks = 31;
    // The tree is filled from the inside out, because appending copies: a later change to ad or
    // set would not reach the campaign.
    set.ads << ad;
    c.adSets << set;
    return c;
}
} // namespace

void TestCampaignDataPaths::syncedTreeWithMetrics()
{
    Hosted h;
    h.hosted.sync(spring());
    h.hosted.syncSample(10, 2, 2);
    CampaignService campaigns(*h.ws.fb);
    CampaignMetricsService metrics(*h.ws.fb);

    CampaignRowList ads;
    // The callback writes into ads by reference, and reg is declared after it, so the watch handle
    // is destroyed before the list it fills.
    auto reg = campaigns.watchAllAdRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { ads = r; }, {});
    // One ad from spring() plus 10 sample campaigns with 2 ad sets of 2 ads each, which makes 41.
    QTRY_COMPARE(ads.size(), 1 + 10 * 2 * 2);
    // The iterator found below points into this separate list, so it stays valid if the watch
    // replaces ads in the meantime.
    const QList<CampaignEntityRow> adList = ads.toList();
    const auto hero = std::find_if(adList.cbegin(), adList.cend(), [](const CampaignEntityRow &r) { return r.name == QLatin1String("Hero image"); });
    QVERIFY(hero != adList.cend());
    QCOMPARE(hero->apiId, QStringLiteral("789"));
    QCOMPARE(hero->adGroup->apiId(), QStringLiteral("456"));
    // spring() gives neither the ad nor its ad set a budget, so the 80 must have come down from
    // the campaign.
    QCOMPARE(hero->budgetAmount, 80.0);
    for (const CampaignEntityRow &row : adList)
        QVERIFY2(row.adGroup, qPrintable(row.name)); // every synced ad finds its ad set

    const CampaignMetricsService::Metrics byAd =
        awaitTask(metrics.fetch(QStringLiteral("p1"), CampaignEntityLevel::ads, CampaignDatePreset::last7d));
    // The same figures are stored under the platform's own id and under the id prefixed with the
    // platform, so a caller can look up with whichever it holds.
    QCOMPARE(byAd.value(QStringLiteral("789")).clicks, 31.0);
    QCOMPARE(byAd.value(QStringLiteral("meta_789")).clicks, 31.0);
    // Returns a new row and leaves hero as it was. Metrics are not part of the watched rows and
    // have to be joined on by id like this.
    const CampaignEntityRow withMetrics = hero->withMetrics(byAd.value(hero->apiId));
    QCOMPARE(withMetrics.metrics.entityLevel, QStringLiteral("ad"));
    QCOMPARE(withMetrics.name, hero->name);

    const CampaignMetricsService::Metrics metaCampaigns =
        awaitTask(metrics.fetch(QStringLiteral("p1"), CampaignEntityLevel::campaigns, CampaignDatePreset::today, QStringLiteral("meta")));
    QCOMPARE(metaCampaigns.value(QStringLiteral("meta_123")).spend, 120.5);
    QCOMPARE(metaCampaigns.size(), 2 * 3); // "spring" and two sample campaigns on Meta, under both keys
    // Each fetch makes one call of its own, even for a different level or platform, and watching
    // the rows makes none.
    QCOMPARE(h.hosted.calls(), (QStringList{QStringLiteral("getCampaignManagerMetrics"), QStringLiteral("getCampaignManagerMetrics")}));
}

void TestCampaignDataPaths::statusChangeArrivesThroughTheDocuments()
{
    Hosted h;
    h.hosted.sync(spring());
    CampaignService campaigns(*h.ws.fb);
    CampaignActionService actions(*h.ws.fb);
    CampaignRowList sets;
    auto reg = campaigns.watchAllAdSetRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { sets = r; }, {});
    QTRY_COMPARE(sets.size(), 1);
    QCOMPARE(sets[0].status, EntityStatus::active);

    // The ids sent are the platform's own, such as 123 and 456, not the prefixed document ids.
    const Map args{{QStringLiteral("platform"), sets[0].campaign->platformId}, {QStringLiteral("campaignId"), sets[0].campaign->apiId()},
                   {QStringLiteral("adSetId"), sets[0].apiId}, {QStringLiteral("name"), sets[0].name},
                   {QStringLiteral("reason"), QStringLiteral("Paused from Campaign Manager")}};
    // An empty optional means success; on failure it holds the sentence to show, as the last check
    // of this test demonstrates.
    QCOMPARE(awaitTask(actions.setStatus(QStringLiteral("p1"), QStringLiteral("marketing.pauseAdSet"), args)), std::nullopt);
    // The reply carries no new status. The paused state has to come back through the watched
    // documents, hence the wait.
    QTRY_COMPARE(sets.value(0).status, EntityStatus::paused);

    // Only the ad set id is changed, so the refusal can be traced to the unknown entity and not to
    // another argument.
    Map missing = args;
    missing.insert(QStringLiteral("adSetId"), QStringLiteral("nope"));
    QCOMPARE(awaitTask(actions.setStatus(QStringLiteral("p1"), QStringLiteral("marketing.pauseAdSet"), missing)),
             std::optional<QString>(QStringLiteral("The platform has no such entity.")));
}

void TestCampaignDataPaths::approvedBudgetChangeIsApplied()
{
    Hosted h;
    h.hosted.sync(spring());
    // Collects what the action service reports through its logging callback. Both draft() and
    // decide() run below, yet one entry is expected, so drafting alone logs nothing.
    QList<std::pair<QString, Map>> logged;
    CampaignActionService actions(*h.ws.fb, [&](const QString &n, const Map &p) { logged.append({n, p}); });
    CampaignService campaigns(*h.ws.fb);
    QList<Campaign> list;
    QList<AgentAction> pending;
    auto c = campaigns.watchCampaigns(QStringLiteral("p1"), [&](const QList<Campaign> &l) { list = l; }, {});
    auto p = actions.watchPending(QStringLiteral("p1"), [&](const QList<AgentAction> &a) { pending = a; }, {});
    QTRY_COMPARE(list.size(), 1);

    const Map args{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("campaignId"), list[0].apiId()},
                   {QStringLiteral("budgetAmount"), 125.0}, {QStringLiteral("budgetType"), QStringLiteral("daily")},
                   {QStringLiteral("name"), list[0].name}, {QStringLiteral("accountId"), QStringLiteral("act_1")},
                   {QStringLiteral("reason"), QStringLiteral("Changed from Campaign Manager")}};
    // Drafting only stores a pending action and returns its id. The budget changes once decide()
    // approves that id.
    const QString id = awaitTask(actions.draft(QStringLiteral("p1"), QStringLiteral("marketing.updateBudget"), args, QStringLiteral("act_1")));
    QTRY_COMPARE(pending.size(), 1);
    // The account passed as the last argument of draft() is kept on the stored action.
    QCOMPARE(pending[0].selectedAccountId, std::optional<QString>(QStringLiteral("act_1")));
    const Map result = awaitTask(actions.decide(QStringLiteral("p1"), id, QStringLiteral("approve")));
    QCOMPARE(result.value(QStringLiteral("status")), QVariant(QStringLiteral("completed")));
    // A decided action leaves the pending list, and the budget then moves from 80 to 125 in the
    // watched campaign. Both arrive by sync, possibly after the reply.
    QTRY_VERIFY(pending.isEmpty());
    // value(0) yields a default campaign when the list is empty, so a retry cannot read out of
    // range.
    QTRY_COMPARE(list.value(0).budgetAmount, 125.0);
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged[0].second.value(QStringLiteral("action_type")), QVariant(QStringLiteral("approve")));
}

void TestCampaignDataPaths::uploadedCreativeBecomesAnAd()
{
    Hosted h;
    h.hosted.sync(spring());
    CampaignService campaigns(*h.ws.fb);
    CreativeService creatives(*h.ws.fb);
    CampaignRowList ads;
    auto reg = campaigns.watchAllAdRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { ads = r; }, {});
    QTRY_COMPARE(ads.size(), 1);

    const CreativeDestinations pages = awaitTask(creatives.destinations({}, AdPlatform::meta, QStringLiteral("p1")));
    // Checked before the first destination is used in the draft below, which indexes the list
    // directly.
    QCOMPARE(pages.destinations.value(0).id, QStringLiteral("page-1"));

    AdCreativeDraft draft;
    draft.platform = AdPlatform::meta;
    draft.name = QStringLiteral("Summer ad");
    draft.headline = QStringLiteral("Summer is here");
    draft.link = QStringLiteral("https://example.com");
    draft.callToAction = CreativeCta::defaultKey(AdPlatform::meta);
    draft.destinationId = pages.destinations[0].id;
    PickedCreative file;
    // The length is given explicitly because the literal contains zero bytes, where a plain C
    // string would end. The 4000 filler bytes bring the file to 4024.
    file.bytes = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x04\x38\0\0\x04\x38", 24) + QByteArray(4000, 'p');
    file.fileName = QStringLiteral("summer.png");
    file.mimeType = QStringLiteral("image/png");
    file.format = QStringLiteral("image");
    // The size is read from the bytes themselves, so the width and height sent along agree with
    // the file.
    const auto probe = ImageProbe::read(file.bytes, file.mimeType);
    file.width = int(probe->width);
    file.height = int(probe->height);
    // Assigned last because the draft takes a copy: fields filled in later would be missing from
    // the upload extras.
    draft.file = file;

    const UploadedCreative asset = awaitTask(creatives.upload(QStringLiteral("act_1"), creativeUploadExtras(draft), file, draft.name,
                                                              QStringLiteral("sales"), AdPlatform::meta, QStringLiteral("p1")));
    // The bytes must reach the hosted side unchanged, embedded zeros included.
    QCOMPARE(h.hosted.lastUpload(), file.bytes);
    QCOMPARE(asset.fileName, std::optional<QString>(QStringLiteral("summer.png")));
    // Publishing needs the asset returned by the upload, so the order is fixed. 456 and 123 are
    // the ad set and campaign from spring().
    const QVariantMap published = awaitTask(creatives.publish(QStringLiteral("act_1"), QStringLiteral("456"), asset, QStringLiteral("123"),
                                                              draft.toCreativePayload(creativeDestinationField(AdPlatform::meta)),
                                                              draft.format, draft.name, AdPlatform::meta, QStringLiteral("p1")));
    const std::optional<QString> adId = publishedAdId(published);
    QVERIFY(adId);
    QTRY_COMPARE(ads.size(), 2);
    const QList<CampaignEntityRow> adList = ads.toList();
    const auto summer = std::find_if(adList.cbegin(), adList.cend(), [](const CampaignEntityRow &r) { return r.name == QLatin1String("Summer ad"); });
    QVERIFY(summer != adList.cend());
    QCOMPARE(summer->apiId, *adId);
    // A published ad starts paused, so it does not run until someone turns it on.
    QCOMPARE(summer->status, EntityStatus::paused);
    // Ties the new row to the uploaded file, not merely to an ad with the right name.
    QCOMPARE(summer->ad->creative->assetId, asset.assetId);
    QCOMPARE(summer->adGroup->apiId(), QStringLiteral("456"));
}

void TestCampaignDataPaths::copyAndCreateAppearAsCampaigns()
{
    Hosted h;
    // sync() returns the id of the stored campaign, which the copy below needs as its source.
    const QString source = h.hosted.sync(spring());
    CampaignService campaigns(*h.ws.fb);
    CampaignActionService actions(*h.ws.fb);
    QList<Campaign> list;
    auto reg = campaigns.watchCampaigns(QStringLiteral("p1"), [&](const QList<Campaign> &l) { list = l; }, {});
    QTRY_COMPARE(list.size(), 1);

    // The account is left empty and the name is blank, so the hosted side makes up a name from the
    // source: Spring sale becomes Spring sale (copy).
    const Map copy = awaitTask(actions.copyAcrossPlatforms(QStringLiteral("p1"), source, QStringLiteral("tiktok"), {}, QStringLiteral("  ")));
    QCOMPARE(copy.value(QStringLiteral("name")), QVariant(QStringLiteral("Spring sale (copy)")));
    const Map created = awaitTask(actions.createCampaign(QStringLiteral("p1"), Map{{QStringLiteral("platform"), QStringLiteral("google")},
                                                                                   {QStringLiteral("name"), QStringLiteral("Brand search")},
                                                                                   {QStringLiteral("budgetAmount"), 30}}));
    QCOMPARE(created.value(QStringLiteral("platform")), QVariant(QStringLiteral("google")));
    // The original, the copy and the created campaign make 3, all seen through the one watch
    // opened before the calls.
    QTRY_COMPARE(list.size(), 3);
    QStringList platforms;
    for (const Campaign &c : list)
        platforms << c.platformId;
    // Sorted so that the check does not depend on the order in which the watch lists campaigns.
    platforms.sort();
    QCOMPARE(platforms, (QStringList{QStringLiteral("google"), QStringLiteral("meta"), QStringLiteral("tiktok")}));

    const QList<Map> found = awaitTask(actions.searchTargeting(QStringLiteral("p1"), QStringLiteral("meta"), QStringLiteral("yoga"),
                                                               QStringLiteral("interest")));
    QCOMPARE(found.size(), 2);
    // The size is shown as a range from the lower to the upper estimate, shortened to millions
    // with one decimal.
    QCOMPARE(formatTargetingSize(found[0]), QStringLiteral("1.2M – 1.5M"));
}

// No widgets are used here, so a core application is enough; its event loop still drives the sync
// and the retrying checks.
QTEST_GUILESS_MAIN(TestCampaignDataPaths)
#include "test_campaign_data_paths.moc"
