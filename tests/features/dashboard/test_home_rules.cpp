/*
 * Checks the rules behind a dashboard's home screen with fixed inputs: budget pacing, goal states,
 * text parsing, widget ids, the tile grid, the platform filter and the banner and header texts.
 * Small helpers build platforms, campaigns and tiles; series are assembled as a reply map and
 * parsed through HomeSeries::fromMap, so the parsing runs on the way to each rule that needs a
 * series. The rules are then called directly as functions, with no screen built here. Table-driven
 * tests come in pairs, where the slot ending in _data lists the rows and its partner runs once per
 * row. The tests share only constants and helpers, so they do not depend on their order.
 */
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/models/dash_pacing.h"
#include "src/features/dashboard/models/home_series.h"
#include "src/features/dashboard/models/widget_prompt.h"
#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/features/integrations/models/integration.h"

#include <QRegularExpression>
#include <QTest>

using Platform = HostedDashboard::Platform;

namespace {

// Day 10 of a 30-day month, so a month-to-date total times three is the projection: 3,000 spent so
// far projects to 9,000. Moving this date changes nearly all the expected pacing and goal figures
// below.
const QDate kApril10(2026, 4, 10);

// `days` days ending on 10 April with constant daily figures.
Platform steady(const QString &name, int days, double spend, double revenue = 0, double conversions = 0)
{
    // Two further daily figures sit between revenue and conversions in the shared helper. They are
    // fixed at zero here, so a test that passes conversions must not count positions by the longer
    // signature.
    Platform p = HostedDashboard::steady(name, days, spend, revenue, 0, 0, conversions);
    return p;
}

// Goes through the reply map instead of filling a HomeSeries by hand, so a change in the reply's
// keys shows up in these tests too.
HomeSeries ruledSeries(const QList<Platform> &platforms, const QDate &last = kApril10)
{
    return HomeSeries::fromMap(HostedDashboard::seriesReply(last, platforms));
}

// The defaults describe a campaign that counts towards a daily budget: active, daily and not a
// group. Each test changes one of these to show that the campaign then drops out.
Campaign ruledCampaign(AdPlatform platform, double daily, EntityStatus status = EntityStatus::active, BudgetType type = BudgetType::daily,
                  bool group = false)
{
    Campaign c;
    c.platform = platform;
    c.budgetAmount = daily;
    c.status = status;
    c.budgetType = type;
    c.isCampaignGroup = group;
    return c;
}

// The type rarely matters to the callers: packing looks at spans and dropping at ids, so one
// default type serves both.
DashWidget tile(const QString &id, int span, DashWidgetType type = DashWidgetType::platforms)
{
    return DashWidget{id, type, span, std::nullopt};
}

QStringList ids(const QList<DashWidget> &widgets)
{
    QStringList out;
    for (const DashWidget &w : widgets)
        out << w.id;
    return out;
}

// The non-empty authError is what marks the integration as expired for blockersOf(). Its wording
// does not appear in the expected banners.
Integration expired(AdPlatform platform)
{
    Integration i;
    i.platform = platform;
    i.authError = QStringLiteral("token revoked");
    return i;
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name plus
// _data. Renaming one of a pair without the other leaves the test without its rows.
class TestHomeRules : public QObject {
    Q_OBJECT
private slots:
    // ---- pacing ----------------------------------------------------------------------------

    void pacingAgainstASetBudget_data()
    {
        // Column names and types have to match the QFETCH lines in the partner slot exactly, as Qt
        // Test looks the values up by name at run time and checks the type.
        QTest::addColumn<double>("daily");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("projected");
        // Ten days of April at 300 a day: a third of 9,000 on day 10 of 30.
        QTest::newRow("on pace") << 300.0 << "ON PACE" << 9000.0;
        // 400 a day gives 4,000 by day 10, and 4,000 / 10 * 30 = 12,000 against a budget of 9,000.
        QTest::newRow("over") << 400.0 << "OVERPACING" << 12000.0;
        QTest::newRow("under") << 200.0 << "UNDERPACING" << 6000.0;
    }
    void pacingAgainstASetBudget()
    {
        QFETCH(double, daily);
        QFETCH(QString, status);
        QFETCH(double, projected);
        // Twenty days reach back into March; only April counts.
        const Pacing p = buildPacing(ruledSeries({steady(QStringLiteral("meta"), 20, daily)}), {}, 9000.0);
        // The day and the month's length come from the last date in the series, not from today's
        // clock, which keeps the result the same on whatever day the test runs.
        QCOMPARE(p.day, 10);
        QCOMPARE(p.daysInMonth, 30);
        // The series runs from 22 March to 10 April. Without the cut at the month's start the sum
        // would be twenty times the daily figure.
        QCOMPARE(p.spent, daily * 10);
        QCOMPARE(p.status(), status);
        QCOMPARE(p.projected(), projected);
        // The budget was passed in, so it must not be flagged as worked out from the campaigns.
        QVERIFY(!p.fromDailyBudgets);
    }

    void pacingFromDailyBudgets()
    {
        const HomeSeries view = ruledSeries({steady(QStringLiteral("meta"), 10, 100), steady(QStringLiteral("google"), 10, 50)});
        // Only the first two campaigns count, 100 + 50 = 150 a day. The paused one, the lifetime
        // budget and the campaign group are left out; counting a group would add money on top of
        // the campaigns' own budgets.
        const QList<Campaign> campaigns{ruledCampaign(AdPlatform::meta, 100), ruledCampaign(AdPlatform::meta, 50),
                                        ruledCampaign(AdPlatform::meta, 500, EntityStatus::paused),
                                        ruledCampaign(AdPlatform::meta, 700, EntityStatus::active, BudgetType::lifetime),
                                        ruledCampaign(AdPlatform::meta, 900, EntityStatus::active, BudgetType::daily, true)};
        Pacing p = buildPacing(view, campaigns, std::nullopt);
        // With no set budget, the daily sum is multiplied by the days in the month: 150 * 30 =
        // 4,500. All of it belongs to Meta, the only platform with a counted campaign.
        QCOMPARE(p.monthlyBudget, std::optional<double>(150 * 30));
        QVERIFY(p.fromDailyBudgets);
        QCOMPARE(p.platforms.size(), 2);
        QCOMPARE(p.platforms.at(0).budget, std::optional<double>(4500));
        QVERIFY(!p.platforms.at(1).budget); // Google has no daily campaign

        // A set budget is shared in proportion to the daily budgets.
        p = buildPacing(view, {ruledCampaign(AdPlatform::meta, 100), ruledCampaign(AdPlatform::google, 50)}, 9000.0);
        // Meta holds 100 of the 150 daily, so 9,000 * 100 / 150 = 6,000, and Google's 50 gives the
        // other 3,000.
        QCOMPARE(p.platforms.at(0).budget, std::optional<double>(6000));
        QCOMPARE(p.platforms.at(1).budget, std::optional<double>(3000));

        // Nothing to judge by.
        p = buildPacing(view, {ruledCampaign(AdPlatform::meta, 500, EntityStatus::paused)}, std::nullopt);
        QCOMPARE(p.status(), QStringLiteral("NO BUDGET"));
        QVERIFY(!p.monthlyBudget);
    }

    void pacingUnderAPlatformFilter()
    {
        // Meta spends its share at an even pace; Google and TikTok spend too.
        const HomeSeries whole = ruledSeries({steady(QStringLiteral("meta"), 10, 200), steady(QStringLiteral("google"), 10, 100),
                                           steady(QStringLiteral("tiktok"), 10, 50)});
        const QList<Campaign> campaigns{ruledCampaign(AdPlatform::meta, 100), ruledCampaign(AdPlatform::google, 50)};
        // The filtered series holds Meta alone, so buildPacing() also gets the whole one. It needs
        // that to fall back to the full account when the filter leaves no share to judge by.
        const HomeSeries meta = whole.only({AdPlatform::meta});
        Pacing p = buildPacing(meta, campaigns, 9000.0, &whole);
        QCOMPARE(p.monthlyBudget, std::optional<double>(6000)); // Meta's share, not the whole budget
        QCOMPARE(p.spent, 2000.0);
        // 2,000 spent by day 10 is exactly a third of the 6,000 share, so the filtered view is on
        // pace even though the other platforms spend outside it.
        QCOMPARE(p.status(), QStringLiteral("ON PACE"));
        QVERIFY(!p.allPlatforms);

        // TikTok has no share: the whole account against the whole budget.
        p = buildPacing(whole.only({AdPlatform::tiktok}), campaigns, 9000.0, &whole);
        // allPlatforms tells the caller that the figures no longer follow the filter. Spend is
        // then (200 + 100 + 50) * 10 = 3,500, set against the full 9,000.
        QVERIFY(p.allPlatforms);
        QCOMPARE(p.spent, 3500.0);
        QCOMPARE(p.monthlyBudget, std::optional<double>(9000));

        // No budget known at all: the shown platform's own spend and its own projection, never
        // the whole account's.
        p = buildPacing(meta, {}, std::nullopt, &whole);
        QVERIFY(!p.allPlatforms);
        QCOMPARE(p.spent, 2000.0);
        QCOMPARE(p.projected(), 6000.0);
        QCOMPARE(p.status(), QStringLiteral("NO BUDGET"));
    }

    void pacingWithoutDates()
    {
        // An empty series has no last date, so the day is 0 and the month falls back to 30 days.
        // The projection must come out as 0 instead of dividing by day 0, and the even-pace figure
        // is 0 although a budget of 100 is set.
        const Pacing p = buildPacing(HomeSeries(), {}, 100.0);
        QCOMPARE(p.day, 0);
        QCOMPARE(p.daysInMonth, 30);
        QCOMPARE(p.projected(), 0.0);
        QCOMPARE(p.linear(), 0.0);
    }

    // ---- goals -----------------------------------------------------------------------------

    void goals_data()
    {
        QTest::addColumn<DashMetric>("metric");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("spend");
        QTest::addColumn<double>("revenue");
        QTest::addColumn<double>("conversions");
        QTest::addColumn<GoalState>("state");
        QTest::addColumn<QString>("note");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("paceMark");
        // Ten days of a 30-day month, the daily figures times ten.
        QTest::newRow("behind") << DashMetric::conversions << 300.0 << 100.0 << 0.0 << 9.5 << GoalState::behind
                                << "Behind pace · projected 285" << 95.0 / 300 << true;
        // 9.8 a day is 98 so far and projects to 294, 2% short of 300, which still counts as on
        // pace. The rows around it bound the tolerance: 285, 5% short, is behind, and 318, 6%
        // over, is ahead.
        QTest::newRow("on pace") << DashMetric::conversions << 300.0 << 100.0 << 0.0 << 9.8 << GoalState::onTrack
                                 << "On pace · projected 294" << 98.0 / 300 << true;
        QTest::newRow("ahead") << DashMetric::conversions << 300.0 << 100.0 << 0.0 << 10.6 << GoalState::ahead
                               << "Ahead of pace · projected 318" << 106.0 / 300 << true;
        // For a cost the target is a ceiling: 1,200 spent / 100 conversions = 12, which is 3 below
        // 15. The fraction stops at 1.0 once the goal is met, and a ratio gets no pace mark
        // because it does not build up over the month.
        QTest::newRow("cpa under its ceiling") << DashMetric::cpa << 15.0 << 120.0 << 0.0 << 10.0 << GoalState::onTrack
                                               << "On track · $3.00 under ceiling" << 1.0 << false;
        // 2,000 / 100 = 20, which is 5 over the ceiling. The fraction turns round for a cost,
        // target over actual, so 15 / 20 = 0.75 shrinks as the cost grows.
        QTest::newRow("cpa over its ceiling") << DashMetric::cpa << 15.0 << 200.0 << 0.0 << 10.0 << GoalState::atRisk
                                              << "At risk · $5.00 over ceiling" << 0.75 << false;
        // Here the target is a floor: 2,800 / 1,000 = 2.8, short of 3.5 by 0.70, and the fraction
        // is actual over target, 2.8 / 3.5 = 0.8.
        QTest::newRow("roas below its floor") << DashMetric::roas << 3.5 << 100.0 << 280.0 << 0.0 << GoalState::atRisk
                                              << "At risk · 0.70\u00D7 below target" << 0.8 << false;
        // The helper supplies no leads, so there is nothing to project. The goal is behind with an
        // empty bar and its own note, not a projection of 0.
        QTest::newRow("not reported") << DashMetric::leads << 50.0 << 100.0 << 0.0 << 0.0 << GoalState::behind << "Not reported" << 0.0
                                      << false;
    }
    void goals()
    {
        QFETCH(DashMetric, metric);
        QFETCH(double, target);
        QFETCH(double, spend);
        QFETCH(double, revenue);
        QFETCH(double, conversions);
        QFETCH(GoalState, state);
        QFETCH(QString, note);
        QFETCH(double, fraction);
        QFETCH(bool, paceMark);
        const HomeSeries view = ruledSeries({steady(QStringLiteral("meta"), 10, spend, revenue, conversions)});
        const QList<GoalProgress> goals = buildGoals(view, {DashGoal{metric, target}});
        QCOMPARE(goals.size(), 1);
        QCOMPARE(goals.first().state, state);
        QCOMPARE(goals.first().note, note);
        // An absolute tolerance, because the fraction comes out of divisions that may round
        // differently from the literal, and because it also works for the row that expects 0.
        QVERIFY(qAbs(goals.first().fraction - fraction) < 1e-9);
        QCOMPARE(goals.first().paceMark.has_value(), paceMark);
    }

    // ---- the picker's sentence, the goal fields and new ids -------------------------------------

    void prompt_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<DashMetric>("metric");
        QTest::addColumn<int>("days");
        QTest::newRow("hint") << "ROAS by platform last 30 days" << DashMetric::roas << 30;
        QTest::newRow("short unit") << "cpa 7d" << DashMetric::cpa << 7;
        QTest::newRow("over 90 days") << "spend over 90 days" << DashMetric::spend << 90;
        QTest::newRow("metric only") << "revenue" << DashMetric::revenue << 7;
        // The metric is picked by a fixed order of metrics, not by its place in the sentence:
        // spend comes second here and still wins.
        QTest::newRow("earlier metric wins") << "revenue and spend" << DashMetric::spend << 7;
        // With no metric named the answer is ROAS, and with no period named it is the second
        // argument of parseWidgetPrompt(), which prompt() sets to 7.
        QTest::newRow("no metric") << "how are we doing" << DashMetric::roas << 7;
        // The singular is not a recognised word, so this falls through to the default metric.
        QTest::newRow("singular conversion") << "conversion by platform" << DashMetric::roas << 7;
        QTest::newRow("last7") << "clicks last7" << DashMetric::clicks << 7;
        // 14 is not one of the periods that can be picked, so the fallback of 7 applies instead of
        // the nearest period.
        QTest::newRow("14 days") << "ctr 14 days" << DashMetric::ctr << 7;
        // A number followed by a word that merely begins with d is not a period; the unit has to
        // be a whole word.
        QTest::newRow("30 dollars") << "spend 30 dollars" << DashMetric::spend << 7;
        QTest::newRow("37 days read whole") << "leads 37 days" << DashMetric::leads << 7;
        // The digits are taken as one number, so 130 must not be read as 30 with something in
        // front.
        QTest::newRow("130 days read whole") << "leads 130 days" << DashMetric::leads << 7;
        QTest::newRow("last 300 read whole") << "leads last 300" << DashMetric::leads << 7;
    }
    void prompt()
    {
        QFETCH(QString, prompt);
        QFETCH(DashMetric, metric);
        QFETCH(int, days);
        const WidgetPrompt parsed = parseWidgetPrompt(prompt, 7);
        QCOMPARE(parsed.metric, metric);
        QCOMPARE(parsed.days, days);
    }

    void goalField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("value");
        const int empty = int(GoalField::State::empty), number = int(GoalField::State::number), invalid = int(GoalField::State::invalid);
        QTest::newRow("money") << "$1,500" << number << 1500.0;
        // What follows a single comma decides its meaning: one or two digits make it a decimal
        // comma, so 12,5 is 12.5, while three digits make it a thousands separator, so 1,250 is
        // 1250.
        QTest::newRow("decimal comma") << "12,5" << number << 12.5;
        QTest::newRow("two decimals after a comma") << "1,25" << number << 1.25;
        QTest::newRow("thousands") << "1,250" << number << 1250.0;
        QTest::newRow("thousands and decimals") << "1,250.5" << number << 1250.5;
        QTest::newRow("plain") << " 3.5 " << number << 3.5;
        // A trailing point is accepted, which lets a value be read while its decimals are still
        // being typed. A point with no digit at all is refused.
        QTest::newRow("a point with nothing after it") << "5." << number << 5.0;
        QTest::newRow("thousands and a point") << "1,250." << number << 1250.0;
        QTest::newRow("a point alone") << "." << invalid << 0.0;
        QTest::newRow("empty") << "" << empty << 0.0;
        QTest::newRow("blank") << "   " << empty << 0.0;
        // A comma after a point fits neither reading above, so the text is refused and not guessed
        // at.
        QTest::newRow("mixed separators") << "1.234,5" << invalid << 0.0;
        QTest::newRow("minus") << "-20" << invalid << 0.0;
        // A goal has to be above zero, so 0 is invalid. That differs from an empty field, which is
        // a state of its own.
        QTest::newRow("zero") << "0" << invalid << 0.0;
        QTest::newRow("letters") << "abc" << invalid << 0.0;
        QTest::newRow("letters after") << "12a" << invalid << 0.0;
        QTest::newRow("two points") << "3..5" << invalid << 0.0;
        // The ceiling itself is allowed and the next cent is not, so the comparison must stay
        // inclusive.
        QTest::newRow("at the budgets' ceiling") << "100,000,000" << number << 100'000'000.0;
        QTest::newRow("a cent past the ceiling") << "100000000.01" << invalid << 0.0;
        QTest::newRow("far past the ceiling") << "99999999999999999999999" << invalid << 0.0;
    }
    void goalField()
    {
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(double, value);
        const GoalField f = readGoalField(text);
        QCOMPARE(int(f.state), state);
        // Refused and empty fields must carry exactly 0, so that no half-read number is left
        // behind in the result.
        QCOMPARE(f.value, value);
    }

    void goalFieldText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2500.0 << "2500";
        QTest::newRow("decimal") << 3.5 << "3.5";
        // The text is the shortest one that reads back to the same double. 0.1 + 0.2 is not the
        // double 0.3, so shortening it to 0.3 would change the stored goal.
        QTest::newRow("shortest") << 0.1 + 0.2 << "0.30000000000000004";
        // Large and tiny values are spelled out in digits. An exponent would put a letter in the
        // field, and readGoalField() refuses letters.
        QTest::newRow("huge") << 1e16 << "10000000000000000";
        QTest::newRow("huge, not whole in doubles") << 1.5e21 << "1500000000000000000000";
        QTest::newRow("tiny") << 0.00001 << "0.00001";
        QTest::newRow("tiny with digits") << 1.25e-7 << "0.000000125";
    }
    void goalFieldText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        QCOMPARE(::goalFieldText(value), text);
        // Reads back, or is refused when a stored value lies past the budgets' ceiling.
        const GoalField back = value <= 100'000'000 ? GoalField{GoalField::State::number, value} : GoalField{GoalField::State::invalid, 0};
        QCOMPARE(readGoalField(text), back);
    }

    // A source that draws the same candidates again, as two ids made in one microsecond may: an id
    // the layout holds, or one made a moment before for the same add, is drawn again.
    void newIdsNeverRepeat()
    {
        // The lambda holds the script by reference and takes one entry per call, so refilling the
        // script restarts the source. Each script has exactly as many entries as expected draws;
        // takeFirst() must not be called on an empty list.
        QStringList script;
        const auto candidate = [&script] { return script.takeFirst(); };
        script = QStringList{"w1", "w1", "w2"};
        // w1 is held by the layout, so both draws of it are thrown away and the third is used.
        QCOMPARE(newWidgetId(QSet<QString>{"w1"}, candidate), QStringLiteral("w2"));
        script = QStringList{"w1", "w2", "w2", "w3"};
        // w1 is refused as held and the first w2 is taken. The second w2 is refused because it was
        // just handed out, although the caller's set does not contain it, and w3 completes the
        // pair.
        QCOMPARE(newWidgetIds(2, QSet<QString>{"w1"}, candidate), (QStringList{"w2", "w3"}));
        QVERIFY(QRegularExpression(QStringLiteral("^w[0-9a-z]+$")).match(randomWidgetId()).hasMatch());
    }

    // ---- the grid ----------------------------------------------------------------------------

    void packing_data()
    {
        QTest::addColumn<QList<int>>("spans");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("rows"); // spans per row; "+n" the add tile's
        // A row has 12 columns and tiles keep their order. 4 + 4 leaves 4 free, too few for the 6,
        // which opens a new row. The gap stays open: tiles are not stretched to fill it.
        QTest::newRow("4 4 6") << QList<int>{4, 4, 6} << false << false << "4,4|6";
        QTest::newRow("8 6 6") << QList<int>{8, 6, 6} << false << false << "8|6,6";
        QTest::newRow("a lone 4") << QList<int>{4} << false << false << "4";
        QTest::newRow("narrow") << QList<int>{4, 4, 6} << true << false << "12|12|12";
        // The add tile is 4 wide and comes after the last widget. 8 + 4 already fills the row, so
        // it starts one of its own; after a lone 8 it fits beside it.
        QTest::newRow("add tile opens a row") << QList<int>{8, 4} << false << true << "8,4|+4";
        QTest::newRow("add tile joins a row") << QList<int>{8} << false << true << "8,+4";
        QTest::newRow("add tile when narrow") << QList<int>{4} << true << true << "12|+12";
        QTest::newRow("nothing") << QList<int>{} << false << false << "";
        // An empty layout still needs a row while editing, otherwise there would be no way to add
        // the first widget.
        QTest::newRow("only the add tile") << QList<int>{} << false << true << "+4";
    }
    void packing()
    {
        QFETCH(QList<int>, spans);
        QFETCH(bool, narrow);
        QFETCH(bool, editing);
        QFETCH(QString, rows);
        QList<DashWidget> widgets;
        for (int i = 0; i < spans.size(); ++i)
            widgets << tile(QString::number(i), spans.at(i));
        QStringList out;
        for (const home::GridRow &row : home::packRows(widgets, narrow, editing)) {
            QStringList cells;
            for (const home::GridTile &t : row.tiles)
                cells << QString::number(t.span);
            // A span of 0 means the row has no add tile. Otherwise it is written last and with a
            // plus, which keeps it apart from a widget of the same width.
            if (row.addSpan)
                cells << QLatin1Char('+') + QString::number(row.addSpan);
            out << cells.join(QLatin1Char(','));
        }
        QCOMPARE(out.join(QLatin1Char('|')), rows);
    }

    void tileWidths()
    {
        // The gap between tiles is 12, and a tile also covers the gaps between its own columns.
        // One column is (1188 - 11 * 12) / 12 = 88, so 4 columns give 4 * 88 + 3 * 12 = 388 and 6
        // give 588.
        QCOMPARE(home::tileWidth(1188, 12), 1188);
        QCOMPARE(home::tileWidth(1188, 4), 388); // three of them and two gaps fill the row
        QCOMPARE(home::tileWidth(1188, 6), 588);
    }

    void drops_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("order"); // empty: nothing changes
        // The dragged tile takes the target's place and the rest close up, so the side it lands on
        // depends on the direction. Always inserting before the target would make the last place
        // unreachable.
        QTest::newRow("forward lands after") << "a" << "c" << "b,c,a";
        QTest::newRow("backward lands before") << "c" << "a" << "c,a,b";
        QTest::newRow("onto itself") << "b" << "b" << "";
        QTest::newRow("unknown") << "x" << "a" << "";
    }
    void drops()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(QString, order);
        const auto moved = home::dropOnto({tile("a", 4), tile("b", 4), tile("c", 4)}, dragged, target);
        // dropOnto() returns no list when nothing moves, which is mapped to an empty string here
        // to match the table.
        QCOMPARE(moved ? ids(*moved).join(QLatin1Char(',')) : QString(), order);
    }

    void resetKeepsGoals()
    {
        DashboardConfig config;
        config.widgets = {tile("x", 4)};
        config.kpis = {DashMetric::leads};
        config.goals = {DashGoal{DashMetric::roas, 3.5}};
        config.monthlyBudget = 9000;
        // A reset covers the layout only: the widgets and the KPI row. Goals and the monthly
        // budget are figures the user entered, so they have to survive it.
        const DashboardConfig reset = home::resetToDefault(config);
        QCOMPARE(reset.widgets, DashboardConfig::defaultWidgets());
        QCOMPARE(reset.kpis, DashboardConfig::defaultKpis());
        QCOMPARE(reset.goals, config.goals);
        QCOMPARE(reset.monthlyBudget, config.monthlyBudget);
    }

    // ---- the header --------------------------------------------------------------------------

    void metaLine()
    {
        QCOMPARE(home::metaLine(QString(), std::nullopt, {}), QStringLiteral("0 active campaigns"));
        // The paused Google campaign still adds its platform to the count, but only the first Meta
        // campaign is counted as active, hence the singular.
        const QList<Campaign> campaigns{ruledCampaign(AdPlatform::meta, 10), ruledCampaign(AdPlatform::meta, 10, EntityStatus::active, BudgetType::daily, true),
                                        ruledCampaign(AdPlatform::google, 10, EntityStatus::paused)};
        // Before the series loads, the campaigns' platforms count; a group is no campaign.
        QCOMPARE(home::metaLine(QStringLiteral("Retail"), std::nullopt, campaigns), QStringLiteral("Retail · 2 platforms · 1 active campaign"));
        // Once it loads, its platforms count, failed ones too.
        Platform failed = steady(QStringLiteral("tiktok"), 10, 1);
        // The error makes the platform count as failed. It stays in the series, so the line still
        // says 2 platforms.
        failed.error = QStringLiteral("down");
        const HomeSeries series = ruledSeries({steady(QStringLiteral("meta"), 10, 1), failed});
        QCOMPARE(home::metaLine(QString(), series, {}), QStringLiteral("2 platforms · 0 active campaigns"));
    }

    void platformFilter()
    {
        const QList<AdPlatform> three{AdPlatform::meta, AdPlatform::google, AdPlatform::tiktok};
        QCOMPARE(home::filterLabel({}, three), QStringLiteral("All platforms"));
        // An empty filter stands for all platforms, so switching one off starts from the full list
        // and leaves the other two.
        QSet<AdPlatform> filter = home::filterToggled({}, three, AdPlatform::google);
        QCOMPARE(filter, (QSet<AdPlatform>{AdPlatform::meta, AdPlatform::tiktok}));
        QCOMPARE(home::filterLabel(filter, three), QStringLiteral("2 platforms"));
        QVERIFY(!home::filterTicks(filter, AdPlatform::google));
        // All platforms has a single form, the empty set. Ticking the last missing platform and
        // unticking the last remaining one both end there, so no filter can hide everything.
        QCOMPARE(home::filterToggled(filter, three, AdPlatform::google), QSet<AdPlatform>()); // every one again: all
        QCOMPARE(home::filterToggled({AdPlatform::meta}, three, AdPlatform::meta), QSet<AdPlatform>()); // none: all
        QCOMPARE(home::filterLabel({AdPlatform::meta}, three), QStringLiteral("Meta Ads"));
        // A set has no order of its own, so the result follows the order of the account's
        // platforms.
        QCOMPARE(home::shownPlatforms({AdPlatform::tiktok, AdPlatform::meta}, three), (QList<AdPlatform>{AdPlatform::meta, AdPlatform::tiktok}));
        QVERIFY(home::offersOnly({}, three, AdPlatform::meta));
        // The offer to show only this platform is dropped when it would change nothing: the
        // platform is already alone in the filter, or the account has no other.
        QVERIFY(!home::offersOnly({AdPlatform::meta}, three, AdPlatform::meta));
        QVERIFY(!home::offersOnly({}, {AdPlatform::meta}, AdPlatform::meta));
        QCOMPARE(home::onlyFilter(three, AdPlatform::google), QSet<AdPlatform>{AdPlatform::google});
        // With one platform in the account, showing only that one is the same as showing all, so
        // it too becomes the empty set.
        QCOMPARE(home::onlyFilter({AdPlatform::google}, AdPlatform::google), QSet<AdPlatform>());
        QCOMPARE(home::filterPlatforms(std::nullopt), QList<AdPlatform>());
    }

    // ---- the chart panel's texts ---------------------------------------------------------------

    void impact_data()
    {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addColumn<QString>("text");
        QTest::newRow("rise") << 100.0 << 112.0 << " Revenue +12.0% in the 3 days after.";
        // The escape takes exactly four hex digits, so this is the minus sign U+2212 followed by
        // 4.0, not a longer code.
        QTest::newRow("fall") << 100.0 << 96.0 << " Revenue \u22124.0% in the 3 days after.";
        // A rise from zero has no percentage, so the sentence is left out entirely.
        QTest::newRow("from nothing") << 0.0 << 50.0 << "";
    }
    void impact()
    {
        QFETCH(double, before);
        QFETCH(double, after);
        QFETCH(QString, text);
        // The change falls on index 5, and the values three days either side are compared, index 2
        // with index 8. The ones elsewhere are filler that must not affect the result: 100 to 112
        // gives +12.0%.
        DashValues values(10, 1.0);
        values[2] = before;
        values[8] = after;
        QCOMPARE(home::impactText(DashMetric::revenue, values, 5), text);
        // Near the ends the window is clamped: day 1 compares day 0 with day 4.
        values[0] = 50;
        values[4] = 100;
        QCOMPARE(home::impactText(DashMetric::revenue, values, 1), QStringLiteral(" Revenue +100.0% in the 3 days after."));
    }

    void changeTexts()
    {
        // The entry is filled in step by step, so each check relies on the fields set before it.
        ChangeEntry change;
        change.title = QStringLiteral("Budget raised");
        QCOMPARE(home::changeTitle(change), QStringLiteral("Budget raised"));
        change.to = QStringLiteral("$150");
        // A new value without an old one shows a dash in the old one's place; with neither, as
        // above, the title stands alone.
        QCOMPARE(home::changeTitle(change), QStringLiteral("Budget raised · — → $150"));
        change.at = QDateTime(QDate(2026, 3, 4), QTime(9, 15));
        change.actor = QStringLiteral("Jane");
        QCOMPARE(home::changeEyebrow(change, QDate(2026, 3, 4)), QStringLiteral("MAR 4 · 09:15 · JANE"));
        change.platform = AdPlatform::meta;
        change.approvedBy = QStringLiteral("Sam");
        // No values are passed, so there is no impact sentence and the body ends after the
        // approver.
        QCOMPARE(home::changeBody(change, DashMetric::revenue, {}, 0), QStringLiteral("Meta Ads · approved by Sam."));
    }

    // ---- blockers ----------------------------------------------------------------------------

    void blockers()
    {
        Platform meta = steady(QStringLiteral("meta"), 10, 1);
        meta.error = QStringLiteral("Meta refused the token.");
        Platform google = steady(QStringLiteral("google"), 10, 1);
        google.error = QStringLiteral("Google is down.");
        Platform tiktok = steady(QStringLiteral("tiktok"), 10, 1);
        tiktok.error = QStringLiteral("TikTok is down.");
        const HomeSeries series = ruledSeries({meta, google, tiktok});
        // Meta both expired and failed: named once, in the expired banner.
        QList<home::Blocker> list = home::blockersOf(QList<Integration>{expired(AdPlatform::meta)}, Loadable<HomeSeries>::loaded(series));
        // The expired banner comes first, and the remaining failures share one banner. Meta is
        // left out of that second one although its own load failed as well.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).title, QStringLiteral("Meta Ads access expired"));
        QCOMPARE(list.at(0).message, QStringLiteral("Metrics for it stopped syncing. Figures below exclude that platform."));
        QCOMPARE(list.at(0).remedy, home::Blocker::Remedy::reconnect);
        QCOMPARE(list.at(1).title, QStringLiteral("Google Ads, TikTok Ads metrics did not load"));
        // Only the first error among the platforms named is quoted, here Google's, so the banner
        // stays short when several fail.
        QCOMPARE(list.at(1).message, QStringLiteral("Totals below exclude them. Google is down."));

        // Meta appears twice, as with two expired accounts, and is named once. A series that is
        // still loading adds no banner of its own.
        list = home::blockersOf(QList<Integration>{expired(AdPlatform::meta), expired(AdPlatform::google), expired(AdPlatform::meta)},
                                Loadable<HomeSeries>::loadingState());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).title, QStringLiteral("Meta Ads, Google Ads access expired"));
        QCOMPARE(list.at(0).message, QStringLiteral("Metrics for them stopped syncing. Figures below exclude those platforms."));

        // Mixed currencies and an incomplete platform.
        Platform eur = steady(QStringLiteral("meta"), 10, 1);
        eur.currency = QStringLiteral("EUR");
        Platform usd = steady(QStringLiteral("google"), 10, 1);
        // The warning and the mixed-currency flag are set on the reply map before parsing.
        // QVariant hands out copies, so the list and the platform's map are taken out, changed and
        // put back at each level; changing the copies alone would have no effect.
        QVariantMap reply = HostedDashboard::seriesReply(kApril10, {eur, usd});
        QVariantList platforms = reply.value(QStringLiteral("platforms")).toList();
        QVariantMap second = platforms.at(1).toMap();
        second.insert(QStringLiteral("warning"), QStringLiteral("Conversions arrive late."));
        platforms[1] = second;
        reply.insert(QStringLiteral("platforms"), platforms);
        reply.insert(QStringLiteral("mixedCurrency"), true);
        const HomeSeries mixed = HomeSeries::fromMap(reply);
        // Integrations that are not known yet are passed as nullopt and must not produce an
        // expired banner.
        list = home::blockersOf(std::nullopt, Loadable<HomeSeries>::loaded(mixed));
        QStringList titles;
        for (const home::Blocker &b : list)
            titles << b.title;
        QCOMPARE(titles, (QStringList{QStringLiteral("Google Ads data is incomplete"), QStringLiteral("Accounts bill in different currencies")}));
        QVERIFY(list.at(1).message.startsWith(QStringLiteral("Meta Ads EUR · Google Ads USD. Money totals add")));

        // A failed load.
        const auto failure = std::make_exception_ptr(ServerFunctionError(QStringLiteral("deadline-exceeded"), QStringLiteral("late")));
        list = home::blockersOf(QList<Integration>{}, Loadable<HomeSeries>::failed(failure));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0).title, QStringLiteral("Dashboard metrics did not load"));
        // The text is chosen by the error's code, deadline-exceeded, and the error's own message
        // does not reach the user.
        QCOMPARE(list.at(0).message, QStringLiteral("The ad platforms took too long to answer. Retry in a minute."));
        QCOMPARE(list.at(0).remedy, home::Blocker::Remedy::retry);
    }
};

// Provides main() and runs the slots. The .moc include after it brings in the meta-object code for
// a Q_OBJECT class declared in a .cpp file, so it has to stay below the class.
QTEST_MAIN(TestHomeRules)
#include "test_home_rules.moc"
