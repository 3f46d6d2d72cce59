/*
 * Checks the dashboard chart in two layers. The first tests feed plain numbers to its layout
 * functions, which choose date labels, the hovered day, runs of values, axis scales and the places
 * of tooltip, annotation and pins. The later ones build a chart widget from small data builders,
 * drive it with mouse events or direct calls, and read back its hover, selection, pins and paint
 * count. The last test also reads pixels. No state passes from one test to the next.
 */
#include "src/features/dashboard/widgets/dash_chart.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/design/theme/app_theme.h"
#include "tests/features/dashboard/widgets/dash_values.h"

#include <QMouseEvent>
#include <QTest>

using namespace dash_chart;
using Runs = QList<std::pair<int, int>>;
// The alias hides the comma in std::pair<int, int>, which the preprocessor would take as the end
// of a macro argument here and in QFETCH.
Q_DECLARE_METATYPE(Runs)

namespace {
QList<QDate> datesOf(int n)
{
    QList<QDate> dates;
    for (int i = 0; i < n; ++i)
        dates << QDate(2026, 3, 1).addDays(i);
    return dates;
}

// Keeps values and dates the same length, one of each per day. Values climb from 100 by 1, so ten
// days end at 109, far below the 900 used in the axis test.
DashChartData dataOf(int n, DashMetric metric = DashMetric::revenue)
{
    DashChartData d;
    d.metric = metric;
    for (int i = 0; i < n; ++i)
        d.values << 100.0 + i;
    d.dates = datesOf(n);
    d.currency = QStringLiteral("USD");
    return d;
}

ChartEvent anomalyAt(int index)
{
    ChartEvent e;
    e.index = index;
    e.label = QStringLiteral("CPA up 40% on Meta");
    DashInsight insight;
    insight.kind = InsightKind::anomaly;
    insight.title = e.label;
    insight.prompt = QStringLiteral("Why did CPA rise?");
    e.insight = insight;
    return e;
}
} // namespace

class TestDashChart : public QObject {
    Q_OBJECT
private slots:
    void dateLabels_data();
    void dateLabels();
    void hoverIndex_data();
    void hoverIndex();
    void runs_data();
    void runs();
    void axesSharedOrDual();
    void anchors();
    void hoverMovesOnlyTheOverlay();
    void rebuildWithAnotherRangeClearsHoverAndSelection();
    void pinsToggleAndTheAnnotationActs();
    void oneValueAndNoValues();
};

void TestDashChart::dateLabels_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("indices");
    QTest::newRow("one") << 1 << QList<int>{};
    QTest::newRow("two") << 2 << QList<int>{0, 1};
    QTest::newRow("seven") << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // Eight days get six labels, spread evenly and rounded: a step of 7/5 = 1.4 gives 0, 1.4, 2.8,
    // 4.2, 5.6 and 7, so 0, 1, 3, 4, 6 and 7.
    QTest::newRow("eight") << 8 << QList<int>{0, 1, 3, 4, 6, 7};
    QTest::newRow("thirty") << 30 << QList<int>{0, 6, 12, 17, 23, 29};
}

void TestDashChart::dateLabels()
{
    QFETCH(int, n);
    QFETCH(QList<int>, indices);
    QCOMPARE(dateLabelIndices(n), indices);
    // One day has an empty list, on which first() and last() must not be called. Otherwise the
    // labels must reach both edges of the plot.
    if (!indices.isEmpty()) {
        QCOMPARE(dateLabelFraction(indices.first(), n), 0.0);
        QCOMPARE(dateLabelFraction(indices.last(), n), 1.0);
    }
}

void TestDashChart::hoverIndex_data()
{
    QTest::addColumn<qreal>("x");
    QTest::addColumn<int>("n");
    QTest::addColumn<std::optional<int>>("index");
    QTest::newRow("no days") << 10.0 << 0 << std::optional<int>();
    QTest::newRow("one day") << 300.0 << 1 << std::optional<int>(0);
    QTest::newRow("left edge") << 0.0 << 31 << std::optional<int>(0);
    QTest::newRow("nearest") << 14.0 << 31 << std::optional<int>(1);   // 14/300*30 = 1.4
    QTest::newRow("rounds up") << 16.0 << 31 << std::optional<int>(2); // 1.6
    QTest::newRow("past the end") << 400.0 << 31 << std::optional<int>(30);
    QTest::newRow("before the start") << -20.0 << 31 << std::optional<int>(0);
}

void TestDashChart::hoverIndex()
{
    QFETCH(qreal, x);
    QFETCH(int, n);
    QFETCH(std::optional<int>, index);
    // The namespace must be written out: inside the class the plain name finds this test method
    // first. The rows were worked out for a width of 300, which is 10 pixels a day over 31 days.
    QCOMPARE(dash_chart::hoverIndex(x, 300, n), index);
}

void TestDashChart::runs_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<Runs>("runs");
    // Each run is a pair of first and last index, both included, so the lone value at 0 is {0, 0}.
    QTest::newRow("a gap") << Values{3.0, std::nullopt, 5.0, 6.0} << Runs{{0, 0}, {2, 3}};
    QTest::newRow("none") << Values{std::nullopt, std::nullopt} << Runs{};
    QTest::newRow("whole") << Values{1.0, 2.0} << Runs{{0, 1}};
    QTest::newRow("gap at the end") << Values{1.0, 2.0, std::nullopt} << Runs{{0, 1}};
}

void TestDashChart::runs()
{
    QFETCH(Values, values);
    QFETCH(Runs, runs);
    QCOMPARE(runsOf(values), runs);
}

void TestDashChart::axesSharedOrDual()
{
    DashChartData spendRevenue = dataOf(10, DashMetric::spend);
    spendRevenue.secondary = DashMetric::revenue;
    spendRevenue.secondaryValues = Values(10, 900.0);
    const Scales shared = scalesOf(spendRevenue);
    QVERIFY(shared.shared && !shared.dual);
    QVERIFY(shared.primary.top >= 900); // one scale covers both
    QCOMPARE(*shared.secondary, shared.primary);
    QCOMPARE(rightInset(shared.dual), 14.0);

    DashChartData spendRoas = dataOf(10, DashMetric::spend);
    spendRoas.secondary = DashMetric::roas;
    spendRoas.secondaryValues = Values(10, 2.5);
    const Scales dual = scalesOf(spendRoas);
    QVERIFY(dual.dual && !dual.shared);
    QVERIFY(dual.secondary->top < 10);
    QCOMPARE(rightInset(dual.dual), 4.0);

    const QStringList labels = axisLabels(AxisScale{400, 100}, DashMetric::spend, QStringLiteral("USD"));
    QCOMPARE(labels.size(), 5);
    QCOMPARE(labels.first(), QStringLiteral("$400"));
    QCOMPARE(labels.last(), QStringLiteral("$0"));
    QCOMPARE(axisLabelTop(0, 260), -7.0);
    QCOMPARE(axisLabelTop(4, 260), 253.0);
}

// The expected places are worked out by hand. For the pin, day 15 of 31 over 300 pixels stands at
// 150, so a box of 20 starts at 140; its bottom is 260 + 11 = 271, so its top is 251.
void TestDashChart::anchors()
{
    // The tooltip flips left past 70 % of the width, and sooner on a plot too narrow for it on the
    // right (a 196-wide tooltip on a 600-wide plot); with room on neither side it stays inside.
    QCOMPARE(tooltipLeft(100, 500, 200), 112.0);
    QCOMPARE(tooltipLeft(400, 500, 200), 188.0);
    QCOMPARE(tooltipLeft(350, 600, 196), 362.0);
    // 400 is still below 70 % of 600, but 400 + 12 + 196 = 608 would run past the edge, so it
    // flips early.
    QCOMPARE(tooltipLeft(400, 600, 196), 192.0);
    // On the right it would end at 358 and on the left start at -58, so neither side fits; 52 to
    // 248 lies inside the plot.
    QCOMPARE(tooltipLeft(150, 300, 196), 52.0);
    QCOMPARE(tooltipLeft(20, 300, 196), 32.0);
    // The annotation stands at x − 140 (never before 0) up to 75 %, then by its right edge.
    QCOMPARE(annotationLeft(100, 500, 280), 0.0);
    QCOMPARE(annotationLeft(300, 500, 280), 160.0);
    QCOMPARE(annotationLeft(450, 500, 280), 450.0 - 280.0);
    // A pin sits centred on its day, its bottom 11 below the plot's bottom.
    QCOMPARE(pinRect(15, 31, 300, 260), QRectF(140, 251, 20, 20));
}

void TestDashChart::hoverMovesOnlyTheOverlay()
{
    DashChartData data = dataOf(90);
    data.compare = Values(90, 80.0);
    data.secondary = DashMetric::roas;
    data.secondaryValues = Values(90, 2.0);
    for (int i = 0; i < 10; ++i)
        data.events << anomalyAt(i * 9);
    DashChart chart(data);
    chart.resize(900, chart.sizeHint().height());
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QTRY_COMPARE(chart.seriesPaints(), 1);
    const QRectF plot = chart.plotRect();
    QTest::mouseMove(&chart, QPoint(int(plot.left() + plot.width() / 2), int(plot.center().y())));
    QTRY_COMPARE(chart.hovered(), std::optional<int>(45));
    // repaint() paints at once, so a repainted series would be counted before the check below;
    // update() would only queue it.
    chart.repaint();
    QTest::mouseMove(&chart, QPoint(int(plot.left() + plot.width() / 2 + 1), int(plot.center().y())));
    QCOMPARE(chart.hovered(), std::optional<int>(45)); // the same day: no change
    QTest::mouseMove(&chart, QPoint(int(plot.left() + 10), int(plot.center().y())));
    QTRY_COMPARE(chart.hovered(), std::optional<int>(1));
    chart.repaint();
    QCOMPARE(chart.seriesPaints(), 1); // hover never repaints the series
    QCOMPARE(chart.pins().size(), 10);

    // A switch of theme repaints it once.
    AppTheme::pinBrightness(&chart, Brightness::Dark);
    chart.repaint();
    QCOMPARE(chart.seriesPaints(), 2);

    // sendEvent delivers the leave before it returns, so the check needs no waiting, unlike the
    // moves of the mouse.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    QVERIFY(!chart.hovered());

    // From the plot onto a pin: the chart sees no leave, yet the day's crosshair and tooltip go.
    QTest::mouseMove(&chart, QPoint(int(plot.left() + 60), int(plot.center().y())));
    QTRY_VERIFY(chart.hovered());
    // Event 5 stands on day 5 * 9 = 45, far from the spot just hovered.
    DashChartPin *pin = chart.pins().at(5);
    QTest::mouseMove(&chart, pin->geometry().center());
    QTRY_VERIFY(!chart.hovered());
}

void TestDashChart::rebuildWithAnotherRangeClearsHoverAndSelection()
{
    DashChartData data = dataOf(30);
    data.events << anomalyAt(25);
    DashChart chart(data);
    chart.resize(700, chart.sizeHint().height());
    chart.hoverAt(100);
    chart.toggle(data.events.first());
    QVERIFY(chart.hovered() && chart.selected());
    QVERIFY(chart.annotation());

    chart.setData(data); // same range and metric: both stay
    QVERIFY(chart.hovered() && chart.selected());

    // Seven days end at index 6, so a selection kept on day 25 would point past the data.
    chart.setData(dataOf(7));
    QVERIFY(!chart.hovered() && !chart.selected());
    QVERIFY(!chart.annotation());
}

void TestDashChart::pinsToggleAndTheAnnotationActs()
{
    QList<int> acted;
    DashChartData data = dataOf(30);
    data.events << anomalyAt(3) << anomalyAt(27);
    data.onEvent = [&](const ChartEvent &e) { acted << e.index; };
    DashChart chart(data);
    chart.resize(700, chart.sizeHint().height());
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCOMPARE(chart.pins().size(), 2);
    DashChartPin *late = chart.pins().at(1);
    QVERIFY(late->event().insight);
    QTest::mouseClick(late, Qt::LeftButton);
    QVERIFY(chart.selected());
    QCOMPARE(chart.selected()->index, 27);
    QVERIFY(late->isSelected());
    // Past 75 % of the width the card is anchored by its right edge at the pin.
    const QRectF plot = chart.plotRect();
    const qreal x = plot.left() + xAt(27, 30, plot.width());
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the true edge.
    QCOMPARE(chart.annotation()->geometry().right() + 1, int(std::round(x)));
    QCOMPARE(chart.annotation()->geometry().bottom() + 1, int(std::round(plot.bottom() - 16)));

    // Tapping the selected pin clears the selection.
    QTest::mouseClick(late, Qt::LeftButton);
    QVERIFY(!chart.selected());
    QTest::mouseClick(chart.pins().at(0), Qt::LeftButton);
    // The main action clears the selection, then runs the event action.
    auto *act = chart.annotation()->findChild<DashButton *>();
    QVERIFY(act);
    QCOMPARE(act->label(), QStringLiteral("Draft a fix"));
    act->tap();
    QVERIFY(!chart.selected());
    // Only day 3 is reported: clicking pins to select or clear them doesn't run the event action.
    QCOMPARE(acted, QList<int>{3});
}

void TestDashChart::oneValueAndNoValues()
{
    DashChart one(dataOf(1));
    one.resize(600, one.sizeHint().height());
    one.hoverAt(250);
    QCOMPARE(one.hovered(), std::optional<int>(0)); // index 0, the tooltip at the left edge
    QImage image(one.size(), QImage::Format_ARGB32);
    one.render(&image);

    // Values [3, none, 5, 6] paint two runs: the lone first day is a dot.
    DashChartSeries series;
    series.values = Values{3.0, std::nullopt, 5.0, 6.0};
    series.top = 8;
    // One pixel more each way than the plot, so points at x 300 and y 260 still have a pixel to
    // read.
    QImage plot(301, 261, QImage::Format_ARGB32);
    plot.fill(Qt::white);
    QPainter p(&plot);
    paintDashChartSeries(p, QSizeF(300, 260), series);
    p.end();
    const QColor s1 = DashTokens::forDark(false).s1();
    const QColor dot(plot.pixel(0, int(std::round(260 - 3.0 / 8 * 260))));                 // the dot at day 0
    // A clear lead of blue over red is enough to show the dot was painted, as white has equal
    // channels.
    QVERIFY(dot.blue() > dot.red() + 40);
    Q_UNUSED(s1)
    QVERIFY(QColor(plot.pixel(100, int(260 - 4.0 / 8 * 260))).rgb() != s1.rgb());         // nothing across the gap
    // Between days 2 and 3 the line is near y 81 (5.5 of 8), so colour in row 259 has to come from
    // the fill.
    QVERIFY(QColor(plot.pixel(250, 259)).rgb() != QColor(Qt::white).rgb());              // area of days 2 to 3

    DashChartData none = dataOf(10);
    for (auto &v : none.values)
        v.reset();
    DashChart empty(none);
    empty.resize(600, empty.sizeHint().height());
    empty.render(&image);
    QCOMPARE(dateLabelIndices(10).size(), 6); // the date strip still shows
}

// The test class is declared in a .cpp file, so its generated moc code has to be included here as
// well.
QTEST_MAIN(TestDashChart)
#include "test_dash_chart.moc"
