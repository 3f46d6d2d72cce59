/*
 * Tests the shared widgets under Qt Test, partly by checking the numbers of pure static functions
 * and partly by building real widgets, sending them synthetic clicks and keys, and reading back
 * their state. A slot with a twin ending in _data runs once per row of the table that twin fills.
 * Widget callbacks write into local counters or lists, which are declared before the widget so
 * that they outlive it. Results that come through the event loop, such as window states, dialogs
 * and the number roll, are polled with the QTRY macros. The slots share no fixture, so each can
 * run alone.
 */
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/filled_icon.h"
#include "src/widgets/ds/rolling_number.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QCoroTask>
#include <QVBoxLayout>
#include <QtTest>

// Lets a list of digits travel through Qt Test's data table, which passes column values by meta
// type.
Q_DECLARE_METATYPE(QList<RollingNumber::Digit>)

class TestDsComponents : public QObject {
    Q_OBJECT
private slots:
    void rollingDigits_data();
    void rollingDigits();
    void rollingText();
    void rollingNumberStartsAtTargetAndClampsNegatives();
    void skeletonGradient();
    void bannerActionNeedsCallback();
    void bannerMessageStyle();
    void emptyStateButtonNeedsCallback();
    void segmentedTapOnSelectedStillReports();
    void segmentedAndBannerByKeys();
    void platformChipTapsWhateverSelection();
    void confirmDialogResults();
    void titleBarButtons();
    void tightTextKeepsItsDescenders_data();
    void tightTextKeepsItsDescenders();
    void wrappedHeightFollowsEveryChange_data();
    void wrappedHeightFollowsEveryChange();
    void lineBreaksStartNewLines();
    void filledIconFillsWhatItsOutlineEncloses();
};

using Digits = QList<RollingNumber::Digit>;

// Each expected digit is {place, digit, fraction}: place 0 is the units, the highest place comes
// first, and the fraction is how far the digit has rolled towards the next one.
void TestDsComponents::rollingDigits_data()
{
    QTest::addColumn<qreal>("v");
    QTest::addColumn<Digits>("expected");
    QTest::newRow("zero") << 0.0 << Digits{{0, 0, 0}};
    // 7.25 shows a 7 that is a quarter of the way to 8.
    QTest::newRow("units rolling") << 7.25 << Digits{{0, 7, 0.25}};
    // 999.5: every lower digit is rolling from 9 to 0, so the higher ones roll by half too.
    QTest::newRow("999.5") << 999.5 << Digits{{2, 9, 0.5}, {1, 9, 0.5}, {0, 9, 0.5}};
    // Only once floor(v) reaches 1000 does a fourth digit appear.
    QTest::newRow("999.9 has three digits") << 999.9 << Digits{{2, 9, 0.9}, {1, 9, 0.9}, {0, 9, 0.9}};
    // At exactly 1000 nothing is rolling, so the three zeros and the new leading 1 all have
    // fraction 0.
    QTest::newRow("1000") << 1000.0 << Digits{{3, 1, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    // A tens digit stays still while the units roll from 4 to 5.
    QTest::newRow("24.5") << 24.5 << Digits{{1, 2, 0}, {0, 4, 0.5}};
}

void TestDsComponents::rollingDigits()
{
    QFETCH(qreal, v);
    QFETCH(Digits, expected);
    const Digits actual = RollingNumber::digits(v);
    // QCOMPARE returns from the slot on a mismatch, so the loop below can index both lists by the
    // same i.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].place, expected[i].place);
        QCOMPARE(actual[i].digit, expected[i].digit);
        // Place and digit are integers and must match exactly. The fraction comes from
        // floating-point arithmetic, where 999.9 less 999 is not exactly 0.9, so it gets a small
        // tolerance.
        QVERIFY2(qAbs(actual[i].fraction - expected[i].fraction) < 1e-6, qPrintable(QString::number(actual[i].fraction)));
    }
}

// The text form groups thousands with commas: 999 has none and 1000 is the first to get one. A
// negative value reads as 0, the same clamp the widget applies to its target.
void TestDsComponents::rollingText()
{
    QCOMPARE(RollingNumber::text(1234567), QStringLiteral("1,234,567"));
    QCOMPARE(RollingNumber::text(1000), QStringLiteral("1,000"));
    QCOMPARE(RollingNumber::text(999), QStringLiteral("999"));
    QCOMPARE(RollingNumber::text(-5), QStringLiteral("0"));
}

void TestDsComponents::rollingNumberStartsAtTargetAndClampsNegatives()
{
    RollingNumber number(42, TextStyle{});
    QCOMPARE(number.shown(), 42.0); // no roll on first show
    RollingNumber negative(-3, TextStyle{});
    QCOMPARE(negative.target(), 0);
    QCOMPARE(negative.shown(), 0.0);
    // The target changes at once, but the shown value may take several frames to get there, so the
    // first is compared directly and the second is polled.
    number.setValue(50);
    QCOMPARE(number.target(), 50);
    QTRY_COMPARE(number.shown(), 50.0);
}

void TestDsComponents::skeletonGradient()
{
    // At t = 0 the gradient spans the box; the highlight (its middle) sits in the middle.
    QCOMPARE(BriskoSkeleton::gradientSpan(0, 200), std::make_pair(0.0, 200.0));
    // Half way, the band has moved half the box to the left.
    QCOMPARE(BriskoSkeleton::gradientSpan(0.5, 200), std::make_pair(-100.0, 100.0));
    // The span is (-t × width, width - t × width), so at t = 1 the band lies wholly to the left of
    // the box. Its width stays 200 throughout; only its position moves.
    QCOMPARE(BriskoSkeleton::gradientSpan(1, 200), std::make_pair(-200.0, 0.0));
}

void TestDsComponents::bannerActionNeedsCallback()
{
    // An action label alone makes no button: without a callback there would be nothing for it to
    // do. The dismiss button likewise appears only when onDismiss is set.
    BriskoBanner noCallback({.message = QStringLiteral("Sync paused"), .actionLabel = QStringLiteral("Retry")});
    QVERIFY(!noCallback.actionButton());
    QVERIFY(!noCallback.dismissButton());

    // The lambdas below hold references to these counters, so they must stay declared before the
    // banner.
    int actions = 0, dismissals = 0;
    BriskoBanner banner({.message = QStringLiteral("Sync paused"), .variant = BriskoBannerVariant::warning,
                         .actionLabel = QStringLiteral("Retry"), .onAction = [&] { ++actions; },
                         .onDismiss = [&] { ++dismissals; }});
    // Showing the banner runs its layout. The clicks below give no position and so land on each
    // button's centre, which needs real geometry.
    banner.show();
    QVERIFY(banner.actionButton());
    QVERIFY(banner.dismissButton());
    QCOMPARE(banner.dismissButton()->toolTip(), QStringLiteral("Dismiss"));
    QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
    QTest::mouseClick(banner.dismissButton(), Qt::LeftButton);
    // Each counter is checked on its own, so a click that reached both callbacks, or the wrong
    // one, would fail.
    QCOMPARE(actions, 1);
    QCOMPARE(dismissals, 1);
}

// The message style depends on whether there is a title: alone it is the main text at 12.5 and
// weight 600, under a title it steps down to 11.5 and weight 400.
void TestDsComponents::bannerMessageStyle()
{
    BriskoBanner plain({.message = QStringLiteral("Saved")});
    QCOMPARE(plain.messageText()->resolvedStyle().nominalSize(), 12.5);
    QCOMPARE(plain.messageText()->resolvedStyle().weight, 600);
    BriskoBanner titled({.title = QStringLiteral("Heads up"), .message = QStringLiteral("Saved")});
    QCOMPARE(titled.messageText()->resolvedStyle().nominalSize(), 11.5);
    QCOMPARE(titled.messageText()->resolvedStyle().weight, 400);
}

// The same rule as for the banner: the first state has a label but no onAction and gets no button,
// the second differs only in having the callback.
void TestDsComponents::emptyStateButtonNeedsCallback()
{
    BriskoEmptyState without({.icon = QStringLiteral("inbox"), .title = QStringLiteral("No reports"),
                              .message = QStringLiteral("Generate one."), .actionLabel = QStringLiteral("Generate")});
    QVERIFY(!without.actionButton());
    int taps = 0;
    BriskoEmptyState with({.icon = QStringLiteral("inbox"), .title = QStringLiteral("No reports"),
                           .message = QStringLiteral("Generate one."), .actionLabel = QStringLiteral("Generate"),
                           .onAction = [&] { ++taps; }});
    with.show();
    QVERIFY(with.actionButton());
    QTest::mouseClick(with.actionButton(), Qt::LeftButton);
    QCOMPARE(taps, 1);
}

// The control reports taps through its callback and leaves its value alone, so a tap on the
// segment already chosen is reported like any other.
void TestDsComponents::segmentedTapOnSelectedStillReports()
{
    QList<QVariant> changes;
    BriskoSegmented segmented({{QStringLiteral("light"), QStringLiteral("Light")},
                               {QStringLiteral("system"), QStringLiteral("System")},
                               {QStringLiteral("dark"), QStringLiteral("Dark")}},
                              QStringLiteral("system"), [&](const QVariant &v) { changes << v; });
    // There is no parent layout to size it, so it takes its own hint before the segment rectangles
    // are read.
    segmented.resize(segmented.sizeHint());
    segmented.show();
    const auto rects = segmented.segmentRects();
    QCOMPARE(rects.size(), 3);
    QCOMPARE(rects[0].height(), 24.0);
    // These are floating-point rectangles, whose right() is left plus width, so the difference is
    // the true gap of 2. With integer QRects it would come out one larger.
    QCOMPARE(rects[1].left() - rects[0].right(), 2.0);
    QTest::mouseClick(&segmented, Qt::LeftButton, {}, rects[1].center().toPoint());
    QTest::mouseClick(&segmented, Qt::LeftButton, {}, rects[2].center().toPoint());
    QCOMPARE(changes, (QList<QVariant>{QStringLiteral("system"), QStringLiteral("dark")}));
    QCOMPARE(segmented.value(), QVariant(QStringLiteral("system"))); // the owner decides
}

// From the keyboard the switch is one Tab stop: the ring starts on the chosen segment, the arrows,
// Home and End move it without choosing, Return or Space chooses the ringed one; the banner's
// action shows the ring too.
void TestDsComponents::segmentedAndBannerByKeys()
{
    // Both widgets append here, so one list also proves the order of reports and that moving the
    // ring adds nothing.
    QList<QVariant> changes;
    QWidget window;
    // The segmented control is created before the banner. Qt's default Tab order follows creation,
    // which is why Backtab from the banner's button leads back to it.
    auto *segmented = new BriskoSegmented({{7, QStringLiteral("7D")}, {30, QStringLiteral("30D")}, {90, QStringLiteral("90D")}}, 30,
                                          [&](const QVariant &v) { changes << v; }, &window);
    auto *banner = new BriskoBanner({.message = QStringLiteral("Dashboard metrics did not load"),
                                     .actionLabel = QStringLiteral("Retry"), .onAction = [&] { changes << QStringLiteral("retry"); }},
                                    &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(segmented);
    column->addWidget(banner);
    window.show();
    // Keyboard focus belongs to the active window; until this one is active, focusWidget() would
    // not give the widgets compared below.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Tab focus only: a mouse click on the control does not take the keyboard focus.
    QCOMPARE(segmented->focusPolicy(), Qt::TabFocus);
    banner->actionButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(banner->actionButton(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), segmented);
    // Index 1 is the segment for 30, the current value, so the ring starts on the choice and not
    // on the first segment.
    QCOMPARE(segmented->keyboardSegment(), 1);
    QTest::keyClick(segmented, Qt::Key_Right);
    QTest::keyClick(segmented, Qt::Key_Right); // the last stays
    // The first Right goes from 1 to 2; the second neither wraps to 0 nor leaves the control.
    QCOMPARE(segmented->keyboardSegment(), 2);
    QVERIFY(changes.isEmpty());
    // Return reports 90 from index 2, Home moves the ring to index 0, and Space reports 7 from
    // there. Home itself reports nothing, so the list has two entries.
    QTest::keyClick(segmented, Qt::Key_Return);
    QTest::keyClick(segmented, Qt::Key_Home);
    QTest::keyClick(segmented, Qt::Key_Space);
    QCOMPARE(changes, (QList<QVariant>{90, 7}));

    // The ring is on the first of three segments, yet a single Tab leaves the control. This is
    // what makes it one Tab stop.
    QTest::keyClick(segmented, Qt::Key_Tab);
    QAbstractButton *retry = banner->actionButton();
    QCOMPARE(QApplication::focusWidget(), retry);
    const QColor ring = AppTheme::of(retry).scheme.primary;
    // Samples one pixel in from the left edge at half height, where the focus ring runs straight
    // and clear of the label.
    const QColor edge = retry->grab().toImage().pixelColor(1, retry->height() / 2);
    // The three channel differences are summed and may reach 59, which leaves room for the ring's
    // edge blending with what is under it.
    QVERIFY2(qAbs(edge.red() - ring.red()) + qAbs(edge.green() - ring.green()) + qAbs(edge.blue() - ring.blue()) < 60,
             qPrintable(edge.name()));
}

void TestDsComponents::platformChipTapsWhateverSelection()
{
    int taps = 0;
    // The callback must run once per click both while the chip is selected and after
    // setSelected(false). The click itself does not clear the selection, as the check after the
    // first one shows.
    BriskoPlatformChip chip(AdPlatform::google, true, [&] { ++taps; }, true);
    chip.resize(chip.sizeHint());
    chip.show();
    QTest::mouseClick(&chip, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QVERIFY(chip.isSelected());
    chip.setSelected(false);
    QTest::mouseClick(&chip, Qt::LeftButton);
    QCOMPARE(taps, 2);
}

// Each block opens a dialog, ends it one way and waits for its task: the confirm button gives
// true, while Escape, Cancel and a click outside the card give false.
void TestDsComponents::confirmDialogResults()
{
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    {
        auto task = ConfirmDeleteDialog::show(&parent, QStringLiteral("Delete client?"), QStringLiteral("This cannot be undone."));
        ConfirmDeleteDialog *dialog = nullptr;
        // The assignment sits inside the polled condition, so the lookup is repeated until the
        // dialog exists and is visible, and the pointer is set for the lines below.
        QTRY_VERIFY((dialog = parent.findChild<ConfirmDeleteDialog *>()) && dialog->isVisible());
        // No label was passed, so the button falls back to "Delete"; the next block passes its
        // own.
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Delete"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // waitFor runs the event loop until the coroutine ends, then gives its result.
        QCOMPARE(QCoro::waitFor(task), false);
    }
    // The old dialog must be gone before the next block, or findChild there could return it
    // instead of the new one.
    QTRY_VERIFY(!parent.findChild<ConfirmDeleteDialog *>());
    {
        auto task = ConfirmDeleteDialog::show(&parent, QStringLiteral("Remove member?"), QStringLiteral("They lose access."),
                                              QStringLiteral("Remove"));
        ConfirmDeleteDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = parent.findChild<ConfirmDeleteDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Remove"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task), true);
    }
    QTRY_VERIFY(!parent.findChild<ConfirmDeleteDialog *>());
    {
        auto task = ConfirmDeleteDialog::show(&parent, QStringLiteral("Delete?"), QStringLiteral("Sure?"));
        ConfirmDeleteDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = parent.findChild<ConfirmDeleteDialog *>()) && dialog->isVisible());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(task), false);
    }
    QTRY_VERIFY(!parent.findChild<ConfirmDeleteDialog *>());
    {
        // A click outside the card dismisses it and reaches nothing behind; while it is open
        // the keyboard cannot move to the window behind.
        auto *behind = new BriskoButton(&parent, QStringLiteral("Behind"));
        // The button covers x 10 to 109 and y 10 to 45, so the point (20, 20) clicked later lies
        // right over it.
        behind->setGeometry(10, 10, 100, 36);
        behind->show();
        QSignalSpy behindClicked(behind, &QAbstractButton::clicked);
        // The dialog is asked for from the button, a small child widget, yet must cover the whole
        // parent, as the geometry check below shows.
        auto task = ConfirmDeleteDialog::show(behind, QStringLiteral("Delete report?"), QStringLiteral("Sure?"));
        ConfirmDeleteDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = parent.findChild<ConfirmDeleteDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->geometry(), parent.rect());
        QVERIFY(dialog->card()->geometry().contains(dialog->rect().center()));
        QTRY_VERIFY(dialog->cancelButton()->hasFocus());
        // This asks for focus from code, as a Tab press would. The next check is not polled: the
        // focus must not have left Cancel even briefly.
        behind->setFocus(Qt::TabFocusReason);
        QVERIFY(dialog->cancelButton()->hasFocus());
        // childAt gives the topmost child at a point. Getting the dialog itself shows both that it
        // lies above the button and that the point is outside the card, which would otherwise be
        // returned.
        QWidget *target = parent.childAt(QPoint(20, 20));
        QCOMPARE(target, dialog);
        // The position is in the target's coordinates; they equal the parent's because the dialog
        // fills it from the origin.
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(QCoro::waitFor(task), false);
        QCOMPARE(behindClicked.count(), 0);
    }
}

void TestDsComponents::titleBarButtons()
{
    QWidget window;
    auto *action = new QWidget;
    action->setFixedSize(60, 24);
    auto *bar = new WindowTitleBar({action}, &window);
    window.resize(800, 300);
    // The window has no layout, so the bar is given its full width by hand.
    bar->setGeometry(0, 0, 800, WindowTitleBar::barHeight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->height(), 40);
    QCOMPARE(bar->minimizeButton()->toolTip(), QStringLiteral("Minimise"));
    QCOMPARE(bar->maximizeButton()->toolTip(), QStringLiteral("Maximise"));
    QCOMPARE(bar->closeButton()->toolTip(), QStringLiteral("Close"));
    // The drag region takes the free width up to the caller's actions.
    QCOMPARE(bar->dragRegion()->geometry().right() + 1, action->geometry().left());

    // Only the close button has its own hover tint.
    QCOMPARE(bar->closeButton()->currentFill().alpha(), 0);
    // The hover is sent as an event, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(bar->closeButton(), &enter);
    // rgb() reports full opacity whatever the alpha, so this compares the hue alone and the next
    // line checks the alpha: 0.14 × 255 = 35.7, rounded to 36.
    QCOMPARE(bar->closeButton()->currentFill().rgb(), QColor(0xDC, 0x35, 0x46).rgb());
    QCOMPARE(bar->closeButton()->currentFill().alpha(), qRound(0.14 * 255));

    // The same button maximises and restores. The window system may apply either later, so each
    // state must be reached before the next click.
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(window.isMaximized());
    QTest::mouseClick(bar->maximizeButton(), Qt::LeftButton);
    QTRY_VERIFY(!window.isMaximized());
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
}

// Supplies main() with a QApplication. The slots defined further down still run, since they are
// found through the class declaration.
QTEST_MAIN(TestDsComponents)
namespace {

// The rows of `image` that hold ink, as [first, last] (first > last when none do).
QPair<int, int> inkRows(const QImage &image)
{
    int first = image.height(), last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha of 40 or less counts as no ink, so the faintest antialiased pixels do not
            // stretch the range.
            if (qAlpha(image.pixel(x, y)) > 40) {
                first = std::min(first, y);
                // Rows are visited top to bottom, so the last assignment is the lowest inked row.
                // One pixel settles a row, hence the break. A blank image of height 30 gives {30,
                // -1}.
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

void TestDsComponents::tightTextKeepsItsDescenders_data()
{
    QTest::addColumn<qreal>("lineHeight");
    QTest::addColumn<int>("maxLines");
    QTest::newRow("one line at 1.0") << 1.0 << 1;
    QTest::newRow("one line at 0.9") << 0.9 << 1;
    // With more than one line allowed, the test measures through heightForWidth instead of
    // sizeHint, so this row covers the wrapping path.
    QTest::newRow("wrapped at 1.0") << 1.0 << 2;
}

// A line box shorter than the face's ascent and descent still shows the whole "gyp": the text
// keeps the ink it has in a roomy box.
void TestDsComponents::tightTextKeepsItsDescenders()
{
    QFETCH(qreal, lineHeight);
    QFETCH(int, maxLines);
    const auto style = [lineHeight](const Theme &t) { return t.text.bodyLarge.withSize(18).withHeight(lineHeight).withColor(Qt::black); };
    // Draws the text 80 wide at a given height into a transparent image. Only the height differs
    // between calls, so a difference in ink comes from the room given.
    const auto render = [&](int height) {
        DsText text(QStringLiteral("gyp"), style);
        text.setMaxLines(maxLines);
        text.setAttribute(Qt::WA_TranslucentBackground);
        text.resize(80, height);
        QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's background out of the
        // image; otherwise every row would count as ink.
        text.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    DsText probe(QStringLiteral("gyp"), style);
    probe.setMaxLines(maxLines);
    // The height the text asks for itself, taken from the call that fits its mode.
    const int tight = maxLines > 1 ? probe.heightForWidth(80) : probe.sizeHint().height();
    const QPair<int, int> roomy = inkRows(render(tight + 40));
    const QPair<int, int> cut = inkRows(render(tight));
    // Makes sure there is ink at all before the two ranges are compared.
    QVERIFY(roomy.second >= roomy.first);
    // Heights of ink are compared, not positions, because the text may sit elsewhere in the taller
    // box.
    QCOMPARE(cut.second - cut.first, roomy.second - roomy.first);
    QVERIFY(cut.second < tight);
}

// Each row names one branch of the test; "width" is the one taken by the final else.
void TestDsComponents::wrappedHeightFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("shorter text") << QStringLiteral("text");
    QTest::newRow("a new style function") << QStringLiteral("styleFn");
    QTest::newRow("the same function reading a new size") << QStringLiteral("size");
    QTest::newRow("fewer lines") << QStringLiteral("lines");
    QTest::newRow("wider") << QStringLiteral("width");
}

// A wrapped text asked again after any change answers for what it shows now, as a new one would.
void TestDsComponents::wrappedHeightFollowsEveryChange()
{
    QFETCH(QString, change);
    const QString longText = QStringLiteral("Budget pacing runs ahead of plan on three of the five platforms this week");
    qreal size = 16;
    // Captures size by reference, so assigning to size later changes what this same function
    // returns without the widget being told.
    const auto style = [&size](const Theme &t) { return t.text.bodyMedium.withSize(size); };
    DsText text(longText, style);
    text.setMaxLines(8);
    int width = 120;
    const int before = text.heightForWidth(width);
    (void)text.heightForWidth(width + 40); // a second width kept beside the first

    // Gets the same changes but is not measured until the end, so it cannot answer from an earlier
    // height and serves as the reference.
    DsText fresh(longText, style);
    fresh.setMaxLines(8);
    if (change == u"text") {
        text.setText(QStringLiteral("Budget pacing"));
        fresh.setText(QStringLiteral("Budget pacing"));
    } else if (change == u"styleFn") {
        const auto smaller = [](const Theme &t) { return t.text.bodyMedium.withSize(10); };
        text.setStyleFn(smaller);
        fresh.setStyleFn(smaller);
    } else if (change == u"size") {
        // No setter is called here. A height remembered only by text, width and function would be
        // stale.
        size = 10;
    } else if (change == u"lines") {
        text.setMaxLines(2);
        fresh.setMaxLines(2);
    } else {
        // 400 is neither of the two widths already measured, 120 and 160.
        width = 400;
    }
    const int after = text.heightForWidth(width);
    // Shows that the change really alters the height; without this, an outdated answer could pass
    // the comparison below unnoticed.
    QVERIFY2(after < before, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    QCOMPARE(after, fresh.heightForWidth(width));
}

// A message of several sentences, one a line, keeps its lines however wide the text is; a
// line over the width still wraps.
void TestDsComponents::lineBreaksStartNewLines()
{
    const auto style = [](const Theme &t) { return t.text.bodySmall; };
    DsText one(QStringLiteral("Width is 400px."), style);
    one.setMaxLines(8);
    // 2000 is far wider than the sentence, so this is the height of a single line.
    const int line = one.heightForWidth(2000);
    // Turns a height into a line count, rounding so that a few pixels more or less do not matter.
    const auto lines = [line](int height) { return qRound(double(height) / line); };
    // Holds one bare newline and one carriage return with newline; the pair must count as a single
    // break, or there would be four lines.
    DsText three(QStringLiteral("Width is 400px.\nHeight is 300px.\r\n400×300 is not a ratio."), style);
    three.setMaxLines(8);
    QCOMPARE(lines(three.heightForWidth(2000)), 3);
    QVERIFY(lines(three.heightForWidth(60)) > 3);
    // The line limit also counts lines made by explicit breaks, so the third sentence is dropped.
    three.setMaxLines(2);
    QCOMPARE(lines(three.heightForWidth(2000)), 2);
}

void TestDsComponents::filledIconFillsWhatItsOutlineEncloses()
{
    const QImage mask = ds::filledIconMask(QStringLiteral("circle"), 14, 1);
    // Takes the mask's size, so one coordinate means the same spot in both images.
    QImage outline(mask.size(), QImage::Format_ARGB32_Premultiplied);
    outline.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&outline);
        ds::drawIcon(p, QRectF(QPointF(0, 0), mask.size()), QStringLiteral("circle"), 14, Qt::black);
    }
    const QPoint centre(mask.width() / 2, mask.height() / 2);
    QCOMPARE(qAlpha(outline.pixel(centre)), 0); // the outline leaves the middle empty...
    QCOMPARE(qAlpha(mask.pixel(centre)), 255);  // ...the filled glyph does not
    QCOMPARE(qAlpha(mask.pixel(0, 0)), 0);      // and the outside stays clear
}

#include "test_ds_components.moc"
