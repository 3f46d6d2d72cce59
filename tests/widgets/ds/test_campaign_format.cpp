/*
 * Table tests for the texts and colours of the campaign screens, all from plain functions and
 * value types with no widget involved. The number formatters share one rule: a value that is zero
 * or negative gives a dash, as does NaN where it is tried, and this is decided before rounding.
 * The remaining tests cover account ids, platform names, the palette in light and dark, and the
 * label, colours and hollow flag that a delivery status turns into.
 */
#include "src/widgets/ds/campaign_delivery.h"
#include "src/widgets/ds/campaign_format.h"
#include "src/widgets/ds/campaign_palette.h"

#include <QtTest>

#include <limits>

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();
// The em dash that stands for "no figure" in the number tables below.
const QString dash = QString(QChar(0x2014));
} // namespace

class TestCampaignFormat : public QObject {
    Q_OBJECT
private slots:
    void count_data();
    void count();
    void percent_data();
    void percent();
    void compact_data();
    void compact();
    void money_data();
    void money();
    void account_data();
    void account();
    void platformShort();
    void paletteFollowsDarkFlag();
    void delivery_data();
    void delivery();
};

void TestCampaignFormat::delivery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<EntityStatus>("status");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("dot");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("hollow");
    // A stale entity hides its real status: active and paused both read "Not synced", with the
    // same colours a theme gives to staleness.
    QTest::newRow("stale wins over active") << false << EntityStatus::active << true << "Not synced" << QColor("#C77700") << QColor("#96590B") << false;
    QTest::newRow("stale dark") << true << EntityStatus::paused << true << "Not synced" << QColor("#E0A542") << QColor("#E0A542") << false;
    // Draft and ended share a hollow dot in the text's own colour; the word alone tells them
    // apart.
    QTest::newRow("draft") << false << EntityStatus::draft << false << "Draft" << QColor("#8B95B2") << QColor("#8B95B2") << true;
    QTest::newRow("active") << false << EntityStatus::active << false << "Active" << QColor("#0F9D6E") << QColor("#0F1B3D") << false;
    QTest::newRow("active dark") << true << EntityStatus::active << false << "Active" << QColor("#2BC79A") << QColor("#ECEBE8") << false;
    QTest::newRow("paused dark") << true << EntityStatus::paused << false << "Paused" << QColor("#4A4A46") << QColor("#A2A19C") << false;
    QTest::newRow("ended") << false << EntityStatus::ended << false << "Ended" << QColor("#8B95B2") << QColor("#8B95B2") << true;
}

void TestCampaignFormat::delivery()
{
    QFETCH(bool, dark);
    QFETCH(EntityStatus, status);
    QFETCH(bool, stale);
    QFETCH(QString, label);
    QFETCH(QColor, dot);
    QFETCH(QColor, text);
    QFETCH(bool, hollow);
    const CampaignDelivery d = CampaignDelivery::of(dark, status, stale);
    QCOMPARE(d.label, label);
    QCOMPARE(d.dotColor, dot);
    QCOMPARE(d.textColor, text);
    QCOMPARE(d.hollow, hollow);
}

void TestCampaignFormat::count_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << 1234.0 << "1,234";
    QTest::newRow("half rounds up") << 1234.5 << "1,235";
    // A dash would be wrong here: 0.4 is above zero, so it counts as a figure and is rounded to 0
    // afterwards. Only a value of zero or less, or one that is not finite, gives the dash.
    QTest::newRow("0.4") << 0.4 << "0";
    // Halves go up and not to the even neighbour, which would give 0 here and 1,234 in the row for
    // 1234.5.
    QTest::newRow("0.5") << 0.5 << "1";
    QTest::newRow("millions") << 12345678.0 << "12,345,678";
    QTest::newRow("zero") << 0.0 << dash;
    QTest::newRow("negative") << -5.0 << dash;
    QTest::newRow("nan") << notANumber << dash;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << dash;
}

void TestCampaignFormat::count()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(CampaignFormat::count(value), expected);
}

void TestCampaignFormat::percent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two decimals") << 3.456 << "3.46%";
    // The input is already in percent, not a fraction: 100.0 means the whole.
    QTest::newRow("hundred") << 100.0 << "100.00%";
    QTest::newRow("zero") << 0.0 << dash;
    QTest::newRow("negative") << -1.0 << dash;
    QTest::newRow("nan") << notANumber << dash;
}

void TestCampaignFormat::percent()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(CampaignFormat::percent(value), expected);
}

void TestCampaignFormat::compact_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // From 1,000,000 the value is divided by a million and gets two decimals: 2.345678 becomes
    // 2.35M. From 10,000 it is divided by a thousand and gets one: 12.345 becomes 12.3k.
    QTest::newRow("millions") << 2345678.0 << "2.35M";
    QTest::newRow("one million") << 1000000.0 << "1.00M";
    QTest::newRow("thousands") << 12345.0 << "12.3k";
    QTest::newRow("ten thousand") << 10000.0 << "10.0k";
    // The unit is chosen before rounding: 999,999 is still below a million, so 999.999 rounds to
    // 1000.0 and keeps its k.
    QTest::newRow("just under a million") << 999999.0 << "1000.0k";
    QTest::newRow("below threshold") << 9999.0 << "9,999";
    // Also chosen before rounding: 9999.6 is below 10,000, so it takes the plain grouped form and
    // then rounds up to 10,000, not 10.0k.
    QTest::newRow("rounds past threshold") << 9999.6 << "10,000";
    QTest::newRow("zero") << 0.0 << dash;
    QTest::newRow("negative") << -12345.0 << dash;
    QTest::newRow("nan") << notANumber << dash;
}

void TestCampaignFormat::compact()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(CampaignFormat::compact(value), expected);
}

void TestCampaignFormat::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("usd") << 1234.5 << "USD" << 0 << "$1,235";
    QTest::newRow("usd two decimals") << 1234.5 << "USD" << 2 << "$1,234.50";
    QTest::newRow("eur") << 12.0 << "EUR" << 0 << QStringLiteral("\u20AC12");
    QTest::newRow("gbp") << 1234.5 << "GBP" << 0 << QStringLiteral("\u00A31,235");
    QTest::newRow("below one") << 0.4 << "USD" << 0 << "$0";
    // A currency without a known symbol falls back to its code, with no space before the amount.
    QTest::newRow("unknown code") << 12.0 << "XYZ" << 0 << "XYZ12";
    QTest::newRow("large two decimals") << 1234567.891 << "USD" << 2 << "$1,234,567.89";
    QTest::newRow("zero") << 0.0 << "USD" << 0 << dash;
    QTest::newRow("negative spend") << -3.0 << "USD" << 2 << dash;
}

void TestCampaignFormat::money()
{
    QFETCH(double, amount);
    QFETCH(QString, currency);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(CampaignFormat::money(amount, currency, decimals), expected);
}

void TestCampaignFormat::account_data()
{
    QTest::addColumn<QVariant>("id"); // invalid: nothing
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QVariant() << "";
    QTest::newRow("empty") << QVariant(QString()) << "";
    QTest::newRow("four digits") << QVariant("1234") << "1234";
    // More than four digits are cut to the last four behind two middle dots; exactly four, as in
    // the row above, stay whole.
    QTest::newRow("five digits") << QVariant("12345") << QStringLiteral("\u00B7\u00B72345");
    QTest::newRow("meta id") << QVariant("act_123456789") << QStringLiteral("\u00B7\u00B76789");
    // Digits are counted, not characters: this has five characters but four digits, so it comes
    // back as given, hyphen included.
    QTest::newRow("short, unstripped") << QVariant("12-34") << "12-34";
}

void TestCampaignFormat::account()
{
    QFETCH(QVariant, id);
    QFETCH(QString, expected);
    // A null QString inside a QVariant is still valid, so the "empty" row passes an empty string
    // while "nothing" passes nullopt.
    const std::optional<QString> arg = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    QCOMPARE(CampaignFormat::account(arg), expected);
}

void TestCampaignFormat::platformShort()
{
    QStringList labels;
    for (auto p : allAdPlatforms())
        labels << CampaignFormat::platformShort(p);
    // This pins the order and number of platforms as well as their names, so a new platform needs
    // an entry here.
    QCOMPARE(labels, QStringList({"Meta", "Google", "TikTok", "Pinterest", "LinkedIn", "Shopify"}));
}

void TestCampaignFormat::paletteFollowsDarkFlag()
{
    const CampaignPalette light{false}, dark{true};
    QCOMPARE(light.ink(), QColor("#0F1B3D"));
    QCOMPARE(dark.ink(), QColor("#ECEBE8"));
    QCOMPARE(light.warnBg(), QColor("#FFF6E6"));
    // rgb() leaves alpha out, so the hue is compared here and the opacity on the next line.
    QCOMPARE(dark.warnBg().rgb(), QColor("#E0A542").rgb());
    // 0.10 * 255 = 25.5, which qRound() takes up to 26; the 0.08 below gives 20.4 and so 20.
    QCOMPARE(dark.warnBg().alpha(), qRound(0.10 * 255));
    QCOMPARE(dark.agentBg().alpha(), qRound(0.08 * 255));
    const auto lift = light.lift();
    // A failed QCOMPARE returns from the test, so first() below is not reached on an empty list.
    QCOMPARE(lift.size(), 1);
    QCOMPARE(lift.first().offset, QPointF(0, 12));
    QCOMPARE(lift.first().blurRadius, 32.0);
    QCOMPARE(lift.first().spreadRadius, -14.0);
    QCOMPARE(WorkspaceTokens::okBg(light), QColor("#E7F7F1"));
    QCOMPARE(WorkspaceTokens::pop(dark).first().color.alpha(), qRound(0.55 * 255));
}

// No QApplication is created, which is enough for strings and QColor. A test that builds a widget
// would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestCampaignFormat)
#include "test_campaign_format.moc"
