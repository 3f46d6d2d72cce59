// The stage's plain geometry: frame sizing, zoom, time left, framing of cuts, the feed mockup's
// account, the logo's place, the toolbar's tooltips and the strip's compact switch.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/features/studio/stage/studio_framing.h"
#include "src/features/studio/stage/studio_stage_geometry.h"
#include "src/features/studio/stage/studio_text_layer_view.h"
#include "tests/features/studio/studio_test_metatypes.h"

#include <QApplication>
#include <QTest>

#include <cmath>

using namespace studio_stage;
using Layout = StageLayout;

// Checks the stage's pure calculations by feeding them fixed inputs and comparing the results with
// numbers worked out by hand. Most checks are table driven: a data slot fills typed columns, and
// its partner fetches one row, calls the function and compares. Apart from the zoom check, which
// goes through a composer controller, the calls are to plain functions and small value types, and
// the test class has no state that the checks share. The metatype declarations come first because
// Qt Test stores table cells as variants and can only hold types known to the meta-object system.
Q_DECLARE_METATYPE(StudioMode)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestStudioStageGeometry : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs these by name: layout_data runs first, then layout runs once for each row.
    // Renaming one slot without the other leaves the QFETCH calls with no table to read.
    void layout_data();
    void layout();
    void zoomSteps_data();
    void zoomSteps();
    void secondsLeft_data();
    void secondsLeft();
    void framing_data();
    void framing();
    // Slots without a _data partner run once and carry their own numbers.
    void framingDrag();
    void feedAccount_data();
    void feedAccount();
    void logoPlace_data();
    void logoPlace();
    void dragTag_data();
    void dragTag();
    void sourceAspectOfMissingSize();
    void extendAndSafeZones();
    void toggles_data();
    void toggles();
    void tabs();
    void compactSwitch();
    void texts();
};

// The rows cover how the flags outrank each other as well as the sizes. The frame is the largest
// one of the shown ratio that fits the free area, unless compare, the mockup or a zoom changes
// that.
void TestStudioStageGeometry::layout_data()
{
    QTest::addColumn<QSizeF>("stage");
    QTest::addColumn<StudioRatio>("shown");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("variants");
    QTest::addColumn<bool>("compare");
    QTest::addColumn<bool>("mockup");
    QTest::addColumn<std::optional<double>>("zoom");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("isCompare");
    QTest::addColumn<bool>("chrome");
    QTest::addColumn<int>("percent");
    // Free area 968 × 540 from a 1,000 × 700 stage.
    QTest::newRow("1000x700 square fit") << QSizeF(1000, 700) << StudioRatio::square << false << 4 << false << false
                                         << std::optional<double>() << QSize(540, 540) << false << false << 50;
    // Taking the same 32 and 160 margins off 100 × 100 would leave nothing, so a minimum of 120
    // applies. 120 of the 1080 master pixels is 11%.
    QTest::newRow("tiny stage: the 120 floor") << QSizeF(100, 100) << StudioRatio::square << false << 4 << false << false
                                               << std::optional<double>() << QSize(120, 120) << false << false << 11;
    // Two frames of 476 take 952 of the 968 free width and leave 16 between them. The zoom of 2.0
    // has no effect while comparing.
    QTest::newRow("compare wins over a zoom") << QSizeF(1000, 700) << StudioRatio::square << true << 4 << true << false
                                              << std::optional<double>(2.0) << QSize(476, 476) << true << false << 44;
    // The next two rows each take away one condition of compare, the variant count and then the
    // finished run. Both fall back to the ordinary 540 fit.
    QTest::newRow("compare needs two variants") << QSizeF(1000, 700) << StudioRatio::square << true << 1 << true << false
                                                << std::optional<double>() << QSize(540, 540) << false << false << 50;
    QTest::newRow("compare needs a finished run") << QSizeF(1000, 700) << StudioRatio::square << false << 4 << true << false
                                                  << std::optional<double>() << QSize(540, 540) << false << false << 50;
    // The post around the picture costs height: 419 is left of the 540, so about 121 goes to the
    // chrome.
    QTest::newRow("mockup on a square reserves the chrome") << QSizeF(1000, 700) << StudioRatio::square << true << 4 << false << true
                                                            << std::optional<double>() << QSize(419, 419) << false << true << 39;
    // The chrome needs more height than this stage has, so the subtraction would go below zero.
    // The frame stops at 0 × 0, which also shows that the 120 minimum is not applied to the
    // finished frame.
    QTest::newRow("mockup on a short stage: no negative frame") << QSizeF(400, 200) << StudioRatio::square << true << 4 << false << true
                                                                << std::optional<double>() << QSize(0, 0) << false << true << 0;
    // The mockup flag is on but chrome stays false, so the full height is used: 540 × 9 / 16 =
    // 303.75, cut down to 303.
    QTest::newRow("mockup on a vertical: no chrome") << QSizeF(1000, 700) << StudioRatio::vertical << true << 4 << false << true
                                                     << std::optional<double>() << QSize(303, 540) << false << false << 28;
    // A zoom scales the master, not the fit: 1080 × 1920 times 2 is far larger than the free area
    // and is not held back by it.
    QTest::newRow("zoomed 200% on a vertical") << QSizeF(1000, 700) << StudioRatio::vertical << true << 4 << false << false
                                               << std::optional<double>(2.0) << QSize(2160, 3840) << false << false << 200;
    QTest::newRow("zoomed 25% wide") << QSizeF(1000, 700) << StudioRatio::wide << true << 4 << false << false
                                     << std::optional<double>(0.25) << QSize(480, 270) << false << false << 25;
}

void TestStudioStageGeometry::layout()
{
    QFETCH(QSizeF, stage);
    QFETCH(StudioRatio, shown);
    QFETCH(bool, completed);
    QFETCH(int, variants);
    QFETCH(bool, compare);
    QFETCH(bool, mockup);
    QFETCH(std::optional<double>, zoom);
    QFETCH(QSize, frame);
    QFETCH(bool, isCompare);
    QFETCH(bool, chrome);
    QFETCH(int, percent);
    // The stage size goes through freeSize first, so each row tests the margins and the layout
    // together.
    const Layout layout = Layout::of({.shown = shown, .completed = completed, .variants = variants, .compare = compare,
                                      .mockup = mockup, .zoom = zoom},
                                     freeSize(stage));
    QCOMPARE(layout.frameSize, frame);
    QCOMPARE(layout.compare, isCompare);
    QCOMPARE(layout.chrome, chrome);
    // The percentage compares the laid-out width with the master's width and rounds to the
    // nearest: 419 / 1080 = 38.8% gives 39.
    QCOMPARE(zoomPercent(layout.frameSize.width(), shown), percent);
}

// Stepping starts from the percentage on screen, which need not be a stop. From 37 the next stop
// down is 25 and the next one up is 50, while from 50 itself the step moves on to 25 or 75.
void TestStudioStageGeometry::zoomSteps_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("step");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("out from a 37% fit") << 37 << -1 << std::optional<double>(0.25);
    QTest::newRow("in from a 37% fit") << 37 << 1 << std::optional<double>(0.5);
    QTest::newRow("out from a 50% fit") << 50 << -1 << std::optional<double>(0.25);
    QTest::newRow("in from a 50% fit") << 50 << 1 << std::optional<double>(0.75);
    QTest::newRow("in from 100%") << 100 << 1 << std::optional<double>(1.5);
    // An empty result means that the controller, which starts without a zoom, was left as it was.
    QTest::newRow("out at 25%: no stop") << 25 << -1 << std::optional<double>();
    QTest::newRow("in at 200%: no stop") << 200 << 1 << std::optional<double>();
}

void TestStudioStageGeometry::zoomSteps()
{
    QFETCH(int, percent);
    QFETCH(int, step);
    QFETCH(std::optional<double>, expected);
    // A fresh controller for each row keeps one row's zoom from leaking into the next.
    StudioComposerController c;
    // The controller takes a factor, not a percentage. Dividing by 100.0 keeps the fraction, where
    // integer division would turn 37 into 0.
    c.zoomBy(step, percent / 100.0);
    QCOMPARE(c.zoom(), expected);
    // The controls themselves stop at the ends.
    QCOMPARE(canZoomOut(percent), percent >= 26);
    QCOMPARE(canZoomIn(percent), percent <= 199);
}

// The estimate is the unfinished share of an expected run time. The image and edit rows both fit a
// whole run of 20 s: 20 at 0% and 10 at 50%.
void TestStudioStageGeometry::secondsLeft_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<StudioMode>("mode");
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("expected");
    QTest::newRow("video at 40% of 6 s") << 40.0 << StudioMode::video << 6 << 26;
    // The last second is held: neither 99.9% nor the 100% row below shows 0.
    QTest::newRow("video near the end") << 99.9 << StudioMode::video << 6 << 1;
    QTest::newRow("image at 0%") << 0.0 << StudioMode::image << 0 << 20;
    QTest::newRow("edit at 50%") << 50.0 << StudioMode::edit << 0 << 10;
    QTest::newRow("animate 5 s at 100%") << 100.0 << StudioMode::animate << 5 << 1;
}

void TestStudioStageGeometry::secondsLeft()
{
    QFETCH(double, progress);
    QFETCH(StudioMode, mode);
    QFETCH(int, duration);
    QFETCH(int, expected);
    // The namespace is needed here because this slot has the same name and would hide the free
    // function.
    QCOMPARE(studio_stage::secondsLeft(progress, mode, duration), expected);
}

// The visible window is a share of the source, and the focus is its centre, so the focus must stay
// half a window from each edge. With wx = 0.5625 / 1.5 = 0.375 it ranges from 0.1875 to 0.8125.
// Alignment maps that range to -1 to 1, and an axis with nothing to move gives 0.5 and 0.
void TestStudioStageGeometry::framing_data()
{
    QTest::addColumn<double>("source");
    QTest::addColumn<double>("frame");
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");
    QTest::addColumn<bool>("movesX");
    QTest::addColumn<bool>("movesY");
    QTest::addColumn<QPointF>("clamped");
    QTest::addColumn<QPointF>("alignment");
    // A landscape source in a 9:16 frame: wx = 0.375.
    QTest::newRow("landscape in 9:16, centre") << 1.5 << 0.5625 << 0.5 << 0.5 << true << false << QPointF(0.5, 0.5) << QPointF(0, 0);
    QTest::newRow("landscape in 9:16, right edge") << 1.5 << 0.5625 << 0.8125 << 0.2 << true << false << QPointF(0.8125, 0.5)
                                                   << QPointF(1, 0);
    QTest::newRow("landscape in 9:16, clamped") << 1.5 << 0.5625 << 0.95 << 0.5 << true << false << QPointF(0.8125, 0.5) << QPointF(1, 0);
    QTest::newRow("landscape in 9:16, left") << 1.5 << 0.5625 << 0.0 << 0.5 << true << false << QPointF(0.1875, 0.5) << QPointF(-1, 0);
    QTest::newRow("square in square") << 1.0 << 1.0 << 0.9 << 0.1 << false << false << QPointF(0.5, 0.5) << QPointF(0, 0);
    // A portrait source in a 1.91:1 frame: wy = 0.8 / 1.91; x always the centre.
    QTest::newRow("portrait in 1.91:1") << 0.8 << 1.91 << 0.1 << 0.0 << false << true << QPointF(0.5, 0.8 / 1.91 / 2) << QPointF(0, -1);
    // With the source read as 1.0 the whole picture fits the square frame, so neither axis moves
    // and the focus of 0.2 is replaced by the centre.
    QTest::newRow("a zero source counts as square") << 0.0 << 1.0 << 0.2 << 0.2 << false << false << QPointF(0.5, 0.5) << QPointF(0, 0);
    // NaN fails every ordered comparison, so plain minimum and maximum checks cannot be relied on
    // to catch it. It has to end up at 0.5.
    QTest::newRow("NaN focus goes to the centre") << 1.5 << 0.5625 << std::nan("") << 0.5 << true << false << QPointF(0.5, 0.5)
                                                  << QPointF(0, 0);
}

void TestStudioStageGeometry::framing()
{
    QFETCH(double, source);
    QFETCH(double, frame);
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(bool, movesX);
    QFETCH(bool, movesY);
    QFETCH(QPointF, clamped);
    QFETCH(QPointF, alignment);
    const StudioFraming framing(source, frame);
    QCOMPARE(framing.movesX(), movesX);
    QCOMPARE(framing.movesY(), movesY);
    const StudioFocus c = framing.clamp({fx, fy});
    // A relative comparison works here because no expected focus is 0; the smallest is 0.1875.
    QVERIFY(qFuzzyCompare(c.x, clamped.x()));
    QVERIFY(qFuzzyCompare(c.y, clamped.y()));
    const QPointF a = framing.alignment({fx, fy});
    // Alignments are often exactly 0, where qFuzzyCompare's relative tolerance shrinks to nothing,
    // so these use a fixed tolerance instead.
    QVERIFY2(std::abs(a.x() - alignment.x()) < 1e-9 && std::abs(a.y() - alignment.y()) < 1e-9,
             qPrintable(QStringLiteral("%1, %2").arg(a.x()).arg(a.y())));
}

void TestStudioStageGeometry::framingDrag()
{
    const StudioFraming framing(1.5, 0.5625);
    // 100 pixels to the right over a frame 200 wide moves the focus by -0.1875.
    const StudioFocus moved = framing.drag({0.5, 0.5}, QPointF(100, 40), QSizeF(200, 355));
    // The drag is half the frame's width, and the frame shows 0.375 of the source, so the focus
    // moves by 0.5 × 0.375 = 0.1875. The sign is negative because the picture follows the pointer:
    // pulling it right uncovers what lies to the left.
    QVERIFY(qFuzzyCompare(moved.x, 0.5 - 0.1875));
    QCOMPARE(moved.y, 0.5); // the vertical axis does not move
    // A long drag parks at the edge.
    QCOMPARE(framing.drag({0.5, 0.5}, QPointF(-5000, 0), QSizeF(200, 355)).x, 0.8125);
}

// The handle keeps lower-cased a to z and digits and drops the rest.
void TestStudioStageGeometry::feedAccount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("handle");
    QTest::newRow("Acme & Co. 2") << "Acme & Co. 2" << "A" << "acmeco2";
    QTest::newRow("empty") << "" << "?" << "";
    QTest::newRow("lower-case start") << "northline" << "N" << "northline";
    // Accented letters are removed, not replaced by their base letter: é and Ü vanish, which
    // leaves "caf" and "ber".
    QTest::newRow("accents dropped") << "Café Über" << "C" << "cafber";
}

void TestStudioStageGeometry::feedAccount()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QFETCH(QString, handle);
    QCOMPARE(feedInitial(name), initial);
    QCOMPARE(feedHandle(name), handle);
}

// The last column gives a shape, not a size. A missing, zero or negative side is replaced on its
// own, 400 for the width and 200 for the height, so a good side is kept: 500 with -3 counts as 500
// × 200.
void TestStudioStageGeometry::logoPlace_data()
{
    QTest::addColumn<std::optional<qint64>>("width");
    QTest::addColumn<std::optional<qint64>>("height");
    QTest::addColumn<QSizeF>("as");
    QTest::newRow("no stored size") << std::optional<qint64>() << std::optional<qint64>() << QSizeF(400, 200);
    QTest::newRow("only a width of 300") << std::optional<qint64>(300) << std::optional<qint64>() << QSizeF(300, 200);
    QTest::newRow("zero width and height") << std::optional<qint64>(0) << std::optional<qint64>(0) << QSizeF(400, 200);
    QTest::newRow("negative height") << std::optional<qint64>(500) << std::optional<qint64>(-3) << QSizeF(500, 200);
    QTest::newRow("square logo") << std::optional<qint64>(64) << std::optional<qint64>(64) << QSizeF(64, 64);
}

void TestStudioStageGeometry::logoPlace()
{
    QFETCH(std::optional<qint64>, width);
    QFETCH(std::optional<qint64>, height);
    QFETCH(QSizeF, as);
    const QSizeF canvas(540, 540);
    const QRectF place = logoRect(canvas, width, height);
    // Checked before the ratio below, which divides by the height.
    QVERIFY(std::isfinite(place.width()) && std::isfinite(place.height()) && place.width() > 0 && place.height() > 0);
    QVERIFY(QRectF(QPointF(0, 0), canvas).contains(place));
    // Only the proportions are compared, so the logo's scale on the canvas can change without
    // breaking this.
    QVERIFY(std::abs(place.width() / place.height() - as.width() / as.height()) < 1e-6);
}

// The text handle's "TEXT · DRAG" tag (70 × 16 here) on a 300 × 200 frame: above the handle
// where there is room, below it when the handle is at the frame's top, inside its top when the
// frame has room for neither, and never out at the sides.
void TestStudioStageGeometry::dragTag_data()
{
    QTest::addColumn<QRectF>("handle");
    QTest::addColumn<QRectF>("tag");
    // The tag keeps a gap of 4 and lines up with the handle's left edge: 80 - 16 - 4 = 60.
    QTest::newRow("room above") << QRectF(40, 80, 120, 40) << QRectF(40, 60, 70, 16);
    // Above would start at 4 - 20 = -16, outside the frame, so the tag goes 4 under the handle's
    // bottom edge: 44 + 4 = 48.
    QTest::newRow("at the top") << QRectF(40, 4, 120, 40) << QRectF(40, 48, 70, 16);
    // Above would start at -20 and below at 204, past the 200 high frame, so the tag sits 4 inside
    // the handle's top.
    QTest::newRow("whole frame") << QRectF(0, 0, 300, 200) << QRectF(0, 4, 70, 16);
    // The furthest left edge that still fits is 300 - 70 = 230.
    QTest::newRow("past the right side") << QRectF(260, 80, 60, 40) << QRectF(230, 60, 70, 16);
    QTest::newRow("past the left side") << QRectF(-6, 80, 60, 40) << QRectF(0, 60, 70, 16);
}

void TestStudioStageGeometry::dragTag()
{
    QFETCH(QRectF, handle);
    QFETCH(QRectF, tag);
    QCOMPARE(StudioTextLayerView::tagRect(handle, QSizeF(70, 16), QSizeF(300, 200)), tag);
}

void TestStudioStageGeometry::sourceAspectOfMissingSize()
{
    StudioJobOutput output;
    // With no stored size the aspect comes from the ratio passed in, here 4:5 = 0.8.
    QCOMPARE(sourceAspect(output, StudioRatio::portrait), 0.8);
    output.width = 0;
    output.height = 1080;
    // One bad side is enough to fall back, although the height is a real 1080; dividing would give
    // an aspect of 0.
    QCOMPARE(sourceAspect(output, StudioRatio::square), 1.0); // a stored 0 is missing
    output.width = 1920;
    QCOMPARE(sourceAspect(output, StudioRatio::square), 1920.0 / 1080);
}

void TestStudioStageGeometry::extendAndSafeZones()
{
    // A square master inside a 9:16 frame of 180 × 320: full width, 180 high, centred.
    QCOMPARE(extendOutline(QSizeF(180, 320), StudioRatio::square, StudioRatio::vertical), QRectF(0, 70, 180, 180));
    // A vertical master inside a wide frame: 9/16 of the height wide, centred.
    const QRectF tall = extendOutline(QSizeF(320, 180), StudioRatio::vertical, StudioRatio::wide);
    QVERIFY(qFuzzyCompare(tall.width(), 180 * 0.5625));
    QVERIFY(qFuzzyCompare(tall.center().x(), 160));
    // On this size the bands are 14% of the height at the top, 35% at the bottom and 6% of the
    // width at each side. The side bands run only from 140 to 650, so no corner is covered twice.
    const SafeZones zones = safeZones(QSizeF(300, 1000));
    QCOMPARE(zones.top, QRectF(0, 0, 300, 140));
    QCOMPARE(zones.bottom, QRectF(0, 650, 300, 350));
    QCOMPARE(zones.left, QRectF(0, 140, 18, 510));
    QCOMPARE(zones.right, QRectF(282, 140, 18, 510));
}

// The toggle column is an index cast to StageToggle: 0 is compare, 1 the mockup and 2 the safe
// zones. Reordering that enum would make these rows test the wrong button.
void TestStudioStageGeometry::toggles_data()
{
    QTest::addColumn<int>("toggle");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("variants");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("tooltip");
    // Four variants are given so that the unfinished run is the only possible reason for the
    // disabled state.
    QTest::newRow("compare before a run") << 0 << false << 4 << false << "Compare \u2014 available once a run finishes";
    QTest::newRow("safe zones before a run") << 2 << false << 4 << false << "Safe zones \u2014 available once a run finishes";
    QTest::newRow("compare with one variant") << 0 << true << 1 << false << "Compare needs two or more variants";
    // The same single variant that blocks compare leaves the mockup enabled, so the count matters
    // to compare alone.
    QTest::newRow("mockup with one variant") << 1 << true << 1 << true << "Mockup \u2014 See it inside a feed post";
    QTest::newRow("compare") << 0 << true << 2 << true << "Compare \u2014 Two variants side by side";
    QTest::newRow("safe zones") << 2 << true << 4 << true << "Safe zones \u2014 Where Stories and Reels UI covers a 9:16 frame";
}

void TestStudioStageGeometry::toggles()
{
    QFETCH(int, toggle);
    QFETCH(bool, completed);
    QFETCH(int, variants);
    QFETCH(bool, enabled);
    QFETCH(QString, tooltip);
    const ToggleState state = toggleState(StageToggle(toggle), completed, variants);
    QCOMPARE(state.enabled, enabled);
    QCOMPARE(state.tooltip, tooltip);
}

void TestStudioStageGeometry::tabs()
{
    const QList<StudioRendition> renditions{{StudioRatio::square, {}, 3, AdaptMethod::native},
                                            {StudioRatio::portrait, {}, 2, AdaptMethod::crop},
                                            {StudioRatio::vertical, {}, 4, AdaptMethod::crop}};
    // While the flag is false the renditions are ignored, and a second ratio equal to the first
    // adds no second tab.
    QCOMPARE(ratioTabs(StudioRatio::square, StudioRatio::square, false, renditions), QList<StudioRatio>{StudioRatio::square});
    QCOMPARE(ratioTabs(StudioRatio::square, StudioRatio::vertical, false, renditions),
             (QList<StudioRatio>{StudioRatio::square, StudioRatio::vertical}));
    // With the flag true the renditions add their ratios in order, and square is not repeated
    // although it is also a rendition.
    QCOMPARE(ratioTabs(StudioRatio::square, StudioRatio::square, true, renditions),
             (QList<StudioRatio>{StudioRatio::square, StudioRatio::portrait, StudioRatio::vertical}));
    // Wide has no rendition, yet it still gets a tab at the end because it is the ratio passed as
    // the second argument.
    QCOMPARE(ratioTabs(StudioRatio::square, StudioRatio::wide, true, renditions),
             (QList<StudioRatio>{StudioRatio::square, StudioRatio::portrait, StudioRatio::vertical, StudioRatio::wide}));
}

void TestStudioStageGeometry::compactSwitch()
{
    const QStringList all{QStringLiteral("Save with text"), QStringLiteral("Add to campaign"), QStringLiteral("Download"),
                          QStringLiteral("Placement board")};
    QVERIFY(compactStrip(300, all, 56));
    QVERIFY(!compactStrip(2000, all, 56));
    // Fewer buttons fit in less: somewhere between, the switch flips once.
    int flip = -1;
    // The turning point is searched for in steps of 10 instead of being written down, so the test
    // does not depend on one exact strip width.
    for (int w = 300; w <= 2000; w += 10)
        if (!compactStrip(w, all, 56)) {
            flip = w;
            break;
        }
    // This also fails when no width switched, since flip is then still -1.
    QVERIFY(flip > 300);
    // At the width where four buttons only just fit, a single one must fit too.
    QVERIFY(!compactStrip(flip, {QStringLiteral("Download")}, 56));
    QVERIFY(compactStrip(flip - 20, all, 56));
}

void TestStudioStageGeometry::texts()
{
    QCOMPARE(draftLine(StudioRatio::portrait, 4), QStringLiteral("4:5 \u00B7 1080\u00D71350 master \u00B7 4 variants"));
    QCOMPARE(draftLine(StudioRatio::square, 1), QStringLiteral("1:1 \u00B7 1080\u00D71080 master \u00B7 1 variant"));
    // The first number picks the wording of the shot, and the duration appears only for the video
    // below, not for this image.
    QCOMPARE(placeholderText(5, StudioMode::image, 0, StudioRatio::square),
             QStringLiteral("product shot \u00B7 top-down, natural props\n1:1"));
    QCOMPARE(placeholderText(2, StudioMode::video, 6, StudioRatio::vertical),
             QStringLiteral("video \u00B7 6s \u00B7 in hand, soft shadow\n9:16"));
    // The longer side is 56 and the shorter one is rounded up here: 56 × 9 / 16 = 31.5 gives 32,
    // unlike the stage frame, which cuts 303.75 down to 303.
    QCOMPARE(thumbnailSize(StudioRatio::vertical), QSize(32, 56));
    QCOMPARE(thumbnailSize(StudioRatio::wide), QSize(56, 32));
    QCOMPARE(masterPixels(StudioRatio::link), QSize(1200, 628));
}

// The macro creates the application object and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestStudioStageGeometry)
#include "test_studio_stage_geometry.moc"
