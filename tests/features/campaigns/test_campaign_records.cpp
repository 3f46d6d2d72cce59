/*
 * Checks how campaign, ad-group, ad and metrics records are read from loosely typed QVariantMap
 * documents, and how the table rows built from them behave when copied, packed and compared. The
 * reading tests hand a map to a fromMap function and compare the typed result, with a table of
 * badly typed maps that must raise CampaignReadError. The row tests build CampaignEntityRow
 * values, pack them into a CampaignRowList and read them back as whole rows and through views. The
 * last test holds compareIgnoringCase to QString's own ordering. The tests share no state, so
 * their order does not matter.
 */
#include "src/features/campaigns/models/ad.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/campaigns/models/campaign_fields.h"
#include "src/features/campaigns/models/campaign_row_block.h"
#include "src/features/campaigns/models/campaign_rows.h"
#include "src/features/campaigns/services/campaign_tree.h"

#include "cloud/timestamp.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using Map = QVariantMap;
using List = QVariantList;

// Qt Test calls the private slots itself. A slot whose name ends in _data runs first and fills the
// table for the slot of the same name, which then runs once per table row. Renaming one of such a
// pair without the other breaks the link, and the QFETCH calls then find no data.
class TestCampaignRecords : public QObject {
    Q_OBJECT
private slots:
    void emptyCampaign();
    void campaignFields();
    void campaignApiId_data();
    void campaignApiId();
    void childApiId_data();
    void childApiId();
    void enums_data();
    void enums();
    void mistypedKeysFail_data();
    void mistypedKeysFail();
    void adGroupFields();
    void adFields();
    void metricsRow();
    void entityRowWithMetrics();
    void sharedRecordChangesOnlyItsRow();
    void rowBlockGivesBackEveryRow_data();
    void rowBlockGivesBackEveryRow();
    void rowBlockKeepsTextsPastItsSharedRoom();
    void namesCompareAsQStringIgnoringCase();
};

// An empty map is valid input: a missing key gives the field its default instead of an error. The
// defaults are checked one by one because documents that lack a key depend on them.
void TestCampaignRecords::emptyCampaign()
{
    const QDateTime before = QDateTime::currentDateTime();
    const Campaign c = Campaign::fromMap(QStringLiteral("c1"), {});
    QCOMPARE(c.name, QString());
    QCOMPARE(c.platform, AdPlatform::meta);
    QCOMPARE(c.objective, CampaignObjective::traffic);
    QCOMPARE(c.status, EntityStatus::draft);
    QCOMPARE(c.budgetAmount, 0.0);
    QCOMPARE(c.budgetType, BudgetType::daily);
    QCOMPARE(c.currency, QStringLiteral("USD"));
    QCOMPARE(c.source, QStringLiteral("manual"));
    // A missing createdAt falls back to the current time. The lower bound is one second before the
    // clock reading taken ahead of the call, so with 10:00:05.400 read first, a result of
    // 10:00:05.000 still passes.
    QVERIFY(c.createdAt >= before.addSecs(-1));
    QVERIFY(!c.externalId && !c.isCampaignGroup);
}

void TestCampaignRecords::campaignFields()
{
    // The values deliberately come in mixed types: a whole number for a budget, a number for an
    // id, text for a flag and an explicit null. The checks below show which of these are converted
    // and which are ignored.
    const Campaign c = Campaign::fromMap(QStringLiteral("linkedin_9"), {
        {QStringLiteral("name"), QStringLiteral("Spring")}, {QStringLiteral("platform"), QStringLiteral("linkedin")},
        {QStringLiteral("objective"), QStringLiteral("appPromotion")}, {QStringLiteral("status"), QStringLiteral(" Paused ")},
        {QStringLiteral("budgetAmount"), 25}, {QStringLiteral("budgetType"), QStringLiteral("lifetime")},
        {QStringLiteral("currency"), QStringLiteral("EUR")},
        {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000))},
        {QStringLiteral("parentCampaignGroupId"), 5551234},
        {QStringLiteral("isCampaignGroup"), QStringLiteral("true")},
        {QStringLiteral("accountId"), QVariant::fromValue(nullptr)},
    });
    QCOMPARE(c.platform, AdPlatform::linkedin);
    QCOMPARE(c.objective, CampaignObjective::appPromotion);
    // Status text is trimmed and lower-cased before it is matched, so " Paused " becomes "paused"
    // and finds its value.
    QCOMPARE(c.status, EntityStatus::paused);
    QCOMPARE(c.budgetAmount, 25.0);
    QCOMPARE(c.budgetType, BudgetType::lifetime);
    QCOMPARE(c.currency, QStringLiteral("EUR"));
    // Comparing milliseconds since the epoch keeps the check independent of the time zone of the
    // machine that runs it.
    QCOMPARE(c.createdAt.toMSecsSinceEpoch(), 1700000000000);
    QCOMPARE(c.parentCampaignGroupId, std::optional<QString>(QStringLiteral("5551234")));
    // The text "true" is not taken for a boolean, and it does not raise an error either: the flag
    // stays false. A real boolean sets it, as the last check of this test shows.
    QVERIFY(!c.isCampaignGroup);
    // An explicit null counts as an absent value, so the optional stays empty instead of holding
    // an empty string.
    QVERIFY(!c.accountId);
    // An unknown platform name falls back to meta, the same value that a missing key gives.
    QCOMPARE(Campaign::fromMap(QStringLiteral("x"), {{QStringLiteral("platform"), QStringLiteral("snapchat")}}).platform, AdPlatform::meta);
    QVERIFY(Campaign::fromMap(QStringLiteral("x"), {{QStringLiteral("isCampaignGroup"), true}}).isCampaignGroup);
}

// The API id is the external id when that has text, otherwise the document id without the prefix
// of the campaign's own platform. So "google_123" on google gives "123", while "meta_55" on
// linkedin stays whole because the prefix belongs to another platform.
void TestCampaignRecords::campaignApiId_data()
{
    QTest::addColumn<QString>("docId");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QVariant>("externalId");
    QTest::addColumn<QString>("apiId");
    // QVariant(QString()) is a valid variant that holds a null string, so the key does get into
    // the map, and the empty text must not win over the document id. The plain QVariant() used
    // further down is invalid and leaves the key out.
    QTest::newRow("prefix removed") << "google_123" << "google" << QVariant(QString()) << "123";
    QTest::newRow("external id wins") << "google_123" << "google" << QVariant(QStringLiteral("987")) << "987";
    QTest::newRow("other platform's prefix kept") << "meta_55" << "linkedin" << QVariant() << "meta_55";
    QTest::newRow("no prefix") << "abc" << "tiktok" << QVariant() << "abc";
}

void TestCampaignRecords::campaignApiId()
{
    QFETCH(QString, docId);
    QFETCH(QString, platform);
    QFETCH(QVariant, externalId);
    QFETCH(QString, apiId);
    Map data{{QStringLiteral("platform"), platform}};
    if (externalId.isValid())
        data.insert(QStringLiteral("externalId"), externalId);
    QCOMPARE(Campaign::fromMap(docId, data).apiId(), apiId);
}

// Ad groups and ads are read here without a platform, so the prefix is recognised from the
// document id alone. The "shopify_" prefix is not among those removed, and "meta_google_1" loses
// its first prefix and keeps the rest as "google_1".
void TestCampaignRecords::childApiId_data()
{
    QTest::addColumn<QString>("docId");
    QTest::addColumn<QString>("apiId");
    QTest::newRow("tiktok") << "tiktok_55" << "55";
    QTest::newRow("pinterest") << "pinterest_7" << "7";
    QTest::newRow("shopify kept") << "shopify_9" << "shopify_9";
    QTest::newRow("first prefix only") << "meta_google_1" << "google_1";
}

void TestCampaignRecords::childApiId()
{
    QFETCH(QString, docId);
    QFETCH(QString, apiId);
    QCOMPARE(AdGroup::fromMap(docId, {}).apiId(), apiId);
    QCOMPARE(Ad::fromMap(docId, {}).apiId(), apiId);
    // An external id wins whatever the document id looks like: "tiktok_55" with external id "x1"
    // gives "x1", not "55".
    QCOMPARE(AdGroup::fromMap(docId, {{QStringLiteral("externalId"), QStringLiteral("x1")}}).apiId(), QStringLiteral("x1"));
}

// Each row stores a text under one key and names the wire text expected after reading it and
// writing it back. Objectives are matched with case, so "Sales" falls back to "traffic", while
// status is trimmed and lower-cased first. Unknown words give the default and do not fail.
void TestCampaignRecords::enums_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("wire");
    QTest::newRow("objective capital is traffic") << "objective" << "Sales" << "traffic";
    QTest::newRow("objective sales") << "objective" << "sales" << "sales";
    QTest::newRow("budget type unknown") << "budgetType" << "weekly" << "daily";
    QTest::newRow("status trimmed, lower-cased") << "status" << "  ACTIVE " << "active";
    QTest::newRow("status unknown") << "status" << "archived" << "draft";
}

void TestCampaignRecords::enums()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, wire);
    const Campaign c = Campaign::fromMap(QStringLiteral("c"), {{key, stored}});
    // The last branch takes whatever key is left and reads the status, so a table row for another
    // enum needs its own branch here, or the wrong field is compared.
    const QString got = key == QLatin1String("objective") ? toWire(c.objective)
                      : key == QLatin1String("budgetType") ? toWire(c.budgetType) : toWire(c.status);
    QCOMPARE(got, wire);
    // This check and those below it do not use the fetched row. They simply repeat with each one.
    QCOMPARE(Ad::fromMap(QStringLiteral("a"), {{QStringLiteral("format"), QStringLiteral("gif")}}).format, AdFormat::image);
    QCOMPARE(label(EntityStatus::ended), QStringLiteral("Ended"));
    QCOMPARE(toWire(CampaignEntityLevel::adSets), QStringLiteral("ad_set"));
    QCOMPARE(toWire(CampaignDatePreset::last14d), QStringLiteral("last_14d"));
}

// A word the reader does not know gives a default, but a value of the wrong type raises an error.
// A budget type of "weekly" reads as daily, for instance, while a status of true throws.
void TestCampaignRecords::mistypedKeysFail_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<Map>("data");
    // The text "12" could be parsed as a number and is refused all the same. Metrics rows are more
    // lenient and do read numbers from text.
    QTest::newRow("campaign budget as text") << "campaign" << Map{{QStringLiteral("budgetAmount"), QStringLiteral("12")}};
    QTest::newRow("campaign name as number") << "campaign" << Map{{QStringLiteral("name"), 5}};
    QTest::newRow("campaign status as bool") << "campaign" << Map{{QStringLiteral("status"), true}};
    // Text is an accepted form for a creation time, as the ISO string in adGroupFields shows, so
    // this row fails on its content and not on its type.
    QTest::newRow("campaign createdAt as word") << "campaign" << Map{{QStringLiteral("createdAt"), QStringLiteral("yesterday")}};
    QTest::newRow("ad group budget as text") << "adGroup" << Map{{QStringLiteral("budgetAmount"), QStringLiteral("x")}};
    // The wrong type sits one level down, inside the creative map, and the error still has to come
    // out of the ad's own fromMap.
    QTest::newRow("ad creative width as text") << "ad" << Map{{QStringLiteral("creative"), Map{{QStringLiteral("width"), QStringLiteral("100")}}}};
    QTest::newRow("ad headline as map") << "ad" << Map{{QStringLiteral("headline"), Map{}}};
}

void TestCampaignRecords::mistypedKeysFail()
{
    QFETCH(QString, record);
    QFETCH(Map, data);
    const QString id = QStringLiteral("x");
    // The record column selects the reader. Names other than "campaign" and "adGroup" end up at
    // Ad, so a misspelt name would test the wrong type.
    if (record == QLatin1String("campaign"))
        QVERIFY_THROWS_EXCEPTION(CampaignReadError, Campaign::fromMap(id, data));
    else if (record == QLatin1String("adGroup"))
        QVERIFY_THROWS_EXCEPTION(CampaignReadError, AdGroup::fromMap(id, data));
    else
        QVERIFY_THROWS_EXCEPTION(CampaignReadError, Ad::fromMap(id, data));
}

void TestCampaignRecords::adGroupFields()
{
    const AdGroup g = AdGroup::fromMap(QStringLiteral("meta_1"), {
        {QStringLiteral("budgetType"), QVariant::fromValue(nullptr)},
        {QStringLiteral("targeting"), QStringLiteral("everyone")},
        {QStringLiteral("keywords"), List{QStringLiteral("shoes"), QString(), 42}},
        {QStringLiteral("createdAt"), QStringLiteral("2024-03-01T10:00:00Z")},
    });
    // A null budget type gives no value, an absent budget stays empty, and targeting that is text
    // instead of a map is dropped without an error.
    QVERIFY(!g.budgetType && !g.budgetAmount && !g.targeting);
    // The null keyword is skipped and the number 42 becomes the text "42", so three entries give
    // two keywords.
    QCOMPARE(g.keywords, (QStringList{QStringLiteral("shoes"), QStringLiteral("42")}));
    // QDateTime equality compares moments in time, so 10:00 UTC matches its local form in whatever
    // zone the test runs.
    QCOMPARE(g.createdAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).toLocalTime());
    const AdGroup h = AdGroup::fromMap(QStringLiteral("g"), {{QStringLiteral("budgetType"), QStringLiteral("odd")},
                                                             {QStringLiteral("targeting"), Map{{QStringLiteral("age"), 18}}},
                                                             {QStringLiteral("budgetAmount"), 10.5}});
    // An unknown word differs from a null here: "odd" is present and reads as daily, while the
    // null above leaves the optional empty.
    QCOMPARE(h.budgetType, std::optional<BudgetType>(BudgetType::daily));
    QCOMPARE(h.targeting->value(QStringLiteral("age")).toInt(), 18);
    QCOMPARE(h.budgetAmount, std::optional<double>(10.5));
}

void TestCampaignRecords::adFields()
{
    // The "body" key stands in for a missing "message". When both are present, "message" wins,
    // which the second ad checks.
    const Ad body = Ad::fromMap(QStringLiteral("a"), {{QStringLiteral("body"), QStringLiteral("B")}});
    QCOMPARE(body.message, std::optional<QString>(QStringLiteral("B")));
    const Ad both = Ad::fromMap(QStringLiteral("a"), {{QStringLiteral("body"), QStringLiteral("B")}, {QStringLiteral("message"), QStringLiteral("M")}});
    QCOMPARE(both.message, std::optional<QString>(QStringLiteral("M")));
    const Ad withCreative = Ad::fromMap(QStringLiteral("a"), {
        {QStringLiteral("creative"), Map{{QStringLiteral("assetId"), 77}, {QStringLiteral("width"), 1080.9}, {QStringLiteral("mimeType"), QStringLiteral("image/png")}}},
        {QStringLiteral("format"), QStringLiteral("video")},
    });
    // QVERIFY leaves the test when it fails, so it has to come before the lines that dereference
    // the optional.
    QVERIFY(withCreative.creative);
    QCOMPARE(withCreative.creative->assetId, QStringLiteral("77"));
    // A fractional width is cut, not rounded: 1080.9 gives 1080, where rounding would give 1081.
    QCOMPARE(withCreative.creative->width, std::optional<qint64>(1080));
    QCOMPARE(withCreative.format, AdFormat::video);
    // A creative that is not a map is ignored and the ad still loads, unlike a creative map with a
    // mistyped width, which throws.
    QVERIFY(!Ad::fromMap(QStringLiteral("a"), {{QStringLiteral("creative"), QStringLiteral("c1")}}).creative);
}

// Metrics are read leniently: "12.5" is parsed from text, and text that is not a number, such as
// "many", gives 0 without an error. The row has no entityId key, so its id comes from adSetId,
// turned from 42 into "42".
void TestCampaignRecords::metricsRow()
{
    const CampaignMetricsRow r = CampaignMetricsRow::fromMap({
        {QStringLiteral("adSetId"), 42}, {QStringLiteral("spend"), QStringLiteral("12.5")},
        {QStringLiteral("clicks"), QStringLiteral("many")}, {QStringLiteral("impressions"), 1000},
        {QStringLiteral("note"), 3},
    });
    QCOMPARE(r.entityId, QStringLiteral("42"));
    QCOMPARE(r.platform, QStringLiteral("unknown"));
    QCOMPARE(r.entityLevel, QStringLiteral("campaign"));
    QCOMPARE(r.spend, 12.5);
    QCOMPARE(r.clicks, 0.0);
    QCOMPARE(r.impressions, 1000.0);
    QCOMPARE(r.note, std::optional<QString>(QStringLiteral("3")));
    const CampaignMetricsRow first = CampaignMetricsRow::fromMap({{QStringLiteral("entityId"), QVariant::fromValue(nullptr)},
                                                                 {QStringLiteral("campaignId"), QStringLiteral("c7")},
                                                                 {QStringLiteral("adId"), QStringLiteral("a1")}});
    // A null entityId is passed over and the search goes on. The campaign id comes before the ad
    // id, so the result is "c7" and not "a1".
    QCOMPARE(first.entityId, QStringLiteral("c7"));
    const CampaignMetricsRow empty = CampaignMetricsRow::empty();
    // An empty row has no platform text, whereas a row read from a map without a platform says
    // "unknown".
    QCOMPARE(empty.platform, QString());
    QCOMPARE(empty.entityLevel, QStringLiteral("campaign"));
    QVERIFY(!empty.note);
}

// withMetrics returns a changed copy: the name and budget carry over, and the row it was called on
// keeps its spend of 0.
void TestCampaignRecords::entityRowWithMetrics()
{
    CampaignEntityRow row;
    row.id = QStringLiteral("c1");
    row.name = QStringLiteral("Spring");
    row.budgetAmount = 20;
    CampaignMetricsRow m;
    m.spend = 7;
    const CampaignEntityRow withM = row.withMetrics(m);
    QCOMPARE(withM.metrics.spend, 7.0);
    QCOMPARE(withM.name, row.name);
    QCOMPARE(withM.budgetAmount, 20.0);
    QCOMPARE(row.metrics.spend, 0.0);
}

// Copying a row shares its records, and edit() gives the row its own copy first if another row
// still holds the same record. Writes therefore have to go through edit(), while reads through the
// arrow leave the sharing alone.
void TestCampaignRecords::sharedRecordChangesOnlyItsRow()
{
    Campaign c;
    c.id = QStringLiteral("meta_1");
    c.name = QStringLiteral("Spring");
    CampaignEntityRow first;
    first.campaign = c;
    // A default AdGroup counts as a present record even though its fields are empty. That differs
    // from a row with no ad group, which tests false.
    first.adGroup = std::optional<AdGroup>(AdGroup{});
    CampaignEntityRow second = first;
    QVERIFY(second.campaign.sharesWith(first.campaign));

    second.campaign.edit().name = QStringLiteral("Renamed");
    second.adGroup.edit().name = QStringLiteral("Set");
    QCOMPARE(first.campaign->name, QStringLiteral("Spring"));
    QCOMPARE(first.adGroup->name, QString());
    QCOMPARE(second.campaign->name, QStringLiteral("Renamed"));
    QCOMPARE(second.campaign->id, QStringLiteral("meta_1"));
    QVERIFY(!second.campaign.sharesWith(first.campaign));
    // A record held by one row alone is changed in place.
    Campaign *own = &second.campaign.edit();
    own->status = EntityStatus::paused;
    // The rename above already separated this record from the first row's, so a further edit()
    // makes no new copy and returns the same address.
    QCOMPARE(&second.campaign.edit(), own);
    QCOMPARE(second.campaign->status, EntityStatus::paused);

    // No record: reads as the default record and tests false, as an absent ad set or ad did.
    const CampaignEntityRow empty;
    QVERIFY(!empty.ad && !empty.adGroup && !empty.campaign);
    QCOMPARE(empty.campaign->currency, QStringLiteral("USD"));
    CampaignEntityRow withAd = empty;
    // Calling edit() on an absent record creates one in this row. The row it was copied from stays
    // without an ad.
    withAd.ad.edit().format = AdFormat::video;
    QVERIFY(withAd.ad && !empty.ad);
    QCOMPARE(withAd.ad->format, AdFormat::video);
}

namespace {
// Every field of a row, its ad and its metrics, for comparing a row with the one read back.
QStringList fieldsOf(const CampaignEntityRow &r)
{
    // QString treats null and empty as equal, so they are spelled differently here: a null gives
    // <null>, an empty text gives two quotation marks. Without this, a block that turned one into
    // the other would pass.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("<null>") : u'"' + s + u'"'; };
    const auto optional = [&text](const std::optional<QString> &s) { return s ? text(*s) : QStringLiteral("<none>"); };
    // Numbers are compared by their bits because comparing values would hide a lost sign and
    // reject a kept NaN. For example, 0.0 gives "0" and -0.0 gives "8000000000000000", although
    // the two are equal as doubles.
    const auto number = [](double d) { return QString::number(std::bit_cast<quint64>(d), 16); };
    // The campaign and ad-group records are left out of this list, and the caller checks them by
    // sharing instead. A field added to the row has to be added here too, or its loss in a block
    // goes unnoticed.
    QStringList f{QString::number(int(r.level)), text(r.id), text(r.apiId), text(r.name), QString::number(int(r.platform)),
                  QString::number(int(r.status)), number(r.budgetAmount), QString::number(int(r.budgetType)), text(r.currency)};
    const CampaignMetricsRow &m = r.metrics;
    f << text(m.entityId) << text(m.platform) << text(m.entityLevel) << optional(m.note);
    for (double d : {m.spend, m.impressions, m.clicks, m.ctr, m.cpc, m.reach, m.conversions})
        f << number(d);
    f << (r.ad ? QStringLiteral("ad") : QStringLiteral("no ad"));
    if (r.ad) {
        const Ad &a = *r.ad;
        f << text(a.id) << text(a.adGroupId) << text(a.name) << QString::number(int(a.format)) << QString::number(int(a.status))
          << a.createdAt.toString(Qt::ISODateWithMs) << optional(a.externalId) << optional(a.headline) << optional(a.message)
          << optional(a.link) << (a.creative ? a.creative->assetId + u'|' + optional(a.creative->previewUrl) : QStringLiteral("<none>"));
    }
    return f;
}
} // namespace

// Rows of every shape held in one block come back field for field, in any order: synchronised
// ids made again from the platform id, texts read from the ad set's or campaign's own record,
// figures and budgets kept only once some row needs them, texts longer than 65 535 characters.
void TestCampaignRecords::rowBlockGivesBackEveryRow_data()
{
    // The numbers are indexes into the eight rows built by the test, and each list uses every
    // index once. Order matters because row 5, with its own figures and budget, comes after
    // simpler rows in the first list and before them in the second, so a block must cope with a
    // late need as well as an early one.
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("as made") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("figures and odd budgets first") << QList<int>{5, 6, 7, 0, 1, 2, 3, 4};
    QTest::newRow("plain rows last") << QList<int>{4, 3, 7, 6, 5, 2, 1, 0};
}

void TestCampaignRecords::rowBlockGivesBackEveryRow()
{
    QFETCH(QList<int>, order);
    Campaign c;
    c.id = QStringLiteral("meta_c1");
    c.name = QStringLiteral("Spring");
    c.platformId = QStringLiteral("meta");
    c.externalId = QStringLiteral("c1");
    c.budgetAmount = 40;
    // The record is wrapped once and passed to several rows, so they hold the same object and the
    // sharing checks at the end can recognise it.
    const SharedRecord<Campaign> campaign(c);
    AdGroup g;
    g.id = QStringLiteral("meta_s1");
    g.name = QStringLiteral("Set one");
    g.externalId = QStringLiteral("s1");
    g.budgetAmount = 25;
    const SharedRecord<AdGroup> adSet(g);
    Ad plain;
    // This id is the platform id, an underscore and the external id: "meta", "a1" and "meta_a1".
    // That is the form a block can make again from its parts.
    plain.id = QStringLiteral("meta_a1");
    plain.externalId = QStringLiteral("a1");
    plain.name = QStringLiteral("Été carousel");
    plain.adGroupId = g.id;
    plain.format = AdFormat::carousel;
    plain.message = QStringLiteral(""); // empty, not null: kept apart from the null link below
    Ad detailed;
    detailed.id = QStringLiteral("doc-7"); // not "<platform>_<id>"
    detailed.adGroupId = QStringLiteral("s1");
    detailed.name = QStringLiteral("Detailed");
    detailed.status = EntityStatus::paused;
    // The 8 milliseconds are there to show a loss of precision, since fieldsOf prints the time
    // with milliseconds.
    detailed.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8), Qt::UTC);
    detailed.headline = QStringLiteral("Headline");
    detailed.link = QString();
    detailed.creative = AdCreativeRef{QStringLiteral("asset-1"), std::nullopt, QStringLiteral("https://x/p.jpg")};

    QList<CampaignEntityRow> rows;
    rows << campaign_tree::campaignRows({c}).constFirst()                     // 0: texts from the campaign
         << campaign_tree::adSetRow(campaign, adSet)                           // 1: texts from the ad set
         << campaign_tree::adRow(campaign, adSet, SharedRecord<Ad>(plain))     // 2: id made again
         << campaign_tree::adRow(campaign, SharedRecord<AdGroup>(), SharedRecord<Ad>(detailed)); // 3: no ad set
    CampaignEntityRow bare; // 4: no records at all
    bare.id = QStringLiteral("x");
    bare.name = QString(QChar(u'n')).repeated(70000);
    rows << bare;
    CampaignEntityRow figures = rows[2]; // 5: figures and a budget of its own
    figures.metrics.entityId = QStringLiteral("meta_a1");
    figures.metrics.platform = QStringLiteral("meta");
    figures.metrics.entityLevel = QStringLiteral("ad");
    // Negative zero and the NaN below are values that an ordinary equality test cannot check,
    // which is why the comparisons work on bits.
    figures.metrics.spend = -0.0;
    figures.metrics.clicks = std::numeric_limits<double>::quiet_NaN();
    figures.metrics.conversions = 3;
    figures.metrics.note = QStringLiteral("estimated");
    // The budget of 99 matches neither the ad set's 25 nor the campaign's 40, so it cannot be
    // taken from a record and has to be stored for this row.
    figures.budgetAmount = 99;
    rows << figures;
    CampaignEntityRow renamed = rows[1]; // 6: an ad-set row whose texts are not its record's
    renamed.name = QStringLiteral("Other name");
    renamed.apiId = QStringLiteral("other");
    rows << renamed;
    CampaignEntityRow longAd = rows[3]; // 7: an ad whose texts are too long for the lengths' 16 bits
    // 65536 is the first length that does not fit in 16 bits, whose largest value is 65535. The ad
    // is still shared with row 3 at this point, so edit() copies it and row 3 keeps its short
    // ad-set id.
    longAd.ad.edit().adGroupId = QString(QChar(u'g')).repeated(65536);
    longAd.ad.edit().message = QStringLiteral("Body");
    rows << longAd;

    QList<CampaignEntityRow> ordered;
    for (int i : order)
        ordered << rows[i];
    const CampaignRowList list(ordered);
    // A wrong size ends the test here, before the loop indexes the list.
    QCOMPARE(list.size(), ordered.size());
    for (int i = 0; i < ordered.size(); ++i) {
        const CampaignEntityRow back = list[i];
        QCOMPARE(fieldsOf(back), fieldsOf(ordered[i]));
        // The records are the rows' own (shared, not copied); the views read what the row holds.
        QVERIFY(back.campaign.sharesWith(ordered[i].campaign) || (!back.campaign && !ordered[i].campaign));
        // The second half of the condition accepts two absent records, as in rows 3 and 4, which
        // have no ad set. The ad is not checked for sharing, just field by field through fieldsOf.
        QVERIFY(back.adGroup.sharesWith(ordered[i].adGroup) || (!back.adGroup && !ordered[i].adGroup));
        const CampaignRowView view = list.view(i);
        QCOMPARE(view.id(), ordered[i].id);
        QCOMPARE(view.name().toString(), ordered[i].name);
        QCOMPARE(view.apiId().toString(), ordered[i].apiId);
        QCOMPARE(std::bit_cast<quint64>(view.budgetAmount()), std::bit_cast<quint64>(ordered[i].budgetAmount));
        // Row 5 has NaN clicks, and NaN is not equal to itself, so the bits are compared.
        QCOMPARE(std::bit_cast<quint64>(view.figures().clicks), std::bit_cast<quint64>(ordered[i].metrics.clicks));
        QCOMPARE(view.hasMetricsEntity(), !ordered[i].metrics.entityId.isEmpty());
    }
}

// A block keeps the texts many rows share (currency, platform, level) once each, in room for
// 65 535 of them; documents with more distinct values than that still come back as written.
void TestCampaignRecords::rowBlockKeepsTextsPastItsSharedRoom()
{
    QList<CampaignEntityRow> rows;
    // The 70000 currencies, "C0" to "C69999", are all different and outnumber the 65 535 places.
    // The platform alternates between null and empty, two values that compare equal but have to be
    // kept apart.
    for (int i = 0; i < 70000; ++i) {
        CampaignEntityRow row;
        row.id = QString::number(i);
        row.currency = QStringLiteral("C%1").arg(i);
        row.metrics.platform = i % 2 ? QString() : QStringLiteral("");
        rows << row;
    }
    const CampaignRowList list(rows);
    // The samples are the first two rows, three around 65 535 and the last, so rows stored before
    // and after the room runs out are both read back.
    for (int i : {0, 1, 65534, 65535, 65536, 69999}) {
        QCOMPARE(list.view(i).currency(), rows[i].currency);
        const CampaignEntityRow back = list[i];
        QCOMPARE(back.currency, rows[i].currency);
        // Comparing the texts themselves would pass even if null had become empty, so the null
        // state is compared.
        QCOMPARE(back.metrics.platform.isNull(), rows[i].metrics.platform.isNull());
        QCOMPARE(back.metrics.entityLevel, QStringLiteral("campaign"));
    }
}

// The comparison the rows are sorted and merged by orders every pair of names as QString's
// case-insensitive comparison does: mixed case, letters that fold to ASCII, Greek, Turkish,
// Cyrillic, CJK, pairs of surrogates (whose code points fold) and surrogates on their own.
void TestCampaignRecords::namesCompareAsQStringIgnoringCase()
{
    // Strings are built from raw UTF-16 units so that a list can hold half of a surrogate pair.
    // The QString constructor copies the units, so the result outlives the initializer list.
    const auto u = [](std::initializer_list<char16_t> units) { return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size())); };
    // Some entries catch folding in the wrong direction. The underscore (0x5F) lies between "Z"
    // (0x5A) and "a" (0x61), so it sorts before a letter folded to lower case and after one folded
    // to upper case. "@" and the backtick come directly before "A" and "a", where a range check
    // that is off by one would fold them.
    const QStringList names{
        QString(), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("ab"), QStringLiteral("aB"), QStringLiteral("Ab "),
        QStringLiteral("Summer sale"), QStringLiteral("summer Sale 2"), QStringLiteral("SUMMER_SALE"), QStringLiteral("summer[sale]"),
        QStringLiteral("Z"), QStringLiteral("z"), QStringLiteral("@"), QStringLiteral("`"), QStringLiteral("_"), QStringLiteral("^"),
        QStringLiteral("k"), QString(QChar(0x212A)) /* Kelvin sign, folds to k */, QStringLiteral("s"), QString(QChar(0x017F)) /* long s */,
        QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("straẞe"), QStringLiteral("Éclair"), QStringLiteral("éclair"),
        QStringLiteral("eclair"), QStringLiteral("Ωμέγα"), QStringLiteral("ωΜΈΓΑ"), QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφος"),
        QStringLiteral("σίσυφοσ"), QStringLiteral("İstanbul"), QStringLiteral("istanbul"), QStringLiteral("ıstanbul"), QStringLiteral("Москва"),
        QStringLiteral("МОСКВА"), QStringLiteral("москва"), QStringLiteral("北京"), QStringLiteral("東京"), QStringLiteral("Ǆemal"),
        QStringLiteral("ǅemal"), QStringLiteral("ǆemal"), QStringLiteral("ﬁne"), QStringLiteral("Ꭰ"), QStringLiteral("ꭰ"),
        u({0xD801, 0xDC00}) /* Deseret capital, folds to the small one below */, u({0xD801, 0xDC28}), u({0xD801, 0xDC00, u'a'}),
        u({0xD83D, 0xDE00}) /* an emoji */, u({0xD801}) /* a high surrogate alone */, u({0xD801, u'A'}), u({0xD801, 0xE000}),
        u({0xDC28}) /* a low surrogate alone */, u({u'a', 0xDC00}), QString(QChar(0xE000)), QString(QChar(0xFFFD)), QString(QChar(0xFF21)),
        QString(QChar(0xFF41))};
    // A comparison result carries meaning in its sign, not its size, so both sides are reduced to
    // -1, 0 or 1 first: -7 gives 0 - 1 = -1.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const QString &a : names) {
        // Names are paired in both directions and with themselves, so a comparison that is right
        // for (a, b) but wrong for (b, a), or not 0 for equal names, also fails.
        for (const QString &b : names) {
            const int expected = sign(a.compare(b, Qt::CaseInsensitive));
            if (sign(compareIgnoringCase(a, b)) != expected)
                QFAIL(qPrintable(QStringLiteral("\"%1\" against \"%2\": %3 expected").arg(a, b).arg(expected)));
        }
    }
}

// The guiless main sets up a core application without a GUI, so no display is needed. The moc file
// is included after the class because Q_OBJECT is used in a .cpp file and the generated code needs
// the full class definition.
QTEST_GUILESS_MAIN(TestCampaignRecords)
#include "test_campaign_records.moc"
