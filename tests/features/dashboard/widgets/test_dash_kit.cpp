/*
 * Exercises the small parts the dashboard is built from: pills, sparklines, hatching, dashed
 * outlines, pace bars, buttons, rolling text, loading placeholders, card frames and rows that
 * scale to fit. Layout rules are checked as plain functions against worked numbers; other tests
 * show real widgets, send them clicks, keys or hide events and read their state back. Painting is
 * checked by rendering into images filled with a known colour, then reading pixels or comparing
 * whole pictures. No state passes from one test to another.
 */
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_frame.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_painters.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/features/dashboard/widgets/pacing_bodies.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/rolling_number.h"

#include "src/design/brisko_type.h"
#include "tests/features/dashboard/widgets/dash_values.h"

#include <QDialog>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

Q_DECLARE_METATYPE(DashTokens::Tone)

class TestDashKit : public QObject {
    Q_OBJECT
private slots:
    void deltaPill_data();
    void deltaPill();
    void sparkPoints_data();
    void sparkPoints();
    void hatchCoversTheBoxEdgeToEdge();
    void dashesWalkTheOutline();
    void paceGeometry();
    void buttonMetricsByHeight();
    void controlsWithoutAnAction();
    void rollingTextKeysDigitsFromTheEnd();
    void oneClockForManyBlocks();
    void clockRestsWithNothingToShimmer();
    void loadingLayoutRows_data();
    void loadingLayoutRows();
    void cardSkeletonBlocks();
    void frameInEditMode();
    void titleRowSplit_data();
    void titleRowSplit();
    void sizeSwitch();
    void sizeSwitchByKeys();
    void shrunkButtonKeepsItsWholeLabel_data();
    void shrunkButtonKeepsItsWholeLabel();
    void fitRowShrinksNeverGrows();
    void fitRowShrinksCompositeViews();
};

// Direction says which way is good: 1 for a rise, -1 for a fall, 0 for neither. Tone is good when
// the change and the direction share a sign and bad when they differ, but only once the change is
// large enough to round to 0.1; text and arrow follow the sign alone.
void TestDashKit::deltaPill_data()
{
    QTest::addColumn<std::optional<double>>("delta");
    QTest::addColumn<int>("direction");
    QTest::addColumn<DashTokens::Tone>("tone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("arrow");
    QTest::newRow("small rise is neutral") << std::optional<double>(0.04) << 1 << DashTokens::Tone::neutral << "+0.0%" << "arrow-up";
    QTest::newRow("0.05 up, up is good") << std::optional<double>(0.05) << 1 << DashTokens::Tone::good << "+0.1%" << "arrow-up";
    QTest::newRow("fall of a cost is good") << std::optional<double>(-12.34) << -1 << DashTokens::Tone::good << "\u221212.3%" << "arrow-down";
    QTest::newRow("spend has no better way") << std::optional<double>(30) << 0 << DashTokens::Tone::neutral << "+30.0%" << "arrow-up";
    // The sign survives rounding: -0.04 still reads as minus zero with an arrow down. The minus is
    // U+2212, not a hyphen, so the text must match that character.
    QTest::newRow("CPA down 0.04 is neutral") << std::optional<double>(-0.04) << -1 << DashTokens::Tone::neutral << "\u22120.0%" << "arrow-down";
    QTest::newRow("CPA down 0.05 is good") << std::optional<double>(-0.05) << -1 << DashTokens::Tone::good << "\u22120.1%" << "arrow-down";
    QTest::newRow("ROAS down 12 is bad") << std::optional<double>(-12) << 1 << DashTokens::Tone::bad << "\u221212.0%" << "arrow-down";
    QTest::newRow("zero reads plus") << std::optional<double>(0) << 1 << DashTokens::Tone::neutral << "+0.0%" << "arrow-up";
    QTest::newRow("no change") << std::optional<double>() << 1 << DashTokens::Tone::none << "—" << "";
}

void TestDashKit::deltaPill()
{
    QFETCH(std::optional<double>, delta);
    QFETCH(int, direction);
    QFETCH(DashTokens::Tone, tone);
    QFETCH(QString, text);
    QFETCH(QString, arrow);
    const DeltaPill pill(delta, direction);
    QCOMPARE(pill.tone(), tone);
    QCOMPARE(pill.text(), text);
    QCOMPARE(DeltaPill::arrow(delta), arrow);
}

// In the 100 by 40 box the line keeps 2 pixels clear above and below, so the lowest value is at y
// 38 and the highest at y 2.
void TestDashKit::sparkPoints_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("none") << Values{} << QList<QPointF>{};
    QTest::newRow("one") << Values{5.0} << QList<QPointF>{};
    QTest::newRow("one present among gaps") << Values{std::nullopt, 4.0, std::nullopt} << QList<QPointF>{};
    // x comes from the place in the whole list with gaps counted: the third of three is at 2 / 2 *
    // 100 = 100, not moved up next to the first.
    QTest::newRow("gap keeps its place") << Values{1.0, std::nullopt, 3.0} << QList<QPointF>{{0, 38}, {100, 2}};
    // All values equal means a range of zero, which can't be divided by; the line rests at the
    // lowest height instead.
    QTest::newRow("flat sits 2 above the bottom") << Values{2.0, 2.0, 2.0} << QList<QPointF>{{0, 38}, {50, 38}, {100, 38}};
    QTest::newRow("rise") << Values{0.0, 5.0, 10.0} << QList<QPointF>{{0, 38}, {50, 20}, {100, 2}};
}

void TestDashKit::sparkPoints()
{
    QFETCH(Values, values);
    QFETCH(QList<QPointF>, points);
    // The leading :: reaches the free function, since the test method of the same name hides it
    // inside the class.
    QCOMPARE(::sparkPoints(values, QSizeF(100, 40)), points);

    // A flat series with a fill leaves a band 2 pixels high under the line.
    if (QTest::currentDataTag() == QByteArray("flat sits 2 above the bottom")) {
        QImage image(100, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintSparkline(p, image.size(), values, Qt::black, QColor(Qt::red));
        p.end();
        QCOMPARE(QColor(image.pixel(50, 39)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(50, 30)), QColor(Qt::white));
    }
}

// Lines start one box height to the left, at x -40, and rise at 45 degrees, so the first just
// touches the top left corner. With a step of 16 the starts run -40, -24 and so on to 136, the
// last below 100 + 40.
void TestDashKit::hatchCoversTheBoxEdgeToEdge()
{
    const QList<QLineF> lines = dashHatchLines(QSizeF(100, 40));
    QCOMPARE(lines.first(), QLineF(-40, 40, 0, 0));
    QCOMPARE(lines.at(1).x1() - lines.at(0).x1(), 16.0);
    QVERIFY(lines.last().x1() < 140 && lines.last().x1() + 16 >= 140);

    // Painted into a larger image, nothing lands outside the box.
    QImage image(140, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintDashHatch(p, QRectF(20, 20, 100, 40), Qt::blue, Qt::red);
    p.end();
    for (int x = 0; x < 140; ++x) {
        QCOMPARE(QColor(image.pixel(x, 19)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(x, 60)), QColor(Qt::white));
    }
    QVERIFY(QColor(image.pixel(20, 20)) != QColor(Qt::white));
    QVERIFY(QColor(image.pixel(119, 59)) != QColor(Qt::white));
}

void TestDashKit::dashesWalkTheOutline()
{
    QPainterPath line(QPointF(0, 0));
    line.lineTo(23, 0);
    // Five drawn and four skipped repeat every 9, so dashes cover 0 to 5, 9 to 14 and 18 to 23.
    const QList<QPainterPath> dashes = dashesAlong(line, 5, 4);
    QCOMPARE(dashes.size(), 3);                               // at 0, 9, 18
    QCOMPARE(dashes.at(0).pointAtPercent(0), QPointF(0, 0));
    QCOMPARE(dashes.at(1).pointAtPercent(0), QPointF(9, 0));
    QCOMPARE(dashes.at(2).pointAtPercent(1), QPointF(23, 0)); // cut at the end

    const QPainterPath outline = dashedBorderOutline(QSizeF(100, 40));
    const QList<QPainterPath> border = dashesAlong(outline, 5, 4);
    // A dash starts at each multiple of 9 below the length, which makes ceil(length / 9) of them,
    // the last possibly shorter than 5.
    QCOMPARE(border.size(), int(std::ceil(outline.length() / 9)));
    QVERIFY((border.first().pointAtPercent(0) - outline.pointAtPercent(0)).manhattanLength() < 0.01);
    QVERIFY(border.last().length() <= 5.01);
}

void TestDashKit::paceGeometry()
{
    // Arguments are the box, the filled share, the share at which the mark stands and the bar's
    // height. The bar is centred: (16 - 8) / 2 = 4.
    const PaceGeometry empty = ::paceGeometry(QSizeF(200, 16), 0, 1.0, 8);
    QCOMPARE(empty.track, QRectF(0, 4, 200, 8));
    // Nothing filled gives no rectangle, not one of zero width, so callers must test it before
    // use.
    QVERIFY(!empty.filled);
    QCOMPARE(*empty.mark, QRectF(199, 0, 2, 16)); // centred on the right edge
    const PaceGeometry half = ::paceGeometry(QSizeF(200, 16), 0.5, 0.25, 8);
    QCOMPARE(*half.filled, QRectF(0, 4, 100, 8));
    QCOMPARE(half.mark->center().x(), 50.0);
    QVERIFY(!::paceGeometry(QSizeF(200, 16), 0.5, std::nullopt, 8).mark); // a goal without a pace mark

    // The tiles' bar is this painter: what it shows is what the painter draws for the same inputs.
    for (const std::optional<double> mark : {std::optional<double>(0.4), std::optional<double>()}) {
        PaceBar bar(0.3, mark, 6, PaceBar::Tone::amber);
        bar.resize(200, 14);
        QImage shown(bar.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so the picture holds just what the
        // bar paints and can equal the one painted directly on transparent.
        bar.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage painted(bar.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        QPainter p(&painted);
        const DashTokens t = DashTokens::of(&bar);
        paintPace(p, QSizeF(bar.size()), 0.3, mark, 6, PaceBar::colorOf(PaceBar::Tone::amber, t.dark), t.track(), t.strongInk());
        p.end();
        QCOMPARE(shown, painted);
    }
}

void TestDashKit::buttonMetricsByHeight()
{
    // 30 is the height at which a button gets its larger corner and label; 29 already uses the
    // smaller pair.
    QCOMPARE(DashButton::radiusFor(30), 8.0);
    QCOMPARE(DashButton::labelSizeFor(30), 12.5);
    QCOMPARE(DashButton::radiusFor(29), 7.0);
    QCOMPARE(DashButton::labelSizeFor(29), 12.0);
    DashButton tall(QStringLiteral("Go"), {}, {.height = 30});
    DashButton short_(QStringLiteral("Go"), {}, {.height = 26});
    QCOMPARE(tall.sizeHint().height(), 30);
    QCOMPARE(short_.sizeHint().height(), 26);
    QVERIFY(tall.sizeHint().width() > short_.sizeHint().width()); // larger text
}

void TestDashKit::controlsWithoutAnAction()
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    int taps = 0;
    // An empty callback makes a control inert: it can be clicked and hovered, but no action runs.
    auto *inert = new DashButton(QStringLiteral("Approve"), {}, {.primary = true});
    auto *live = new DashButton(QStringLiteral("Approve"), [&] { ++taps; }, {.primary = true, .active = true});
    auto *link = new DashLink(QStringLiteral("Reject"), {});
    auto *icon = new DashIconButton(QStringLiteral("x"), {}, {.toolTip = QStringLiteral("Remove widget")});
    for (QWidget *w : {static_cast<QWidget *>(inert), static_cast<QWidget *>(live), static_cast<QWidget *>(link), static_cast<QWidget *>(icon)})
        layout->addWidget(w);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QCOMPARE(inert->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(icon->cursor().shape(), Qt::PointingHandCursor); // always, even inert
    QCOMPARE(live->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(inert, Qt::LeftButton);
    QVERIFY(!inert->tap());
    QTest::mouseClick(live, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QCOMPARE(icon->toolTip(), QStringLiteral("Remove widget"));

    // The look is the same with or without an action; a primary button ignores "active".
    QCOMPARE(inert->currentFill(), live->currentFill());
    QCOMPARE(live->currentFill(), DashTokens::of(live).strongInk());
    // The enter event is sent by hand, so hover doesn't depend on where the real pointer is. The
    // three points are the local, window and screen positions.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(inert, &enter);
    QVERIFY(inert->isHovered());
    QCOMPARE(inert->currentFill(), DashTokens::of(inert).primaryHoverFill());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(inert, &leave);
    QVERIFY(!inert->isHovered());
}

void TestDashKit::rollingTextKeysDigitsFromTheEnd()
{
    QWidget host;
    auto *text = new RollingText(QStringLiteral("$1,234"), BriskoType::mono(22), &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Four digits, keyed 1 (the ones) to 5 (the thousands); "$" and "," are plain text.
    QCOMPARE(text->digitAt(1)->target, 4);
    QCOMPARE(text->digitAt(2)->target, 3);
    QCOMPARE(text->digitAt(3)->target, 2);
    QVERIFY(!text->digitAt(4)); // the comma
    QCOMPARE(text->digitAt(5)->target, 1);
    QVERIFY(!text->digitAt(6)); // the dollar sign
    QVERIFY(!text->digitAt(1)->rolling); // first appearance: at rest
    QCOMPARE(text->lineHeight(), 22 * 1.15);

    // The key counts characters from the end, so going from six characters to one leaves the ones
    // digit with key 1. Its old value is known, so it can roll; the other keys vanish.
    text->setText(QStringLiteral("9"));
    QCOMPARE(text->digitAt(1)->target, 9);
    QVERIFY(text->digitAt(1)->rolling); // the ones digit kept its place and rolls 4 -> 9
    QVERIFY(!text->digitAt(2));
    QTRY_VERIFY(!text->digitAt(1)->rolling);
    QCOMPARE(text->digitAt(1)->shown, 9.0);

    text->setText(QStringLiteral("10"));
    QVERIFY(text->digitAt(1)->rolling);   // 9 -> 0
    QCOMPARE(text->digitAt(1)->target, 0);
    // Key 2 had no digit while the text was 9, so there is nothing to roll from and it appears at
    // its value.
    QVERIFY(!text->digitAt(2)->rolling);  // the new tens digit at rest
    QCOMPARE(text->digitAt(2)->shown, 1.0);

    // Narrower than its text, the line is scaled down, never up.
    text->resize(text->sizeHint().width() * 2, text->sizeHint().height());
    QCOMPARE(text->drawScale(), 1.0);
    text->resize(text->sizeHint().width() / 2, text->sizeHint().height());
    QVERIFY(text->drawScale() < 0.6);
}

void TestDashKit::oneClockForManyBlocks()
{
    auto *page = new QWidget;
    DashShimmerScope *scope = DashShimmerScope::install(page);
    // A second install on the same page hands back the first scope, so calling it twice doesn't
    // add a second clock.
    QCOMPARE(DashShimmerScope::install(page), scope);
    auto *column = new QVBoxLayout(page);
    auto *card = new QWidget;
    auto *inner = new QVBoxLayout(card);
    QList<ShimmerBlock *> blocks;
    for (int i = 0; i < 6; ++i) {
        blocks << dashSkeleton(100, 12, 4);
        inner->addWidget(blocks.last());
    }
    column->addWidget(card);
    column->addWidget(new DashLoadingLayout(6, false));
    page->resize(1240, 900);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    for (ShimmerBlock *block : page->findChildren<ShimmerBlock *>()) {
        QCOMPARE(block->scope(), scope);
        QVERIFY(!block->ownsScope());
    }
    // One running animation drives every block of the page.
    QCOMPARE(page->findChildren<QVariantAnimation *>().size(), 1);
    QCOMPARE(scope->clock()->duration(), DashShimmerScope::kCycleMs);
    QCOMPARE(scope->clock()->loopCount(), -1);
    QCOMPARE(scope->clock()->state(), QAbstractAnimation::Running);

    // A block outside any scope (in a dialog) runs a clock of its own and still shimmers.
    QDialog dialog;
    auto *loose = dashSkeleton(80, 10, 4, &dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(loose->ownsScope());
    QVERIFY(loose->scope() != scope);
    QCOMPARE(loose->scope()->clock()->state(), QAbstractAnimation::Running);

    // The clock ends with its scope.
    QPointer<QVariantAnimation> clock = scope->clock();
    delete card;
    QVERIFY(clock);
    delete page;
    QVERIFY(!clock);
}

// A settled page shows no placeholder: its clock rests instead of waking the program 60 times a
// second, and runs again when a placeholder shows.
void TestDashKit::clockRestsWithNothingToShimmer()
{
    QWidget page;
    DashShimmerScope *scope = DashShimmerScope::install(&page);
    auto *column = new QVBoxLayout(&page);
    ShimmerBlock *a = dashSkeleton(100, 12, 4);
    ShimmerBlock *b = dashSkeleton(100, 12, 4);
    column->addWidget(a);
    column->addWidget(b);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(scope->clock()->state(), QAbstractAnimation::Running);
    a->hide();
    QCOMPARE(scope->clock()->state(), QAbstractAnimation::Running); // b still shimmers
    // Destroying a visible block has to count as much as hiding it, or the clock would run on for
    // a block that is gone.
    delete b;
    QCOMPARE(scope->clock()->state(), QAbstractAnimation::Paused);
    a->show();
    QCOMPARE(scope->clock()->state(), QAbstractAnimation::Running);
    page.hide(); // the page's section left
    QCOMPARE(scope->clock()->state(), QAbstractAnimation::Paused);
}

// Narrow rows hold up to three cards and the last takes what is left, so four become 3 and 1. Wide
// puts them all in one row, and no cards make no rows.
void TestDashKit::loadingLayoutRows_data()
{
    QTest::addColumn<int>("kpis");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("four narrow") << 4 << true << QList<int>{3, 1};
    QTest::newRow("four wide") << 4 << false << QList<int>{4};
    QTest::newRow("six narrow") << 6 << true << QList<int>{3, 3};
    QTest::newRow("none") << 0 << false << QList<int>{};
}

void TestDashKit::loadingLayoutRows()
{
    QFETCH(int, kpis);
    QFETCH(bool, narrow);
    QFETCH(QList<int>, rows);
    QCOMPARE(DashLoadingLayout::kpiRows(kpis, narrow), rows);
    // The block count doesn't depend on the row split. Four cards make 12 + 2 + 12 = 26 blocks,
    // and with none the chart and the cards below still give 14.
    DashLoadingLayout layout(kpis, narrow);
    QCOMPARE(layout.kpiPerRow(), kpis == 0 ? 0 : (narrow ? 3 : kpis));
    // Three blocks per KPI card, two in the chart card, four in each of the three cards below.
    QCOMPARE(layout.findChildren<ShimmerBlock *>().size(), 3 * kpis + 2 + 3 * 4);
}

void TestDashKit::cardSkeletonBlocks()
{
    DashCardSkeleton skeleton(3, true);
    skeleton.resize(300, 200);
    skeleton.show();
    QVERIFY(QTest::qWaitForWindowExposed(&skeleton));
    const QList<ShimmerBlock *> blocks = skeleton.findChildren<ShimmerBlock *>();
    QCOMPARE(blocks.size(), 4);
    QCOMPARE(blocks.at(0)->height(), 12);
    // The widget fills the width its layout gives it and only 45 % of that is the block, so
    // blockRect() is what has to be measured.
    QCOMPARE(blocks.at(0)->blockRect().width(), 0.45 * blocks.at(0)->width());
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(blocks.at(i)->height(), 36);
        // bottom() is the last pixel row inside the block, so another 1 comes off. With a block at
        // 36 to 47 and the next at 60, the gap is 60 - 47 - 1 = 12.
        QCOMPARE(blocks.at(i)->y() - blocks.at(i - 1)->geometry().bottom() - 1, 12);
    }
}

// A subtitle costs a gap of 8, so 208 leaves 200 to share. Texts that both fit keep their widths;
// otherwise a title may claim 3/5 and a subtitle 2/5, here 120 and 80, and whatever one side
// doesn't need goes to the other.
void TestDashKit::titleRowSplit_data()
{
    QTest::addColumn<qreal>("room");
    QTest::addColumn<qreal>("title");
    QTest::addColumn<qreal>("subtitle"); // below 0: none
    QTest::addColumn<qreal>("titleWidth");
    QTest::addColumn<qreal>("subtitleWidth");
    QTest::newRow("no subtitle, room") << 100.0 << 50.0 << -1.0 << 50.0 << 0.0;
    QTest::newRow("no subtitle, cut") << 100.0 << 150.0 << -1.0 << 100.0 << 0.0;
    QTest::newRow("both fit") << 208.0 << 120.0 << 60.0 << 120.0 << 60.0;
    // 170 + 55 is more than 200, but 55 is under the subtitle's 80, so the title gets 200 - 55 =
    // 145.
    QTest::newRow("a short subtitle leaves its rest to the title") << 208.0 << 170.0 << 55.0 << 145.0 << 55.0;
    QTest::newRow("a short title leaves its rest to the subtitle") << 208.0 << 80.0 << 150.0 << 80.0 << 120.0;
    QTest::newRow("both long: 3 to 2") << 208.0 << 300.0 << 300.0 << 120.0 << 80.0;
    QTest::newRow("no room") << 4.0 << 50.0 << 20.0 << 0.0 << 0.0;
}

void TestDashKit::titleRowSplit()
{
    QFETCH(qreal, room);
    QFETCH(qreal, title);
    QFETCH(qreal, subtitle);
    QFETCH(qreal, titleWidth);
    QFETCH(qreal, subtitleWidth);
    const auto [t, s] = DashFrame::splitTitleRow(room, title, subtitle < 0 ? std::nullopt : std::optional<qreal>(subtitle));
    QCOMPARE(t, titleWidth);
    QCOMPARE(s, subtitleWidth);
}

void TestDashKit::frameInEditMode()
{
    int removed = 0;
    QList<int> spans;
    auto *action = new DashButton(QStringLiteral("Export"), [] {}, {});
    DashFrame editing({.icon = QStringLiteral("history"), .title = QStringLiteral("Recent changes"),
                       .actions = {action}, .linkLabel = QStringLiteral("View all"), .editing = true, .span = 6,
                       .onSpan = [&](int span) { spans << span; }, .onRemove = [&] { ++removed; }},
                      new QWidget);
    QVERIFY(editing.sizeSwitch() && editing.removeButton());
    QVERIFY(!editing.actionsRow() && !editing.link()); // hidden in edit mode
    QCOMPARE(editing.removeButton()->toolTip(), QStringLiteral("Remove widget"));
    editing.removeButton()->tap();
    QCOMPARE(removed, 1);

    // Outside edit mode, actions wider than 0.65 of the header shrink instead of overflowing.
    QList<QWidget *> wide;
    for (int i = 0; i < 5; ++i)
        wide << new DashButton(QStringLiteral("A long action %1").arg(i), [] {}, {});
    DashFrame frame({.icon = QStringLiteral("history"), .title = QStringLiteral("Recent changes"), .actions = wide}, new QWidget);
    frame.resize(400, 200);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.actionsRow()->width() <= DashFrame::actionsWidthFor(400 - 24));
    QVERIFY(frame.actionsRow()->currentScale() < 1);
    QVERIFY(frame.actionsRow()->geometry().right() <= frame.width() - 10);
}

void TestDashKit::sizeSwitch()
{
    QList<int> spans;
    DashSizeSwitch sizes(6, [&](int span) { spans << span; });
    // Options are at index 0 to 3 for spans 4, 6, 8 and 12, so 6 raises index 1.
    QCOMPARE(sizes.raisedIndex(), 1);
    QCOMPARE(DashSizeSwitch::labelOf(sizes.span()), QStringLiteral("M"));
    sizes.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sizes));
    QTest::mouseClick(&sizes, Qt::LeftButton, {}, sizes.optionRect(1).center().toPoint());
    QTest::mouseClick(&sizes, Qt::LeftButton, {}, sizes.optionRect(3).center().toPoint());
    QCOMPARE(spans, (QList<int>{6, 12})); // also the current one
    QCOMPARE(DashSizeSwitch(5, {}).raisedIndex(), -1);
}

// One Tab stop: the ring starts on the raised option, the arrows move it, Return chooses.
void TestDashKit::sizeSwitchByKeys()
{
    QList<int> spans;
    DashSizeSwitch sizes(6, [&](int span) { spans << span; });
    sizes.show();
    // Keys go to the focused widget, and focus needs an active window, so waiting for exposure
    // wouldn't be enough.
    QVERIFY(QTest::qWaitForWindowActive(&sizes));
    QCOMPARE(sizes.focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    sizes.setFocus(Qt::TabFocusReason);
    // From 6, Right moves to 8 and Return chooses it, End and Space choose 12, Home moves to 4,
    // where Left stays, and Enter chooses 4. Moving alone calls nothing, so seven keys give three
    // calls.
    QTest::keyClick(&sizes, Qt::Key_Right);
    QTest::keyClick(&sizes, Qt::Key_Return);
    QTest::keyClick(&sizes, Qt::Key_End);
    QTest::keyClick(&sizes, Qt::Key_Space);
    QTest::keyClick(&sizes, Qt::Key_Home);
    QTest::keyClick(&sizes, Qt::Key_Left); // no wrapping
    QTest::keyClick(&sizes, Qt::Key_Enter);
    QCOMPARE(spans, (QList<int>{8, 12, 4}));
}

// A button with a trailing view, shrunk by its row: the label keeps the room it has at scale 1
// (the painter shrinks it), never cut to "vs Impressio…".
void TestDashKit::shrunkButtonKeepsItsWholeLabel_data()
{
    QTest::addColumn<qreal>("scale");
    for (const qreal scale : {1.0, 0.95, 0.89, 0.85, 0.7, 0.5})
        QTest::newRow(qPrintable(QString::number(scale))) << scale;
}

void TestDashKit::shrunkButtonKeepsItsWholeLabel()
{
    QFETCH(qreal, scale);
    DashButton button(QStringLiteral("vs Impressions"), [] {}, {.icon = QStringLiteral("chart-line"), .height = 26});
    auto *chevron = new DashIcon(QStringLiteral("chevron-down"), 11, [](const DashTokens &t) { return t.softInk(); });
    chevron->setBox(QSize(12, 12));
    button.setTrailing(chevron);
    button.setScale(scale);
    // The size hint shrinks with the scale, so the scale must be set before the button takes its
    // hint as its size.
    button.resize(button.sizeHint());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // labelBox() is in units before scaling, so the text is measured at its full size too and the
    // comparison holds at every scale.
    const qreal text = ds::textSize(BriskoType::sans(500, DashButton::labelSizeFor(26)), button.label()).width();
    QVERIFY2(button.labelBox().width() >= text, qPrintable(QStringLiteral("%1 < %2").arg(button.labelBox().width()).arg(text)));
    // The chevron shrinks with it and stays inside, after the label.
    QCOMPARE(chevron->width(), int(std::ceil(12 * scale)));
    QVERIFY(chevron->geometry().right() < button.width());
    // The label's edge plus a gap of 4 is in unscaled units, so it is multiplied by the scale to
    // compare with the chevron's real pixels.
    QVERIFY(chevron->x() >= (button.labelBox().right() + 4) * scale);
}

void TestDashKit::fitRowShrinksNeverGrows()
{
    DashFitRow row;
    row.addControl(new DashButton(QStringLiteral("One"), [] {}, {}));
    row.addControl(new DashLink(QStringLiteral("Two"), [] {}));
    const int natural = row.naturalWidth();
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    row.resize(natural * 2, 30);
    QCOMPARE(row.currentScale(), 1.0);
    row.resize(natural / 2, 30);
    // The halving is done in whole numbers first, as in resize(): a natural width of 101 gives 50
    // / 101, not 0.5.
    QCOMPARE(row.currentScale(), qreal(natural / 2) / natural);
    for (QWidget *c : row.controls())
        QCOMPARE(static_cast<DashControl *>(c)->scale(), row.currentScale());
}

// A view made of several controls (the chart's legend and buttons) shrinks with the row instead of
// standing at its natural width and being cut.
void TestDashKit::fitRowShrinksCompositeViews()
{
    // This view isn't a DashControl, so the row has to scale it through DashScalable.
    // naturalSize() stays 300 by 26 at every scale while sizeHint() follows the factor; a natural
    // size that shrank too would make the row work out its scale from a moving base.
    class Composite : public QWidget, public DashScalable {
    public:
        QSize naturalSize() const override { return QSize(300, 26); }
        void setScale(qreal scale) override
        {
            factor = scale;
            // Tells the layout that the size hint changed; without it the old width could be kept.
            updateGeometry();
        }
        QSize sizeHint() const override { return QSize(int(300 * factor), int(26 * factor)); }
        qreal factor = 1;
    };
    DashFitRow row;
    auto *composite = new Composite;
    row.addControl(composite);
    row.addControl(new DashButton(QStringLiteral("One"), [] {}, {}));
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    const int natural = row.naturalWidth();
    row.resize(natural / 2, 30);
    QCOMPARE(composite->factor, row.currentScale());
    QVERIFY(row.currentScale() < 0.55);
    QVERIFY(composite->geometry().left() >= 0);
    QVERIFY(composite->geometry().right() < row.controls().at(1)->geometry().left());
}

// Q_OBJECT in a .cpp file needs its moc output included at the end, after the class it refers to.
QTEST_MAIN(TestDashKit)
#include "test_dash_kit.moc"
