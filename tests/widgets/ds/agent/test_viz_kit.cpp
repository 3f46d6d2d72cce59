/*
 * Checks number and date formatting, chart geometry, chart painters and palette lookups against
 * values that can be worked out by hand. Table-driven tests come in pairs: a `_data` slot fills
 * named columns and the slot of the same base name fetches them, so the column names and types
 * must agree on both sides. Formatting tests compare strings and depend on the locale set once at
 * the start. Painter tests either examine the returned paths and polygons or draw on a white image
 * and look at its pixels.
 */
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using OptNum = std::optional<double>;
// Test table cells are stored by metatype, so the optional must be declared before it can serve as
// a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(OptNum)
Q_DECLARE_METATYPE(VizValues)

namespace {

// Delta texts use this typographic minus sign, while the negative amount in value_data() expects a
// plain ASCII hyphen. The two are different characters, so they can't be swapped in the expected
// strings.
const QString minus = QString(QChar(0x2212));
// Expected text for a number that can't be shown: absent, NaN or infinite.
const QString em = QString(QChar(0x2014));

// A new QImage has undefined contents, so the fill is what makes two untouched canvases of one
// size compare equal. The painter tests rely on that to prove that nothing was drawn.
QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestVizKit : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. Fixing the default locale keeps grouping
    // commas and month names from varying with the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void value_data()
    {
        QTest::addColumn<OptNum>("v");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QString>("expected");
        // Money keeps two decimals below 100 and drops them from 100 on, so 99.5 gives "$99.50"
        // but 100 gives "$100".
        QTest::newRow("money below 100") << OptNum(99.5) << "money" << false << "$99.50";
        QTest::newRow("money at 100") << OptNum(100) << "money" << false << "$100";
        QTest::newRow("money grouped") << OptNum(1500) << "money" << false << "$1,500";
        QTest::newRow("money compact") << OptNum(1500) << "money" << true << "$1.5K";
        QTest::newRow("money compact below 1000") << OptNum(950) << "money" << true << "$950";
        // The sign goes before the currency symbol, not between symbol and digits.
        QTest::newRow("money negative") << OptNum(-250) << "money" << false << "-$250";
        // Plain numbers shorten later than money does: 98400 is still written out in compact mode,
        // while 1500 as money is already "$1.5K".
        QTest::newRow("plain compact") << OptNum(250000) << "" << true << "250K";
        QTest::newRow("plain compact million") << OptNum(1234567) << "count" << true << "1.2M";
        // Plain numbers show at most two decimals and no padding zeros: 99999.5 keeps one, 1234
        // has none and 3.14159 is cut to 3.14.
        QTest::newRow("plain two decimals") << OptNum(99999.5) << "" << false << "99,999.5";
        QTest::newRow("plain whole grouped") << OptNum(1234) << "" << false << "1,234";
        QTest::newRow("plain compact not yet") << OptNum(98400) << "count" << true << "98,400";
        QTest::newRow("plain decimals") << OptNum(3.14159) << "" << false << "3.14";
        // A percentage arrives already scaled, so 3 means 3%, not 300%. It has two fixed decimals
        // and, as the next row shows, neither grouping nor shortening.
        QTest::newRow("pct") << OptNum(3) << "pct" << false << "3.00%";
        QTest::newRow("pct compact ignored") << OptNum(123456) << "pct" << true << "123456.00%";
        QTest::newRow("x") << OptNum(3) << "x" << false << QStringLiteral("3.00×");
        QTest::newRow("missing") << OptNum() << "money" << false << em;
        QTest::newRow("nan") << OptNum(std::nan("")) << "pct" << false << em;
        QTest::newRow("infinite") << OptNum(std::numeric_limits<double>::infinity()) << "" << false << em;
    }

    void value()
    {
        QFETCH(OptNum, v);
        QFETCH(QString, unit);
        QFETCH(bool, compact);
        QFETCH(QString, expected);
        QCOMPARE(VizFormat::value(v, unit, {}, compact), expected);
    }

    void valueTakesTheCurrency()
    {
        // A known currency code becomes its symbol; an unknown one is kept as the prefix. The
        // compact argument is left at its default here.
        QCOMPARE(VizFormat::value(12, QStringLiteral("money"), QStringLiteral("EUR")), QStringLiteral("€12.00"));
        QCOMPARE(VizFormat::value(12, QStringLiteral("money"), QStringLiteral("XYZ")), QStringLiteral("XYZ12.00"));
    }

    void deltas_data()
    {
        QTest::addColumn<OptNum>("v");
        QTest::addColumn<QString>("pct");
        QTest::addColumn<QString>("money");
        // The sign comes from the value before rounding: -0.04 rounds to 0.0 at one decimal but
        // still carries the minus.
        QTest::newRow("negative rounds to zero") << OptNum(-0.04) << QString(minus + "0.0%") << QString(minus + "$0.04");
        // Zero counts as a gain and gets a plus, so a delta that exists has a sign in both
        // formats.
        QTest::newRow("zero") << OptNum(0) << "+0.0%" << "+$0.00";
        QTest::newRow("positive") << OptNum(12.46) << "+12.5%" << "+$12.46";
        QTest::newRow("negative money") << OptNum(-250) << QString(minus + "250.0%") << QString(minus + "$250");
        QTest::newRow("missing") << OptNum() << em << em;
    }

    void deltas()
    {
        QFETCH(OptNum, v);
        QFETCH(QString, pct);
        QFETCH(QString, money);
        // One input feeds both formats: 12.46 is rounded to one decimal as a percentage, but keeps
        // two as money because it is below 100.
        QCOMPARE(VizFormat::deltaPct(v), pct);
        QCOMPARE(VizFormat::deltaAbs(v, QStringLiteral("money"), QStringLiteral("USD")), money);
    }

    void day_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "2025-05-03" << "May 3";
        // 18:30 UTC already falls on Dec 25 in zones at UTC+5:30 or further east, so the expected
        // day holds there only if it is taken from the text without conversion to local time.
        QTest::newRow("date-time") << "2025-12-24T18:30:00Z" << "Dec 24";
        // Text that doesn't parse as a date is returned unchanged, which lets callers use
        // free-form labels.
        QTest::newRow("not a date") << "week 18" << "week 18";
        QTest::newRow("empty") << "" << "";
    }

    void day()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(VizFormat::day(text), expected);
    }

    void yRange_data()
    {
        QTest::addColumn<VizValues>("values");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        // The low end sits 1.5 under the smallest value, and the high end is 5% above the largest:
        // 20 × 1.05 = 21.
        QTest::newRow("10 and 20") << VizValues{10, 20} << 8.5 << 21.0;
        // A negative minimum gets no extra room below, while the top still does: 5 × 1.05 = 5.25.
        QTest::newRow("negative minimum stays") << VizValues{-5, 5} << -5.0 << 5.25;
        // Without a fallback of 0 to 1 the range would have no height, and scaling a value by it
        // would divide by zero.
        QTest::newRow("all zero") << VizValues{0, 0} << 0.0 << 1.0;
        QTest::newRow("nothing present") << VizValues{std::nullopt, std::nullopt} << 0.0 << 1.0;
        QTest::newRow("empty") << VizValues{} << 0.0 << 1.0;
        QTest::newRow("gaps ignored") << VizValues{std::nullopt, 10, std::nullopt, 20} << 8.5 << 21.0;
    }

    void yRange()
    {
        QFETCH(VizValues, values);
        QFETCH(double, lo);
        QFETCH(double, hi);
        const viz::YRange r = viz::yRange(values);
        // An absolute tolerance also works for bounds of 0, where the relative comparison QCOMPARE
        // uses for doubles leaves no slack. The message prints both ends because the condition
        // alone wouldn't show which one is off.
        QVERIFY2(std::abs(r.lo - lo) < 1e-9 && std::abs(r.hi - hi) < 1e-9, qPrintable(QStringLiteral("%1..%2").arg(r.lo).arg(r.hi)));
    }

    void positionsAndHover()
    {
        // A lone point goes in the middle; the general formula i × width / (n − 1) would divide by
        // zero. With five points, index 1 lands at 1 × 200 / 4 = 50.
        QCOMPARE(viz::xAt(0, 1, 200), 100.0);
        QCOMPARE(viz::xAt(0, 5, 200), 0.0);
        QCOMPARE(viz::xAt(4, 5, 200), 200.0);
        QCOMPARE(viz::xAt(1, 5, 200), 50.0);
        // Hover: x / W × (n − 1), rounded and clamped.
        QCOMPARE(viz::hoverIndex(290, 290, 30), std::optional<int>(29));
        QCOMPARE(viz::hoverIndex(400, 290, 30), std::optional<int>(29));
        QCOMPARE(viz::hoverIndex(-5, 290, 30), std::optional<int>(0));
        // 14 / 290 × 29 = 1.4, which rounds to index 1. At x = 400 the result would be 40, so it
        // is clamped to the last index, 29.
        QCOMPARE(viz::hoverIndex(14, 290, 30), std::optional<int>(1));
        // With no points there is no index to clamp to, so the result is empty rather than 0.
        QCOMPARE(viz::hoverIndex(50, 290, 0), std::nullopt);
        QCOMPARE(viz::hoverIndex(50, 290, 1), std::optional<int>(0));
    }

    void xLabelIndices_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("one") << 1 << QList<int>{0};
        // With fewer than five points, each index is labelled once instead of being repeated to
        // fill five places.
        QTest::newRow("three") << 3 << QList<int>{0, 1, 2};
        // Five labels are spread evenly with both ends included: i × 11 / 4 gives 0, 2.75, 5.5,
        // 8.25 and 11, rounded to 0, 3, 6, 8 and 11.
        QTest::newRow("twelve") << 12 << QList<int>{0, 3, 6, 8, 11};
        QTest::newRow("thirty") << 30 << QList<int>{0, 7, 15, 22, 29};
    }

    void xLabelIndices()
    {
        QFETCH(int, n);
        QFETCH(QList<int>, expected);
        QCOMPARE(viz::XLabels::indices(n), expected);
    }

    void runsAndLines()
    {
        const VizValues values{5, std::nullopt, 7, 8};
        // A run is a pair of first and last index, both inclusive, so a single value between gaps
        // is {0, 0}.
        QCOMPARE(viz::runs(values), (QList<std::pair<qsizetype, qsizetype>>{{0, 0}, {2, 3}}));
        const QPainterPath path = viz::linePath(values, QSizeF(300, 100), viz::YRange{0, 10});
        // The lone first value draws nothing; the run is one line.
        const QList<QPolygonF> parts = path.toSubpathPolygons();
        // Index 2 of 4 lies at 2 × 300 / 3 = 200, and 7 on a scale of 0 to 10 lies at 100 − 70 =
        // 30, since y grows downwards.
        QCOMPARE(parts.constLast(), QPolygonF({QPointF(200, 30), QPointF(300, 20)}));
        QCOMPARE(parts.size(), 1);
    }

    void trendAreaFollowsRuns()
    {
        // The fields are filled by position, so their order matters. The empty optional near the
        // end is the hovered index, which trendHoverOverlay() sets.
        TrendLinePainter trend{{5, std::nullopt, 7, 8}, {}, Qt::blue, Qt::red, Qt::gray, Qt::lightGray, std::nullopt, Qt::white};
        const QSizeF box(300, 100);
        // Only the run of the last two points is filled; the lone first value has no area.
        const QPainterPath area = trend.area(box);
        // Points sit at x = 0, 100, 200 and 300. The probes just above the bottom edge fall inside
        // the last run, on the gap, and beside the lone first value.
        QVERIFY(area.contains(QPointF(250, 99)));
        QVERIFY(!area.contains(QPointF(100, 99)));
        QVERIFY(!area.contains(QPointF(1, 99)));
        QCOMPARE(area.boundingRect().right(), 300.0);
        QCOMPARE(area.boundingRect().bottom(), 100.0);

        // A single value fills the triangle from its point at the middle to both bottom corners.
        TrendLinePainter single{{5}, {}, Qt::blue, Qt::red, Qt::gray, Qt::lightGray, std::nullopt, Qt::white};
        const QRectF triangle = single.area(box).boundingRect();
        QCOMPARE(triangle, QRectF(0, single.range().y(5, 100), 300, 100 - single.range().y(5, 100)));
    }

    void trendHoverOverlay()
    {
        // Three points across 201 pixels put index 1, the gap, at x = 100.5, so the guide covers
        // pixel column 100.
        TrendLinePainter trend{{5, std::nullopt, 7}, {}, QColor(Qt::blue), QColor(Qt::red), QColor(Qt::black),
                               QColor(Qt::lightGray), 1, QColor(Qt::white)};
        // Hovering a gap draws the guide, no dot.
        QImage image = canvas(201, 100);
        {
            // The inner scope ends the painter before the image is read.
            QPainter p(&image);
            trend.paintHover(p, QSizeF(201, 100));
        }
        QVERIFY(image.pixelColor(100, 10) != QColor(Qt::white));
        QCOMPARE(image.pixelColor(104, 50), QColor(Qt::white));
        // Outside 0..n − 1: nothing.
        trend.hovered = 3;
        QImage none = canvas(201, 100);
        {
            QPainter p(&none);
            trend.paintHover(p, QSizeF(201, 100));
        }
        QCOMPARE(none, canvas(201, 100));
    }

    void stackedScaleIgnoresHiding()
    {
        StackedAreaPainter stacked;
        // One inner list per series, lowest in the stack first. They may differ in length.
        stacked.series = {{10, 20}, {30, std::nullopt}, {5}};
        stacked.colors = {Qt::red, Qt::green, Qt::blue};
        stacked.visible = {true, true, true};
        // Sums: 45 and 20 (a missing value, and a short series, count 0).
        QCOMPARE(stacked.top(), 45 * 1.08);
        // With a height of 108 and 8% headroom, the tallest sum of 45 takes exactly 100 pixels, so
        // its top edge is at y = 8.
        const QList<QPolygonF> shown = stacked.areas(QSizeF(100, 108));
        stacked.visible = {true, false, true};
        // The scale counts hidden series too, so switching one off doesn't rescale those that
        // remain.
        QCOMPARE(stacked.top(), 45 * 1.08);
        const QList<QPolygonF> hidden = stacked.areas(QSizeF(100, 108));
        // The hidden series collapses onto its base; the one above it sits lower by its share.
        QCOMPARE(hidden[1].first(), hidden[0].first());
        // With the middle 30 hidden, the stack is 10 + 5 = 15, which puts the edge at about y =
        // 74.7.
        QCOMPARE(hidden[2].first().y(), 108 - (10.0 + 5) / (45 * 1.08) * 108);
        QCOMPARE(shown[2].first().y(), 108 - (45.0) / (45 * 1.08) * 108);
        StackedAreaPainter empty;
        QCOMPARE(empty.top(), 1.0);
        QVERIFY(empty.areas(QSizeF(10, 10)).isEmpty());
    }

    void barAndPace()
    {
        QCOMPARE(viz::Bar::fraction(1.4), 1.0);
        QCOMPARE(viz::Bar::fraction(-0.2), 0.0);
        // NaN fails every ordering comparison, so it needs its own answer: an empty bar, as for a
        // missing value.
        QCOMPARE(viz::Bar::fraction(std::nan("")), 0.0);
        QCOMPARE(viz::Bar::fraction(std::nullopt), 0.0);
        // The marker is measured from the bar's left edge: 10 + 0.5 × 200 = 110. A pace of 3 is
        // clamped to 1 and stops at the right edge, 210.
        QCOMPARE(viz::Bar::paceX(QRectF(10, 0, 200, 6), 0.5), 110.0);
        QCOMPARE(viz::Bar::paceX(QRectF(10, 0, 200, 6), 3), 210.0);
    }

    void paletteRoles()
    {
        const VizPalette &light = VizPalette::light();
        const VizPalette &dark = VizPalette::dark();
        QCOMPARE(light.platform(QStringLiteral("meta")), light.accent);
        QCOMPARE(dark.platform(QStringLiteral("meta")), dark.accent);
        QCOMPARE(light.platform(QStringLiteral("shopify")), QColor::fromRgba(0xFFEC5B8A));
        // This id has no logo and no label of its own, as logoOnlyForPlatforms() shows, yet it
        // still gets a usable colour.
        QCOMPARE(light.platform(QStringLiteral("snap")), QColor::fromRgba(0xFFEC5B8A));
        QCOMPARE(light.status(QStringLiteral("at_risk")).foreground, light.warn);
        QCOMPARE(dark.status(QStringLiteral("refresh")).fill, dark.badSoft);
        // This status takes the muted colours, and its label is just the id.
        QCOMPARE(light.status(QStringLiteral("paused")).foreground, light.textMuted);
        QCOMPARE(light.status(QStringLiteral("paused")).fill, light.surfaceMuted);
        QCOMPARE(statusLabel(QStringLiteral("on_track")), QStringLiteral("On track"));
        QCOMPARE(statusLabel(QStringLiteral("paused")), QStringLiteral("paused"));
        // The tolerance allows for alpha stored in 8 bits: 0.08 × 255 = 20.4 is held as 20, which
        // reads back as 0.0784.
        QVERIFY(std::abs(light.primaryFill().alphaF() - 0.08) < 0.003);
        QVERIFY(std::abs(dark.primaryFill().alphaF() - 0.12) < 0.003);
        QVERIFY(std::abs(dark.goodSoft.alphaF() - 0.1) < 0.003);
    }

    void logoOnlyForPlatforms()
    {
        QImage image = canvas(20, 20);
        {
            QPainter p(&image);
            viz::paintLogo(p, QRectF(0, 0, 13, 13), QStringLiteral("snap"));
        }
        // Both calls draw on the same image, so this must hold before the second one for the later
        // inequality to be due to that logo alone.
        QCOMPARE(image, canvas(20, 20));
        {
            QPainter p(&image);
            viz::paintLogo(p, QRectF(0, 0, 13, 13), QStringLiteral("shopify"));
        }
        QVERIFY(image != canvas(20, 20));
        QCOMPARE(viz::platformLabel(QStringLiteral("shopify")), QStringLiteral("Shopify"));
        QCOMPARE(viz::platformLabel(QStringLiteral("snap")), QStringLiteral("snap"));
    }
};

// The class is defined in this source file, so the moc output has to be included after it.
QTEST_MAIN(TestVizKit)
#include "test_viz_kit.moc"
