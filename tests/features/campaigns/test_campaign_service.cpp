/*
 * Checks the campaign and metrics services end to end: a test writes campaigns, ad sets and ads
 * into a workspace's store under projects/p1/campaigns, builds a service on that workspace and
 * compares what it returns or streams. The expected rows are either spelled out or come from a
 * plain full read, which serves as the yardstick for the paged stream and the one-pass read.
 * Streams deliver asynchronously, so a test keeps the last delivery or all of them and waits with
 * the QTRY macros before it compares. Each test that needs a store builds its own, so no test
 * depends on what another one wrote. The metrics tests replace the server call and the clock
 * instead, which lets them count calls and step over the cache's age limit without waiting.
 */
#include "tests/features/campaigns/campaign_workspace.h"

#include "src/core/async/release_on_worker.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/campaign_tree.h"

#include <QTest>

using Map = QVariantMap;

namespace {

// Wraps a database timestamp, the type that createdAt normally holds. Most callers pass tiny
// values such as 1000 or 5000, since only their order counts.
QVariant stampAt(qint64 ms)
{
    return QVariant::fromValue(cloud::Timestamp::fromMillis(ms));
}

// Also called with the QList of entity rows that a full read gives, so streamed and fully read
// rows are reduced to ids in the same way. Comparing two results checks order, missing rows and
// doubled rows at once, but not the rows' other fields.
QStringList rowIdsOf(const CampaignRowList &rows)
{
    QStringList ids;
    for (const CampaignRowView &r : rows)
        ids << r.id();
    return ids;
}

QStringList namesOf(const CampaignRowList &rows)
{
    QStringList names;
    for (const CampaignRowView &r : rows)
        names << r.name().toString();
    return names;
}

// Fills only the two fields the matching cases are about. Without a second argument the external
// id is absent, which is not the same as an empty one.
AdGroup adSet(const QString &id, const std::optional<QString> &externalId = {})
{
    AdGroup g;
    g.id = id;
    g.externalId = externalId;
    return g;
}

// Answers "getCampaignManagerMetrics" from a counter, with a clock the test moves.
class CountingMetricsService : public CampaignMetricsService {
public:
    // The clock is held by pointer and read at each call, so a test that assigns to its own
    // variable moves the service's time at once. That variable has to outlive the service.
    CountingMetricsService(FirebaseServices &fb, QDateTime *now)
        : CampaignMetricsService(fb, [now] { return *now; }) {}
    // Counts failed calls too, since the counter goes up before the failure is thrown.
    int calls = 0;
    Map lastData;
    // Of the three items only the first is a usable row: the second has no entityId and the third
    // is no map. The spend is text here and has to come out as the number 12.5, as metricsCache
    // checks.
    QVariant reply = Map{{QStringLiteral("rows"), QVariantList{Map{{QStringLiteral("entityId"), QStringLiteral("123")},
                                                                   {QStringLiteral("platform"), QStringLiteral("meta")},
                                                                   {QStringLiteral("spend"), QStringLiteral("12.5")}},
                                                               Map{{QStringLiteral("platform"), QStringLiteral("meta")}},
                                                               QStringLiteral("not a row")}}};
    bool fail = false;

protected:
    // Takes the place of the real call, so the whole path around it, with arguments, cache and
    // parsing, stays under test. The body is a coroutine because of co_return, so the exception is
    // kept in the task and thrown again where the task is awaited, as a failure of the server
    // would be.
    QCoro::Task<QVariant> callFunction(QString, QVariantMap data) override
    {
        ++calls;
        lastData = data;
        if (fail)
            throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("offline"));
        co_return reply;
    }
};

} // namespace

// QtTest runs the private slots as tests, in the order they are declared here. A slot whose name
// ends in _data is not run as a test: it supplies the table for the slot of the same name without
// that ending, so the two have to be renamed together.
class TestCampaignService : public QObject {
    Q_OBJECT
private slots:
    void campaignsNewestFirstAndUnreadableSkipped();
    void linkedInFolding();
    void linkedInCampaignWithoutAdGroups();
    void adRowsMatchAdSetsAndInheritBudgets();
    void adMatching_data();
    void adMatching();
    void rowStreamsFollowTheCampaignList();
    void rowStreamReadsOnlyWhatChanged();
    void rowStreamPagesALargeAccount();
    void rowStreamOrdersAsAFullRead();
    void onePassReadEqualsCampaignByCampaign();
    void storedFieldsReadGivesTheRowsOfTheMapRead();
    void mixedNamesOrderAsAFullRead();
    void changeWhileTheFirstListIsPaged();
    void metricsCache();
    void metricsFailureKeepsTheCache();
};

// Covers the order of the campaign list and what happens to records that do not parse. Campaigns
// with a creation time come newest first, those without follow by id, and a document with a field
// of the wrong type is left out without spoiling the rest.
void TestCampaignService::campaignsNewestFirstAndUnreadableSkipped()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    campaigns.doc(QStringLiteral("c_old")).setNow({{QStringLiteral("name"), QStringLiteral("Old")}, {QStringLiteral("createdAt"), stampAt(1000)}});
    campaigns.doc(QStringLiteral("c_new")).setNow({{QStringLiteral("name"), QStringLiteral("New")}, {QStringLiteral("createdAt"), stampAt(5000)}});
    // Written before a_none on purpose: the expected order is a_none, b_none, so a list that kept
    // the order of writing would fail.
    campaigns.doc(QStringLiteral("b_none")).setNow({{QStringLiteral("name"), QStringLiteral("B")}});
    campaigns.doc(QStringLiteral("a_none")).setNow({{QStringLiteral("name"), QStringLiteral("A")}});
    // A budget given as text makes the record unreadable. Five documents are written and four are
    // expected, both from the watch and from the single read.
    campaigns.doc(QStringLiteral("bad")).setNow({{QStringLiteral("name"), QStringLiteral("Bad")}, {QStringLiteral("budgetAmount"), QStringLiteral("12")}});

    CampaignService service(*ws.fb);
    // The optional tells "nothing delivered yet" from "an empty list delivered", so the wait below
    // ends at the first delivery whatever it holds.
    std::optional<QList<Campaign>> seen;
    auto reg = service.watchCampaigns(QStringLiteral("p1"), [&](const QList<Campaign> &c) { seen = c; }, {});
    QTRY_VERIFY(seen);
    QStringList ids;
    for (const Campaign &c : *seen)
        ids << c.id;
    QCOMPARE(ids, (QStringList{QStringLiteral("c_new"), QStringLiteral("c_old"), QStringLiteral("a_none"), QStringLiteral("b_none")}));
    QCOMPARE(awaitTask(service.getCampaigns(QStringLiteral("p1"))).size(), 4);

    // This document has no name and is listed all the same, so a missing name does not make a
    // campaign unreadable, unlike a mistyped field. Its time of 9000 is above c_new's 5000, which
    // puts it first.
    campaigns.doc(QStringLiteral("c_newest")).setNow({{QStringLiteral("createdAt"), stampAt(9000)}});
    QTRY_COMPARE(seen->first().id, QStringLiteral("c_newest"));
}

// On LinkedIn a campaign group takes the place of the campaign, and the campaigns in it take the
// place of the ad sets. The five documents written here must fold into three top-level rows: the
// group, the empty group and the orphan.
void TestCampaignService::linkedInFolding()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    const QString li = QStringLiteral("linkedin");
    // The children refer to this group by its externalId, "900", and not by its document id. Its
    // budget of 500 is there to show that the children's rows keep their own amounts.
    campaigns.doc(QStringLiteral("linkedin_g1")).setNow({{QStringLiteral("platform"), li}, {QStringLiteral("name"), QStringLiteral("Group")},
                                                         {QStringLiteral("externalId"), QStringLiteral("900")}, {QStringLiteral("isCampaignGroup"), true},
                                                         {QStringLiteral("budgetAmount"), 500}});
    campaigns.doc(QStringLiteral("linkedin_c1")).setNow({{QStringLiteral("platform"), li}, {QStringLiteral("name"), QStringLiteral("zeta")},
                                                         {QStringLiteral("externalId"), QStringLiteral("901")},
                                                         {QStringLiteral("parentCampaignGroupId"), QStringLiteral("900")},
                                                         {QStringLiteral("budgetAmount"), 40}});
    campaigns.doc(QStringLiteral("linkedin_c2")).setNow({{QStringLiteral("platform"), li}, {QStringLiteral("name"), QStringLiteral("Alpha")},
                                                         {QStringLiteral("externalId"), QStringLiteral("902")},
                                                         {QStringLiteral("parentCampaignGroupId"), QStringLiteral("900")},
                                                         {QStringLiteral("budgetAmount"), 60}});
    campaigns.doc(QStringLiteral("linkedin_empty")).setNow({{QStringLiteral("platform"), li}, {QStringLiteral("name"), QStringLiteral("Empty group")},
                                                            {QStringLiteral("externalId"), QStringLiteral("950")}, {QStringLiteral("isCampaignGroup"), true}});
    // Names a parent, "777", that no document here has as its external id. Such a campaign stays
    // at the top level instead of vanishing along with the missing group.
    campaigns.doc(QStringLiteral("linkedin_orphan")).setNow({{QStringLiteral("platform"), li}, {QStringLiteral("name"), QStringLiteral("Orphan")},
                                                             {QStringLiteral("externalId"), QStringLiteral("990")},
                                                             {QStringLiteral("parentCampaignGroupId"), QStringLiteral("777")}});
    // The children's ads lie under their own documents.
    campaigns.doc(QStringLiteral("linkedin_c1")).collection(QStringLiteral("ads")).doc(QStringLiteral("ad1"))
        .setNow({{QStringLiteral("name"), QStringLiteral("Creative 1")}, {QStringLiteral("adGroupId"), QStringLiteral("901")}});

    CampaignService service(*ws.fb);
    const QList<Campaign> all = awaitTask(service.getCampaigns(QStringLiteral("p1")));
    QCOMPARE(namesOf(CampaignService::campaignRows(all)).size(), 3);
    QVERIFY(namesOf(CampaignService::campaignRows(all)).contains(QStringLiteral("Orphan")));
    QVERIFY(!namesOf(CampaignService::campaignRows(all)).contains(QStringLiteral("zeta")));

    // Takes the full list and not the three folded rows, since the children that become ad sets
    // are only found in the full one.
    const QList<CampaignEntityRow> adSets = awaitTask(service.adSetRows(QStringLiteral("p1"), all));
    // The group's two campaigns by name regardless of case, each with its own budget; the empty
    // group gives none, and so does the orphan without ad groups or targeting.
    QCOMPARE(namesOf(adSets), (QStringList{QStringLiteral("Alpha"), QStringLiteral("zeta")}));
    QCOMPARE(adSets[0].budgetAmount, 60.0);
    QCOMPARE(adSets[1].budgetAmount, 40.0);
    // The row's campaign is the group, while its name and budget come from the child. Anything
    // that reads the campaign of a folded row gets the group's record.
    QCOMPARE(adSets[0].campaign->id, QStringLiteral("linkedin_g1"));

    // The ad is stored under linkedin_c1 but its row hangs below the group. Its adGroupId "901" is
    // the child's external id, so it resolves to linkedin_c1 as the ad set and takes that one's
    // budget of 40, not the group's 500.
    const QList<CampaignEntityRow> ads = awaitTask(service.adRows(QStringLiteral("p1"), all));
    QCOMPARE(ads.size(), 1);
    QCOMPARE(ads[0].adGroup->id, QStringLiteral("linkedin_c1"));
    QCOMPARE(ads[0].budgetAmount, 40.0);
}

// A LinkedIn campaign with no ad_groups documents but with targeting gets one ad set made up from
// itself, under the campaign's own id and without a budget of its own. With neither ad_groups nor
// targeting the result is an empty list, not an error.
void TestCampaignService::linkedInCampaignWithoutAdGroups()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    campaigns.doc(QStringLiteral("li_t")).setNow({{QStringLiteral("platform"), QStringLiteral("linkedin")}, {QStringLiteral("name"), QStringLiteral("T")},
                                                  {QStringLiteral("targeting"), Map{{QStringLiteral("geo"), QStringLiteral("GB")}}}});
    campaigns.doc(QStringLiteral("li_n")).setNow({{QStringLiteral("platform"), QStringLiteral("linkedin")}, {QStringLiteral("name"), QStringLiteral("N")}});
    CampaignService service(*ws.fb);
    const QList<AdGroup> withTargeting = awaitTask(service.getAdGroups(QStringLiteral("p1"), QStringLiteral("li_t")));
    QCOMPARE(withTargeting.size(), 1);
    QCOMPARE(withTargeting[0].id, QStringLiteral("li_t"));
    QVERIFY(!withTargeting[0].budgetAmount);
    QVERIFY(awaitTask(service.getAdGroups(QStringLiteral("p1"), QStringLiteral("li_n"))).isEmpty());
}

// Follows ads to their ad sets and budgets down from the campaign. The budget comes from the
// nearest level that has one, so each level below is given or denied a budget to show which one
// was taken.
void TestCampaignService::adRowsMatchAdSetsAndInheritBudgets()
{
    CampaignWorkspace ws;
    const cloud::DocumentReference campaign = ws.serverDb->doc(QStringLiteral("projects/p1/campaigns/meta_1"));
    campaign.setNow({{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("Spring")},
                     {QStringLiteral("budgetAmount"), 100}, {QStringLiteral("budgetType"), QStringLiteral("lifetime")}});
    // The older of the two ad sets, at 1000 against 2000. Age decides which set takes an ad
    // without an id, while the rows come out by name, so the two orders are opposite here.
    campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("meta_55"))
        .setNow({{QStringLiteral("name"), QStringLiteral("With budget")}, {QStringLiteral("budgetAmount"), 20},
                 {QStringLiteral("budgetType"), QStringLiteral("daily")}, {QStringLiteral("createdAt"), stampAt(1000)}});
    campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("meta_15"))
        .setNow({{QStringLiteral("name"), QStringLiteral("No budget")}, {QStringLiteral("createdAt"), stampAt(2000)}});
    const cloud::CollectionReference ads = campaign.collection(QStringLiteral("ads"));
    ads.doc(QStringLiteral("a1")).setNow({{QStringLiteral("name"), QStringLiteral("By platform id")}, {QStringLiteral("adGroupId"), QStringLiteral("55")}});
    ads.doc(QStringLiteral("a2")).setNow({{QStringLiteral("name"), QStringLiteral("By document id")}, {QStringLiteral("adGroupId"), QStringLiteral("meta_15")}});
    ads.doc(QStringLiteral("a3")).setNow({{QStringLiteral("name"), QStringLiteral("Empty id")}});
    // "5" is the last digit of both "meta_55" and "meta_15", so a match by plain suffix would
    // wrongly attach this ad to one of them.
    ads.doc(QStringLiteral("a4")).setNow({{QStringLiteral("name"), QStringLiteral("Unknown set")}, {QStringLiteral("adGroupId"), QStringLiteral("5")}});

    CampaignService service(*ws.fb);
    const QList<Campaign> all = awaitTask(service.getCampaigns(QStringLiteral("p1")));
    const QList<CampaignEntityRow> adSets = awaitTask(service.adSetRows(QStringLiteral("p1"), all));
    QCOMPARE(namesOf(adSets), (QStringList{QStringLiteral("No budget"), QStringLiteral("With budget")}));
    // This ad set has no budget, so both the amount of 100 and the type come from the campaign.
    // The other one keeps its own 20 although the campaign has more.
    QCOMPARE(adSets[0].budgetAmount, 100.0);
    QCOMPARE(adSets[0].budgetType, BudgetType::lifetime);
    QCOMPARE(adSets[1].budgetAmount, 20.0);
    // There is no externalId on this document, so the id for the platform is the document id
    // without its "meta_" prefix.
    QCOMPARE(adSets[1].apiId, QStringLiteral("55"));

    const QList<CampaignEntityRow> rows = awaitTask(service.adRows(QStringLiteral("p1"), all));
    QCOMPARE(namesOf(rows), (QStringList{QStringLiteral("By document id"), QStringLiteral("By platform id"), QStringLiteral("Empty id"),
                                         QStringLiteral("Unknown set")}));
    QCOMPARE(rows[0].adGroup->id, QStringLiteral("meta_15"));
    QCOMPARE(rows[0].budgetAmount, 100.0); // the ad set has none: the campaign's
    QCOMPARE(rows[1].adGroup->id, QStringLiteral("meta_55"));
    QCOMPARE(rows[1].budgetAmount, 20.0);
    QCOMPARE(rows[2].adGroup->id, QStringLiteral("meta_55")); // the first ad set, oldest first
    QVERIFY(!rows[3].adGroup);                                // "5" is no ad set's id: none
    // Without an ad set there is no level in between, and the budget type falls back to the
    // campaign's.
    QCOMPARE(rows[3].budgetType, BudgetType::lifetime);
    // One campaign record for all its rows, one ad-set record for the ads under it.
    QVERIFY(adSets[0].campaign.sharesWith(adSets[1].campaign));
    // Sharing is part of what is checked, not just equal content: a row that carried its own copy
    // of the campaign would have the same fields and still fail here.
    QVERIFY(rows[0].campaign.sharesWith(rows[3].campaign));
    QVERIFY(rows[1].adGroup.sharesWith(rows[2].adGroup));
    // The ad's own record is reachable from its row, next to the campaign and the ad set.
    QCOMPARE(rows[1].ad->name, QStringLiteral("By platform id"));
}

// The numbers are positions in the list that adMatching builds, and -1 means no match. Changing
// that list means changing this table too.
void TestCampaignService::adMatching_data()
{
    QTest::addColumn<QString>("adGroupId");
    QTest::addColumn<int>("expected");
    // Ad sets: [0] "meta_15" (platform id "15"), [1] "g_5" with external id "5", [2] "tiktok_777".
    QTest::newRow("document id") << "meta_15" << 0;
    QTest::newRow("platform id") << "15" << 0;
    // Would also be the end of "meta_15", which comes earlier in the list, so index 1 shows that a
    // bare suffix is not enough.
    QTest::newRow("external id") << "5" << 1;
    QTest::newRow("empty goes to the first") << QString() << 0;
    // Here the wanted id has a prefix of its own: "act_777" and "tiktok_777" differ in front of
    // the underscore and agree behind it.
    QTest::newRow("prefixed platform id") << "act_777" << 2;
    // "1777" ends in "777" but has a digit in front of it where the underscore would have to be,
    // so it is a different id.
    QTest::newRow("suffix without a boundary") << "1777" << -1;
    QTest::newRow("shorter id inside a longer one") << "77" << -1;
    QTest::newRow("nothing alike") << "abc" << -1;
}

// Runs once for each row of the table. The result is cast to int because QCOMPARE wants both sides
// to have the same type.
void TestCampaignService::adMatching()
{
    QFETCH(QString, adGroupId);
    QFETCH(int, expected);
    const QList<AdGroup> sets{adSet(QStringLiteral("meta_15")), adSet(QStringLiteral("g_5"), QStringLiteral("5")),
                              adSet(QStringLiteral("tiktok_777"))};
    QCOMPARE(int(campaign_tree::matchAdSet(adGroupId, sets)), expected);
}

// Follows one stream through a first list, a campaign that is added later and the end of the
// registration.
void TestCampaignService::rowStreamsFollowTheCampaignList()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    campaigns.doc(QStringLiteral("g1")).setNow({{QStringLiteral("platform"), QStringLiteral("google")}, {QStringLiteral("name"), QStringLiteral("G")}});
    campaigns.doc(QStringLiteral("g1")).collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s1"))
        .setNow({{QStringLiteral("name"), QStringLiteral("Set one")}});
    CampaignService service(*ws.fb);
    CampaignRowList adSets;
    int deliveries = 0;
    auto reg = service.watchAllAdSetRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { adSets = r; ++deliveries; }, {});
    QTRY_COMPARE(namesOf(adSets), QStringList{QStringLiteral("Set one")});

    campaigns.doc(QStringLiteral("g2")).setNow({{QStringLiteral("platform"), QStringLiteral("google")}, {QStringLiteral("name"), QStringLiteral("H")}});
    campaigns.doc(QStringLiteral("g2")).collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s2"))
        .setNow({{QStringLiteral("name"), QStringLiteral("another")}});
    // The order ignores case. Compared by character code, "Set one" would come first, as 'S' is
    // 0x53 and 'a' is 0x61.
    QTRY_COMPARE(namesOf(adSets), (QStringList{QStringLiteral("another"), QStringLiteral("Set one")}));

    reg.remove();
    // Read after remove(), so a delivery that came before the end is not held against it.
    const int before = deliveries;
    campaigns.doc(QStringLiteral("g3")).setNow({{QStringLiteral("name"), QStringLiteral("I")}});
    // The count must not change, and there is no event to wait for, so settle() stands between the
    // write and the check. Compared at once, the counts would agree even if a delivery were still
    // on its way.
    settle();
    QCOMPARE(deliveries, before);
}

// Rows are kept per campaign: a change of one campaign reads that campaign's ad sets and ads again
// and no other's; a campaign that goes takes its rows along and reads nothing.
void TestCampaignService::rowStreamReadsOnlyWhatChanged()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    for (const QString &id : {QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3")}) {
        campaigns.doc(id).setNow({{QStringLiteral("platform"), QStringLiteral("google")}, {QStringLiteral("name"), id.toUpper()}});
        campaigns.doc(id).collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s-") + id)
            .setNow({{QStringLiteral("name"), QVariant(QStringLiteral("Set ") + id)}});
        campaigns.doc(id).collection(QStringLiteral("ads")).doc(QStringLiteral("a-") + id)
            .setNow({{QStringLiteral("name"), QVariant(QStringLiteral("Ad ") + id)}, {QStringLiteral("adGroupId"), QVariant(QStringLiteral("s-") + id)}});
    }
    CampaignService service(*ws.fb);
    CampaignRowList ads;
    int deliveries = 0;
    auto reg = service.watchAllAdRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { ads = r; ++deliveries; }, {});
    QTRY_COMPARE(namesOf(ads), (QStringList{QStringLiteral("Ad g1"), QStringLiteral("Ad g2"), QStringLiteral("Ad g3")}));

    // Drops the record of the collections read for the first list, so what is found below was
    // caused by the change alone.
    ws.backend->queried.clear();
    int before = deliveries;
    // Keeps the list from before the change. It serves twice: to see which rows the next list
    // takes over, and to see that a list already sent is not altered.
    const CampaignRowList first = ads;
    // The merge leaves the platform and the other fields in place. The ad's name does not change
    // either, so the row stays at index 1 and can be compared by position.
    campaigns.doc(QStringLiteral("g2")).setNow({{QStringLiteral("name"), QStringLiteral("Renamed")}}, cloud::SetOptions::mergeAll());
    QTRY_VERIFY(deliveries > before);
    QCOMPARE(ads.size(), 3);
    QCOMPARE(ads[1].campaign->name, QStringLiteral("Renamed"));
    QCOMPARE(ads[0].campaign->name, QStringLiteral("G1"));
    // The other campaigns' rows are the ones sent before, not copies of them.
    const auto sameRow = [](const CampaignRowView &a, const CampaignRowView &b) { return a.block() == b.block() && a.index() == b.index(); };
    // A row is the same one only if both its block and its index agree. Equal fields would not do,
    // as a copy has those too.
    QVERIFY(sameRow(ads.view(0), first.view(0)));
    QVERIFY(sameRow(ads.view(2), first.view(2)));
    QVERIFY(!sameRow(ads.view(1), first.view(1)));
    QCOMPARE(first[1].campaign->name, QStringLiteral("G2")); // what was sent before is left as it was
    // The loop below passes over an empty list without checking anything, so this line makes sure
    // that the change was read at all.
    QVERIFY(!ws.backend->queried.isEmpty());
    // The slash at the end of the prefix confines the reads to collections below g2, so a read of
    // the campaigns collection itself would fail here as well.
    for (const QString &collection : std::as_const(ws.backend->queried))
        QVERIFY2(collection.startsWith(QStringLiteral("projects/p1/campaigns/g2/")), qPrintable(collection));

    // Cleared again, since the reads for the renamed campaign would otherwise count against the
    // removal, which must cause none.
    ws.backend->queried.clear();
    before = deliveries;
    campaigns.doc(QStringLiteral("g3")).removeNow();
    QTRY_VERIFY(deliveries > before);
    QCOMPARE(namesOf(ads), (QStringList{QStringLiteral("Ad g1"), QStringLiteral("Ad g2")}));
    QVERIFY2(ws.backend->queried.isEmpty(), qPrintable(ws.backend->queried.join(u' ')));
}

// The first list of a large account goes out in pages while its campaigns are read; the last
// delivery holds every row.
void TestCampaignService::rowStreamPagesALargeAccount()
{
    CampaignWorkspace ws;
    constexpr int kCampaigns = 250;
    // One batch for all 500 documents (250 campaigns with one ad set each), committed before the
    // watch starts, so the stream finds the complete account and does not grow with single writes.
    cloud::WriteBatch batch = ws.serverDb->batch();
    for (int i = 0; i < kCampaigns; ++i) {
        const cloud::DocumentReference campaign = ws.serverDb->doc(QStringLiteral("projects/p1/campaigns/c%1").arg(i));
        batch.set(campaign, {{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("C%1").arg(i)}});
        batch.set(campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s")), {{QStringLiteral("name"), QStringLiteral("S")}});
    }
    batch.commitNow();
    CampaignService service(*ws.fb);
    // With one ad set for each campaign, the size of a delivery is also the number of campaigns
    // whose rows it holds.
    QList<qsizetype> sizes;
    auto reg = service.watchAllAdSetRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { sizes << r.size(); }, {});
    QTRY_VERIFY(!sizes.isEmpty() && sizes.last() == kCampaigns);
    // The wait above would also be met by one delivery of all 250 rows. At least three deliveries,
    // the first with no more than 100 rows, show that the list really goes out in parts.
    QVERIFY2(sizes.size() >= 3, qPrintable(QString::number(sizes.size())));
    QVERIFY(sizes.first() <= 100);
    // Sorted allows equal sizes in a row but no smaller one: a page adds to the rows sent before
    // and does not take their place.
    QVERIFY(std::is_sorted(sizes.cbegin(), sizes.cend()));
}

// The stream sends its rows in the order of one full read (by name ignoring case, equal names in
// the campaigns' order) through the pages of a first list and after each kind of change: one
// campaign read again, a new campaign, a campaign that moves in the list, one that goes.
void TestCampaignService::rowStreamOrdersAsAFullRead()
{
    CampaignWorkspace ws;
    constexpr int kCampaigns = 240;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    // The first two are equal when case is ignored, so between them the order of the campaigns has
    // to decide. The remaining two give rows that sort behind them.
    const QStringList names{QStringLiteral("Set a"), QStringLiteral("set A"), QStringLiteral("SET b"), QStringLiteral("Set c")};
    cloud::WriteBatch batch = ws.serverDb->batch();
    for (int i = 0; i < kCampaigns; ++i) {
        const cloud::DocumentReference campaign = campaigns.doc(QStringLiteral("c%1").arg(i));
        batch.set(campaign, {{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("C%1").arg(i)},
                             {QStringLiteral("createdAt"), stampAt(1'000'000 + i)}});
        // Two ad sets with neighbouring names: c0 gets "Set a" and "set A", which tie, while c3
        // gets "Set c" and wraps round to "Set a". Equal names thus occur both inside a campaign
        // and across many of them.
        for (int k = 0; k < 2; ++k) {
            batch.set(campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s%1_%2").arg(i).arg(k)),
                      {{QStringLiteral("name"), names[(i + k) % names.size()]}, {QStringLiteral("createdAt"), stampAt(k)}});
        }
    }
    batch.commitNow();
    CampaignService service(*ws.fb);
    QList<CampaignRowList> deliveries;
    auto reg = service.watchAllAdSetRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { deliveries << r; }, {});
    // Reads everything anew at each call, so the expected order follows the writes made in
    // between.
    const auto fullRead = [&] {
        return rowIdsOf(awaitTask(service.adSetRows(QStringLiteral("p1"), awaitTask(service.getCampaigns(QStringLiteral("p1"))))));
    };
    QTRY_VERIFY(!deliveries.isEmpty() && deliveries.last().size() == 2 * kCampaigns);
    QCOMPARE(rowIdsOf(deliveries.last()), fullRead());
    // Each page holds the rows of the campaigns read so far, in the same order.
    for (const CampaignRowList &page : std::as_const(deliveries)) {
        // The full order with the rows not yet sent taken out. That keeps the relative order, so a
        // page that appended new rows at its end instead of merging them would fail.
        QStringList expected = fullRead();
        const QStringList ids = rowIdsOf(page);
        expected.removeIf([&](const QString &id) { return !ids.contains(id); });
        QCOMPARE(ids, expected);
    }

    // Does one write and waits for one more delivery than before. The compare that follows uses a
    // fresh full read, so the changes build on each other and have to stay in this order.
    const auto change = [&](const QString &what, const std::function<void()> &write) {
        const qsizetype before = deliveries.size();
        write();
        QTRY_VERIFY2(deliveries.size() > before, qPrintable(what));
        QCOMPARE(rowIdsOf(deliveries.last()), fullRead());
    };
    // The ad set is changed before its campaign, because the change of the campaign is what has
    // its ad sets read again, and the new name has to be in place by then. s17_0 goes from "set A"
    // (17 % 4 = 1) to "set B", which ties with all the "SET b" rows.
    change(QStringLiteral("one campaign read again"), [&] {
        campaigns.doc(QStringLiteral("c17")).collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s17_0"))
            .setNow({{QStringLiteral("name"), QStringLiteral("set B")}}, cloud::SetOptions::mergeAll());
        campaigns.doc(QStringLiteral("c17")).setNow({{QStringLiteral("name"), QStringLiteral("Renamed")}}, cloud::SetOptions::mergeAll());
    });
    change(QStringLiteral("a new campaign"), [&] {
        // The ad set is stored first, so the campaign does not appear without it. "SET A" ties
        // with the many "Set a" rows, and the creation time equals that of c120, so the row's
        // place depends on ties at both levels.
        const cloud::DocumentReference campaign = campaigns.doc(QStringLiteral("new"));
        campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s-new")).setNow({{QStringLiteral("name"), QStringLiteral("SET A")}});
        campaign.setNow({{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("New")},
                         {QStringLiteral("createdAt"), stampAt(1'000'120)}});
    });
    // From 1'000'003 to 2'000'000 makes c3 the newest campaign. No ad set changes its name, yet
    // the rows of c3 have to move ahead of those with equal names from other campaigns.
    change(QStringLiteral("a campaign that moves"), [&] {
        campaigns.doc(QStringLiteral("c3")).setNow({{QStringLiteral("createdAt"), stampAt(2'000'000)}}, cloud::SetOptions::mergeAll());
    });
    change(QStringLiteral("a campaign that goes"), [&] { campaigns.doc(QStringLiteral("c200")).removeNow(); });
    // 480 rows at first, less the two of c200, plus the one of the new campaign: 479.
    QCOMPARE(deliveries.last().size(), 2 * kCampaigns - 2 + 1);

    // A page sent keeps its rows on its own once the stream has ended and let go of its rows on a
    // worker, and every later list with them.
    const CampaignRowList firstPage = deliveries.first();
    const QStringList firstIds = rowIdsOf(firstPage);
    // Lets go of the other copies held here, so that firstPage is the only list the test still
    // keeps.
    deliveries.clear();
    reg.remove();
    // The rows are released on a worker, so without this wait the compare could run before the
    // release and prove nothing.
    releasePool().waitForDone();
    QCOMPARE(rowIdsOf(firstPage), firstIds);
}

// The ad sets and ads of many campaigns read in one pass on a worker give the rows that reading
// each campaign's collections gives: order, ad matching, LinkedIn folding, campaigns without ad sets.
void TestCampaignService::onePassReadEqualsCampaignByCampaign()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    cloud::WriteBatch batch = ws.serverDb->batch();
    const QStringList platforms{QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"), QStringLiteral("pinterest")};
    for (int i = 0; i < 30; ++i) {
        const cloud::DocumentReference campaign = campaigns.doc(QStringLiteral("c%1").arg(i));
        batch.set(campaign, {{QStringLiteral("platform"), platforms[i % 4]}, {QStringLiteral("name"), QStringLiteral("C%1").arg(i)},
                             {QStringLiteral("createdAt"), stampAt(1'000 + i)}});
        // i % 3 gives none, one or two ad sets. With two, k = 1 is the older (9 against 10) but
        // its name "b" sorts behind "A", so the order by age and the order by name differ.
        for (int k = 0; k < i % 3; ++k) { // some campaigns have no ad sets
            batch.set(campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s%1_%2").arg(i).arg(k)),
                      {{QStringLiteral("name"), QStringLiteral("Set %1").arg(k % 2 ? QStringLiteral("b") : QStringLiteral("A"))},
                       {QStringLiteral("createdAt"), stampAt(10 - k)}});
        }
        // The ads point at set 0 and set 1 in turn, although many campaigns lack one or both, so
        // some refer to a set that does not exist. The times a * 7 % 5 are 0, 2, 4 and 1, which
        // keeps the order by time apart from the order by name.
        for (int a = 0; a < 4; ++a) {
            batch.set(campaign.collection(QStringLiteral("ads")).doc(QStringLiteral("a%1_%2").arg(i).arg(a)),
                      {{QStringLiteral("name"), QStringLiteral("ad %1").arg(a)}, {QStringLiteral("adGroupId"), QStringLiteral("s%1_%2").arg(i).arg(a % 2)},
                       {QStringLiteral("createdAt"), stampAt(a * 7 % 5)}});
        }
    }
    // A LinkedIn group whose campaign is its ad set, with the ad under the campaign's document.
    batch.set(campaigns.doc(QStringLiteral("li_g")), {{QStringLiteral("platform"), QStringLiteral("linkedin")}, {QStringLiteral("name"), QStringLiteral("Group")},
                                                     {QStringLiteral("isCampaignGroup"), true}, {QStringLiteral("externalId"), QStringLiteral("77")}});
    batch.set(campaigns.doc(QStringLiteral("li_c")), {{QStringLiteral("platform"), QStringLiteral("linkedin")}, {QStringLiteral("name"), QStringLiteral("Li campaign")},
                                                     {QStringLiteral("parentCampaignGroupId"), QStringLiteral("77")}});
    batch.set(campaigns.doc(QStringLiteral("li_c")).collection(QStringLiteral("ads")).doc(QStringLiteral("li_a")),
              {{QStringLiteral("name"), QStringLiteral("Li ad")}});
    // A LinkedIn campaign of no group with ad_groups documents of its own, its ads matched to them.
    const cloud::DocumentReference plain = campaigns.doc(QStringLiteral("li_p"));
    batch.set(plain, {{QStringLiteral("platform"), QStringLiteral("linkedin")}, {QStringLiteral("name"), QStringLiteral("Li plain")},
                      {QStringLiteral("createdAt"), stampAt(500)}});
    // Two ad sets with two ads each, with names and times that repeat across the sets: "li ad 0"
    // occurs twice, and a + k gives 0, 1, 1 and 2. Ties have to be settled in the same way by both
    // reads.
    for (int k = 0; k < 2; ++k) {
        batch.set(plain.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("lp_s%1").arg(k)),
                  {{QStringLiteral("name"), QStringLiteral("Li set %1").arg(k)}, {QStringLiteral("createdAt"), stampAt(20 - k)}});
        for (int a = 0; a < 2; ++a)
            batch.set(plain.collection(QStringLiteral("ads")).doc(QStringLiteral("lp_a%1_%2").arg(k).arg(a)),
                      {{QStringLiteral("name"), QStringLiteral("li ad %1").arg(a)}, {QStringLiteral("adGroupId"), QStringLiteral("lp_s%1").arg(k)},
                       {QStringLiteral("createdAt"), stampAt(a + k)}});
    }
    // One with neither a group nor ad_groups: its targeting makes its only ad set.
    batch.set(campaigns.doc(QStringLiteral("li_t")), {{QStringLiteral("platform"), QStringLiteral("linkedin")}, {QStringLiteral("name"), QStringLiteral("Li targeted")},
                                                     {QStringLiteral("targeting"), Map{{QStringLiteral("geo"), QStringLiteral("GB")}}}});
    batch.set(campaigns.doc(QStringLiteral("li_t")).collection(QStringLiteral("ads")).doc(QStringLiteral("lt_a")),
              {{QStringLiteral("name"), QStringLiteral("Targeted ad")}});
    batch.commitNow();

    CampaignService service(*ws.fb);
    const QList<Campaign> all = awaitTask(service.getCampaigns(QStringLiteral("p1")));
    // Leaves out li_c, which is folded into its group. The full list is passed to rowsOf as well,
    // since the folded campaigns are found there.
    const QList<Campaign> top = campaign_tree::topLevelCampaigns(all);
    // Turns a row into one line of text with its id, name, campaign and ad set, so that a mismatch
    // can be read in the test output. It is generic because the two results come as different list
    // types.
    const auto describe = [](const auto &rows) {
        QStringList out;
        for (const CampaignEntityRow &row : QList<CampaignEntityRow>(rows.begin(), rows.end()))
            out << row.id + u'|' + row.name + u'|' + row.campaign->id + u'|' + (row.adGroup ? row.adGroup->id : QStringLiteral("-"));
        return out;
    };
    for (const bool ads : {true, false}) {
        // The result holds the same rows in two forms: byName is the whole list in display order,
        // and rows keeps them apart by campaign id.
        const CampaignService::RowsRead read = awaitTask(service.rowsOf(QStringLiteral("p1"), top, all, ads, true));
        const QList<CampaignEntityRow> expected = awaitTask(ads ? service.adRows(QStringLiteral("p1"), all) : service.adSetRows(QStringLiteral("p1"), all));
        QCOMPARE(describe(read.byName), describe(expected));
        // There is an entry for each top-level campaign even when it has no rows: c0 gets no ad
        // sets, as 0 % 3 is 0, and still counts.
        QCOMPARE(read.rows.size(), top.size());
        QCOMPARE(read.rows.value(QStringLiteral("li_p")).size(), ads ? 4 : 2);
        QCOMPARE(read.rows.value(QStringLiteral("li_t")).size(), 1);
    }
    // c3 has no ad sets (3 % 3 = 0), and its ads are read all the same.
    QVERIFY(ws.backend->queried.contains(QStringLiteral("projects/p1/campaigns/c3/ads")));
}

// Ads named in mixed case and in other scripts come in the order a full read sorts them in, both
// read in one pass and streamed in pages (merged page by page).
// The page read takes each ad's and ad set's own fields from the stored documents; its rows are
// those of the read through whole documents, field for field, over documents of every shape: text
// in many scripts, values of other types where the records allow them, unknown fields, missing
// and equal creation times, and documents a mistyped field makes unreadable (skipped by both).
void TestCampaignService::storedFieldsReadGivesTheRowsOfTheMapRead()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    cloud::WriteBatch batch = ws.serverDb->batch();
    const Map metrics{{QStringLiteral("spend"), 12.5}, {QStringLiteral("clicks"), 7}};
    for (const QString &platform : {QStringLiteral("meta"), QStringLiteral("google")}) {
        const cloud::DocumentReference campaign = campaigns.doc(platform + QStringLiteral("_c"));
        batch.set(campaign, {{QStringLiteral("platform"), platform}, {QStringLiteral("name"), QString(QStringLiteral("Campagne été ") + platform)},
                             {QStringLiteral("budgetAmount"), 40}, {QStringLiteral("createdAt"), stampAt(1'000)}});
        // Hides the helper of the same name at the top of the file. It writes below the campaign
        // of the current pass, so both platforms get the same set of documents.
        const auto adSet = [&](const QString &id, const Map &data) { batch.set(campaign.collection(QStringLiteral("ad_groups")).doc(id), data); };
        // The keywords mix text, a number, a bool and a null. What becomes of each is not spelled
        // out in this test, only that both reads make the same of them.
        adSet(QStringLiteral("s1"), {{QStringLiteral("name"), QStringLiteral("Ünïcode set 🎯")}, {QStringLiteral("createdAt"), stampAt(5)},
                                     {QStringLiteral("budgetAmount"), 12.5}, {QStringLiteral("budgetType"), QStringLiteral("lifetime")},
                                     {QStringLiteral("externalId"), QStringLiteral("901")},
                                     {QStringLiteral("keywords"), QVariantList{QStringLiteral("shoes"), 3, true, QVariant::fromValue(nullptr)}},
                                     {QStringLiteral("targeting"), Map{{QStringLiteral("geo"), QStringLiteral("GB")}}},
                                     {QStringLiteral("zzUnknown"), QVariantList{1, Map{}}}, {QStringLiteral("metrics"), metrics}});
        // The prefix "n_" marks a record without a creation time, and describe relies on it. Such
        // a record takes the time of its read, which makes it the youngest, so it comes last among
        // the ad sets, behind s3.
        adSet(QStringLiteral("n_s2"), {{QStringLiteral("name"), QStringLiteral("beta")}, {QStringLiteral("budgetAmount"), 3},
                                       {QStringLiteral("status"), QStringLiteral("paused")}});
        // Keywords that are no list and targeting that is no map do not cost the record: it is
        // among the three ad sets expected below. The creation time is given as text and is read
        // as a time.
        adSet(QStringLiteral("s3"), {{QStringLiteral("name"), QStringLiteral("Alpha")}, {QStringLiteral("createdAt"), QStringLiteral("2024-01-02T03:04:05Z")},
                                     {QStringLiteral("keywords"), QStringLiteral("not a list")}, {QStringLiteral("targeting"), 5}});
        // Unlike the wrong types in s3, a budget given as text makes the whole ad set unreadable.
        adSet(QStringLiteral("bad_set"), {{QStringLiteral("name"), QStringLiteral("Bad")}, {QStringLiteral("budgetAmount"), QStringLiteral("12")}});
        const auto ad = [&](const QString &id, const Map &data) { batch.set(campaign.collection(QStringLiteral("ads")).doc(id), data); };
        // The time goes down to nanoseconds, finer than the milliseconds of the other stamps, and
        // the creative's assetId is a number although the record holds text.
        ad(QStringLiteral("a1"), {{QStringLiteral("name"), QStringLiteral("שלום 😀")}, {QStringLiteral("adGroupId"), QStringLiteral("s1")},
                                  {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp(1'700'000'000, 123'456'789))},
                                  {QStringLiteral("format"), QStringLiteral("video")}, {QStringLiteral("status"), QStringLiteral("paused")},
                                  {QStringLiteral("headline"), QStringLiteral("Ωμέγα")}, {QStringLiteral("body"), QStringLiteral("from the body")},
                                  {QStringLiteral("link"), QStringLiteral("https://example.com/é")}, {QStringLiteral("metrics"), metrics},
                                  {QStringLiteral("creative"), Map{{QStringLiteral("assetId"), 42}, {QStringLiteral("width"), 300.7},
                                                                   {QStringLiteral("previewUrl"), QStringLiteral("https://example.com/p.png")}}}});
        // The same time as a1: the stored order (by id) decides.
        ad(QStringLiteral("a0"), {{QStringLiteral("name"), QStringLiteral("Zed")}, {QStringLiteral("adGroupId"), QStringLiteral("901")},
                                  {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp(1'700'000'000, 123'456'789))},
                                  {QStringLiteral("message"), QStringLiteral("m")}, {QStringLiteral("body"), QStringLiteral("b")},
                                  {QStringLiteral("headline"), QVariant::fromValue(nullptr)}, {QStringLiteral("naïve"), QStringLiteral("x")}});
        // A creative that is no map is tolerated and the ad stays. Compare bad_creative below,
        // where it is a map with a mistyped width and the ad is dropped.
        ad(QStringLiteral("a2"), {{QStringLiteral("name"), QStringLiteral("older")}, {QStringLiteral("createdAt"), stampAt(10)},
                                  {QStringLiteral("externalId"), QStringLiteral("777")}, {QStringLiteral("adGroupId"), QStringLiteral("n_s2")},
                                  {QStringLiteral("creative"), QStringLiteral("not a map")}});
        // Without a database timestamp: after the others, by id.
        ad(QStringLiteral("n_b"), {{QStringLiteral("name"), QStringLiteral("no time b")}});
        ad(QStringLiteral("n_a"), {{QStringLiteral("name"), QStringLiteral("no time a")}, {QStringLiteral("format"), QStringLiteral("carousel")}});
        ad(QStringLiteral("a_ms"), {{QStringLiteral("name"), QStringLiteral("epoch")}, {QStringLiteral("createdAt"), qlonglong(1'600'000'000'000)}});
        // Text with blanks around it still counts as a creation time. The ad comes after a2
        // although 2023 is far later than a2's 10 ms, because the order looks at whether a real
        // timestamp is stored before anything else.
        ad(QStringLiteral("a_iso"), {{QStringLiteral("name"), QStringLiteral("iso")}, {QStringLiteral("createdAt"), QStringLiteral(" 2023-05-06T07:08:09.123Z ")}});
        // The name may be missing, but a number in its place makes the ad unreadable. The two ads
        // below fail in the same way, one through its time and one inside its creative.
        ad(QStringLiteral("bad_name"), {{QStringLiteral("name"), 42}, {QStringLiteral("createdAt"), stampAt(20)}});
        ad(QStringLiteral("bad_time"), {{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("createdAt"), true}});
        ad(QStringLiteral("bad_creative"), {{QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("creative"), Map{{QStringLiteral("width"), QStringLiteral("wide")}}}});
    }
    batch.commitNow();

    // The quotes keep an empty text apart from one that is absent.
    const auto text = [](const std::optional<QString> &t) { return t ? u'"' + *t + u'"' : QStringLiteral("none"); };
    // Writes out the fields of a row with its ad set and ad, since comparing ids alone would not
    // show a field that one of the two reads gets wrong. A new field in the records has to be
    // added here to be compared.
    const auto describe = [&](const QList<CampaignEntityRow> &rows) {
        QStringList out;
        for (const CampaignEntityRow &row : rows) {
            // The row's own values come first, after any inheritance of the budget, and the raw
            // values of the ad set follow, so a difference in either can be seen.
            QStringList parts{row.id, row.apiId, row.name, QString::number(int(row.status)), row.campaign->id,
                              QString::number(row.budgetAmount), QString::number(int(row.budgetType))};
            // A record without its creation time takes the time of its read.
            const auto at = [](const QString &id, const QDateTime &t) { return id.startsWith(u"n_") ? QStringLiteral("now") : t.toString(Qt::ISODateWithMs); };
            // An absent number is written as -1, so that it does not look like a stored 0.
            if (const AdGroup *g = row.adGroup ? &*row.adGroup : nullptr)
                parts << g->id << g->name << at(g->id, g->createdAt) << text(g->externalId) << QString::number(g->budgetAmount.value_or(-1))
                      << QString::number(g->budgetType ? int(*g->budgetType) : -1) << g->keywords.join(u',')
                      << QString::number(g->targeting ? g->targeting->size() : -1);
            if (const Ad *a = row.ad ? &*row.ad : nullptr)
                parts << a->adGroupId << QString::number(int(a->format)) << at(a->id, a->createdAt) << text(a->externalId) << text(a->headline)
                      << text(a->message) << text(a->link)
                      << (a->creative ? a->creative->assetId + u'|' + QString::number(a->creative->width.value_or(-1)) + u'|' + text(a->creative->previewUrl)
                                      : QStringLiteral("no creative"));
            out << parts.join(u" · ");
        }
        return out;
    };

    CampaignService service(*ws.fb);
    const QList<Campaign> all = awaitTask(service.getCampaigns(QStringLiteral("p1")));
    // Both campaigns have to be readable, or the comparisons below would cover less than they seem
    // to.
    QCOMPARE(all.size(), 2);
    for (const bool ads : {true, false}) {
        // The same list serves as the top level and as the full list, as there is no LinkedIn
        // campaign here to be folded.
        const CampaignService::RowsRead read = awaitTask(service.rowsOf(QStringLiteral("p1"), all, all, ads, true));
        const QList<CampaignEntityRow> expected = awaitTask(ads ? service.adRows(QStringLiteral("p1"), all) : service.adSetRows(QStringLiteral("p1"), all));
        // Seven of ten ads and three of four ad sets are readable for each campaign: 14 and 6 rows
        // in all. The fixed numbers keep the test from passing when both reads lose the same rows.
        QCOMPARE(expected.size(), ads ? 2 * 7 : 2 * 3);
        QCOMPARE(describe(QList<CampaignEntityRow>(read.byName.begin(), read.byName.end())), describe(expected));
        // Each campaign's rows in the order the read gives them (the list above is by name).
        QCOMPARE(rowIdsOf(read.rows.value(QStringLiteral("meta_c"))),
                 ads ? (QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a_iso"), QStringLiteral("a_ms"),
                                    QStringLiteral("n_a"), QStringLiteral("n_b")})
                     : (QStringList{QStringLiteral("s1"), QStringLiteral("s3"), QStringLiteral("n_s2")}));
    }
    QVERIFY(ws.backend->queried.contains(QStringLiteral("projects/p1/campaigns/meta_c/ads")));
}

void TestCampaignService::mixedNamesOrderAsAFullRead()
{
    CampaignWorkspace ws;
    // Most names come in pairs that differ only in case, or that test what folding does: ß against
    // SS, the Greek final sigma, the dotted capital İ and the Kelvin sign U+212A, which folds to a
    // plain k. The Deseret letters lie outside the 16-bit range and take two QChars each, so
    // comparing unit by unit would not fold them. The last name is empty.
    const QStringList names{QStringLiteral("Summer sale"), QStringLiteral("summer Sale"), QStringLiteral("SUMMER SALE 2"), QStringLiteral("straße"),
                            QStringLiteral("STRASSE"), QStringLiteral("Éclair"), QStringLiteral("eclair"), QStringLiteral("ΣΊΣΥΦΟΣ"),
                            QStringLiteral("σίσυφος"), QStringLiteral("İstanbul"), QStringLiteral("istanbul"), QStringLiteral("Москва"),
                            QStringLiteral("москва"), QStringLiteral("北京"), QStringLiteral("東京"), QString(QChar(0x212A)) + QStringLiteral("elvin"),
                            QStringLiteral("kelvin"), QStringLiteral("\U00010400 deseret"), QStringLiteral("\U00010428 Deseret"),
                            QStringLiteral("\U0001F600 smile"), QStringLiteral("zebra"), QStringLiteral("Zebra"), QString()};
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    cloud::WriteBatch batch = ws.serverDb->batch();
    constexpr int kCampaigns = 130; // more than a page of the stream
    for (int i = 0; i < kCampaigns; ++i) {
        const cloud::DocumentReference campaign = campaigns.doc(QStringLiteral("c%1").arg(i));
        batch.set(campaign, {{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("C%1").arg(i)},
                             {QStringLiteral("createdAt"), stampAt(1'000 + i)}});
        batch.set(campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s%1").arg(i)), {{QStringLiteral("name"), names[i % names.size()]}});
        // Steps through the names by 7 for each campaign. As 7 and the 23 names share no factor,
        // all of them come up, and names that tie land in different campaigns and pages.
        for (int a = 0; a < 2; ++a)
            batch.set(campaign.collection(QStringLiteral("ads")).doc(QStringLiteral("a%1_%2").arg(i).arg(a)),
                      {{QStringLiteral("name"), names[(i * 7 + a) % names.size()]}, {QStringLiteral("createdAt"), stampAt(a)}});
    }
    batch.commitNow();

    CampaignService service(*ws.fb);
    const QList<Campaign> all = awaitTask(service.getCampaigns(QStringLiteral("p1")));
    const QList<Campaign> top = campaign_tree::topLevelCampaigns(all);
    // Taken once, as nothing is written after this point. The one-pass read and the stream are
    // both measured against it.
    const QStringList expectedAds = rowIdsOf(awaitTask(service.adRows(QStringLiteral("p1"), all)));
    const QStringList expectedAdSets = rowIdsOf(awaitTask(service.adSetRows(QStringLiteral("p1"), all)));
    // 260 ads, so the ones with the empty name are not dropped.
    QCOMPARE(expectedAds.size(), 2 * kCampaigns);
    QCOMPARE(rowIdsOf(awaitTask(service.rowsOf(QStringLiteral("p1"), top, all, true, true)).byName), expectedAds);
    QCOMPARE(rowIdsOf(awaitTask(service.rowsOf(QStringLiteral("p1"), top, all, false, true)).byName), expectedAdSets);

    QList<CampaignRowList> deliveries;
    auto reg = service.watchAllAdRows(QStringLiteral("p1"), [&](const CampaignRowList &r) { deliveries << r; }, {});
    QTRY_VERIFY(!deliveries.isEmpty() && deliveries.last().size() == 2 * kCampaigns);
    // More than one delivery shows that the rows were merged from pages. A single one would only
    // repeat the check of the one-pass read.
    QVERIFY(deliveries.size() > 1);
    QCOMPARE(rowIdsOf(deliveries.last()), expectedAds);
    reg.remove();
}

// A change written while a large account's first list is still going out in pages shows in the
// list that follows, which equals a full read: nothing of the pages sent before is lost or doubled.
void TestCampaignService::changeWhileTheFirstListIsPaged()
{
    CampaignWorkspace ws;
    // Large enough that the list cannot go out whole before the callback has seen a partial one,
    // which is the moment the test needs.
    constexpr int kCampaigns = 450;
    const cloud::CollectionReference campaigns = ws.serverDb->collection(QStringLiteral("projects/p1/campaigns"));
    cloud::WriteBatch batch = ws.serverDb->batch();
    for (int i = 0; i < kCampaigns; ++i) {
        const cloud::DocumentReference campaign = campaigns.doc(QStringLiteral("c%1").arg(i));
        batch.set(campaign, {{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("C%1").arg(i)},
                             {QStringLiteral("createdAt"), stampAt(1'000'000 + i)}});
        batch.set(campaign.collection(QStringLiteral("ad_groups")).doc(QStringLiteral("s%1").arg(i)), {{QStringLiteral("name"), QStringLiteral("Set %1").arg(i % 7)}});
        batch.set(campaign.collection(QStringLiteral("ads")).doc(QStringLiteral("a%1").arg(i)),
                  {{QStringLiteral("name"), QStringLiteral("Ad %1").arg(i % 5)}, {QStringLiteral("adGroupId"), QStringLiteral("s%1").arg(i)}});
    }
    batch.commitNow();
    CampaignService service(*ws.fb);
    QList<CampaignRowList> deliveries;
    bool changed = false;
    auto reg = service.watchAllAdRows(QStringLiteral("p1"), [&](const CampaignRowList &r) {
        deliveries << r;
        // The flag goes up before the writes, so a delivery they cause cannot set them off again.
        // Fewer rows than campaigns means a page, since each campaign starts with one ad.
        if (!changed && r.size() < kCampaigns) { // a page: change the account under it
            changed = true;
            // Newest first, c400 is at index 49, c9 at 440 and c3 at 446, so the changes fall near
            // both ends of the list: on campaigns whose rows go out early and on ones that come
            // late.
            campaigns.doc(QStringLiteral("c400")).setNow({{QStringLiteral("name"), QStringLiteral("Renamed")}}, cloud::SetOptions::mergeAll());
            campaigns.doc(QStringLiteral("c3")).removeNow();
            // The new ad is stored before its campaign is touched, so the read that follows the
            // campaign's change finds it.
            campaigns.doc(QStringLiteral("c9")).collection(QStringLiteral("ads")).doc(QStringLiteral("extra"))
                .setNow({{QStringLiteral("name"), QStringLiteral("Ad 0")}});
            campaigns.doc(QStringLiteral("c9")).setNow({{QStringLiteral("status"), QStringLiteral("paused")}}, cloud::SetOptions::mergeAll());
        }
    }, {});
    const auto fullRead = [&] {
        return rowIdsOf(awaitTask(service.adRows(QStringLiteral("p1"), awaitTask(service.getCampaigns(QStringLiteral("p1"))))));
    };
    // The count is 450 both before and after the changes, so it cannot tell the two lists apart.
    // The next line therefore keeps waiting until the content agrees as well.
    QTRY_VERIFY(changed && !deliveries.isEmpty() && deliveries.last().size() == kCampaigns); // one gone, one added
    QTRY_COMPARE(rowIdsOf(deliveries.last()), fullRead());
    // Held in a variable because the search needs both iterators from one list, and the row found
    // is still used afterwards.
    const QList<CampaignEntityRow> last = deliveries.last().toList();
    const auto renamed = std::find_if(last.begin(), last.end(), [](const CampaignEntityRow &row) { return row.id == u"a400"; });
    QVERIFY(renamed != last.end());
    // The renamed campaign has to reach the row of its ad, which an order by ids would not reveal.
    QCOMPARE(renamed->campaign->name, QStringLiteral("Renamed"));
    QVERIFY(deliveries.size() >= 3); // pages, the whole first list, the list after the change
}

// Moves the clock by hand to find the exact age at which an entry expires, then checks what the
// key separates and what invalidate clears.
void TestCampaignService::metricsCache()
{
    CampaignWorkspace ws;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    CountingMetricsService service(*ws.fb, &now);
    const QString meta = QStringLiteral("meta");
    // Asks for the same level, date range and platform each time, so the project is the only part
    // of the key that changes.
    auto fetch = [&](const QString &project) {
        return awaitTask(service.fetch(project, CampaignEntityLevel::adSets, CampaignDatePreset::last7d, meta));
    };
    const CampaignMetricsService::Metrics first = fetch(QStringLiteral("p1"));
    QCOMPARE(service.calls, 1);
    QCOMPARE(service.lastData, (Map{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("entityLevel"), QStringLiteral("ad_set")},
                                    {QStringLiteral("dateRange"), QStringLiteral("last_7d")}, {QStringLiteral("platform"), meta}}));
    // Under both keys; the row without an entity id and the item that is no map are dropped.
    QCOMPARE(first.size(), 2);
    // Each row can be looked up by the plain id and by the id with its platform in front, so one
    // usable row gives two entries that carry the same entityId.
    QCOMPARE(first.value(QStringLiteral("123")).spend, 12.5);
    QCOMPARE(first.value(QStringLiteral("meta_123")).entityId, QStringLiteral("123"));

    now = now.addSecs(44);
    // At 44 s the entry is still served, and this hit does not renew it: one second later it is
    // stale, as its age counts from the store.
    fetch(QStringLiteral("p1"));
    QCOMPARE(service.calls, 1);
    now = now.addSecs(1); // 45 s after the store
    fetch(QStringLiteral("p1"));
    // An entry exactly 45 s old is no longer used, so the limit itself counts as expired.
    QCOMPARE(service.calls, 2);

    fetch(QStringLiteral("p2"));
    QCOMPARE(service.calls, 3);
    service.invalidate(QStringLiteral("p1"));
    fetch(QStringLiteral("p2"));
    QCOMPARE(service.calls, 3); // other projects stay cached
    fetch(QStringLiteral("p1"));
    QCOMPARE(service.calls, 4);

    awaitTask(service.fetch(QStringLiteral("p1"), CampaignEntityLevel::campaigns, CampaignDatePreset::today));
    // Without a platform the argument is left out of the call instead of being sent empty. In the
    // cache key its place is taken by "all", which keeps it apart from a key with a platform.
    QCOMPARE(service.lastData.contains(QStringLiteral("platform")), false);
    QCOMPARE(CampaignMetricsService::cacheKey(QStringLiteral("p1"), CampaignEntityLevel::campaigns, CampaignDatePreset::today, std::nullopt),
             QStringLiteral("p1|campaign|today|all"));
    service.reply = QStringLiteral("no rows");
    // Needed because the good answer for p1 was stored a moment ago and would be served instead of
    // the new reply.
    service.invalidate(QStringLiteral("p1"));
    // A reply that is no map gives an empty result, not an exception.
    QVERIFY(fetch(QStringLiteral("p1")).isEmpty());
}

// A failed refresh must neither hide the error nor throw away the entry it was meant to replace.
void TestCampaignService::metricsFailureKeepsTheCache()
{
    CampaignWorkspace ws;
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    CountingMetricsService service(*ws.fb, &now);
    awaitTask(service.fetch(QStringLiteral("p1"), CampaignEntityLevel::ads, CampaignDatePreset::last30d));
    // 60 s is past the 45 s limit, so the next fetch has to call the function. The failure reaches
    // the caller, and the stale entry is not handed out in its place.
    now = now.addSecs(60);
    service.fail = true;
    QVERIFY_THROWS_EXCEPTION(ServerFunctionError,
                             awaitTask(service.fetch(QStringLiteral("p1"), CampaignEntityLevel::ads, CampaignDatePreset::last30d)));
    // Lets a further call succeed, so if the entry had been lost, the count below would show it as
    // 3 instead of the test ending in an exception.
    service.fail = false;
    now = now.addSecs(-30); // the old entry is still the one stored 30 s before this moment
    awaitTask(service.fetch(QStringLiteral("p1"), CampaignEntityLevel::ads, CampaignDatePreset::last30d));
    // One call for the store and one for the failure. The last fetch was answered from the entry,
    // 30 s old by the clock as set back.
    QCOMPARE(service.calls, 2);
}

// Creates a QCoreApplication and no GUI: the streams and timers need an event loop but no display.
// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestCampaignService)
#include "test_campaign_service.moc"
