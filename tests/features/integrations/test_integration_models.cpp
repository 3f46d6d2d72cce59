/*
 * Checks how ad platforms and linked-account records are read from and written to their stored
 * form, using plain values and no server. Stored maps go in through Integration::fromMap and come
 * out through toMap, so the reading rules (defaults, strict types, blank texts) and the writing
 * rules can be held against each other in the round trip. The remaining tests cover what is
 * derived from a record: whether it needs reconnecting and which name to show. The tests share no
 * state and can run in any order.
 */
#include "src/core/ads/ad_platform.h"
#include "src/features/integrations/models/integration.h"

#include "cloud/timestamp.h"

#include <QtTest>

// QtTest pairs a slot with the slot of the same name ending in _data: the _data slot fills a
// table, and the test slot then runs once for each row. A renamed test needs its _data slot
// renamed too, or its QFETCH calls find no columns.
class TestIntegrationModels : public QObject {
    Q_OBJECT
private slots:
    void platformOrderAndLabels();
    void tryFromId_data();
    void tryFromId();
    void statusFromString_data();
    void statusFromString();
    void readsDefaultsFromEmptyDocument();
    void readsStoredFields();
    void wrongTypeFailsTheRead_data();
    void wrongTypeFailsTheRead();
    void blankOptionalTextsReadAsAbsent();
    void writesOptionalTextsOnlyWhenPresent();
    void roundTrip();
    void needsReconnect_data();
    void needsReconnect();
    void displayName_data();
    void displayName();
};

void TestIntegrationModels::platformOrderAndLabels()
{
    const QList<AdPlatform> expected{AdPlatform::meta, AdPlatform::google, AdPlatform::tiktok,
                                     AdPlatform::pinterest, AdPlatform::linkedin, AdPlatform::shopify};
    // The whole list is compared, so adding, removing or moving a platform fails here. The label
    // and id lists below follow the same order and have to change with it.
    QCOMPARE(allAdPlatforms(), expected);
    QStringList labels, ids;
    for (auto p : allAdPlatforms()) {
        labels << label(p);
        ids << toWire(p);
    }
    QCOMPARE(labels, QStringList({"Meta Ads", "Google Ads", "TikTok Ads", "Pinterest Ads", "LinkedIn Ads", "Shopify"}));
    QCOMPARE(ids, QStringList({"meta", "google", "tiktok", "pinterest", "linkedin", "shopify"}));
    QCOMPARE(category(AdPlatform::shopify), AdPlatformCategory::commerce);
    QCOMPARE(category(AdPlatform::linkedin), AdPlatformCategory::ads);
    QCOMPARE(logoAsset(AdPlatform::meta), QStringLiteral("images/platforms/facebook.svg"));
}

void TestIntegrationModels::tryFromId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::addColumn<int>("fallback");
    QTest::addColumn<QString>("shownAs"); // an id Brisko does not know is shown as itself, never as Meta
    QTest::newRow("exact") << "tiktok" << int(AdPlatform::tiktok) << int(AdPlatform::tiktok) << "TikTok Ads";
    QTest::newRow("shopify") << "shopify" << int(AdPlatform::shopify) << int(AdPlatform::shopify) << "Shopify";
    // The strict lookup compares the id exactly, so "Meta" with a capital finds nothing. The
    // lenient lookup then falls back to meta, as it does for the other unknown ids below; its
    // result alone cannot tell a known id from an unknown one.
    QTest::newRow("capital") << "Meta" << -1 << int(AdPlatform::meta) << "Meta";
    // Neither lookup trims, so " google" is unknown to both, yet the label made from it is trimmed
    // to "google".
    QTest::newRow("leading space") << " google" << -1 << int(AdPlatform::meta) << "google";
    // An empty id has no text of its own to show, so it gets a fixed label instead.
    QTest::newRow("empty") << "" << -1 << int(AdPlatform::meta) << "Unknown platform";
    QTest::newRow("unknown") << "snapchat" << -1 << int(AdPlatform::meta) << "snapchat";
}

void TestIntegrationModels::tryFromId()
{
    QFETCH(QString, id);
    QFETCH(int, expected);
    QFETCH(int, fallback);
    const auto found = adPlatformTryFromId(id);
    // An empty optional becomes -1, so that a single int column can hold both a platform and the
    // lack of one.
    QCOMPARE(found ? int(*found) : -1, expected);
    QCOMPARE(int(adPlatformFromId(id)), fallback);
    QTEST(labelForId(id), "shownAs");
}

void TestIntegrationModels::statusFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<IntegrationStatus>("expected");
    // Spaces around the text are dropped before matching, but case counts: "  error " gives error,
    // while "ERROR" in the next row is unknown.
    QTest::newRow("spaces around error") << "  error " << IntegrationStatus::error;
    QTest::newRow("upper case") << "ERROR" << IntegrationStatus::connected;
    // Blank and unknown texts fall back to connected, not to error, so a status that is not
    // recognised does not by itself ask the user to reconnect.
    QTest::newRow("blank") << "   " << IntegrationStatus::connected;
    QTest::newRow("pending") << "pending" << IntegrationStatus::pending;
    QTest::newRow("disconnected") << "disconnected" << IntegrationStatus::disconnected;
    QTest::newRow("unknown") << "revoked" << IntegrationStatus::connected;
}

void TestIntegrationModels::statusFromString()
{
    QFETCH(QString, text);
    QFETCH(IntegrationStatus, expected);
    QCOMPARE(integrationStatusFromString(text), expected);
}

void TestIntegrationModels::readsDefaultsFromEmptyDocument()
{
    // A missing connectedAt is filled with the time of the read. Taking the clock before the read
    // and again after it brackets that value without needing an exact match.
    const QDateTime before = QDateTime::currentDateTime();
    const Integration i = Integration::fromMap(QStringLiteral("doc1"), {});
    QCOMPARE(i.id, QStringLiteral("doc1"));
    QCOMPARE(i.platform, AdPlatform::meta);
    QCOMPARE(i.accountName, QString());
    QCOMPARE(i.accountId, QString());
    QCOMPARE(i.status, IntegrationStatus::connected);
    QVERIFY(i.connectedAt >= before && i.connectedAt <= QDateTime::currentDateTime());
    QVERIFY(!i.authError);
    QVERIFY(!i.loginCustomerId);
}

void TestIntegrationModels::readsStoredFields()
{
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    // The map also carries a key the record does not know, "extra", which must not make the read
    // fail.
    const Integration i = Integration::fromMap(QStringLiteral("g1"), {
        {"platform", "google"}, {"accountName", "Acme"}, {"accountId", "123-456-7890"},
        {"status", "error"}, {"connectedAt", QVariant::fromValue(cloud::Timestamp::fromDateTime(at))}, {"connectedByUserId", "u1"},
        {"authError", " token revoked "}, {"loginCustomerId", "999"}, {"extra", 12}});
    QCOMPARE(i.platform, AdPlatform::google);
    QCOMPARE(i.accountName, QStringLiteral("Acme"));
    QCOMPARE(i.status, IntegrationStatus::error);
    QCOMPARE(i.connectedAt, at);
    // Comparing two QDateTime values compares the moment, not the zone, so the check above passes
    // for 09:30 UTC in either form. That the result is in local time needs its own check.
    QCOMPARE(i.connectedAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(i.connectedByUserId, QStringLiteral("u1"));
    QCOMPARE(i.authError.value(), QStringLiteral(" token revoked ")); // kept as stored
    QCOMPARE(i.loginCustomerId.value(), QStringLiteral("999"));
}

void TestIntegrationModels::wrongTypeFailsTheRead_data()
{
    QTest::addColumn<QVariantMap>("data");
    // Each row holds one wrong field and leaves the others out. Missing fields get defaults, so
    // the exception can come only from the wrong type. QVariant would gladly turn 42 into "42", so
    // the reader has to look at the stored type before converting.
    QTest::newRow("number as name") << QVariantMap{{"accountName", 42}};
    QTest::newRow("text as time") << QVariantMap{{"connectedAt", "2026-01-01"}};
    // A list with a single text converts to that text in QVariant, so without a type check this
    // would read as the platform meta.
    QTest::newRow("list as platform") << QVariantMap{{"platform", QStringList{"meta"}}};
    QTest::newRow("bool as auth error") << QVariantMap{{"authError", true}};
}

void TestIntegrationModels::wrongTypeFailsTheRead()
{
    QFETCH(QVariantMap, data);
    QVERIFY_THROWS_EXCEPTION(IntegrationReadError, Integration::fromMap(QStringLiteral("x"), data));
}

void TestIntegrationModels::blankOptionalTextsReadAsAbsent()
{
    // Both an empty text and one of spaces count as absent when read, although a text with real
    // content keeps its outer spaces.
    const Integration i = Integration::fromMap(QStringLiteral("x"), {{"authError", ""}, {"loginCustomerId", "  "}});
    QVERIFY(!i.authError);
    QVERIFY(!i.loginCustomerId);
    // A blank stored error is therefore dropped for good once the record is read and written
    // again.
    QVERIFY(!i.toMap().contains(QStringLiteral("authError")));
}

void TestIntegrationModels::writesOptionalTextsOnlyWhenPresent()
{
    Integration i;
    i.connectedAt = QDateTime::currentDateTime();
    QVariantMap map = i.toMap();
    QVERIFY(!map.contains(QStringLiteral("authError")));
    QVERIFY(!map.contains(QStringLiteral("loginCustomerId")));
    // toMap looks at whether the optional is set, not at its text, so an empty error still
    // produces a key. Turning blank into absent belongs to the reading side alone.
    i.authError = QString(); // built in memory: still written
    map = i.toMap();
    QVERIFY(map.contains(QStringLiteral("authError")));
    QCOMPARE(map.value(QStringLiteral("authError")).toString(), QString());
}

void TestIntegrationModels::roundTrip()
{
    Integration i;
    i.id = QStringLiteral("t1");
    i.platform = AdPlatform::tiktok;
    i.accountName = QStringLiteral("Shop EU");
    i.accountId = QStringLiteral("7001");
    i.status = IntegrationStatus::disconnected;
    // The 345 milliseconds are there on purpose: the stored timestamp has to keep them, or the
    // comparison after reading back fails.
    i.connectedAt = QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12, 345));
    i.connectedByUserId = QStringLiteral("u9");
    i.loginCustomerId = QStringLiteral("55");
    const QVariantMap map = i.toMap();
    QCOMPARE(map.value("platform").toString(), QStringLiteral("tiktok"));
    QCOMPARE(map.value("status").toString(), QStringLiteral("disconnected"));
    QCOMPARE(map.value("connectedAt").value<cloud::Timestamp>(), cloud::Timestamp::fromDateTime(i.connectedAt));
    const Integration back = Integration::fromMap(i.id, map);
    QCOMPARE(back.platform, i.platform);
    QCOMPARE(back.accountName, i.accountName);
    QCOMPARE(back.accountId, i.accountId);
    QCOMPARE(back.status, i.status);
    QCOMPARE(back.connectedAt, i.connectedAt);
    QCOMPARE(back.connectedByUserId, i.connectedByUserId);
    QCOMPARE(back.loginCustomerId, i.loginCustomerId);
    // authError was left unset above and must come back unset, not as an empty text.
    QVERIFY(!back.authError);
}

void TestIntegrationModels::needsReconnect_data()
{
    QTest::addColumn<IntegrationStatus>("status");
    // A QVariant column can express three cases a plain QString could not keep apart: no error, a
    // blank one and a real one.
    QTest::addColumn<QVariant>("authError"); // invalid: absent
    QTest::addColumn<bool>("expected");
    QTest::newRow("connected, no error") << IntegrationStatus::connected << QVariant() << false;
    // A blank error that is present in memory still counts as no error.
    QTest::newRow("connected, blank error") << IntegrationStatus::connected << QVariant("   ") << false;
    // Either sign is enough: a real error text while the status is connected, or the error status
    // with no usable text, as in the rows below.
    QTest::newRow("connected, real error") << IntegrationStatus::connected << QVariant("expired") << true;
    QTest::newRow("error status") << IntegrationStatus::error << QVariant() << true;
    QTest::newRow("error status, blank") << IntegrationStatus::error << QVariant(" ") << true;
    QTest::newRow("pending") << IntegrationStatus::pending << QVariant() << false;
}

void TestIntegrationModels::needsReconnect()
{
    QFETCH(IntegrationStatus, status);
    QFETCH(QVariant, authError);
    QFETCH(bool, expected);
    Integration i;
    i.status = status;
    // The optional is set only for valid values, so the "no error" rows test an absent error and
    // not an empty one.
    if (authError.isValid())
        i.authError = authError.toString();
    QCOMPARE(i.needsReconnect(), expected);
}

void TestIntegrationModels::displayName_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty name") << AdPlatform::meta << "" << "act_123" << "Meta Ads account";
    // A name that only repeats the account id tells the user nothing, so the platform label plus
    // "account" is shown. The id is also compared without its leading act_: "act_123" gives "123",
    // which equals the name.
    QTest::newRow("name is bare id") << AdPlatform::meta << "123" << "act_123" << "Meta Ads account";
    QTest::newRow("name is full id") << AdPlatform::meta << "ACT_123" << "act_123" << "Meta Ads account";
    // A leading word such as "account", "ad account" or "advertiser" followed by the id is treated
    // like the bare id, whatever the case and number of spaces.
    QTest::newRow("account + spaces + id") << AdPlatform::meta << "ACCOUNT   123" << "act_123" << "Meta Ads account";
    QTest::newRow("ad account id") << AdPlatform::meta << "Ad account 1234" << "1234" << "Meta Ads account";
    QTest::newRow("advertiser") << AdPlatform::tiktok << "Advertiser 7001" << "7001" << "TikTok Ads account";
    QTest::newRow("real name") << AdPlatform::meta << "Acme Retail" << "act_1" << "Acme Retail";
    // The whole name has to match that pattern. Here "EU" follows the id, so the name is kept.
    QTest::newRow("id inside a longer name") << AdPlatform::meta << "Account 1234 EU" << "1234" << "Account 1234 EU";
    QTest::newRow("trimmed") << AdPlatform::google << "  Acme  " << "1" << "Acme";
    QTest::newRow("regex chars in id") << AdPlatform::shopify << "account a.b" << "a+b" << "account a.b";
    // The id does not begin with act_, so nothing is cut from it; "1" is not its bare form and
    // stays as the name.
    QTest::newRow("act_ only at start") << AdPlatform::meta << "1" << "x_act_1" << "1";
}

void TestIntegrationModels::displayName()
{
    QFETCH(AdPlatform, platform);
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    Integration i;
    i.platform = platform;
    i.accountName = name;
    i.accountId = id;
    QCOMPARE(i.displayName(), expected);
}

// Starts a QCoreApplication, so no display is needed. The generated moc file has to be included
// after it because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestIntegrationModels)
#include "test_integration_models.moc"
