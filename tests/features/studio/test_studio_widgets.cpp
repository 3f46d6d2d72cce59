/*
 * Drives the studio's painted widgets, from popover and tap to fading text, in small windows, with
 * synthetic mouse, keyboard and accessibility input, and checks the state they report. The popover
 * tests share a scene that plays the owner: the popover asks to be closed, the scene counts the
 * request and sets it closed, and the content goes away on a later turn of the event loop. That
 * delay is why opening and closing are mostly awaited with QTRY checks. Tests with input first
 * wait until the window is exposed, or active where keyboard focus matters. Formatting, glyph
 * sizes, fade widths and palette colours are checked directly, with no window shown.
 */
#include "src/design/reduced_motion.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/features/studio/widgets/studio_output_panel.h"
#include "src/features/studio/widgets/studio_overlay_controls.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_track.h"
#include "src/widgets/ds/composer_popover.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a control under where the popover hangs, the anchor above it, and an owner
// whose state decides whether the popover is open.
struct PopoverScene {
    // Parent of the anchor and the control beneath, so both die with the scene and their geometry
    // is in window coordinates.
    QWidget window;
    QPushButton *anchor = nullptr;
    QPushButton *beneath = nullptr;
    QPushButton *inside = nullptr;  // in the content, while it exists
    StudioAnchoredPopover *popover = nullptr;
    // Counts runs of the content builder. It tells content that was kept from content that was
    // thrown away and built again, which look alike on screen.
    int builds = 0;
    // Counts the popover's requests to close, made through the second callback; a test calling
    // setOpen(false) itself does not pass through that line.
    int closes = 0;

    // Both callbacks capture this, so a scene must stay where it was constructed; copying or
    // moving one would leave the popover calling into the old object.
    explicit PopoverScene(StudioAnchoredPopover::Options options = {})
    {
        window.resize(480, 360);
        anchor = new QPushButton(QStringLiteral("JOBS"), &window);
        // The anchor spans x 200 to 280 and y 20 to 48. The expected popover positions in the
        // tests are worked out from these numbers, so changing them means changing those too.
        anchor->setGeometry(200, 20, 80, 28);
        beneath = new QPushButton(QStringLiteral("beneath"), &window);
        // Spans x 60 to 360 and y 60 to 260, so an open popover covers part of this button and
        // leaves the rest free for a press outside.
        beneath->setGeometry(60, 60, 300, 200);
        beneath->setAttribute(Qt::WA_Hover);
        popover = new StudioAnchoredPopover(
            anchor,
            [this](QWidget *parent) {
                // Each build replaces the inside pointer and nothing clears it when the content
                // goes, so tests may use it only while the popover shows.
                ++builds;
                auto *content = new QWidget(parent);
                auto *column = new QVBoxLayout(content);
                inside = new QPushButton(QStringLiteral("inside"), content);
                column->addWidget(inside);
                // Tests reach this field with findChild, so it should stay the only line edit in
                // the content.
                column->addWidget(new QLineEdit(content));
                // A fixed size keeps right-aligned positions independent of the style's font and
                // margins.
                content->setFixedSize(160, 90);
                return content;
            },
            [this] {
                // The popover only asks here; the owner has to answer with setOpen(false),
                // otherwise the tests that wait for the content to go would time out.
                ++closes;
                popover->setOpen(false); // the owner's state says closed
            },
            options);
        window.show();
        window.activateWindow();
    }
};

// A left click at a point of the window, on whatever the window shows there, as a hand's would.
void clickWindowAt(QWidget &window, const QPoint &point)
{
    // childAt gives the topmost child at the point, so anything the popover lays over the window
    // receives the click. Sending it straight to the button beneath would skip that and prove
    // nothing.
    QWidget *shown = window.childAt(point);
    // On failure this returns from the helper only; the calling test runs on to its next check,
    // although it is already marked as failed.
    QVERIFY(shown);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->mapFrom(&window, point));
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot with a twin ending in _data runs
// once for each row the twin adds.
class TestStudioWidgets : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test and every data row. It undoes the reduced motion that the shimmer
    // test switches on and leaves on, so no later test inherits it.
    void init() { reduced_motion::setForTesting(false); }

    void fmt_data();
    void fmt();
    void ratioGlyphSize_data();
    void ratioGlyphSize();
    void paletteFollowsTheTheme();

    void popoverOpensUnderItsAnchor_data();
    void popoverOpensUnderItsAnchor();
    void pressOutsideClosesAndPressesNothingBeneath();
    void pressInsideKeepsItOpen();
    void escapeInsideCloses();
    void windowShortcutsDoNothingUnderIt();
    void tabWalksTheContentAndWraps();
    void openAndCloseInOneTurnShowsNothing();
    void contentFollowsAndHidesWithTheAnchor();
    void deletingThePopoverRemovesItsContent();

    void tapWithoutCallback();
    void controlsAreKnownToAssistiveTechnology();
    void inkButtonStates();
    void dimmedSegmentStillTaps();
    void trackByKeys();
    void paintedControlsShowTheKeyboard();
    void switchRingShowsWholeAtATightRowsEdge();
    void shimmerSweepObeysReducedMotion();
    void fadeTextFadesOnlyWhenItOverflows();
};

void TestStudioWidgets::fmt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("999") << 999.0 << "999";
    QTest::newRow("1000") << 1000.0 << "1,000";
    QTest::newRow("millions") << 1234567.0 << "1,234,567";
    // Rounding has to come before grouping: 999.5 becomes 1000 and only then gains its comma.
    // Grouping first would see three digits and add none.
    QTest::newRow("half rounds up into a group") << 999.5 << "1,000";
    QTest::newRow("negative half away from zero") << -1234.5 << "-1,235";
    // The sign must not count as a digit, or a comma would follow it.
    QTest::newRow("negative under a thousand") << -999.0 << "-999";
    // -0.4 rounds to zero and must lose its sign, not read "-0".
    QTest::newRow("small negative rounds to zero") << -0.4 << "0";
    // A digit count that divides by three is the case where a careless grouping puts a comma in
    // front of the first digit.
    QTest::newRow("six digits") << 100000.0 << "100,000";
}

void TestStudioWidgets::fmt()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(studioFmt(value), expected);
}

void TestStudioWidgets::ratioGlyphSize_data()
{
    QTest::addColumn<StudioRatio>("ratio");
    QTest::addColumn<qreal>("box");
    QTest::addColumn<QSizeF>("expected");
    // At 11 and 12 the short sides match the exact ratio taken to the nearest half: 4:5 in 12 is
    // 9.6, so 9.5, and 16:9 in 12 is 6.75, so 7. At 6 the narrow shapes stand at 4 instead, though
    // 6 × 9 / 16 is only 3.375. A single rounding rule therefore does not give the whole table.
    const struct {
        StudioRatio ratio;
        const char *name;
        QSizeF at11, at12, at6;
    } rows[] = {
        {StudioRatio::square, "1:1", {11, 11}, {12, 12}, {6, 6}},
        {StudioRatio::portrait, "4:5", {9, 11}, {9.5, 12}, {5, 6}},
        {StudioRatio::vertical, "9:16", {6, 11}, {7, 12}, {4, 6}},
        {StudioRatio::pin, "2:3", {7.5, 11}, {8, 12}, {4, 6}},
        {StudioRatio::wide, "16:9", {11, 6}, {12, 7}, {6, 4}},  // 6 × 4 at 6, not 6 × 3.5
        {StudioRatio::link, "1.91:1", {11, 6}, {12, 6.5}, {6, 4}},
    };
    // Six ratios in three boxes make 18 rows, named like "4:5 in 11", so a failure says which size
    // is off.
    for (const auto &row : rows) {
        QTest::addRow("%s in 11", row.name) << row.ratio << qreal(11) << row.at11;
        QTest::addRow("%s in 12", row.name) << row.ratio << qreal(12) << row.at12;
        QTest::addRow("%s in 6", row.name) << row.ratio << qreal(6) << row.at6;
    }
}

void TestStudioWidgets::ratioGlyphSize()
{
    QFETCH(StudioRatio, ratio);
    QFETCH(qreal, box);
    QFETCH(QSizeF, expected);
    QCOMPARE(RatioGlyph::sizeFor(ratio, box), expected);
}

void TestStudioWidgets::paletteFollowsTheTheme()
{
    QWidget light, dark;
    // Brightness is pinned per widget, so both palettes can be compared in one process without
    // switching the application's theme.
    AppTheme::pinBrightness(&light, Brightness::Light);
    AppTheme::pinBrightness(&dark, Brightness::Dark);
    QVERIFY(!StudioPalette::of(&light).dark);
    QVERIFY(StudioPalette::of(&dark).dark);
    QCOMPARE(StudioPalette::of(&light).ink, QColor::fromRgba(0xFF0F1B3D));
    QCOMPARE(StudioPalette::of(&dark).ink, QColor::fromRgba(0xFFECEBE8));
    // fromRgba keeps the alpha byte, here 0x1A; building the colour from the same number with
    // QColor's QRgb constructor would make it opaque and the comparison would fail.
    QCOMPARE(StudioPalette::of(&light).stageDot, QColor::fromRgba(0x1A0F1B3D));
    QCOMPARE(StudioPalette::of(&dark).onInverse, QColor::fromRgba(0xFF131313));
    // The dark set shares one value among the quiet fills; the light set tells them apart.
    QCOMPARE(StudioPalette::darkSet().sunken, StudioPalette::darkSet().selectedFill);
    QVERIFY(StudioPalette::light().sunken != StudioPalette::light().selectedFill);
    QCOMPARE(studioNotYetText(QStringLiteral("Versions offline")), QStringLiteral("Versions offline isn’t available yet."));
}

void TestStudioWidgets::popoverOpensUnderItsAnchor_data()
{
    QTest::addColumn<bool>("alignRight");
    QTest::addColumn<QPoint>("expectedTopLeft");
    // Anchor at (200, 20), 80 × 28; content 160 × 90; offset (0, 4).
    QTest::newRow("left edges") << false << QPoint(200, 52);
    // The right edges meet at 200 + 80 = 280, so the content starts at 280 - 160 = 120. Its top is
    // 20 + 28 + 4 = 52 in both rows.
    QTest::newRow("right edges") << true << QPoint(120, 52);
}

void TestStudioWidgets::popoverOpensUnderItsAnchor()
{
    QFETCH(bool, alignRight);
    QFETCH(QPoint, expectedTopLeft);
    PopoverScene scene({.alignRight = alignRight, .offset = QPoint(0, 4)});
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.popover->setOpen(true);
    // setOpen only notes the wish; the content appears once the event loop runs, so checking it
    // without waiting must find nothing.
    QVERIFY(!scene.popover->isShowing()); // one turn later
    QTRY_VERIFY(scene.popover->isShowing());
    QWidget *content = scene.popover->content();
    // The content is a child inside the anchor's own window, not a top-level popup. This is why
    // childAt and window coordinates work on it throughout these tests.
    QCOMPARE(content->window(), &scene.window);
    QCOMPARE(content->mapTo(&scene.window, QPoint(0, 0)), expectedTopLeft);
    // It has the keyboard.
    QCOMPARE(ComposerPopover::anchorOf(QApplication::focusWidget()), scene.anchor);
}

void TestStudioWidgets::pressOutsideClosesAndPressesNothingBeneath()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    // The press is watched as well as the click: a button that saw the press but lost the release
    // would emit pressed without clicked, and that would be a leak too.
    QSignalSpy pressed(scene.beneath, &QPushButton::pressed);
    QSignalSpy clicked(scene.beneath, &QPushButton::clicked);
    QSignalSpy anchorClicked(scene.anchor, &QPushButton::clicked);

    // A point of the control beneath that the content does not cover.
    const QPoint beneath = scene.beneath->mapTo(&scene.window, QPoint(280, 150));
    // The point is (60 + 280, 60 + 150) = (340, 210) in the window. The content, hung at the
    // anchor's bottom edge, reaches down only to 48 + 90 = 138.
    clickWindowAt(scene.window, beneath);
    // The request to close comes during the click itself; only the hiding and removal below need
    // waiting for.
    QCOMPARE(scene.closes, 1);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(clicked.count(), 0);
    QTRY_VERIFY(!scene.popover->isShowing());
    // Not showing is not enough: the content must be gone before the next click, which expects an
    // undisturbed window.
    QTRY_VERIFY(!scene.popover->content());

    // Closed, the window is itself again: the same click presses the control.
    clickWindowAt(scene.window, beneath);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(scene.closes, 1);

    // A press on the anchor while open closes too, without clicking it.
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    clickWindowAt(scene.window, scene.anchor->geometry().center());
    QCOMPARE(scene.closes, 2);
    // An anchor whose click toggles the popover would otherwise open it again with the very press
    // that closed it.
    QCOMPARE(anchorClicked.count(), 0);
}

void TestStudioWidgets::pressInsideKeepsItOpen()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    QSignalSpy clicked(scene.inside, &QPushButton::clicked);
    QTest::mouseClick(scene.inside, Qt::LeftButton);
    // The press must do both things: reach the button in the content and leave the popover open.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(scene.closes, 0);
    QVERIFY(scene.popover->isShowing());
}

void TestStudioWidgets::escapeInsideCloses()
{
    PopoverScene scene;
    // Active, not just exposed: setFocus gives a widget the keyboard only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&scene.window));
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    auto *field = scene.popover->content()->findChild<QLineEdit *>();
    field->setFocus();
    // An ordinary key comes first, to show that Escape closes and not just any key typed in the
    // content.
    QTest::keyClick(field, Qt::Key_A);
    QCOMPARE(scene.closes, 0);
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(scene.closes, 1);
    // The field belonged to the content, so its pointer must not be used after this.
    QTRY_VERIFY(!scene.popover->content());
    // Escape elsewhere in the window is not the popover's.
    QTest::keyClick(scene.beneath, Qt::Key_Escape);
    QCOMPARE(scene.closes, 1);
}

void TestStudioWidgets::windowShortcutsDoNothingUnderIt()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowActive(&scene.window));
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), &scene.window);
    // This context makes the shortcut act wherever the focus is in the window, which includes the
    // popover's content; without the popover holding it back, the keys below would activate it.
    shortcut->setContext(Qt::WindowShortcut);
    QSignalSpy activated(shortcut, &QShortcut::activated);
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    // On the popover itself and on a field inside it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    auto *field = scene.popover->content()->findChild<QLineEdit *>();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(activated.count(), 0);
    // Typing still reaches the field, and the blocked Ctrl+1 leaves no character in it.
    QCOMPARE(field->text(), QStringLiteral("ab"));
    QVERIFY(scene.popover->isShowing());
    QCOMPARE(scene.closes, 0);
    // Closed, the window's shortcut acts again.
    scene.popover->setOpen(false);
    QTRY_VERIFY(!scene.popover->content());
    // The widget that had the focus may have gone with the content, leaving no focus widget; the
    // window itself then takes the key.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &scene.window, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(activated.count(), 1);
}

void TestStudioWidgets::tabWalksTheContentAndWraps()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowActive(&scene.window));
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    auto *field = scene.popover->content()->findChild<QLineEdit *>();
    // The focus starts on the popover itself, not on a control in it, so the first Tab lands on
    // the button. The third wraps from the field to the button again, and Backtab wraps the other
    // way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), scene.inside);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), scene.inside);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), field);
    // Down from the button, not from the field (it keeps its own arrows).
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), field);
    scene.inside->setFocus();
    QTest::keyClick(scene.inside, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(scene.closes, 0);
}

void TestStudioWidgets::openAndCloseInOneTurnShowsNothing()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.popover->setOpen(true);
    scene.popover->setOpen(false);
    // Gives an opening that was not cancelled the time to happen; without the wait the checks
    // below would pass even if it were still pending.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    QCOMPARE(scene.builds, 0);
    QVERIFY(!scene.popover->content());
    // Closing and opening again within a turn ends open, built once.
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    scene.popover->setOpen(false);
    scene.popover->setOpen(true);
    QCoreApplication::processEvents();
    // Still one build: the close was withdrawn before it took effect, so the same content stays
    // up. A real close and reopen would count two.
    QCOMPARE(scene.builds, 1);
    QVERIFY(scene.popover->isShowing());
}

void TestStudioWidgets::contentFollowsAndHidesWithTheAnchor()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    scene.anchor->move(100, 40);
    // Checked without waiting, so the content moves together with the anchor. With the scene's
    // default options it sits at the anchor's left and bottom edges: x 100, y 40 + 28 = 68.
    QCOMPARE(scene.popover->content()->geometry().topLeft(), QPoint(100, 68));
    scene.anchor->hide();
    QVERIFY(!scene.popover->isShowing());
    // Hiding the anchor hides the content but keeps it, so anything typed there would survive
    // until the anchor shows again.
    QVERIFY(scene.popover->content());
    scene.anchor->show();
    QVERIFY(scene.popover->isShowing());
}

void TestStudioWidgets::deletingThePopoverRemovesItsContent()
{
    PopoverScene scene;
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    scene.popover->setOpen(true);
    QTRY_VERIFY(scene.popover->isShowing());
    // A QPointer turns null when its widget is destroyed, which lets the test ask about the
    // content after the popover is gone.
    QPointer<QWidget> content = scene.popover->content();
    delete scene.popover;
    // The scene's close callback goes through this pointer, so it must not keep pointing at the
    // deleted popover.
    scene.popover = nullptr;
    QVERIFY(!content);
    // The window takes presses as usual again.
    QSignalSpy clicked(scene.beneath, &QPushButton::clicked);
    QTest::mouseClick(scene.beneath, Qt::LeftButton, {}, QPoint(280, 150));
    QCOMPARE(clicked.count(), 1);
}

void TestStudioWidgets::tapWithoutCallback()
{
    QWidget window;
    window.resize(200, 100);
    auto *plain = new StudioTap({.radius = 8}, &window);
    plain->setGeometry(0, 0, 80, 30);
    auto *withCursor = new StudioTap({.cursor = Qt::IBeamCursor}, &window);
    withCursor->setGeometry(0, 40, 80, 30);
    int taps = 0;
    auto *live = new StudioTap({.onTap = [&taps] { ++taps; }, .radius = 8}, &window);
    live->setGeometry(100, 0, 80, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Without a callback the cursor is the plain arrow, or the one asked for; a callback alone
    // brings the pointing hand.
    QCOMPARE(plain->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(withCursor->cursor().shape(), Qt::IBeamCursor);
    QCOMPARE(live->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseMove(plain);
    QTRY_VERIFY(plain->isHovered());
    // Waits out the hover transition. Checked at once, a fill that had only begun to fade in could
    // still read as transparent.
    QTest::qWait(ds::hoverMs + 40);
    QCOMPARE(plain->currentFill().alpha(), 0);  // no hover fill without a callback
    QTest::mouseMove(live);
    // The fill reaches its hover colour over time, so the final value is awaited.
    QTRY_COMPARE(live->currentFill(), StudioPalette::of(live).sunken);
    QTest::mouseClick(plain, Qt::LeftButton);
    QTest::mouseClick(live, Qt::LeftButton);
    QCOMPARE(taps, 1);
}

void TestStudioWidgets::controlsAreKnownToAssistiveTechnology()
{
    int taps = 0;
    bool switched = false;
    QWidget window;
    auto *button = new StudioOutlineButton({.label = QStringLiteral("Brand kit"), .onTap = [&taps] { ++taps; }}, &window);
    auto *iconOnly = new StudioOutlineButton({.icon = QStringLiteral("history"), .onTap = [&taps] { ++taps; },
                                              .tooltip = QStringLiteral("Versions")}, &window);
    auto *plain = new StudioTap({}, &window);
    auto *busy = new StudioInkButton({.label = QStringLiteral("Generate"), .onTap = [&taps] { ++taps; }, .busy = true}, &window);
    auto *toggle = new StudioSwitch(false, [&switched](bool v) { switched = v; }, QStringLiteral("Safe zones"), &window);

    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(a->role(), QAccessible::Button);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Brand kit"));
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(taps, 1);
    // With no label to read out, the tooltip becomes the accessible name.
    QCOMPARE(QAccessible::queryAccessibleInterface(iconOnly)->text(QAccessible::Name), QStringLiteral("Versions"));
    QVERIFY(QAccessible::queryAccessibleInterface(plain)->role() != QAccessible::Button);
    QAccessibleInterface *b = QAccessible::queryAccessibleInterface(busy);
    QVERIFY(b->state().disabled);
    // Assistive technology can ask for an action even on a disabled control, so the refusal has to
    // be in the control and not only in the state it reports.
    b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(taps, 1); // busy: nothing
    QAccessibleInterface *t = QAccessible::queryAccessibleInterface(toggle);
    QCOMPARE(t->role(), QAccessible::CheckBox);
    QCOMPARE(t->text(QAccessible::Name), QStringLiteral("Safe zones"));
    QVERIFY(!t->state().checked);
    t->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(switched);
    // The callback above merely records the value. Here the test acts as the owner and sets it,
    // and the interface obtained earlier reports the new state.
    toggle->setValue(true);
    QVERIFY(t->state().checked);

    // A tap that ticks something is a check box with its state, toggled like one; without a
    // tap it is a check box that is off.
    auto *row = new StudioTap({.onTap = [&taps] { ++taps; }}, &window);
    row->setAccessibleName(QStringLiteral("Place logo"));
    // The checked state is optional: false makes the tap a check box that is off, while nullopt,
    // further down, makes it no check box at all.
    row->setChecked(false);
    QAccessibleInterface *r = QAccessible::queryAccessibleInterface(row);
    QCOMPARE(r->role(), QAccessible::CheckBox);
    QVERIFY(r->state().checkable);
    QVERIFY(!r->state().checked);
    QVERIFY(r->text(QAccessible::Description).isEmpty());
    r->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // One from the outline button and one from this row. The toggle action runs the row's tap
    // callback; the tick itself is set by the test on the next line.
    QCOMPARE(taps, 2);
    row->setChecked(true);
    QVERIFY(r->state().checked);
    row->setOnTap(nullptr);
    QCOMPARE(r->role(), QAccessible::CheckBox);
    QVERIFY(r->state().disabled);
    row->setChecked(std::nullopt);
    // With neither a tap nor a checked state nothing is left to operate, so the role falls back to
    // a plain one. The same interface answers, so the role is worked out at each query.
    QCOMPARE(r->role(), QAccessible::Client);
}

void TestStudioWidgets::inkButtonStates()
{
    StudioInkButton busyWithout({.label = QStringLiteral("Generate"), .icon = QStringLiteral("sparkles"), .busy = true});
    StudioInkButton idleWithout({.label = QStringLiteral("Generate"), .icon = QStringLiteral("sparkles")});
    int taps = 0;
    StudioInkButton busyWith({.label = QStringLiteral("Generate"), .onTap = [&taps] { ++taps; }, .busy = true});
    // Dimming marks a button that cannot be used; a busy one keeps its full look even without a
    // callback.
    QVERIFY(!busyWithout.isDimmed());
    QVERIFY(idleWithout.isDimmed());
    busyWith.resize(busyWith.sizeHint());
    busyWith.show();
    QVERIFY(QTest::qWaitForWindowExposed(&busyWith));
    QTest::mouseClick(&busyWith, Qt::LeftButton);
    QCOMPARE(taps, 0); // busy takes no taps
    // setProps replaces the whole set: busy is left out, so it returns to false and the button
    // takes taps again.
    busyWith.setProps({.label = QStringLiteral("Generate"), .onTap = [&taps] { ++taps; }});
    QTest::mouseClick(&busyWith, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QCOMPARE(StudioInkButton::fillFor(true, Qt::white, true).alphaF(), 0.4f);
    // QColor keeps 16 bits per channel. 0.4 is exactly 26214 / 65535, while 0.45 falls between two
    // steps, which the tolerance here allows for.
    QVERIFY(qAbs(StudioInkButton::fillFor(false, Qt::black, true).alphaF() - 0.45) < 0.01);
}

// One Tab stop: the ring starts on the chosen segment, the arrows, Home and End move it without
// choosing, Return or Space taps the ringed one; a track nothing can be chosen in is no stop.
void TestStudioWidgets::trackByKeys()
{
    // -1 stands for no tap yet, since 0 is a real segment.
    int tapped = -1;
    QList<StudioTrackSegment> segments{
        {.label = QStringLiteral("Image"), .onTap = [&tapped] { tapped = 0; }},
        {.selected = true, .label = QStringLiteral("Edit"), .onTap = [&tapped] { tapped = 1; }},
        {.label = QStringLiteral("Video"), .onTap = [&tapped] { tapped = 2; }},
    };
    QWidget window;
    auto *track = new StudioTrack(segments, 30, &window);
    track->resize(300, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Tab alone gives it focus; a click taps a segment without moving the keyboard there.
    QCOMPARE(track->focusPolicy(), Qt::TabFocus);
    window.setFocus();
    // -1 means no ring, because the track does not have the focus.
    QCOMPARE(track->keyboardSegment(), -1);
    track->setFocus(Qt::TabFocusReason);
    QCOMPARE(track->keyboardSegment(), 1);
    QTest::keyClick(track, Qt::Key_Right);
    QCOMPARE(track->keyboardSegment(), 2);
    QTest::keyClick(track, Qt::Key_Right); // the last stays
    QCOMPARE(track->keyboardSegment(), 2);
    QCOMPARE(tapped, -1);
    QTest::keyClick(track, Qt::Key_Return);
    QCOMPARE(tapped, 2);
    QTest::keyClick(track, Qt::Key_Home);
    QCOMPARE(track->keyboardSegment(), 0);
    QTest::keyClick(track, Qt::Key_Space);
    QCOMPARE(tapped, 0);
    QTest::keyClick(track, Qt::Key_End);
    QTest::keyClick(track, Qt::Key_Left);
    QTest::keyClick(track, Qt::Key_Enter, Qt::KeypadModifier);
    // End goes to segment 2, Left to 1, and the keypad's Enter taps it. That key is Key_Enter,
    // distinct from Key_Return, so both have to be handled.
    QCOMPARE(tapped, 1);
    // Fewer segments: the ring stays on one that is there.
    track->setSegments(segments.mid(0, 1));
    // The ring stood on segment 1, which no longer exists, so it falls back to 0.
    QCOMPARE(track->keyboardSegment(), 0);
    for (StudioTrackSegment &segment : segments)
        segment.onTap = nullptr;
    track->setSegments(segments);
    QCOMPARE(track->focusPolicy(), Qt::NoFocus);
}

// A switch filling a tight row (no room round it) draws its ring on an ancestor with room for
// it, so the whole ring shows.
void TestStudioWidgets::switchRingShowsWholeAtATightRowsEdge()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    auto *row = new QWidget(&window);
    row->setFixedSize(28, 16);
    auto *toggle = new StudioSwitch(false, [](bool) {}, QStringLiteral("Logo"), row);
    column->addWidget(row);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    toggle->setFocus(Qt::TabFocusReason);
    const StudioFocusRing *ring = toggle->findChild<StudioFocusRing *>();
    QVERIFY(ring && ring->isShown());
    const QWidget *view = ring->ringView();
    // A child widget is clipped to its parent, so a ring reaching past its parent's rectangle
    // would be cut off.
    QVERIFY(view->parentWidget()->rect().contains(view->geometry()));
    // Both rectangles are taken in window coordinates because the ring and the switch may have
    // different parents. The ring reaches 3 px beyond the switch on each side, so one of 28 × 16
    // gets a ring of 34 × 22, which the 12 px margins leave room for.
    QCOMPARE(QRect(view->mapTo(&window, QPoint(0, 0)), view->size()),
             QRect(toggle->mapTo(&window, QPoint(0, 0)), toggle->size()).adjusted(-3, -3, 3, 3));
}

// The painted controls that take the keyboard show the kit's ring while they have it from Tab
// (not from a click); a segmented choice is one Tab stop whose arrows and Return choose.
void TestStudioWidgets::paintedControlsShowTheKeyboard()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *toggle = new StudioSwitch(false, [](bool) {}, QStringLiteral("Text overlay"));
    auto *slider = new StudioSlider(0, 10, 10, [](double) {});
    auto *generate = new StudioGenerateButton;
    generate->setState(QStringLiteral("Generate"), [] {});
    // An invalid variant means nothing was chosen, which keeps it apart from the real value 0
    // picked at the end.
    QVariant picked;
    auto *segments = new StudioSegments({{.value = 0, .icon = QStringLiteral("align-left")}, {.value = 1, .icon = QStringLiteral("align-center")},
                                         {.value = 2, .icon = QStringLiteral("align-right")}},
                                        [&picked](const QVariant &v) { picked = v; });
    segments->setValue(1);
    auto *field = new QLineEdit;
    for (QWidget *w : std::initializer_list<QWidget *>{field, toggle, slider, generate, segments})
        column->addWidget(w);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (QWidget *control : std::initializer_list<QWidget *>{toggle, slider, generate}) {
        const StudioFocusRing *ring = control->findChild<StudioFocusRing *>();
        QVERIFY2(ring, control->metaObject()->className());
        QCOMPARE(control->focusPolicy(), Qt::TabFocus);
        control->setFocus(Qt::TabFocusReason);
        QVERIFY2(ring->isShown(), control->metaObject()->className());
        // The focus has to leave before the next setFocus: a widget that already has it gets no
        // new focus event, and the mouse reason would go unnoticed.
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(!ring->isShown());
        control->setFocus(Qt::MouseFocusReason);
        QVERIFY2(!ring->isShown(), control->metaObject()->className());
    }

    QCOMPARE(segments->focusPolicy(), Qt::TabFocus);
    field->setFocus(Qt::TabFocusReason);
    QCOMPARE(segments->keyboardSegment(), -1);
    segments->setFocus(Qt::TabFocusReason);
    QCOMPARE(segments->keyboardSegment(), 1); // on the chosen one
    QTest::keyClick(segments, Qt::Key_Right);
    QCOMPARE(segments->keyboardSegment(), 2);
    // The arrow moved the ring only; the choice waits for Return or Space.
    QVERIFY(!picked.isValid());
    QTest::keyClick(segments, Qt::Key_Return);
    QCOMPARE(picked, QVariant(2));
    QTest::keyClick(segments, Qt::Key_Home);
    QTest::keyClick(segments, Qt::Key_Space);
    QCOMPARE(picked, QVariant(0));
}

// Dimming is a matter of looks: what stops a tap is the lack of a handler. The second segment is
// dimmed with a handler, the third without one.
void TestStudioWidgets::dimmedSegmentStillTaps()
{
    int tapped = -1;
    QList<StudioTrackSegment> segments{
        {.selected = true, .label = QStringLiteral("Image"), .onTap = [&tapped] { tapped = 0; }},
        {.label = QStringLiteral("Video"), .onTap = [&tapped] { tapped = 1; }, .dimmed = true},
        {.label = QStringLiteral("4:5"), .glyph = StudioRatio::portrait, .dimmed = true},
    };
    StudioTrack track(segments, 30);
    track.resize(300, 30);
    track.show();
    QVERIFY(QTest::qWaitForWindowExposed(&track));
    // 300 less 2 at either end is 296. Two gaps of 2 between the three segments leave 292, so each
    // is about 97.3 wide, and 30 - 4 = 26 high.
    QCOMPARE(track.segmentRect(0), QRectF(2, 2, (296 - 4) / 3.0, 26));
    QTest::mouseClick(&track, Qt::LeftButton, {}, track.segmentRect(1).center().toPoint());
    QCOMPARE(tapped, 1);
    QTest::mouseMove(&track, track.segmentRect(2).center().toPoint());
    // The pointer follows the handler and not the dimming: an arrow over the third segment, a hand
    // over the equally dimmed second.
    QTRY_COMPARE(track.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(&track, track.segmentRect(1).center().toPoint());
    QTRY_COMPARE(track.cursor().shape(), Qt::PointingHandCursor);
    // Cleared because the earlier click left 1 here, which would hide whether the next one taps
    // anything.
    tapped = -1;
    QTest::mouseClick(&track, Qt::LeftButton, {}, track.segmentRect(2).center().toPoint());
    QCOMPARE(tapped, -1);

    // Assistive technology meets each segment as a button with its label and selected state;
    // pressing one taps it, one without a handler is disabled.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&track);
    QVERIFY(reader);
    QCOMPARE(reader->childCount(), 3);
    QAccessibleInterface *image = reader->child(0);
    QAccessibleInterface *video = reader->child(1);
    QCOMPARE(image->role(), QAccessible::Button);
    QCOMPARE(image->text(QAccessible::Name), QStringLiteral("Image"));
    QVERIFY(image->state().selected);
    QVERIFY(!video->state().selected);
    QVERIFY(reader->child(2)->state().disabled);
    QCOMPARE(reader->indexOfChild(video), 1);
    // The way up must match the way down, or a screen reader could not get from a segment back to
    // its track.
    QCOMPARE(video->parent(), reader);
    video->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(tapped, 1);
}

void TestStudioWidgets::shimmerSweepObeysReducedMotion()
{
    GeneratingShimmer moving;
    moving.resize(120, 80);
    moving.show();
    QVERIFY(QTest::qWaitForWindowExposed(&moving));
    QVERIFY(moving.isSweeping());
    moving.hide();
    QVERIFY(!moving.isSweeping()); // stops when it leaves the screen

    // Set before the second shimmer is built and shown, so that it meets the setting from its
    // start.
    reduced_motion::setForTesting(true);
    GeneratingShimmer still;
    still.resize(120, 80);
    still.show();
    QVERIFY(QTest::qWaitForWindowExposed(&still));
    QVERIFY(!still.isSweeping());
    // The blurred hatch is still drawn.
    const QImage frame = still.grab().toImage();
    QVERIFY(frame.pixelColor(60, 40).alpha() > 0);

    // The band enters at the right and leaves at the left.
    const QRectF box(0, 0, 100, 100);
    // The second argument is the progress of a sweep from 0 to 1, and the band's x falls as it
    // grows.
    QVERIFY(GeneratingShimmer::bandLine(box, 0).first.x() > GeneratingShimmer::bandLine(box, 1).first.x());
    QCOMPARE(GeneratingShimmer::bandLine(box, 0).first, QPointF(80, 32.5));
}

void TestStudioWidgets::fadeTextFadesOnlyWhenItOverflows()
{
    // The three widths fit 35 % of the box kept between 28 and 64: 40 gives 14, raised to 28; 100
    // gives 35; 400 gives 140, cut to 64.
    QCOMPARE(StudioFadeText::fadeWidth(40), 28.0);
    QCOMPARE(StudioFadeText::fadeWidth(100), 35.0);
    QCOMPARE(StudioFadeText::fadeWidth(400), 64.0);
    const TextStyle style = studioSans(500, Qt::black, 13);
    // The last argument is the number of lines allowed; text fades when it needs more room than
    // they give.
    StudioFadeText shortText(QStringLiteral("Hi"), style, Qt::white, 1);
    shortText.resize(200, 20);
    QVERIFY(!shortText.fades());
    StudioFadeText longLine(QStringLiteral("A long headline that never fits in the box"), style, Qt::white, 1);
    longLine.resize(80, 20);
    QVERIFY(longLine.fades());
    // One line never wraps: its height stays one line.
    QCOMPARE(longLine.heightForWidth(80), int(std::ceil(style.lineHeight())));
    // Two words that fit one per line: two lines wrap without a fade; one more line would not fit.
    const QFontMetricsF fm(style.font());
    // Wide enough for the longer word plus 2 px of slack, but not for both words on one line.
    // Measuring with the style's own font keeps this true whatever font the machine has.
    const int narrow = int(std::ceil(std::max(fm.horizontalAdvance(QStringLiteral("Alpha")),
                                              fm.horizontalAdvance(QStringLiteral("beta"))))) + 2;
    StudioFadeText twoLines(QStringLiteral("Alpha beta"), style, Qt::white, 2);
    twoLines.resize(narrow, 40);
    QVERIFY(!twoLines.fades());
    QCOMPARE(twoLines.heightForWidth(narrow), int(std::ceil(2 * style.lineHeight())));
    StudioFadeText threeWords(QStringLiteral("Alpha beta gamma"), style, Qt::white, 2);
    threeWords.resize(narrow, 40);
    // The third word needs a third line where two are allowed, so the text overflows although
    // every word fits the width.
    QVERIFY(threeWords.fades());
}

// Supplies main with an application object and runs the slots. The include below brings in moc's
// output, needed here because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestStudioWidgets)
#include "test_studio_widgets.moc"
