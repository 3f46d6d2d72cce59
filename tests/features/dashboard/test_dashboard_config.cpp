/*
 * Checks how a dashboard layout is read from loosely typed data, written back and patched. The
 * readers get QVariant maps with missing, mistyped and unknown values, and the tests pin down
 * which of these are dropped, which are converted and which fall back to a default. Qt Test pairs
 * a _data method with the slot of the same name and runs that slot once per row, QFETCH picking
 * the columns by name. The later tests write a layout with toMap, require fromMap to give back an
 * equal one, and check that copyWith leaves fields alone that it was not given.
 */
#include "src/features/dashboard/models/dashboard_config.h"
#include "tests/features/dashboard/dashboard_test_metatypes.h"

#include <QTest>

using Map = QVariantMap;
using List = QVariantList;

class TestDashboardConfig : public QObject {
    Q_OBJECT
private slots:
    void notAMapReadsDefault_data();
    void notAMapReadsDefault();
    void emptyMap();
    void tiles_data();
    void tiles();
    void spans_data();
    void spans();
    void keyMetrics_data();
    void keyMetrics();
    void goalsAndBudget();
    void defaultWrittenAndReadBack();
    void roundTrip();
    void copyWith();
};

void TestDashboardConfig::notAMapReadsDefault_data()
{
    QTest::addColumn<QVariant>("raw");
    // An invalid QVariant stands for an absent value, while the next row holds a valid QVariant of
    // type Nullptr. isValid() tells the two apart, so a reader that tests just one of them would
    // miss the other.
    QTest::newRow("missing") << QVariant();
    QTest::newRow("null") << QVariant::fromValue(nullptr);
    QTest::newRow("text") << QVariant(QStringLiteral("dashboard"));
    // The list contains a map, which must not be taken for the layout itself.
    QTest::newRow("list") << QVariant(List{Map{}});
}

void TestDashboardConfig::notAMapReadsDefault()
{
    QFETCH(QVariant, raw);
    const DashboardConfig config = DashboardConfig::fromMap(raw);
    QCOMPARE(config, DashboardConfig::defaults());
    // A fixed count beside the comparison: if defaults() itself lost a tile, the comparison above
    // would still pass.
    QCOMPARE(config.widgets.size(), 9);
    QVERIFY(config.goals.isEmpty() && !config.monthlyBudget);
}

void TestDashboardConfig::emptyMap()
{
    // An absent key differs from an empty value: without "widgets" the default tiles appear, with
    // an empty list there are none.
    QCOMPARE(DashboardConfig::fromMap(Map{}), DashboardConfig::defaults());
    // An empty tile list is an empty dashboard, and so is one whose only tile is unknown.
    QVERIFY(DashboardConfig::fromMap(Map{{QStringLiteral("widgets"), List{}}}).widgets.isEmpty());
    const DashboardConfig unknown = DashboardConfig::fromMap(
        Map{{QStringLiteral("widgets"), List{Map{{QStringLiteral("type"), QStringLiteral("weather")}}}}});
    QVERIFY(unknown.widgets.isEmpty());
    // The fallback works per field: this layout has lost its tiles, yet it gets the default key
    // metrics because "kpis" is absent.
    QCOMPARE(unknown.kpis, DashboardConfig::defaultKpis());
    // A tile list that is not a list: the default tiles.
    QCOMPARE(DashboardConfig::fromMap(Map{{QStringLiteral("widgets"), QStringLiteral("x")}}).widgets, DashboardConfig::defaultWidgets());
}

void TestDashboardConfig::tiles_data()
{
    QTest::addColumn<Map>("raw");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("metric"); // -1: none
    // A tile of this type needs a metric. Without a readable one the whole tile is dropped, not
    // given a substitute.
    QTest::newRow("metric without metric") << Map{{QStringLiteral("type"), QStringLiteral("metric")}} << false << "" << -1;
    QTest::newRow("series with metric") << Map{{QStringLiteral("type"), QStringLiteral("series")}, {QStringLiteral("metric"), QStringLiteral("ctr")},
                                               {QStringLiteral("id"), QStringLiteral("s1")}}
                                        << true << "s1" << int(DashMetric::ctr);
    // No id is given, so the type name serves as one. A chart can do without a metric but keeps
    // the one it has.
    QTest::newRow("chart keeps its metric") << Map{{QStringLiteral("type"), QStringLiteral("chart")}, {QStringLiteral("metric"), QStringLiteral("spend")}}
                                            << true << "chart" << int(DashMetric::spend);
    // Metric names match by exact case, so "ROAS" is unknown. That leaves the breakdown without a
    // metric, and it is dropped.
    QTest::newRow("breakdown in capitals") << Map{{QStringLiteral("type"), QStringLiteral("breakdown")}, {QStringLiteral("metric"), QStringLiteral("ROAS")}}
                                           << false << "" << -1;
    QTest::newRow("type in capitals") << Map{{QStringLiteral("type"), QStringLiteral("Chart")}} << false << "" << -1;
    // A number as id becomes its text, 42 turning into "42". The null in the next row counts as no
    // id and gives the type name.
    QTest::newRow("numeric id") << Map{{QStringLiteral("type"), QStringLiteral("goals")}, {QStringLiteral("id"), 42}} << true << "42" << -1;
    QTest::newRow("null id") << Map{{QStringLiteral("type"), QStringLiteral("pacing")}, {QStringLiteral("id"), QVariant::fromValue(nullptr)}}
                             << true << "pacing" << -1;
}

void TestDashboardConfig::tiles()
{
    QFETCH(Map, raw);
    QFETCH(bool, kept);
    QFETCH(QString, id);
    QFETCH(int, metric);
    const std::optional<DashWidget> widget = DashWidget::fromMap(raw);
    QCOMPARE(widget.has_value(), kept);
    // A dropped tile has no id or metric to compare, and reading them through an empty optional
    // would be undefined.
    if (!widget)
        return;
    QCOMPARE(widget->id, id);
    // The column is an int so that -1 can mean "no metric"; other values are cast back to the enum
    // before the comparison.
    QCOMPARE(widget->metric, metric < 0 ? std::nullopt : std::optional<DashMetric>(DashMetric(metric)));
}

void TestDashboardConfig::spans_data()
{
    QTest::addColumn<QVariant>("span");
    QTest::addColumn<int>("expected");
    QTest::newRow("6") << QVariant(6) << 6;
    QTest::newRow("6.0") << QVariant(6.0) << 6;
    // Fractions are cut off, not rounded: 6.9 gives 6, where rounding would give 7.
    QTest::newRow("6.9") << QVariant(6.9) << 6;
    QTest::newRow("12") << QVariant(qlonglong(12)) << 12;
    // Whole numbers that are no accepted width become 4. They are not moved to the nearest width,
    // or 24 would come out as 12.
    QTest::newRow("5") << QVariant(5) << 4;
    QTest::newRow("0") << QVariant(0) << 4;
    QTest::newRow("24") << QVariant(24) << 4;
    // Text is refused although QVariant could convert "6", so the reader has to look at the stored
    // type and not just call toInt().
    QTest::newRow("text 6") << QVariant(QStringLiteral("6")) << 4;
    QTest::newRow("missing") << QVariant() << 4;
}

void TestDashboardConfig::spans()
{
    QFETCH(QVariant, span);
    QFETCH(int, expected);
    Map raw{{QStringLiteral("type"), QStringLiteral("kpis")}};
    // The "missing" row leaves the key out altogether; inserting the invalid QVariant would test a
    // present key without a value.
    if (span.isValid())
        raw.insert(QStringLiteral("span"), span);
    // The result is dereferenced unchecked, which relies on a kpis tile being kept without id or
    // metric, whatever its span.
    QCOMPARE(DashWidget::fromMap(raw)->span, expected);
}

void TestDashboardConfig::keyMetrics_data()
{
    QTest::addColumn<List>("kpis");
    QTest::addColumn<QList<DashMetric>>("expected");
    // A repeat keeps its first place, and the unknown name, the number and the null are skipped,
    // which leaves roas and spend in the order given.
    QTest::newRow("repeats and junk")
        << List{QStringLiteral("roas"), QStringLiteral("roas"), QStringLiteral("spend"), QStringLiteral("profit"), 7, QVariant::fromValue(nullptr)}
        << QList<DashMetric>{DashMetric::roas, DashMetric::spend};
    // The limit takes the first six in the given order: spend and roas, seventh and eighth, are
    // cut although both are valid.
    QTest::newRow("eight keep six")
        << List{QStringLiteral("leads"), QStringLiteral("cpm"), QStringLiteral("ctr"), QStringLiteral("reach"), QStringLiteral("clicks"),
                QStringLiteral("cpc"), QStringLiteral("spend"), QStringLiteral("roas")}
        << QList<DashMetric>{DashMetric::leads, DashMetric::cpm, DashMetric::ctr, DashMetric::reach, DashMetric::clicks, DashMetric::cpc};
    // With nothing usable left the default metrics return. A tile list behaves differently: it
    // stays empty when its tiles are unknown.
    QTest::newRow("only unknown") << List{QStringLiteral("profit"), QStringLiteral("Spend")} << DashboardConfig::defaultKpis();
}

void TestDashboardConfig::keyMetrics()
{
    QFETCH(List, kpis);
    QFETCH(QList<DashMetric>, expected);
    QCOMPARE(DashboardConfig::fromMap(Map{{QStringLiteral("kpis"), kpis}}).kpis, expected);
}

void TestDashboardConfig::goalsAndBudget()
{
    // Six of the eight entries must go: targets of zero, below zero, as text and as null, an
    // unknown metric, and an entry that is no map.
    const List goals{Map{{QStringLiteral("metric"), QStringLiteral("spend")}, {QStringLiteral("target"), 0}},
                     Map{{QStringLiteral("metric"), QStringLiteral("spend")}, {QStringLiteral("target"), -5}},
                     Map{{QStringLiteral("metric"), QStringLiteral("spend")}, {QStringLiteral("target"), QStringLiteral("9")}},
                     Map{{QStringLiteral("metric"), QStringLiteral("spend")}, {QStringLiteral("target"), QVariant::fromValue(nullptr)}},
                     Map{{QStringLiteral("metric"), QStringLiteral("profit")}, {QStringLiteral("target"), 9}},
                     Map{{QStringLiteral("metric"), QStringLiteral("cpa")}, {QStringLiteral("target"), 2}},
                     Map{{QStringLiteral("metric"), QStringLiteral("cpa")}, {QStringLiteral("target"), 3.5}},
                     QStringLiteral("goal")};
    const DashboardConfig config = DashboardConfig::fromMap(Map{{QStringLiteral("goals"), goals}, {QStringLiteral("monthlyBudget"), 1500}});
    // Goals may share a metric, unlike key metrics, so both cpa entries stay, the integer 2 read
    // as 2.0. The extra parentheses keep the macro from splitting the braces at their commas.
    QCOMPARE(config.goals, (QList<DashGoal>{{DashMetric::cpa, 2.0}, {DashMetric::cpa, 3.5}}));
    QCOMPARE(config.monthlyBudget, std::optional<double>(1500.0));
    // The budget follows the rule of the targets: a number above zero, or none at all.
    for (const QVariant &budget : {QVariant(0), QVariant(QStringLiteral("1500")), QVariant(-3), QVariant::fromValue(nullptr)})
        QCOMPARE(DashboardConfig::fromMap(Map{{QStringLiteral("monthlyBudget"), budget}}).monthlyBudget, std::nullopt);
}

void TestDashboardConfig::defaultWrittenAndReadBack()
{
    const Map map = DashboardConfig::defaults().toMap();
    const List widgets = map.value(QStringLiteral("widgets")).toList();
    QCOMPARE(widgets.size(), 9);
    // A tile without a metric omits the key, whereas a missing budget is written as an explicit
    // null, as checked further down.
    for (const QVariant &w : widgets)
        QVERIFY(!w.toMap().contains(QStringLiteral("metric")));
    QCOMPARE(widgets.at(2).toMap(), (Map{{QStringLiteral("id"), QStringLiteral("insights")}, {QStringLiteral("type"), QStringLiteral("insights")},
                                         {QStringLiteral("span"), 4}}));
    QCOMPARE(map.value(QStringLiteral("kpis")).toList(),
             (List{QStringLiteral("spend"), QStringLiteral("revenue"), QStringLiteral("roas"), QStringLiteral("conversions"),
                   QStringLiteral("cpa"), QStringLiteral("ctr")}));
    QVERIFY(map.value(QStringLiteral("goals")).toList().isEmpty());
    QVERIFY(map.contains(QStringLiteral("monthlyBudget")));
    QCOMPARE(map.value(QStringLiteral("monthlyBudget")).typeId(), int(QMetaType::Nullptr));
    QCOMPARE(DashboardConfig::fromMap(map), DashboardConfig::defaults());
}

void TestDashboardConfig::roundTrip()
{
    DashboardConfig config;
    config.widgets = {DashWidget{QStringLiteral("m1"), DashWidgetType::metric, 6, DashMetric::cpa},
                      DashWidget{QStringLiteral("chart"), DashWidgetType::chart, 12, std::nullopt}};
    config.kpis = {DashMetric::leads, DashMetric::cpm};
    config.goals = {DashGoal{DashMetric::leads, 40}};
    config.monthlyBudget = 2500.5;
    const Map map = config.toMap();
    QCOMPARE(map.value(QStringLiteral("widgets")).toList().first().toMap().value(QStringLiteral("metric")).toString(), QStringLiteral("cpa"));
    // The target was given as 40 but must be stored as a double, so its type does not depend on
    // whether the value is whole.
    QCOMPARE(map.value(QStringLiteral("goals")).toList().first().toMap().value(QStringLiteral("target")).typeId(), int(QMetaType::Double));
    QCOMPARE(DashboardConfig::fromMap(map), config);
}

void TestDashboardConfig::copyWith()
{
    DashboardConfig config = DashboardConfig::defaults();
    config.monthlyBudget = 100;
    QCOMPARE(config.copyWith({}), config);
    // An absent monthlyBudget means "keep the old one", so removing it takes a flag of its own,
    // and that flag wins over a budget passed along with it.
    QCOMPARE(config.copyWith({.monthlyBudget = 900, .clearBudget = true}).monthlyBudget, std::nullopt);
    QCOMPARE(config.copyWith({.monthlyBudget = 900}).monthlyBudget, std::optional<double>(900));
    const DashboardConfig fewer = config.copyWith({.kpis = QList<DashMetric>{DashMetric::ctr}});
    QCOMPARE(fewer.kpis, QList<DashMetric>{DashMetric::ctr});
    QCOMPARE(fewer.widgets, config.widgets);
}

// Runs the slots under a QCoreApplication, without a GUI. The .moc include has to follow because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDashboardConfig)
#include "test_dashboard_config.moc"
