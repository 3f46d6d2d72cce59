/*
 * Pins down how dashboard figures are read, summed, divided, scaled and printed. Small helpers
 * build replies as variant maps, and HomeSeries::fromMap turns them into a series; the cases then
 * ask it for windows counted back from the last date, for ratios, and for narrowed copies through
 * only. A figure that cannot be given is an empty optional and not zero, and format prints it as a
 * dash. The cases pass kNow as the current time, so results do not depend on the clock, and
 * initTestCase fixes the locale before formatted numbers are compared.
 */
#include "src/features/dashboard/models/dash_metric.h"
#include "src/features/dashboard/models/home_series.h"
#include "tests/features/dashboard/dashboard_test_metatypes.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using Map = QVariantMap;
using List = QVariantList;
using Opt = std::optional<double>;

// Test columns are stored as QVariant, so the optional must be known to the meta-type system. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Opt)

namespace {

List numbers(std::initializer_list<double> values)
{
    List list;
    for (double v : values)
        list.append(v);
    return list;
}

List repeat(double value, int count)
{
    List list;
    for (int i = 0; i < count; ++i)
        list.append(value);
    return list;
}

// `count` dates ending on 2026-03-10.
List dateTexts(int count, const QDate &last = QDate(2026, 3, 10))
{
    List list;
    // Counts down so that the oldest date comes first: dateTexts(3) gives 8, 9 and 10 March. Index
    // 0 of a value list thus belongs to the earliest day.
    for (int i = count - 1; i >= 0; --i)
        list.append(last.addDays(-i).toString(QStringLiteral("yyyy-MM-dd")));
    return list;
}

// Entries of extra go in last and would replace platform or series under the same key. The cases
// use it for error, currency and reachWindows.
Map platform(const QString &id, const Map &series, const Map &extra = {})
{
    Map map{{QStringLiteral("platform"), id}, {QStringLiteral("series"), series}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Falls on the last day that dateTexts gives by default. It is also the expected cachedAt of a
// reply without one, and its day replaces dates that cannot be read.
const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 30));

} // namespace

class TestDashSeries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void format_data();
    void format();
    void vocabulary();
    void ratios_data();
    void ratios();
    void axisScale_data();
    void axisScale();
    void windows();
    void zeroDenominatorsInWindows();
    void platformReach_data();
    void platformReach();
    void clientReach();
    void emptyReply();
    void readingPadsAndSkips();
    void storeRevenue();
    void storeRevenueWithoutStart();
    void shopifyWithoutStoreList();
    void reportsAndRatioInputs();
    void only();
};

void TestDashSeries::format_data()
{
    QTest::addColumn<DashMetric>("metric");
    QTest::addColumn<Opt>("value");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("expected");
    const Opt none;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("spend USD") << DashMetric::spend << Opt(12345.6) << "USD" << false << false << "$12,345.60";
    QTest::newRow("spend compact") << DashMetric::spend << Opt(12345.6) << "USD" << true << false << "$12.3k";
    QTest::newRow("spend whole") << DashMetric::spend << Opt(12345.6) << "USD" << false << true << "$12,346";
    // The symbol is found whatever the case of the code, as usd gives a dollar sign. A code
    // without a symbol, such as chf below, is printed as passed and followed by a space.
    QTest::newRow("spend compact below 10k") << DashMetric::spend << Opt(9999.0) << "usd" << true << true << "$9,999";
    QTest::newRow("spend millions") << DashMetric::spend << Opt(1250000.0) << "EUR" << true << false << "€1.25M";
    QTest::newRow("spend no currency") << DashMetric::spend << Opt(5.0) << "" << false << false << "5.00";
    QTest::newRow("negative compact") << DashMetric::revenue << Opt(-12300.0) << "GBP" << true << false << "£-12.3k";
    QTest::newRow("cpa GBP") << DashMetric::cpa << Opt(4.5) << "GBP" << false << false << "£4.50";
    QTest::newRow("cpc no grouping") << DashMetric::cpc << Opt(1234.5) << "USD" << false << false << "$1234.50";
    QTest::newRow("money2 CHF") << DashMetric::cpm << Opt(12.0) << "CHF" << false << false << "CHF 12.00";
    QTest::newRow("code kept as passed") << DashMetric::cpa << Opt(3.0) << "chf" << false << false << "chf 3.00";
    QTest::newRow("yen, rupee, aud") << DashMetric::cpc << Opt(1.0) << "JPY" << false << false << "¥1.00";
    QTest::newRow("rupee") << DashMetric::cpc << Opt(1.0) << "inr" << false << false << "₹1.00";
    QTest::newRow("aud") << DashMetric::cpc << Opt(1.27) << "AUD" << false << false << "$1.27";
    // Impressions are shortened even without the compact flag. 999,999 is below a million, so it
    // is divided by 1000, and 999.999 with one decimal becomes 1000.0k and not 1.00M.
    QTest::newRow("impressions 999,999") << DashMetric::impressions << Opt(999999.0) << "" << false << false << "1000.0k";
    QTest::newRow("impressions 1.25M") << DashMetric::impressions << Opt(1250000.0) << "" << false << false << "1.25M";
    QTest::newRow("impressions 7") << DashMetric::impressions << Opt(7.0) << "" << false << false << "7";
    QTest::newRow("reach grouped") << DashMetric::reach << Opt(9876.4) << "" << false << false << "9,876";
    QTest::newRow("conversions 12.5") << DashMetric::conversions << Opt(12.5) << "" << false << false << "12.5";
    QTest::newRow("conversions 120.4") << DashMetric::conversions << Opt(120.4) << "" << false << false << "120";
    QTest::newRow("clicks whole") << DashMetric::clicks << Opt(2500.0) << "" << false << false << "2,500";
    QTest::newRow("clicks compact") << DashMetric::clicks << Opt(25000.0) << "" << true << false << "25.0k";
    QTest::newRow("clicks not compact") << DashMetric::clicks << Opt(25000.0) << "" << false << false << "25,000";
    QTest::newRow("ctr") << DashMetric::ctr << Opt(1.84) << "USD" << false << false << "1.84%";
    QTest::newRow("roas") << DashMetric::roas << Opt(3.2) << "USD" << true << true << "3.20×";
    // A missing value, NaN and infinity end in the same dash, so a failed division is not shown as
    // a number.
    QTest::newRow("ctr none") << DashMetric::ctr << none << "" << false << false << "—";
    QTest::newRow("NaN") << DashMetric::spend << Opt(nan) << "USD" << false << false << "—";
    QTest::newRow("infinity") << DashMetric::roas << Opt(inf) << "" << false << false << "—";
}

void TestDashSeries::format()
{
    QFETCH(DashMetric, metric);
    QFETCH(Opt, value);
    QFETCH(QString, currency);
    QFETCH(bool, compact);
    QFETCH(bool, whole);
    QFETCH(QString, expected);
    // The leading :: is needed because inside the class the name format means this slot, which
    // hides the free function.
    QCOMPARE(::format(metric, value, {.currency = currency, .compact = compact, .whole = whole}), expected);
}

// Goes through the whole list of metrics, so a new one whose wire name does not parse back to it
// fails here. The list and kDashMetricCount have to change together, and the base metrics are
// compared in order.
void TestDashSeries::vocabulary()
{
    QCOMPARE(allDashMetrics().size(), kDashMetricCount);
    QCOMPARE(baseDashMetrics(), (QList<DashMetric>{DashMetric::spend, DashMetric::impressions, DashMetric::reach, DashMetric::clicks,
                                                   DashMetric::conversions, DashMetric::revenue, DashMetric::leads}));
    for (DashMetric m : allDashMetrics())
        QCOMPARE(dashMetricTryParse(toWire(m)), m);
    QCOMPARE(dashMetricTryParse(QStringLiteral("ROAS")), std::nullopt);
    QCOMPARE(dashMetricTryParse(std::nullopt), std::nullopt);
    QCOMPARE(label(DashMetric::cpa), QStringLiteral("CPA"));
    QCOMPARE(direction(DashMetric::spend), 0);
    QCOMPARE(direction(DashMetric::cpm), -1);
    QCOMPARE(direction(DashMetric::leads), 1);
    QCOMPARE(axisUnit(DashMetric::cpc), AxisUnit::moneyUnit);
}

// The factor depends on the metric: CTR is a percentage, 5 / 200 × 100 = 2.5; CPM is per thousand,
// 10 / 2000 × 1000 = 5; CPA is the plain quotient, 50 / 4 = 12.5. A zero denominator or a missing
// input gives no value, while a base metric returns its numerator and needs no denominator.
void TestDashSeries::ratios_data()
{
    QTest::addColumn<DashMetric>("metric");
    QTest::addColumn<Opt>("numerator");
    QTest::addColumn<Opt>("denominator");
    QTest::addColumn<Opt>("expected");
    QTest::newRow("ctr") << DashMetric::ctr << Opt(5) << Opt(200) << Opt(2.5);
    QTest::newRow("cpm") << DashMetric::cpm << Opt(10) << Opt(2000) << Opt(5);
    QTest::newRow("cpa") << DashMetric::cpa << Opt(50) << Opt(4) << Opt(12.5);
    QTest::newRow("ctr of 0 impressions") << DashMetric::ctr << Opt(3) << Opt(0) << Opt();
    QTest::newRow("cpa of 0 conversions") << DashMetric::cpa << Opt(30) << Opt(0) << Opt();
    QTest::newRow("roas of 0 spend") << DashMetric::roas << Opt(100) << Opt(0) << Opt();
    QTest::newRow("missing input") << DashMetric::cpc << Opt() << Opt(3) << Opt();
    QTest::newRow("base metric is its own sum") << DashMetric::leads << Opt(7) << Opt() << Opt(7);
}

void TestDashSeries::ratios()
{
    QFETCH(DashMetric, metric);
    QFETCH(Opt, numerator);
    QFETCH(Opt, denominator);
    QFETCH(Opt, expected);
    // Optionals are compared with plain ==, without the tolerance QCOMPARE has for bare doubles,
    // so the rows use results that come out exact.
    QCOMPARE(ratio(metric, numerator, denominator), expected);
}

// The top is four steps in each row. A maximum of 1001 needs 250.25 per step, which goes up to 300
// and gives 1200; 0.3 needs 0.075 and gets 0.08. Clicks take a whole step of 1 where 0.75 would
// do. Without data the top falls back to 4 for spend but to 1 for ROAS.
void TestDashSeries::axisScale_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<DashMetric>("metric");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::newRow("1000") << QList<double>{10, 1000, 20} << DashMetric::spend << 1000.0 << 250.0;
    QTest::newRow("1001") << QList<double>{1001} << DashMetric::spend << 1200.0 << 300.0;
    QTest::newRow("count max 3") << QList<double>{1, 3} << DashMetric::clicks << 4.0 << 1.0;
    QTest::newRow("fractional step") << QList<double>{0.3} << DashMetric::ctr << 0.32 << 0.08;
    QTest::newRow("all-zero cpa") << QList<double>{0, 0} << DashMetric::cpa << 1.0 << 0.25;
    QTest::newRow("empty roas") << QList<double>{} << DashMetric::roas << 1.0 << 0.25;
    QTest::newRow("empty spend") << QList<double>{} << DashMetric::spend << 4.0 << 1.0;
    QTest::newRow("negatives ignored") << QList<double>{-500, 90} << DashMetric::revenue << 100.0 << 25.0;
}

void TestDashSeries::axisScale()
{
    QFETCH(QList<double>, values);
    QFETCH(DashMetric, metric);
    QFETCH(double, top);
    QFETCH(double, step);
    const AxisScale scale = AxisScale::of(values, metric);
    // 0.08 and 0.32 have no exact binary form, so the comparison is relative. qFuzzyCompare is
    // unsuited to zero, so a row must not expect a top or step of 0.
    QVERIFY2(qFuzzyCompare(scale.top, top), qPrintable(QString::number(scale.top)));
    QVERIFY2(qFuzzyCompare(scale.step, step), qPrintable(QString::number(scale.step)));
}

// A window has a length and an offset, both in days counted back from the last date. Days before
// the first date are cut off, and a window with no day left gives no value instead of 0.
void TestDashSeries::windows()
{
    // Ten days of spend 1..10.
    const HomeSeries s = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dateTexts(10)},
         {QStringLiteral("total"), Map{{QStringLiteral("spend"), numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}}}},
        kNow);
    QCOMPARE(s.days, 10);
    QCOMPARE(s.total(DashMetric::spend, 30), Opt(55));
    QCOMPARE(s.total(DashMetric::spend, 7), Opt(49));
    QCOMPARE(s.total(DashMetric::spend, 7, 7), Opt(6)); // only days 0..2 exist before the last seven
    QCOMPARE(s.total(DashMetric::spend, 7, 10), Opt());   // entirely before the first date
    QCOMPARE(s.deltaPct(DashMetric::spend, 10), Opt());   // the previous window is empty
    // The last five days sum to 40 and the five before to 15. The expected value repeats the
    // calculation because the result, about 166.67, has no exact form to write down.
    QCOMPARE(s.deltaPct(DashMetric::spend, 5), Opt((40.0 - 15.0) / 15.0 * 100));
    const auto days = s.daily(DashMetric::spend, 3, 1);
    QCOMPARE(days, (QList<Opt>{7, 8, 9}));
    // The parentheses make seven empty optionals, where braces would make a list holding the value
    // 7. An unreported metric still yields one entry per day.
    QCOMPARE(s.daily(DashMetric::leads, 7), QList<Opt>(7));
    QCOMPARE(s.total(DashMetric::leads, 7), Opt());

    // A negative previous total: −50 to −25 is +50 %.
    const HomeSeries negative = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dateTexts(2)}, {QStringLiteral("total"), Map{{QStringLiteral("revenue"), numbers({-50, -25})}}}}, kNow);
    // The change of 25 is divided by the size of the previous total, 50, and not by −50, so a
    // smaller loss counts as a rise.
    QCOMPARE(negative.deltaPct(DashMetric::revenue, 1), Opt(50));
    const HomeSeries zero = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dateTexts(2)}, {QStringLiteral("total"), Map{{QStringLiteral("revenue"), numbers({0, 25})}}}}, kNow);
    QCOMPARE(zero.deltaPct(DashMetric::revenue, 1), Opt());
}

// The second day is zero in everything but revenue, so all five ratios lack a denominator on it.
// The series is given as the total and as a platform's, because ratios need a platform that
// reports both inputs.
void TestDashSeries::zeroDenominatorsInWindows()
{
    const Map series{{QStringLiteral("spend"), numbers({10, 0})},
                     {QStringLiteral("impressions"), numbers({100, 0})},
                     {QStringLiteral("clicks"), numbers({4, 0})},
                     {QStringLiteral("conversions"), numbers({1, 0})},
                     {QStringLiteral("revenue"), numbers({30, 5})}};
    const HomeSeries s = HomeSeries::fromMap({{QStringLiteral("dates"), dateTexts(2)},
                                              {QStringLiteral("total"), series},
                                              {QStringLiteral("platforms"), List{platform(QStringLiteral("meta"), series)}}},
                                             kNow);
    for (DashMetric m : {DashMetric::ctr, DashMetric::cpc, DashMetric::cpm, DashMetric::cpa, DashMetric::roas}) {
        QCOMPARE(s.total(m, 1), Opt());
        QCOMPARE(::format(m, s.total(m, 1), {.currency = QStringLiteral("USD")}), QStringLiteral("—"));
    }
    // A window is summed first and divided afterwards: CTR is 4 / 100, and ROAS is (30 + 5) / 10 =
    // 3.50×. The 5 earned on the day without spend counts too, which averaging daily ratios would
    // lose.
    QCOMPARE(s.total(DashMetric::ctr, 2), Opt(4.0));
    QCOMPARE(s.total(DashMetric::roas, 2), Opt(3.5));
    QCOMPARE(s.daily(DashMetric::cpa, 2), (QList<Opt>{10.0, Opt()}));
}

// Reach counts people, and someone reached on two days is one person, so daily figures cannot be
// added up. Values come from reachWindows, where 30 is the latest thirty days and 30p the thirty
// before. Another offset, or a length without a key, has no value.
void TestDashSeries::platformReach_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("offset");
    QTest::addColumn<Opt>("expected");
    QTest::newRow("current 30") << 30 << 0 << Opt(1200);
    QTest::newRow("previous 30") << 30 << 30 << Opt(900);
    QTest::newRow("offset 7") << 30 << 7 << Opt();
    QTest::newRow("no 14 key") << 14 << 0 << Opt();
}

void TestDashSeries::platformReach()
{
    QFETCH(int, days);
    QFETCH(int, offset);
    QFETCH(Opt, expected);
    // Adding up the daily lists would give 3000 for thirty days, so the expected 1200 shows that
    // the window's own figure is used.
    const HomeSeries s = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dateTexts(60)},
         {QStringLiteral("total"), Map{{QStringLiteral("reach"), repeat(100, 60)}}},
         {QStringLiteral("platforms"),
          List{platform(QStringLiteral("meta"), Map{{QStringLiteral("reach"), repeat(100, 60)}},
                        Map{{QStringLiteral("reachWindows"),
                             Map{{QStringLiteral("30"), 1200}, {QStringLiteral("30p"), 900.0}, {QStringLiteral("7"), QStringLiteral("x")}}}})}}},
        kNow);
    QCOMPARE(s.platforms.first().total(DashMetric::reach, days, offset), expected);
    QCOMPARE(s.total(DashMetric::reach, days, offset), expected);
    QVERIFY(!s.platforms.first().reachWindows->contains(QStringLiteral("7"))); // a text is skipped
}

// Client reach adds the platforms' window figures, 1000 + 500 = 1500, and ignores the total's
// daily list. Platforms that failed or report no reach are passed over, but a loaded one with
// reach and no figure for this window would leave the sum too low, so no value is given.
void TestDashSeries::clientReach()
{
    const Map reach{{QStringLiteral("reach"), repeat(10, 30)}};
    const auto windows = [](double current) { return Map{{QStringLiteral("reachWindows"), Map{{QStringLiteral("30"), current}}}}; };
    List platforms{platform(QStringLiteral("meta"), reach, windows(1000)), platform(QStringLiteral("google"), reach, windows(500)),
                   platform(QStringLiteral("tiktok"), Map{{QStringLiteral("spend"), repeat(1, 30)}}), // no reach: not counted
                   platform(QStringLiteral("pinterest"), reach, Map{{QStringLiteral("error"), QStringLiteral("Token expired")}})};
    const Map reply{{QStringLiteral("dates"), dateTexts(30)},
                    {QStringLiteral("total"), Map{{QStringLiteral("reach"), repeat(20, 30)}}},
                    {QStringLiteral("platforms"), platforms}};
    QCOMPARE(HomeSeries::fromMap(reply, kNow).total(DashMetric::reach, 30), Opt(1500));
    // One loaded platform with reach lacking the window: no client reach.
    platforms.append(platform(QStringLiteral("linkedin"), reach));
    Map withGap = reply;
    withGap[QStringLiteral("platforms")] = platforms;
    QCOMPARE(HomeSeries::fromMap(withGap, kNow).total(DashMetric::reach, 30), Opt());
}

// An empty map still gives a series that can be queried: no days or platforms, and metrics that
// are unreported and not zero.
void TestDashSeries::emptyReply()
{
    const HomeSeries s = HomeSeries::fromMap({}, kNow);
    QCOMPARE(s.days, 0);
    QVERIFY(s.platforms.isEmpty());
    QCOMPARE(s.currency, QString());
    QCOMPARE(s.revenueSource, QStringLiteral("none"));
    QVERIFY(!s.mixedCurrency);
    QCOMPARE(s.cachedAt, kNow);
    for (DashMetric m : allDashMetrics()) {
        QVERIFY(!s.reports(m));
        QCOMPARE(s.total(m, 30), Opt());
    }
}

// Damaged entries must not shift the others. The length comes from dates, 30 readable and two not,
// and value lists are fitted to these 32 days at their end: 28 values are filled up with zeros and
// 35 are cut, so index 0 stays the first day.
void TestDashSeries::readingPadsAndSkips()
{
    List spend = repeat(2, 28);
    spend[5] = QStringLiteral("7");
    List longList = repeat(1, 35);
    longList[0] = 9;
    const List dates = dateTexts(30) << QStringLiteral("2026-03-11T10:00:00") << QStringLiteral("soon");
    const HomeSeries s = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dates},
         {QStringLiteral("total"), Map{{QStringLiteral("spend"), spend}, {QStringLiteral("clicks"), longList},
                                       {QStringLiteral("ctr"), repeat(5, 32)}, {QStringLiteral("impressions"), QStringLiteral("lots")}}},
         {QStringLiteral("platforms"), List{platform(QStringLiteral(""), {}), platform(QStringLiteral("myspace"), {}), QStringLiteral("meta"),
                                            platform(QStringLiteral("google"), {}, Map{{QStringLiteral("error"), QStringLiteral("Boom")},
                                                                                         {QStringLiteral("currency"), QStringLiteral("EUR")}})}},
         {QStringLiteral("cachedAtMs"), 1'700'000'000'000LL},
         {QStringLiteral("currency"), QStringLiteral("USD")},
         {QStringLiteral("revenueSource"), QStringLiteral("platform")},
         {QStringLiteral("mixedCurrency"), QStringLiteral("true")}},
        kNow);
    QCOMPARE(s.days, 32);
    QCOMPARE(s.dates.at(0), QDate(2026, 2, 9));
    QCOMPARE(s.dates.at(30), kNow.date()); // a text with a time is no date
    QCOMPARE(s.dates.at(31), kNow.date());
    const QList<double> spendValues = *s.values(DashMetric::spend);
    QCOMPARE(spendValues.size(), 32);
    QCOMPARE(spendValues.at(5), 0.0);                 // a text reads 0
    QCOMPARE(spendValues.at(27), 2.0);
    QCOMPARE(spendValues.at(28), 0.0);                // padded
    QCOMPARE(s.values(DashMetric::clicks)->size(), 32); // cut
    QCOMPARE(s.values(DashMetric::clicks)->at(0), 9.0);
    QVERIFY(!s.values(DashMetric::impressions));      // not a list: not reported
    QVERIFY(!s.reports(DashMetric::ctr));             // ratio lists are ignored
    // Three of the four entries are dropped: one has an empty id, one an id that is not
    // recognised, and one is a text in place of a map. Google failed but is kept, so it is in
    // failed() and not in loaded().
    QCOMPARE(s.platforms.size(), 1);
    QCOMPARE(s.platforms.first().platform, AdPlatform::google);
    QCOMPARE(s.platforms.first().currency, std::optional<QString>(QStringLiteral("EUR")));
    QCOMPARE(s.failed().size(), 1);
    QVERIFY(s.loaded().isEmpty());
    QCOMPARE(s.cachedAt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL));
    QCOMPARE(s.revenueSource, QStringLiteral("platform"));
    QVERIFY(!s.mixedCurrency);
}

// The first day of a window decides the revenue source for the whole window. With 20 dates, seven
// days at offset 4 start at index 20 − 4 − 7 = 9 and give 7 × 10 = 70; offset 5 starts at 8 and
// gives 7 × 1 = 7.
void TestDashSeries::storeRevenue()
{
    // Platform revenue 1 a day, store revenue 10 a day from the tenth date on.
    const Map reply{{QStringLiteral("dates"), dateTexts(20)},
                    {QStringLiteral("total"), Map{{QStringLiteral("spend"), repeat(5, 20)}, {QStringLiteral("revenue"), repeat(1, 20)}}},
                    {QStringLiteral("storeRevenue"), repeat(10, 20)},
                    {QStringLiteral("storeRevenueFrom"), dateTexts(20).at(9)},
                    {QStringLiteral("revenueSource"), QStringLiteral("shopify")}};
    const HomeSeries s = HomeSeries::fromMap(reply, kNow);
    QCOMPARE(s.storeFrom, std::optional<int>(9));
    // The store's list takes the place of revenue in the totals, so the original one is kept here
    // for windows the store does not cover.
    QCOMPARE(*s.platformRevenue, QList<double>(20, 1.0));
    QCOMPARE(s.total(DashMetric::revenue, 7, 4), Opt(70));  // starts at 9: the store's
    QCOMPARE(s.total(DashMetric::revenue, 7, 5), Opt(7));   // starts at 8: the platforms' for all 7 days
    QCOMPARE(s.total(DashMetric::roas, 7), Opt(2));         // store revenue over total spend
    // This window starts at index 0, before the store's data, so ROAS has to come from the
    // platforms, and the reply has none. The metric still counts as reported because later windows
    // have a value.
    QCOMPARE(s.total(DashMetric::roas, 20), Opt());         // no platform reports revenue and spend
    QVERIFY(s.reports(DashMetric::roas));
}

// Without a start date storeFrom equals the number of days, one past the last index, so no window
// is covered. A start after the last date gives the same, and one before the first date gives 0.
void TestDashSeries::storeRevenueWithoutStart()
{
    Map reply{{QStringLiteral("dates"), dateTexts(10)},
              {QStringLiteral("total"), Map{{QStringLiteral("revenue"), repeat(1, 10)}}},
              {QStringLiteral("storeRevenue"), numbers({4, 4, 4})},
              {QStringLiteral("revenueSource"), QStringLiteral("shopify")}};
    HomeSeries s = HomeSeries::fromMap(reply, kNow);
    QCOMPARE(s.storeFrom, std::optional<int>(10));
    QCOMPARE(s.values(DashMetric::revenue)->at(0), 4.0); // the totals' daily values are the store's
    QCOMPARE(s.values(DashMetric::revenue)->at(9), 0.0);
    // Daily values and window totals differ in source here: the store's list shows 4 on the first
    // day and zeros after the third, while this sum takes the platforms' 1 a day.
    QCOMPARE(s.total(DashMetric::revenue, 3), Opt(3));    // no window is covered
    reply[QStringLiteral("storeRevenueFrom")] = QStringLiteral("2027-01-01"); // later than every date
    QCOMPARE(HomeSeries::fromMap(reply, kNow).storeFrom, std::optional<int>(10));
    reply[QStringLiteral("storeRevenueFrom")] = QStringLiteral("2020-01-01");
    QCOMPARE(HomeSeries::fromMap(reply, kNow).storeFrom, std::optional<int>(0));
}

// With no storeFrom to check, ROAS comes straight from the totals, 24 / 8 = 3, and needs no
// platforms, unlike the 20-day window in storeRevenue.
void TestDashSeries::shopifyWithoutStoreList()
{
    const HomeSeries s = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dateTexts(4)},
         {QStringLiteral("total"), Map{{QStringLiteral("spend"), repeat(2, 4)}, {QStringLiteral("revenue"), repeat(6, 4)}}},
         {QStringLiteral("revenueSource"), QStringLiteral("shopify")}},
        kNow);
    QCOMPARE(s.storeFrom, std::nullopt);
    QCOMPARE(s.total(DashMetric::roas, 4), Opt(3)); // every window counts as covered
}

// A ratio needs a platform that reports both inputs. Meta does for CTR: 3 / 200 × 100 = 1.5. For
// CPC the totals hold spend and clicks, but Google's spend over Meta's clicks would mean nothing,
// so the metric is not reported.
void TestDashSeries::reportsAndRatioInputs()
{
    // One platform reports clicks and impressions, the other only spend.
    const HomeSeries s = HomeSeries::fromMap(
        {{QStringLiteral("dates"), dateTexts(2)},
         {QStringLiteral("total"), Map{{QStringLiteral("spend"), numbers({10, 10})}, {QStringLiteral("clicks"), numbers({1, 2})},
                                       {QStringLiteral("impressions"), numbers({100, 100})}}},
         {QStringLiteral("platforms"),
          List{platform(QStringLiteral("meta"), Map{{QStringLiteral("clicks"), numbers({1, 2})}, {QStringLiteral("impressions"), numbers({100, 100})}}),
               platform(QStringLiteral("google"), Map{{QStringLiteral("spend"), numbers({10, 10})}})}}},
        kNow);
    QCOMPARE(s.ratioInputs(DashMetric::ctr, 0, 2), (RatioInputs{3.0, 200.0}));
    QCOMPARE(s.total(DashMetric::ctr, 2), Opt(1.5));
    QVERIFY(s.reports(DashMetric::ctr));
    QVERIFY(!s.reports(DashMetric::cpc)); // no platform carries both spend and clicks
    QCOMPARE(s.ratioInputs(DashMetric::cpc, 0, 2), RatioInputs());
    QVERIFY(!s.reports(DashMetric::revenue));
    QVERIFY(s.reports(DashMetric::spend));
}

// Narrowing rebuilds the totals from the chosen platforms. The store's revenue is not split by
// platform, so it is dropped, and the source becomes platform, or none if the choice reports no
// revenue. An empty choice filters nothing and keeps the store's figures.
void TestDashSeries::only()
{
    const Map reply{{QStringLiteral("dates"), dateTexts(3)},
                    {QStringLiteral("currency"), QStringLiteral("USD")},
                    {QStringLiteral("revenueSource"), QStringLiteral("shopify")},
                    {QStringLiteral("storeRevenue"), numbers({100, 100, 100})},
                    {QStringLiteral("total"), Map{{QStringLiteral("spend"), numbers({3, 3, 3})}, {QStringLiteral("revenue"), numbers({9, 9, 9})}}},
                    {QStringLiteral("platforms"),
                     List{platform(QStringLiteral("meta"), Map{{QStringLiteral("spend"), numbers({1, 1, 1})}, {QStringLiteral("revenue"), numbers({4, 4, 4})}},
                                   Map{{QStringLiteral("currency"), QStringLiteral("EUR")}}),
                          platform(QStringLiteral("google"), Map{{QStringLiteral("spend"), numbers({2, 2, 2})}},
                                   Map{{QStringLiteral("currency"), QStringLiteral("GBP")}}),
                          platform(QStringLiteral("tiktok"), Map{{QStringLiteral("spend"), numbers({50, 50, 50})}},
                                   Map{{QStringLiteral("error"), QStringLiteral("Expired")}, {QStringLiteral("currency"), QStringLiteral("JPY")}})}}};
    const HomeSeries s = HomeSeries::fromMap(reply, kNow);
    const HomeSeries all = s.only({});
    QCOMPARE(all.revenueSource, QStringLiteral("shopify"));
    QCOMPARE(all.storeFrom, s.storeFrom);

    // TikTok failed, so it stays in the list but adds neither its 50 a day nor its currency. Meta
    // alone gives 3 × 1 of spend and 3 × 4 of revenue, where the store's would be 300.
    const HomeSeries meta = s.only({AdPlatform::meta, AdPlatform::tiktok});
    QCOMPARE(meta.currency, QStringLiteral("EUR")); // the failed platform's currency does not count
    QVERIFY(!meta.mixedCurrency);
    QCOMPARE(meta.platforms.size(), 2);
    QCOMPARE(meta.total(DashMetric::spend, 3), Opt(3));
    QCOMPARE(meta.total(DashMetric::revenue, 3), Opt(12)); // the platform's, never the store's
    QCOMPARE(meta.revenueSource, QStringLiteral("platform"));
    QCOMPARE(meta.storeFrom, std::nullopt);
    QCOMPARE(meta.platformRevenue, std::nullopt);
    QCOMPARE(meta.dates, s.dates);
    QCOMPARE(meta.cachedAt, s.cachedAt);

    const HomeSeries both = s.only({AdPlatform::meta, AdPlatform::google});
    // EUR and GBP disagree, so the reply's own currency is kept and the mix is flagged. The spend
    // of 1 + 2 below is added without conversion.
    QCOMPARE(both.currency, QStringLiteral("USD"));
    QVERIFY(both.mixedCurrency);
    QCOMPARE(both.total(DashMetric::spend, 1), Opt(3));
    const HomeSeries google = s.only({AdPlatform::google});
    QCOMPARE(google.revenueSource, QStringLiteral("none"));
    QVERIFY(!google.reports(DashMetric::revenue));
}

// A guiless main is enough, as the cases need no window. The moc output has to follow the class,
// which is declared in this source file.
QTEST_GUILESS_MAIN(TestDashSeries)
#include "test_dash_series.moc"
