/*
 * Checks the wording and targets of the dashboard's insights, the metrics suggested from
 * campaigns, and the texts shown for load errors. A case describes its platforms as Weeks values;
 * seriesOf turns them into a hosted reply and reads that back through HomeSeries::fromMap, so
 * buildInsights works on a series made from a reply and not on one filled in by hand. Most cases
 * compare finished sentences with their numbers, which is why initTestCase sets the US English
 * locale before the other slots run. Slots ending in _data supply rows to the slot of the same
 * name.
 */
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/models/dash_insight.h"
#include "src/features/dashboard/models/home_series.h"

#include "cloud/cloud_error.h"

#include <QLocale>
#include <QTest>

namespace {

// A week before and the last week, each total on the week's first day (so the sums are exact).
QList<double> weeks(double previous, double current)
{
    // Oldest day first: weeks(200, 250) puts 200 on day 0 and 250 on day 7. The second total must
    // stay at index 7, where the last seven days begin.
    QList<double> days(14, 0.0);
    days[0] = previous;
    days[7] = current;
    return days;
}

// One platform's figures, as pairs of the week before and the last week. Cases use designated
// initializers, which must follow the order of declaration here. The defaults give flat spend and
// no other metric, so a case gets no movement it did not ask for.
struct Weeks {
    QString platform = QStringLiteral("meta");
    std::pair<double, double> spend{100, 100};
    std::pair<double, double> conversions{0, 0};
    std::pair<double, double> revenue{0, 0};
    std::pair<double, double> impressions{0, 0};
    std::pair<double, double> clicks{0, 0};
    std::pair<double, double> leads{0, 0};
};

// Spend is written even for two zeros, whereas another metric with both weeks at zero becomes an
// empty list instead of fourteen zeros. The last case of suggestions relies on this for its series
// without leads.
HostedDashboard::Platform platformOf(const Weeks &w)
{
    HostedDashboard::Platform p;
    p.platform = w.platform;
    const auto fill = [](const std::pair<double, double> &pair) {
        return pair.first == 0 && pair.second == 0 ? QList<double>() : weeks(pair.first, pair.second);
    };
    p.spend = weeks(w.spend.first, w.spend.second);
    p.conversions = fill(w.conversions);
    p.revenue = fill(w.revenue);
    p.impressions = fill(w.impressions);
    p.clicks = fill(w.clicks);
    p.leads = fill(w.leads);
    return p;
}

HomeSeries seriesOf(const QList<Weeks> &platforms)
{
    QList<HostedDashboard::Platform> list;
    for (const Weeks &w : platforms)
        list << platformOf(w);
    return HomeSeries::fromMap(HostedDashboard::seriesReply(QDate(2026, 3, 10), list));
}

Campaign campaign(CampaignObjective objective, EntityStatus status = EntityStatus::active, bool group = false)
{
    Campaign c;
    c.objective = objective;
    c.status = status;
    c.isCampaignGroup = group;
    return c;
}

// The cases that use this list pass no campaigns, so no suggestion can join the anomaly or
// opportunity they count, although Leads is not among these metrics.
const QList<DashMetric> kDefaultKpis{DashMetric::spend, DashMetric::revenue, DashMetric::roas};

} // namespace

class TestDashInsights : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void nothingToSay();
    void cpaRise();
    void cpaRiseWithFallingCtr();
    void cpaNeedsTenConversions();
    void roasDrop_data();
    void roasDrop();
    void rankingKeepsTwo();
    void opportunity_data();
    void opportunity();
    void suggestions();
    void suggestedMetricsFromObjectives();
    void errorTexts_data();
    void errorTexts();
};

void TestDashInsights::nothingToSay()
{
    QVERIFY(buildInsights(HomeSeries(), {}, 30, kDefaultKpis).isEmpty());
}

// CTR stays at 20 / 1000 = 2% in both weeks, so the body has no remark about it. The period of 30
// days does not show in the texts: an anomaly compares the last seven days with the seven before.
void TestDashInsights::cpaRise()
{
    // 10 conversions both weeks; CPA from $20.00 to $25.00: exactly +25 %.
    const HomeSeries s = seriesOf({Weeks{.spend = {200, 250}, .conversions = {10, 10}, .impressions = {1000, 1000}, .clicks = {20, 20}}});
    const QList<DashInsight> insights = buildInsights(s, {}, 30, kDefaultKpis);
    QCOMPARE(insights.size(), 1);
    const DashInsight &i = insights.first();
    QCOMPARE(i.kind, InsightKind::anomaly);
    QCOMPARE(i.title, QStringLiteral("CPA on Meta Ads up 25% this week"));
    QCOMPARE(i.body, QStringLiteral("$25.00 against $20.00 the week before."));
    QCOMPARE(i.prompt, QStringLiteral("CPA on Meta Ads rose 25% over the last 7 days ($20.00 → $25.00). Find which campaigns and "
                                      "ad sets drove it and draft a fix for my approval."));
    QCOMPARE(i.metric, std::optional<DashMetric>(DashMetric::cpa));
    QCOMPARE(i.platform, std::optional<AdPlatform>(AdPlatform::meta));
    QCOMPARE(i.dayIndex, std::optional<int>(7)); // 14 days: the first of the last seven
}

// CPA goes from 200 / 10 = $20 to 300 / 10 = $30, up 50%. The fall in CTR alters the end of the
// body, not the number of insights: it explains the CPA anomaly and is not an insight of its own.
void TestDashInsights::cpaRiseWithFallingCtr()
{
    // CTR from 2.0 % to 1.7 %: −15 %.
    const HomeSeries s = seriesOf({Weeks{.spend = {200, 300}, .conversions = {10, 10}, .impressions = {1000, 1000}, .clicks = {20, 17}}});
    const QList<DashInsight> insights = buildInsights(s, {}, 30, kDefaultKpis);
    QCOMPARE(insights.size(), 1);
    QCOMPARE(insights.first().title, QStringLiteral("CPA on Meta Ads up 50% this week"));
    QCOMPARE(insights.first().body,
             QStringLiteral("$30.00 against $20.00 the week before, while CTR fell 15%. Creative fatigue is a likely cause."));
    // A fall of 10 % or less ends with a full stop.
    const HomeSeries mild = seriesOf({Weeks{.spend = {200, 300}, .conversions = {10, 10}, .impressions = {1000, 1000}, .clicks = {20, 19}}});
    QVERIFY(buildInsights(mild, {}, 30, kDefaultKpis).first().body.endsWith(QStringLiteral("the week before.")));
}

// CPA goes from 90 / 9 = $10 to 900 / 9 = $100, yet nine conversions are too few to report it. No
// revenue is given, so a ROAS anomaly cannot appear instead.
void TestDashInsights::cpaNeedsTenConversions()
{
    const HomeSeries s = seriesOf({Weeks{.spend = {90, 900}, .conversions = {9, 9}}});
    QVERIFY(buildInsights(s, {}, 30, kDefaultKpis).isEmpty());
}

// The week before has a spend of 100 in every row, so revenue of 400 makes its ROAS 4.00×. This
// week 300 / 100 = 3.00× is down 25%, and 320.4 / 100 = 3.204× is down 19.9%: the two lie on
// either side of the limit. Without spend there is no ROAS, which must not pass for a fall of
// 100%.
void TestDashInsights::roasDrop_data()
{
    QTest::addColumn<double>("previousRevenue");
    QTest::addColumn<double>("currentRevenue");
    QTest::addColumn<double>("currentSpend");
    QTest::addColumn<QString>("title"); // empty: no anomaly
    QTest::newRow("25 % drop") << 400.0 << 300.0 << 100.0 << "ROAS on Meta Ads down 25% this week";
    QTest::newRow("19.9 % drop") << 400.0 << 320.4 << 100.0 << "";
    QTest::newRow("no spend this week") << 400.0 << 0.0 << 0.0 << "";
}

void TestDashInsights::roasDrop()
{
    QFETCH(double, previousRevenue);
    QFETCH(double, currentRevenue);
    QFETCH(double, currentSpend);
    QFETCH(QString, title);
    const HomeSeries s = seriesOf({Weeks{.spend = {100, currentSpend}, .revenue = {previousRevenue, currentRevenue}}});
    const QList<DashInsight> insights = buildInsights(s, {}, 30, kDefaultKpis);
    if (title.isEmpty()) {
        QVERIFY(insights.isEmpty());
        return;
    }
    QCOMPARE(insights.size(), 1);
    QCOMPARE(insights.first().title, title);
    // These texts hold the figures of the one row with a title. Another row that expects an
    // anomaly would need columns for them.
    QCOMPARE(insights.first().body, QStringLiteral("3.00× against 4.00× the week before, on $100.00 of spend."));
    QCOMPARE(insights.first().prompt, QStringLiteral("ROAS on Meta Ads dropped from 4.00× to 3.00× over the last 7 days. Diagnose "
                                                     "why and draft a fix for my approval."));
    QCOMPARE(insights.first().metric, std::optional<DashMetric>(DashMetric::roas));
}

// TikTok has the largest change and comes first in the input, yet it is the one left out. The
// ranking therefore follows neither the size of the change alone nor the order of the list.
void TestDashInsights::rankingKeepsTwo()
{
    const HomeSeries s = seriesOf({
        Weeks{.platform = QStringLiteral("tiktok"), .spend = {100, 100}, .revenue = {400, 160}},      // ROAS −60 %
        Weeks{.platform = QStringLiteral("google"), .spend = {100, 100}, .revenue = {400, 300}},      // ROAS −25 %
        Weeks{.platform = QStringLiteral("meta"), .spend = {200, 280}, .conversions = {10, 10}},      // CPA +40 %
    });
    const QList<DashInsight> insights = buildInsights(s, {}, 7, kDefaultKpis);
    QVERIFY(insights.size() >= 2);
    QCOMPARE(insights.at(0).title, QStringLiteral("CPA on Meta Ads up 40% this week"));
    QCOMPARE(insights.at(1).title, QStringLiteral("ROAS on Google Ads down 25% this week"));
    for (const DashInsight &i : insights.mid(2))
        QVERIFY(i.kind != InsightKind::anomaly);
}

// With equal spend the account average is the mean of both returns: 4.00 and 2.00 give 3.00, as do
// 3.50 and 2.50. Meta is a third above it in the first row but about 17% in the second, which is
// not enough. In the last row Google spends 5.26 of 105.26.
void TestDashInsights::opportunity_data()
{
    QTest::addColumn<double>("metaRoas");
    QTest::addColumn<double>("googleRoas");
    QTest::addColumn<double>("googleSpend");
    QTest::addColumn<QString>("title"); // empty: none
    QTest::newRow("4.00 vs 3.00 average") << 4.0 << 2.0 << 100.0 << "Meta Ads returns 4.00× vs 3.00× account average";
    QTest::newRow("3.50 vs 3.00 average") << 3.5 << 2.5 << 100.0 << "";
    // Google has 5 % of the spend: never the best, whatever its return.
    QTest::newRow("small share") << 1.0 << 40.0 << 100.0 / 19 << "";
}

// Revenue is spend times the wanted ROAS, so rows can state returns directly. The 14 days span
// both weeks, and since these are equal the period has the same ROAS as one week.
void TestDashInsights::opportunity()
{
    QFETCH(double, metaRoas);
    QFETCH(double, googleRoas);
    QFETCH(double, googleSpend);
    QFETCH(QString, title);
    // Flat weeks, so no anomaly.
    const HomeSeries s = seriesOf({
        Weeks{.platform = QStringLiteral("meta"), .spend = {100, 100}, .revenue = {100 * metaRoas, 100 * metaRoas}},
        Weeks{.platform = QStringLiteral("google"), .spend = {googleSpend, googleSpend}, .revenue = {googleSpend * googleRoas, googleSpend * googleRoas}},
    });
    const QList<DashInsight> insights = buildInsights(s, {}, 14, kDefaultKpis);
    if (title.isEmpty()) {
        QVERIFY(insights.isEmpty());
        return;
    }
    QCOMPARE(insights.size(), 1);
    const DashInsight &i = insights.first();
    QCOMPARE(i.kind, InsightKind::opportunity);
    QCOMPARE(i.title, title);
    QCOMPARE(i.body, QStringLiteral("Over the last 14 days. Shifting budget from the weakest platform could lift blended return."));
    QCOMPARE(i.prompt, QStringLiteral("Meta Ads ROAS is 4.00× against an account average of 3.00× over the last 14 days. Propose a "
                                      "budget shift, with the expected impact."));
    QCOMPARE(i.platform, std::optional<AdPlatform>(AdPlatform::meta));
    QCOMPARE(i.dayIndex, std::nullopt);

    // One loaded platform: never an opportunity.
    const HomeSeries single = seriesOf({Weeks{.spend = {100, 100}, .revenue = {900, 900}}});
    // With one platform the account average is that platform's own ROAS, here 900 / 100 = 9.00×,
    // so it cannot stand out.
    QVERIFY(buildInsights(single, {}, 14, kDefaultKpis).isEmpty());
}

// Flat weeks and a single platform leave room for suggestions alone. One campaign aims at leads;
// of the four for sales two count, since the paused one and the group are left out.
void TestDashInsights::suggestions()
{
    const HomeSeries s = seriesOf({Weeks{.spend = {100, 100}, .revenue = {300, 300}, .leads = {5, 5}}});
    const QList<Campaign> leadsAndSales{campaign(CampaignObjective::leads), campaign(CampaignObjective::sales),
                                       campaign(CampaignObjective::sales), campaign(CampaignObjective::sales, EntityStatus::paused),
                                       campaign(CampaignObjective::sales, EntityStatus::active, true)};

    // Neither Leads nor ROAS is a key metric here, yet one insight is expected: the Leads
    // suggestion goes first and holds back the one for ROAS.
    QList<DashInsight> insights = buildInsights(s, leadsAndSales, 30, {DashMetric::spend});
    QCOMPARE(insights.size(), 1);
    QCOMPARE(insights.first().kind, InsightKind::suggestion);
    QCOMPARE(insights.first().title, QStringLiteral("Track Leads on this dashboard"));
    QCOMPARE(insights.first().body, QStringLiteral("1 active campaign optimise for lead gen, but Leads is not one of your key metrics."));
    QCOMPARE(insights.first().prompt, QStringLiteral("Summarise how my lead-generation campaigns are performing this month."));
    QCOMPARE(insights.first().addMetric, std::optional<DashMetric>(DashMetric::leads));
    // The metric to add is in addMetric, so code that reads metric must cope with its absence in a
    // suggestion.
    QCOMPARE(insights.first().metric, std::nullopt);

    // Leads already a key metric, ROAS not: the ROAS suggestion, counting active non-group campaigns.
    insights = buildInsights(s, leadsAndSales, 30, {DashMetric::leads});
    QCOMPARE(insights.size(), 1);
    QCOMPARE(insights.first().title, QStringLiteral("Track ROAS on this dashboard"));
    QCOMPARE(insights.first().body, QStringLiteral("2 active campaigns optimise for purchases."));
    QCOMPARE(insights.first().addMetric, std::optional<DashMetric>(DashMetric::roas));

    QVERIFY(buildInsights(s, leadsAndSales, 30, {DashMetric::leads, DashMetric::roas}).isEmpty());
    // A series without leads suggests no Leads.
    const HomeSeries noLeads = seriesOf({Weeks{.spend = {100, 100}}});
    QVERIFY(buildInsights(noLeads, {campaign(CampaignObjective::leads)}, 30, {DashMetric::spend}).isEmpty());
}

// The traffic campaign is passed first, but ROAS still leads the result, so the order does not
// follow the list of campaigns. A paused campaign adds nothing, which gives the same empty result
// as no campaigns.
void TestDashInsights::suggestedMetricsFromObjectives()
{
    QCOMPARE(suggestedMetrics({campaign(CampaignObjective::traffic), campaign(CampaignObjective::sales)}),
             (QList<DashMetric>{DashMetric::roas, DashMetric::cpa, DashMetric::ctr, DashMetric::cpc}));
    QCOMPARE(suggestedMetrics({campaign(CampaignObjective::leads), campaign(CampaignObjective::awareness, EntityStatus::active, true),
                               campaign(CampaignObjective::engagement)}),
             (QList<DashMetric>{DashMetric::leads, DashMetric::cpa, DashMetric::reach, DashMetric::cpm}));
    QVERIFY(suggestedMetrics({campaign(CampaignObjective::sales, EntityStatus::paused)}).isEmpty());
    QVERIFY(suggestedMetrics({}).isEmpty());
}

// Several codes have a fixed sentence that replaces the message, hence rows with a bare x. Other
// codes show the message without its outer spaces, and if nothing remains, the code goes into a
// general sentence.
void TestDashInsights::errorTexts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not-found") << "not-found" << "Function getHomeDashboard not found"
                               << "This part of the dashboard is not available on this workspace yet.";
    QTest::newRow("deadline") << "deadline-exceeded" << "" << "The ad platforms took too long to answer. Retry in a minute.";
    QTest::newRow("denied") << "permission-denied" << "x" << "You do not have access to this client.";
    QTest::newRow("signed out") << "unauthenticated" << "x" << "Your session expired. Sign in again.";
    QTest::newRow("unreachable") << "unavailable" << "x" << "The server could not be reached. Check your connection and retry.";
    QTest::newRow("other trimmed") << "failed-precondition" << "  Performance figures need the hosted Brisko service.  "
                                   << "Performance figures need the hosted Brisko service.";
    QTest::newRow("empty message") << "internal" << "   " << "Request failed (internal).";
}

// The exception_ptr keeps the concrete type, so one function can tell a server function's failure
// from another exception. The name passed here is the one in the not-found row's message.
void TestDashInsights::errorTexts()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const auto error = std::make_exception_ptr(ServerFunctionError(code, message));
    QCOMPARE(dashErrorText(error, QStringLiteral("getHomeDashboard")), expected);
    // Not a server function's failure: its own text up to the first line break.
    QCOMPARE(dashErrorText(std::make_exception_ptr(std::runtime_error("Disk full\nat line 3")), QStringLiteral("x")),
             QStringLiteral("Disk full"));
}

// The moc output is included after the class because Q_OBJECT is used in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestDashInsights)
#include "test_dash_insights.moc"
