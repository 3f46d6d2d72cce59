/*
 * Checks the campaign table from single cells up to the whole model: how a figure is formatted and
 * totalled, and how the model orders, searches, selects and repaints rows. The free functions
 * (format, sortValue, footerText) are tested on hand-made rows, and the model is driven through
 * its setters and read back in display order. Each test builds its own model and shares no state
 * with the others, so they can run singly or in any order. A fresh model sorts by spend with the
 * highest first, and many expected orders rest on that: one sortBy on spend flips it to lowest
 * first. Tests with a _data partner run once per row of that table.
 */
#include "src/features/campaigns/screens/campaign_table_columns.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"

#include "tests/features/campaigns/campaign_table_fixture.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>

// Makes the enum storable in a QVariant, which is how addColumn and QFETCH pass values. It has to
// stand at file scope, before the first use as a test column.
Q_DECLARE_METATYPE(CampaignColumn)

namespace {
// Reads the rows back in display order, after sort and search. Ids tell rows apart where names
// repeat or differ only in case, which the tests of ties depend on.
QStringList shownIds(const CampaignTableModel &model)
{
    QStringList ids;
    for (int i = 0; i < model.shownCount(); ++i)
        ids << model.shownRow(i).apiId;
    return ids;
}

// Names make the expected lists easier to read, but they pin down an order only where the test's
// rows have distinct names.
QStringList shownNames(const CampaignTableModel &model)
{
    QStringList names;
    for (int i = 0; i < model.shownCount(); ++i)
        names << model.shownRow(i).name;
    return names;
}

// The row is taken by value, so one base row can serve many cases unchanged. Spend stays as
// tableRow set it. All the figures are doubles, so the compiler will not notice two swapped
// arguments: the order is impressions, clicks, conversions, stored CTR, stored CPC.
CampaignEntityRow withFigures(CampaignEntityRow row, double impressions, double clicks, double conversions,
                              double storedCtr = 0, double storedCpc = 0)
{
    row.metrics.impressions = impressions;
    row.metrics.clicks = clicks;
    row.metrics.conversions = conversions;
    row.metrics.ctr = storedCtr;
    row.metrics.cpc = storedCpc;
    return row;
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot ending in _data is not a test itself: it fills the table for the slot of the same name
// without the suffix, so the two names must be changed together.
class TestCampaignTable : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void budgetColumnLeftOutAtAds();
    void footerTotals();
    void sortDirections_data();
    void sortDirections();
    void sortEdges_data();
    void sortEdges();
    void sortAgreesWithAStableSortOfManyRows();
    void budgetSortAtAdsFallsBackToSpend();
    void metricsPreferPlatformPrefix();
    void figuresOutliveWhatWasHandedIn();
    void searchNarrowsAndTotalsFollow();
    void selectAll();
    void aNewListKeepsSortSelectionAndSearch();
    void aChangedRowKeepsItsPlace_data();
    void aChangedRowKeepsItsPlace();
    void aListReadAnewRepaintsOnce();
    void toggleStates_data();
    void toggleStates();
    void placeholdersWhileMetricsLoad();
    void modelUnderTester();
};

void TestCampaignTable::cells_data()
{
    QTest::addColumn<CampaignEntityRow>("row");
    QTest::addColumn<CampaignColumn>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("sortValue");

    // Every case starts from a spend of 1234.5 and no budget, so the expected figures below can be
    // worked out from that one number.
    const CampaignEntityRow base = tableRow(QStringLiteral("1"), QStringLiteral("A"), 1234.5);
    CampaignEntityRow daily = base;
    daily.budgetAmount = 50;
    CampaignEntityRow lifetime = base;
    lifetime.budgetAmount = 1200;
    lifetime.budgetType = BudgetType::lifetime;
    // The suffix shows the kind of budget, /d for daily and LT for lifetime, while the sort value
    // is the bare amount. A daily 50 and a lifetime 1200 are therefore ordered by number alone.
    QTest::newRow("daily budget") << daily << CampaignColumn::budget << "$50/d" << 50.0;
    QTest::newRow("lifetime budget") << lifetime << CampaignColumn::budget << "$1,200 LT" << 1200.0;
    // A missing budget is shown as a dash but still needs a place in the order, so it sorts as 0.
    QTest::newRow("no budget") << base << CampaignColumn::budget << "—" << 0.0;
    // Only the text is rounded: 1234.5 is shown as $1,235 but sorts as 1234.5, so rows that look
    // equal can still differ in order.
    QTest::newRow("spend without decimals") << base << CampaignColumn::spend << "$1,235" << 1234.5;
    // Computed from the counts: 25 / 1000 * 100 = 2.5. The sort value is in percent, not a
    // fraction.
    QTest::newRow("ctr from clicks") << withFigures(base, 1000, 25, 0) << CampaignColumn::ctr << "2.50%" << 2.5;
    // With 0 impressions there is nothing to divide by, so the stored CTR of 1.2 is used, already
    // in percent.
    QTest::newRow("ctr stored without impressions") << withFigures(base, 0, 0, 0, 1.2) << CampaignColumn::ctr << "1.20%" << 1.2;
    QTest::newRow("ctr of nothing") << withFigures(base, 0, 0, 0) << CampaignColumn::ctr << "—" << 0.0;
    // 1234.5 / 1000 clicks = 1.2345, shown with two decimals and sorted unrounded.
    QTest::newRow("cpc from clicks") << withFigures(base, 0, 1000, 0) << CampaignColumn::cpc << "$1.23" << 1.2345;
    // As with CTR, the stored figure steps in when the divisor is 0, although the row does have
    // spend.
    QTest::newRow("cpc stored without clicks") << withFigures(base, 0, 0, 0, 0, 0.8) << CampaignColumn::cpc << "$0.80" << 0.8;
    // Cells shorten large counts; the footer writes its total of 4,000 out in full, as
    // footerTotals expects.
    QTest::newRow("impressions compact") << withFigures(base, 2350000, 0, 0) << CampaignColumn::impressions << "2.35M" << 2350000.0;
    QTest::newRow("results") << withFigures(base, 0, 0, 3) << CampaignColumn::results << "3" << 3.0;
    // Spend over conversions: 1234.5 / 10 = 123.45.
    QTest::newRow("cost per result") << withFigures(base, 0, 0, 10) << CampaignColumn::costPerResult << "$123.45" << 123.45;
    QTest::newRow("no results: dash, sorts as 0") << base << CampaignColumn::costPerResult << "—" << 0.0;
}

void TestCampaignTable::cells()
{
    QFETCH(CampaignEntityRow, row);
    QFETCH(CampaignColumn, column);
    QFETCH(QString, text);
    QFETCH(double, sortValue);
    QCOMPARE(format(column, row), text);
    // The leading :: is needed because the fetched local sortValue hides the function of that
    // name. An absolute tolerance absorbs the rounding of the divisions and also works for the
    // cases that expect 0, where a relative comparison would be of no use.
    QVERIFY(qAbs(::sortValue(column, row) - sortValue) < 1e-9);
}

void TestCampaignTable::budgetColumnLeftOutAtAds()
{
    QCOMPARE(columnsForLevel(CampaignEntityLevel::campaigns).size(), 8);
    QCOMPARE(columnsForLevel(CampaignEntityLevel::ads).size(), 7);
    QVERIFY(!columnsForLevel(CampaignEntityLevel::ads).contains(CampaignColumn::budget));
    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::ads, {});
    // Four fixed columns come before the metric columns, so at ads level the count is 4 plus the 7
    // left without budget.
    QCOMPARE(model.columnCount(), 4 + 7);
    // Section 4 is the first metric column. With budget left out, spend moves up into its place,
    // so a metric's column index depends on the level.
    QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Spend"));
}

void TestCampaignTable::footerTotals()
{
    CampaignEntityRow usd = withFigures(tableRow(QStringLiteral("1"), QStringLiteral("A"), 100), 1000, 20, 4);
    CampaignEntityRow eur = withFigures(tableRow(QStringLiteral("2"), QStringLiteral("B"), 50), 3000, 20, 1);
    eur.currency = QStringLiteral("EUR");

    // Spend of 100 in USD and 50 in EUR cannot be added, so spend and both costs derived from it
    // become dashes. Counts and CTR carry no currency and are still totalled.
    const CampaignTotals mixed = CampaignTotals::of({usd, eur});
    QVERIFY(mixed.mixedCurrencies);
    QCOMPARE(footerText(CampaignColumn::spend, mixed), QStringLiteral("—"));
    QCOMPARE(footerText(CampaignColumn::cpc, mixed), QStringLiteral("—"));
    QCOMPARE(footerText(CampaignColumn::costPerResult, mixed), QStringLiteral("—"));
    QCOMPARE(footerText(CampaignColumn::impressions, mixed), QStringLiteral("4,000"));
    QCOMPARE(footerText(CampaignColumn::clicks, mixed), QStringLiteral("40"));
    // The ratio is taken from the summed counts, 40 / 4000 = 1.00%, not averaged over the rows:
    // their own rates of 2% and 0.67% would average about 1.33%.
    QCOMPARE(footerText(CampaignColumn::ctr, mixed), QStringLiteral("1.00%"));
    QCOMPARE(footerText(CampaignColumn::results, mixed), QStringLiteral("5"));
    // Budget has no total: the footer cell is empty, unlike the dash that stands for a total that
    // cannot be given.
    QCOMPARE(footerText(CampaignColumn::budget, mixed), QString());

    // Same figures, now in one currency, so the money columns come back: 150 spent, 150 / 40
    // clicks = 3.75 and 150 / 5 results = 30.
    eur.currency = QStringLiteral("USD");
    const CampaignTotals one = CampaignTotals::of({usd, eur});
    QCOMPARE(footerText(CampaignColumn::spend, one), QStringLiteral("$150"));
    QCOMPARE(footerText(CampaignColumn::cpc, one), QStringLiteral("$3.75"));
    QCOMPARE(footerText(CampaignColumn::costPerResult, one), QStringLiteral("$30.00"));

    // With no impressions and no clicks the ratios have no divisor, and the footer shows a dash
    // rather than 0 or a division by zero.
    const CampaignTotals none = CampaignTotals::of({tableRow(QStringLiteral("3"), QStringLiteral("C"))});
    QCOMPARE(footerText(CampaignColumn::ctr, none), QStringLiteral("—"));
    QCOMPARE(footerText(CampaignColumn::cpc, none), QStringLiteral("—"));
    QCOMPARE(footerLabel(CampaignEntityLevel::campaigns, 1), QStringLiteral("Total · 1 campaigns"));
    QCOMPARE(footerLabel(CampaignEntityLevel::adSets, 2), QStringLiteral("Total · 2 ad sets"));
}

void TestCampaignTable::sortDirections_data()
{
    // Each entry stands for one press on a column header, handed to sortBy in turn. An empty list
    // leaves the model in its starting order.
    QTest::addColumn<QList<CampaignSort>>("clicks");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("direction");
    const CampaignSort spend = SortByColumn{CampaignColumn::spend};
    const CampaignSort clicks = SortByColumn{CampaignColumn::clicks};
    // Direction -1 is the one a key starts with and 1 is the reverse. It does not mean descending
    // as such: for names, -1 runs A to Z.
    QTest::newRow("spend, highest first at start") << QList<CampaignSort>{} << QStringList{"Apple", "cherry", "banana"} << -1;
    // Spend is already the key at the start, so the first press on it reverses the order instead
    // of selecting it.
    QTest::newRow("spend again: lowest first") << QList<CampaignSort>{spend} << QStringList{"banana", "cherry", "Apple"} << 1;
    // Choosing another key puts the direction back to -1, even though spend had just been turned
    // to 1. By clicks that gives 90, 50, 5.
    QTest::newRow("then clicks: highest first again") << QList<CampaignSort>{spend, clicks}
                                                      << QStringList{"banana", "Apple", "cherry"} << -1;
    QTest::newRow("name: A to Z") << QList<CampaignSort>{SortByName{}} << QStringList{"Apple", "banana", "cherry"} << -1;
    QTest::newRow("name twice: Z to A") << QList<CampaignSort>{SortByName{}, SortByName{}}
                                        << QStringList{"cherry", "banana", "Apple"} << 1;
    QTest::newRow("status: Active, Draft, Paused") << QList<CampaignSort>{SortByStatus{}}
                                                   << QStringList{"cherry", "Apple", "banana"} << -1;
    QTest::newRow("status twice") << QList<CampaignSort>{SortByStatus{}, SortByStatus{}}
                                  << QStringList{"banana", "Apple", "cherry"} << 1;
}

void TestCampaignTable::sortDirections()
{
    QFETCH(QList<CampaignSort>, clicks);
    QFETCH(QStringList, order);
    QFETCH(int, direction);
    CampaignTableModel model;
    // Spend, clicks, name and status each put the three rows in a different order, except that
    // name and spend both begin with Apple, so sorting by the wrong key cannot pass unnoticed.
    model.setRows(CampaignEntityLevel::campaigns,
                  {withFigures(tableRow(QStringLiteral("1"), QStringLiteral("banana"), 10, EntityStatus::paused), 0, 90, 0),
                   withFigures(tableRow(QStringLiteral("2"), QStringLiteral("Apple"), 30, EntityStatus::draft), 0, 50, 0),
                   withFigures(tableRow(QStringLiteral("3"), QStringLiteral("cherry"), 20, EntityStatus::active), 0, 5, 0)});
    for (const CampaignSort &key : clicks)
        model.sortBy(key);
    QCOMPARE(shownNames(model), order);
    QCOMPARE(model.sortState().direction, direction);
}

// Ties keep the order the rows came in, whichever way a column runs; names compare lower-cased,
// code unit by code unit (an empty name first, "ad 10" before "ad 9", accents after "z"); figures
// order negatives below 0, −0 with 0, and a figure that is not a number (shown as missing) with 0.
void TestCampaignTable::sortEdges_data()
{
    QTest::addColumn<QList<CampaignSort>>("clicks");
    QTest::addColumn<QStringList>("ids");
    const CampaignSort spend = SortByColumn{CampaignColumn::spend};
    // Rows 3, 5 and 8 have spend 0, -0 and NaN. All three count as 0 and stay in the order they
    // came in, above row 2 with its -3.
    QTest::newRow("spend, highest first") << QList<CampaignSort>{} << QStringList{"7", "1", "4", "6", "3", "5", "8", "2"};
    // Not the list above read backwards: 3, 5, 8 and 1, 4 keep their order within each tie.
    // Reversing a sorted list to change direction would fail here.
    QTest::newRow("spend, lowest first") << QList<CampaignSort>{spend} << QStringList{"2", "3", "5", "8", "6", "1", "4", "7"};
    // Lower-cased, 4 and 8 are both "ad 10" and 1 and 2 are both "apple", so each pair ties and
    // keeps its incoming order.
    QTest::newRow("name, A to Z") << QList<CampaignSort>{SortByName{}} << QStringList{"3", "4", "8", "5", "1", "2", "7", "6"};
    QTest::newRow("name, Z to A") << QList<CampaignSort>{SortByName{}, SortByName{}}
                                  << QStringList{"6", "7", "1", "2", "5", "4", "8", "3"};
    // Four statuses run Active, Draft, Ended, Paused, and rows that share one stay in the order
    // they were handed in.
    QTest::newRow("status, Active first") << QList<CampaignSort>{SortByStatus{}} << QStringList{"1", "4", "7", "3", "8", "5", "2", "6"};
    QTest::newRow("status, Paused first") << QList<CampaignSort>{SortByStatus{}, SortByStatus{}}
                                          << QStringList{"2", "6", "5", "3", "8", "1", "4", "7"};
}

void TestCampaignTable::sortEdges()
{
    QFETCH(QList<CampaignSort>, clicks);
    QFETCH(QStringList, ids);
    CampaignTableModel model;
    // The NaN row matters beyond its own place: every comparison with NaN is false, so a plain
    // less-than would make it tie with every figure, and a sort may then misplace other rows as
    // well.
    model.setRows(CampaignEntityLevel::campaigns,
                  {tableRow("1", "Apple", 5, EntityStatus::active), tableRow("2", "apple", -3, EntityStatus::paused),
                   tableRow("3", "", 0, EntityStatus::draft), tableRow("4", "Ad 10", 5, EntityStatus::active),
                   tableRow("5", "Ad 9", -0.0, EntityStatus::ended), tableRow("6", "Été", 0.25, EntityStatus::paused),
                   tableRow("7", "zebra", 1e9, EntityStatus::active),
                   tableRow("8", "ad 10", std::numeric_limits<double>::quiet_NaN(), EntityStatus::draft)});
    for (const CampaignSort &key : clicks)
        model.sortBy(key);
    QCOMPARE(shownIds(model), ids);
}

// Many rows of varied figures and names, some equal, ordered as a stable sort of the list handed in
// orders them, with and without a search; a sort leaves the rows shown and their totals as they are.
void TestCampaignTable::sortAgreesWithAStableSortOfManyRows()
{
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    QRandomGenerator random(53);
    QList<CampaignEntityRow> rows;
    for (int i = 0; i < 3000; ++i) {
        // Four kinds of spend are mixed so that ties, negatives, values less than 1 apart and
        // values near 10^12 meet in one list. The large ones end in .5, which a double still holds
        // exactly at that size, so an ordering that drops the fraction or narrows the number would
        // show.
        const int kind = random.bounded(4);
        const double spend = kind == 0 ? double(random.bounded(20))                          // many equal
                           : kind == 1 ? random.bounded(1e7) - 5e6                          // wide, both signs
                           : kind == 2 ? random.bounded(1.0)                                // fractions
                                       : double(random.bounded(1 << 20)) * (1 << 20) + 0.5; // large
        // Lower-cased, there are at most 400 different names for 3000 rows, so ties are certain.
        // The mixed case makes sure they are ties of the lower-cased name, not of the text as
        // written.
        const QString name = QStringLiteral("%1 %2").arg(random.bounded(2) ? u"Ad" : u"ad").arg(random.bounded(400));
        rows << withFigures(tableRow(QString::number(i), name, spend), random.bounded(5000), random.bounded(300), 0);
    }
    // The reference result, built without the model: filter in the incoming order, then sort
    // stably. The search must be passed in lower case already, and an empty one matches every
    // name.
    const auto expected = [&rows](const std::function<bool(const CampaignEntityRow &, const CampaignEntityRow &)> &less,
                                  const QString &search) {
        QList<CampaignEntityRow> sorted;
        for (const CampaignEntityRow &row : rows) {
            if (row.name.toLower().contains(search))
                sorted << row;
        }
        std::stable_sort(sorted.begin(), sorted.end(), less);
        QStringList ids;
        for (const CampaignEntityRow &row : sorted)
            ids << row.apiId;
        return ids;
    };
    const auto bySpend = [](const CampaignEntityRow &a, const CampaignEntityRow &b) { return a.metrics.spend < b.metrics.spend; };
    // The operands are swapped to put the highest first. Sorting upwards and reversing would also
    // reverse the ties, which must keep their incoming order.
    const auto byCtr = [](const CampaignEntityRow &a, const CampaignEntityRow &b) {
        return sortValue(CampaignColumn::ctr, b) < sortValue(CampaignColumn::ctr, a);
    };
    const auto byName = [](const CampaignEntityRow &a, const CampaignEntityRow &b) { return a.name.toLower() < b.name.toLower(); };

    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::campaigns, rows);
    model.sortBy(SortByColumn{CampaignColumn::spend}); // lowest first
    QCOMPARE(shownIds(model), expected(bySpend, QString()));
    // Kept from before the next sort, to compare with the total after it.
    const CampaignTotals all = model.totals();
    model.sortBy(SortByColumn{CampaignColumn::ctr}); // highest first
    QCOMPARE(shownIds(model), expected(byCtr, QString()));
    QCOMPARE(model.totals().spend, all.spend);
    // Matches the names whose number begins with 1: 1, 10 to 19 and 100 to 199, or 111 of the 400
    // possible. That leaves a real part of the list, as the check on the row count confirms.
    model.setSearchText(QStringLiteral("d 1"));
    const CampaignTotals searched = model.totals();
    QVERIFY(searched.rows > 0 && searched.rows < rows.size());
    QCOMPARE(shownIds(model), expected(byCtr, QStringLiteral("d 1")));
    // Sorting while a search is on must order the rows found and leave both their number and their
    // total alone.
    model.sortBy(SortByName{});
    QCOMPARE(shownIds(model), expected(byName, QStringLiteral("d 1")));
    QCOMPARE(model.totals().rows, searched.rows);
    QCOMPARE(model.totals().spend, searched.spend);
    // Clearing the search has to bring back the hidden rows in the current name order, not in the
    // order they had when they were hidden.
    model.setSearchText(QString());
    QCOMPARE(shownIds(model), expected(byName, QString()));
}

void TestCampaignTable::budgetSortAtAdsFallsBackToSpend()
{
    CampaignSortState state;
    // The state keeps the budget key as chosen. Only effective(), which takes the level into
    // account, replaces it with spend at ads level.
    state.sortBy(SortByColumn{CampaignColumn::budget});
    QCOMPARE(state.effective(CampaignEntityLevel::ads), CampaignSort(SortByColumn{CampaignColumn::spend}));
    // While the fallback is in force neither header shows an arrow: budget is not what orders the
    // rows, and spend is not what the user chose.
    QVERIFY(!state.showsArrow(SortByColumn{CampaignColumn::budget}, CampaignEntityLevel::ads));
    QVERIFY(!state.showsArrow(SortByColumn{CampaignColumn::spend}, CampaignEntityLevel::ads));
    QVERIFY(state.showsArrow(SortByColumn{CampaignColumn::budget}, CampaignEntityLevel::campaigns));

    CampaignTableModel model;
    // The sort is set before there are any rows and must apply to those that arrive later.
    model.setSort(state);
    CampaignEntityRow cheap = tableRow(QStringLiteral("1"), QStringLiteral("cheap"), 5);
    CampaignEntityRow dear = tableRow(QStringLiteral("2"), QStringLiteral("dear"), 500);
    cheap.level = dear.level = CampaignEntityLevel::ads;
    cheap.budgetAmount = 900; // the budget of the ad's campaign: not what an ad is ordered by
    model.setRows(CampaignEntityLevel::ads, {cheap, dear});
    // Ordered by spend, 500 before 5. By budget, cheap would lead with its 900.
    QCOMPARE(shownNames(model), (QStringList{"dear", "cheap"}));
    // Back at a level with budgets, the kept key orders by budget again.
    cheap.level = dear.level = CampaignEntityLevel::campaigns;
    model.setRows(CampaignEntityLevel::campaigns, {cheap, dear});
    QCOMPARE(shownNames(model), (QStringList{"cheap", "dear"}));
}

void TestCampaignTable::metricsPreferPlatformPrefix()
{
    // Meta and Google both use the id 123: the reply files each row under "123" (the later one
    // wins there) and under its own "<platform>_123".
    const QVariantList rows{QVariantMap{{"entityId", "123"}, {"platform", "meta"}, {"spend", 10}},
                            QVariantMap{{"entityId", "123"}, {"platform", "google"}, {"spend", 99}},
                            QVariantMap{{"entityId", "777"}, {"platform", "tiktok"}, {"spend", 5}}};
    // The reply is read into a hash keyed by id, the same form that setMetrics takes.
    const auto metrics = CampaignMetricsService::readReply(QVariantMap{{"rows", rows}});
    const CampaignEntityRow meta = tableRow(QStringLiteral("123"), QStringLiteral("Meta"), 0, EntityStatus::active, AdPlatform::meta);
    const CampaignEntityRow google = tableRow(QStringLiteral("123"), QStringLiteral("Google"), 0, EntityStatus::active, AdPlatform::google);
    // The reply has 777 for TikTok only. This Pinterest row finds nothing under its own prefixed
    // key and falls back to the bare id.
    const CampaignEntityRow bare = tableRow(QStringLiteral("777"), QStringLiteral("Bare"), 0, EntityStatus::active, AdPlatform::pinterest);
    CampaignEntityRow missing = tableRow(QStringLiteral("555"), QStringLiteral("None"));

    CampaignTableModel model;
    // Loading stays on through this test, since a row without figures shows a placeholder only
    // while metrics are loading.
    model.setMetricsLoading(true);
    model.setRows(CampaignEntityLevel::campaigns, {meta, google, bare, missing});
    model.setMetrics(metrics);
    // The order follows the figures of the reply, 99, 10, 5 and none, and not the rows' own spend,
    // which is 0 for the three that are matched.
    QCOMPARE(shownNames(model), (QStringList{"Google", "Meta", "Bare", "None"}));
    // The bare "123" holds Google's 99, so reading 10 here proves that the prefixed key is tried
    // first.
    QCOMPARE(model.shownMetrics(1).spend, 10.0);
    // Budget is the first metric column at campaigns level, so spend is one further on.
    QCOMPARE(model.index(1, CampaignTableModel::FirstMetricColumn + 1).data().toString(), QStringLiteral("$10"));
    QCOMPARE(model.shownMetrics(2).spend, 5.0); // no prefixed entry: the bare id
    QCOMPARE(model.shownRowWithMetrics(0).metrics.spend, 99.0);
    // 99 + 10 + 5: the total is taken from the reply's figures too, and the row it does not name
    // adds nothing.
    QCOMPARE(model.totals().spend, 114.0);
    // A row the reply does not name waits for its figures; the rows handed in are not changed.
    QVERIFY(model.index(3, CampaignTableModel::FirstMetricColumn + 1).data(CampaignTableModel::PlaceholderRole).toBool());
    // shownRow gives the row as it was handed in, with its own metrics; shownMetrics and
    // shownRowWithMetrics give the figures in use.
    QCOMPARE(model.shownRow(3).metrics.entityId, QStringLiteral("555"));
}

void TestCampaignTable::figuresOutliveWhatWasHandedIn()
{
    // The model keeps no copy of the rows' figures: it must hold what they live in.
    CampaignTableModel model;
    {
        // The inner scope destroys the list before the checks, so a model that merely pointed into
        // the caller's list would read freed memory.
        QList<CampaignEntityRow> rows{tableRow("1", "One", 30), tableRow("2", "Two", 10)};
        model.setRows(CampaignEntityLevel::campaigns, rows);
        rows[0].metrics.spend = 500; // the caller's copy of the list, changed after it was handed in
        rows[0].name = QStringLiteral("Changed");
    }
    QCOMPARE(shownNames(model), (QStringList{"One", "Two"})); // by spend, highest first
    QCOMPARE(model.shownMetrics(0).spend, 30.0);
    {
        QHash<QString, CampaignMetricsRow> reply;
        // The key is the platform and the API id, as in the rows' own ids, so it reaches row 2
        // alone.
        reply.insert(QStringLiteral("meta_2"), tableRow("2", "Two", 70).metrics);
        model.setMetrics(reply);
        reply[QStringLiteral("meta_2")].spend = 1;
    }
    // Once a reply is set it replaces the rows' own figures altogether: Two rises to 70, while One
    // drops from 30 to 0 because the reply leaves it out.
    QCOMPARE(shownNames(model), (QStringList{"Two", "One"}));
    QCOMPARE(model.shownMetrics(0).spend, 70.0);
    QCOMPARE(model.shownMetrics(1).spend, 0.0); // not in the reply
    // No reply keeps the figures shown until the next rows; those bring their own again.
    model.setMetrics(std::nullopt);
    QHash<QString, CampaignMetricsRow> later; // likely to take the memory of a reply let go too soon
    later.insert(QStringLiteral("meta_2"), tableRow("2", "Two", 1).metrics);
    model.sortBy(SortByName{});
    QCOMPARE(shownNames(model), (QStringList{"One", "Two"}));
    QCOMPARE(model.shownMetrics(1).spend, 70.0);
    QCOMPARE(model.totals().spend, 70.0);
    // New rows with no reply set go back to the figures they carry, here 5, and the 70 is gone.
    model.setRows(CampaignEntityLevel::campaigns, {tableRow("3", "Three", 5)});
    QCOMPARE(model.shownMetrics(0).spend, 5.0);
}

void TestCampaignTable::searchNarrowsAndTotalsFollow()
{
    CampaignTableModel model;
    // Created before the first setRows so that this call is counted as well.
    QSignalSpy shown(&model, &CampaignTableModel::shownRowsChanged);
    model.setRows(CampaignEntityLevel::campaigns, {tableRow("1", "Spring Sale", 10), tableRow("2", "Summer sale", 20),
                                                   tableRow("3", "Brand", 40)});
    // Spaces at the ends are trimmed and case is ignored, so this searches for "sale". The total
    // follows the rows found: 10 + 20.
    model.setSearchText(QStringLiteral("  SALE "));
    QCOMPARE(shownNames(model), (QStringList{"Summer sale", "Spring Sale"}));
    QCOMPARE(model.totals().spend, 30.0);
    QCOMPARE(model.totals().rows, 2);
    // A search of nothing but spaces counts as no search.
    model.setSearchText(QStringLiteral("   "));
    QCOMPARE(model.shownCount(), 3);
    QCOMPARE(model.totals().spend, 70.0);
    // Typing on narrows, taking letters back widens again, in the sort order.
    model.setSearchText(QStringLiteral("s"));
    QCOMPARE(shownNames(model), (QStringList{"Summer sale", "Spring Sale"}));
    model.setSearchText(QStringLiteral("sp"));
    QCOMPARE(shownNames(model), QStringList{"Spring Sale"});
    // "an" neither extends nor shortens "sp", so the search has to go back to the full list.
    // Looking only among the rows already shown would miss Brand.
    model.setSearchText(QStringLiteral("an"));
    QCOMPARE(shownNames(model), QStringList{"Brand"});
    // Shortening the text must bring rows back, and each at its place by spend (40, 20, 10) rather
    // than added at the end.
    model.setSearchText(QStringLiteral("a"));
    QCOMPARE(shownNames(model), (QStringList{"Brand", "Summer sale", "Spring Sale"}));
    QCOMPARE(model.totals().spend, 70.0);
    model.setSearchText(QStringLiteral("zzz"));
    QCOMPARE(model.shownCount(), 0);
    // totalCount ignores the search; shownCount follows it.
    QCOMPARE(model.totalCount(), 3);
    // One signal for setRows and one for each of the seven searches, including the last, which
    // leaves no rows.
    QCOMPARE(shown.count(), 8);
}

void TestCampaignTable::selectAll()
{
    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::campaigns, {tableRow("1", "a"), tableRow("2", "b"), tableRow("3", "c")});
    QVERIFY(!model.allShownSelected());
    QVERIFY(!model.selectAllMixed());
    // Row ids have the form platform_apiId. No row has the id "hidden": it stands for a selected
    // row that is not on show.
    const QSet<QString> two{QStringLiteral("meta_1"), QStringLiteral("meta_2"), QStringLiteral("hidden")};
    model.setSelectedIds(two);
    QVERIFY(model.selectAllMixed());
    // With some of the shown rows selected, select all adds the missing ones and keeps "hidden".
    // The function returns a new set, and the model's selection changes only through
    // setSelectedIds.
    const QSet<QString> all = model.selectionAfterSelectAll(model.selectedIds());
    QCOMPARE(all, (QSet<QString>{"meta_1", "meta_2", "meta_3", "hidden"}));
    model.setSelectedIds(all);
    QVERIFY(model.allShownSelected());
    QVERIFY(!model.selectAllMixed());
    // With every shown row selected it clears them instead, but takes out just the shown ids, so a
    // selection outside the current view is not lost.
    QCOMPARE(model.selectionAfterSelectAll(model.selectedIds()), QSet<QString>{QStringLiteral("hidden")});
    // The model still holds the full selection here, since the line above only computed a result.
    // Toggling an id that is in the set removes it.
    QCOMPARE(CampaignTableModel::selectionAfterToggling(model.selectedIds(), QStringLiteral("meta_2")),
             (QSet<QString>{"meta_1", "meta_3", "hidden"}));
    QVERIFY(model.index(0, CampaignTableModel::CheckColumn).data(CampaignTableModel::SelectedRole).toBool());
    // No rows shown: the box is never ticked.
    model.setSearchText(QStringLiteral("nothing"));
    QVERIFY(!model.allShownSelected());
}

// The streams hand the table a new list on every change: the sort, the selection and the search
// the user chose stay, and apply to the new rows (renamed, gone, new; names beyond ASCII too).
void TestCampaignTable::aNewListKeepsSortSelectionAndSearch()
{
    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::campaigns, {tableRow("1", "Autumn sale", 10), tableRow("2", "Brand", 30),
                                                   tableRow("3", "Été SALE", 20)});
    model.sortBy(SortByColumn{CampaignColumn::spend}); // lowest first
    model.setSelectedIds({QStringLiteral("meta_1"), QStringLiteral("meta_3")});
    model.setSearchText(QStringLiteral("sale"));
    QCOMPARE(shownNames(model), (QStringList{"Autumn sale", "Été SALE"}));
    QVERIFY(model.allShownSelected());

    // Against the first list, row 2 now matches the search, row 3 is gone, row 4 is new and
    // matches, and row 5 is new and does not match.
    const CampaignRowList next{tableRow("1", "Autumn sale", 10), tableRow("2", "Brand sale", 30), tableRow("4", "ÉTÉ sale 2", 5),
                               tableRow("5", "Winter", 1)};
    model.setRows(CampaignEntityLevel::campaigns, next);
    // Search and lowest-first order both apply to the new list without being set again: 5, 10, 30.
    // Winter would lead with its 1 but stays hidden, so the total is 45.
    QCOMPARE(shownNames(model), (QStringList{"ÉTÉ sale 2", "Autumn sale", "Brand sale"}));
    QCOMPARE(model.sortState().direction, 1);
    QCOMPARE(model.totalCount(), 4);
    QCOMPARE(model.totals().spend, 45.0);
    QVERIFY(model.selectAllMixed()); // meta_3 went: only meta_1 of the shown rows is still selected
    // The new row takes the first place but must not take over a selection from the row that stood
    // there: selection goes by id, not by position.
    QVERIFY(!model.index(0, CampaignTableModel::CheckColumn).data(CampaignTableModel::SelectedRole).toBool());
    QVERIFY(model.index(1, CampaignTableModel::CheckColumn).data(CampaignTableModel::SelectedRole).toBool());
    // Lower-casing has to cover letters beyond ASCII for "été" to find "ÉTÉ".
    model.setSearchText(QStringLiteral("été"));
    QCOMPARE(shownNames(model), QStringList{"ÉTÉ sale 2"});
    model.sortBy(SortByName{});
    model.setSearchText(QString());
    QCOMPARE(shownNames(model), (QStringList{"Autumn sale", "Brand sale", "Winter", "ÉTÉ sale 2"})); // by code unit
}

// A stream hands in the same rows again with one of them changed (a campaign renamed or edited
// on its platform): what still holds its place is repainted without a reset; what moves, or what
// a sort by name or a search reads, is ordered afresh. Either way the table ends as it would
// with the list handed in anew.
void TestCampaignTable::aChangedRowKeepsItsPlace_data()
{
    QTest::addColumn<CampaignEntityRow>("changed"); // takes the place of "Bravo"
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QStringList>("shown");

    const CampaignEntityRow bravo = tableRow(QStringLiteral("2"), QStringLiteral("Bravo"), 10);
    CampaignEntityRow otherRecord = bravo;
    // Changes a field of the campaign record that neither the order nor the search reads, so
    // repainting the row is enough.
    otherRecord.campaign.edit().objective = CampaignObjective::sales;
    CampaignEntityRow renamed = bravo;
    renamed.name = QStringLiteral("Zulu");
    // The name is held both in the row and in its campaign record; both are changed so that they
    // agree, as in a real rename.
    renamed.campaign.edit().name = renamed.name;
    CampaignEntityRow spent = bravo;
    spent.metrics.spend = 40;
    CampaignEntityRow paused = bravo;
    paused.status = EntityStatus::paused;
    // Same name and spend but another id. It would keep its place, yet it is a different row, so
    // the table must not treat it as an edit of the old one.
    const CampaignEntityRow other = tableRow(QStringLiteral("9"), QStringLiteral("Bravo"), 10);

    // Lowest first: 10, 20, 30.
    const QStringList bySpend{"Bravo", "Charlie", "Alpha"};
    QTest::newRow("its campaign's record") << otherRecord << false << QString() << true << bySpend;
    QTest::newRow("the same row anew") << bravo << true << QString() << true << QStringList{"Alpha", "Bravo", "Charlie"};
    // With no search and a sort by spend nothing depends on the name, so the new name is simply
    // painted in the old place.
    QTest::newRow("renamed, sorted by spend") << renamed << false << QString() << true << QStringList{"Zulu", "Charlie", "Alpha"};
    QTest::newRow("renamed, sorted by name") << renamed << true << QString() << false << QStringList{"Alpha", "Charlie", "Zulu"};
    // The old name contained an "a" and "Zulu" does not, so the row leaves the search result and
    // the rows have to be found afresh.
    QTest::newRow("renamed under a search") << renamed << false << QStringLiteral("a") << false << QStringList{"Charlie", "Alpha"};
    // Raising the spend from 10 to 40 moves the row from first to last.
    QTest::newRow("its spend") << spent << false << QString() << false << QStringList{"Charlie", "Alpha", "Bravo"};
    // The order comes out the same, yet a reset is expected: a changed status is not handled by a
    // repaint even when the sort is by spend.
    QTest::newRow("its status") << paused << false << QString() << false << bySpend;
    QTest::newRow("another row of the same name") << other << false << QString() << false << bySpend;
}

void TestCampaignTable::aChangedRowKeepsItsPlace()
{
    QFETCH(CampaignEntityRow, changed);
    QFETCH(bool, byName);
    QFETCH(QString, search);
    QFETCH(bool, inPlace);
    QFETCH(QStringList, shown);

    const CampaignRowList first{tableRow("1", "Alpha", 30), tableRow("2", "Bravo", 10), tableRow("3", "Charlie", 20)};
    const CampaignRowList replacement{changed};
    // Puts the next list together from views of rows in two other lists. Rows 0 and 2 are the very
    // rows of the first list, so only the middle one differs, as when a stream passes on a single
    // change. Both source lists are registered with keepOwnersOf before their views are appended.
    CampaignRowList::Builder builder;
    builder.keepOwnersOf(first);
    builder.keepOwnersOf(replacement);
    builder.append(first.view(0));
    builder.append(replacement.view(0));
    builder.append(first.view(2));
    const CampaignRowList next = builder.take();

    // Brings a model to the sort and search of the case. One press on spend gives lowest first
    // only because the model is new; on a model already turned it would flip back.
    const auto prepare = [&](CampaignTableModel &model, const CampaignRowList &rows) {
        model.setRows(CampaignEntityLevel::campaigns, rows);
        if (byName)
            model.sortBy(SortByName{});
        else
            model.sortBy(SortByColumn{CampaignColumn::spend}); // lowest first
        model.setSearchText(search);
    };
    CampaignTableModel model;
    prepare(model, first);
    // Looked up before the update, because a renamed row can no longer be found as "Bravo"
    // afterwards.
    const int bravoAt = int(shownNames(model).indexOf(QStringLiteral("Bravo")));
    // The spies start after the preparation, so they count the signals of the second setRows
    // alone.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    model.setRows(CampaignEntityLevel::campaigns, next);
    QCOMPARE(shownNames(model), shown);
    QCOMPARE(resets.size(), inPlace ? 0 : 1);
    if (inPlace) {
        QCOMPARE(repainted.size(), 1); // the changed row's cells, no other
        // The first two arguments of dataChanged are the top left and bottom right cells. The
        // range must cover the full width of one row, since a new record can alter more than one
        // cell.
        const auto from = repainted.at(0).at(0).value<QModelIndex>();
        const auto to = repainted.at(0).at(1).value<QModelIndex>();
        QCOMPARE(from.row(), bravoAt);
        QCOMPARE(to.row(), bravoAt);
        QCOMPARE(from.column(), 0);
        QCOMPARE(to.column(), model.columnCount() - 1);
    }

    // The same as the list handed in anew, then sorted by name and searched: nothing stale stays.
    CampaignTableModel fresh;
    prepare(fresh, next);
    QCOMPARE(shownNames(model), shownNames(fresh));
    QCOMPARE(model.totals().spend, fresh.totals().spend);
    QCOMPARE(model.index(bravoAt < 0 ? 0 : bravoAt, CampaignTableModel::NameColumn).data(CampaignTableModel::SecondaryTextRole),
             fresh.index(bravoAt < 0 ? 0 : bravoAt, CampaignTableModel::NameColumn).data(CampaignTableModel::SecondaryTextRole));
    // Changing the search and the sort on both models brings out anything remembered from the old
    // row, such as its lower-cased name or its place. In the cases already sorted by name this
    // turns both to Z to A, so they stay comparable.
    for (CampaignTableModel *m : {&model, &fresh}) {
        m->setSearchText(QString());
        m->sortBy(SortByName{});
    }
    QCOMPARE(shownNames(model), shownNames(fresh));
    // Of all the names used here only "Zulu" contains a "u", so after a rename the row must be
    // found by its new name.
    for (CampaignTableModel *m : {&model, &fresh})
        m->setSearchText(QStringLiteral("u"));
    QCOMPARE(shownNames(model), shownNames(fresh));
}

// A list read anew whose every row keeps its place (a sync that changed nothing shown): no reset,
// and one change over the shown rows rather than one per row.
void TestCampaignTable::aListReadAnewRepaintsOnce()
{
    // Spend takes just the values 0 to 6, so there are long runs of ties whose order must also
    // survive the second reading.
    QList<CampaignEntityRow> rows;
    for (int i = 0; i < 1500; ++i)
        rows << tableRow(QString::number(i), QStringLiteral("Campaign %1").arg(i), i % 7);
    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::campaigns, CampaignRowList(rows));
    // Leaves 611 rows, numbers 1, 10 to 19, 100 to 199 and 1000 to 1499, so the repainted range is
    // checked against the rows shown and not against all 1500.
    model.setSearchText(QStringLiteral("campaign 1"));
    const QStringList before = shownNames(model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    model.setRows(CampaignEntityLevel::campaigns, CampaignRowList(rows)); // the same rows, another block
    QCOMPARE(resets.size(), 0);
    QCOMPARE(repainted.size(), 1);
    QCOMPARE(repainted.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(repainted.at(0).at(1).value<QModelIndex>().row(), model.shownCount() - 1);
    QCOMPARE(shownNames(model), before);
}

void TestCampaignTable::toggleStates_data()
{
    QTest::addColumn<EntityStatus>("status");
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<int>("pending"); // -1 none, 0 pause asked, 1 turn on asked
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("active") << EntityStatus::active << AdPlatform::meta << -1 << false << true << true << "Pause";
    QTest::newRow("paused") << EntityStatus::paused << AdPlatform::meta << -1 << false << false << true << "Turn on";
    QTest::newRow("draft") << EntityStatus::draft << AdPlatform::meta << -1 << false << false << false << "Turn on";
    QTest::newRow("ended") << EntityStatus::ended << AdPlatform::meta << -1 << false << false << false << "Ended";
    // The toggle shows the state asked for, not the current one: an active campaign being paused
    // is already off, and locked until the answer comes.
    QTest::newRow("pausing") << EntityStatus::active << AdPlatform::meta << 0 << false << false << false
                             << "Updating on Meta Ads…";
    // A stale row keeps the state of its last known status but cannot be switched.
    QTest::newRow("stale") << EntityStatus::active << AdPlatform::linkedin << -1 << true << true << false
                           << "Reconnect LinkedIn to edit";
    // With both set, the pending request decides the state and the tooltip, so the paused row
    // shows as on.
    QTest::newRow("pending wins over stale") << EntityStatus::paused << AdPlatform::tiktok << 1 << true << true << false
                                             << "Updating on TikTok Ads…";
}

void TestCampaignTable::toggleStates()
{
    QFETCH(EntityStatus, status);
    QFETCH(AdPlatform, platform);
    QFETCH(int, pending);
    QFETCH(bool, stale);
    QFETCH(bool, on);
    QFETCH(bool, enabled);
    QFETCH(QString, tooltip);
    const CampaignEntityRow row = tableRow(QStringLiteral("1"), QStringLiteral("A"), 0, status, platform);
    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::campaigns, {row});
    // Maps the row id to the wanted state, true for on. With -1 nothing is set, which is different
    // from a pending false.
    if (pending >= 0)
        model.setPendingToggles({{row.id, pending == 1}});
    if (stale)
        model.setStaleIds({row.id});
    const QModelIndex toggle = model.index(0, CampaignTableModel::ToggleColumn);
    QCOMPARE(toggle.data(CampaignTableModel::ToggleOnRole).toBool(), on);
    QCOMPARE(toggle.data(CampaignTableModel::ToggleEnabledRole).toBool(), enabled);
    QCOMPARE(toggle.data(Qt::ToolTipRole).toString(), tooltip);
    // Staleness replaces the status text in this column whether or not a toggle is pending, unlike
    // the tooltip, where pending comes first.
    QCOMPARE(model.index(0, CampaignTableModel::DeliveryColumn).data().toString(),
             stale ? QStringLiteral("Not synced") : label(status));
    QCOMPARE(model.index(0, 0).data(CampaignTableModel::EndedRole).toBool(), status == EntityStatus::ended);
}

void TestCampaignTable::placeholdersWhileMetricsLoad()
{
    CampaignEntityRow arrived = tableRow("1", "Arrived", 12);
    CampaignEntityRow waiting = tableRow("2", "Waiting");
    // Marks the row as having no figures yet, which is not the same as figures of 0; the
    // placeholder depends on it.
    waiting.metrics = CampaignMetricsRow::empty();
    waiting.budgetAmount = 20;
    CampaignTableModel model;
    model.setRows(CampaignEntityLevel::campaigns, {arrived, waiting});
    model.setMetricsLoading(true);
    const int budget = CampaignTableModel::FirstMetricColumn;
    const int spend = budget + 1;
    QCOMPARE(model.shownRow(0).name, QStringLiteral("Arrived"));
    // Loading alone does not hide figures that are already there; only the row without any shows a
    // placeholder.
    QVERIFY(!model.index(0, spend).data(CampaignTableModel::PlaceholderRole).toBool());
    QVERIFY(model.index(1, spend).data(CampaignTableModel::PlaceholderRole).toBool());
    // The budget belongs to the row and not to its metrics, so it is shown at once even while the
    // spend beside it is awaited.
    QVERIFY(!model.index(1, budget).data(CampaignTableModel::PlaceholderRole).toBool());
    QCOMPARE(model.index(1, budget).data().toString(), QStringLiteral("$20/d"));
    model.setMetricsLoading(false);
    // When loading ends the placeholder goes, even though no figures came for this row.
    QVERIFY(!model.index(1, spend).data(CampaignTableModel::PlaceholderRole).toBool());
}

void TestCampaignTable::modelUnderTester()
{
    CampaignTableModel model;
    // Attached while the model is still empty, the tester checks rows, indexes and signals at
    // every change that follows and reports a breach as a failure of this test. That is why most
    // steps below have no check of their own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<CampaignEntityRow> rows;
    for (int i = 0; i < 40; ++i)
        rows << tableRow(QString::number(i), QStringLiteral("Campaign %1").arg(i), i % 7,
                         EntityStatus(i % 4), AdPlatform(i % 5));
    model.setRows(CampaignEntityLevel::campaigns, rows);
    model.sortBy(SortByName{});
    // Keeps rows 1, 10 to 19, 21 and 31, so every id used in the next calls belongs to a row on
    // show.
    model.setSearchText(QStringLiteral("1"));
    model.setSelectedIds({rows[1].id, rows[10].id});
    model.setOpenRowId(rows[11].id);
    model.setPendingToggles({{rows[12].id, false}});
    model.setStaleIds({rows[13].id});
    model.setChildCounts({{rows[1].id, 4}});
    model.setMetricsLoading(true);
    // An empty reply is not the same as none: it replaces the rows' own figures and names no row,
    // so the sort by CTR that follows has only missing figures to order.
    model.setMetrics(QHash<QString, CampaignMetricsRow>{});
    model.sortBy(SortByColumn{CampaignColumn::ctr});
    model.setSearchText(QString());
    // The change of level takes the budget column away at the same time as the number of rows
    // drops to 5, so both dimensions change in one call.
    model.setRows(CampaignEntityLevel::ads, rows.mid(0, 5));
    model.setRows(CampaignEntityLevel::adSets, {});
    QCOMPARE(model.rowCount(), 0);
}

// Starts the tests with a core application only, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in a .cpp file, and it has to come after
// the class.
QTEST_GUILESS_MAIN(TestCampaignTable)
#include "test_campaign_table.moc"
