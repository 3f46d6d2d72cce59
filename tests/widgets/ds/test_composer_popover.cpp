/*
 * Tests a popover that opens beside an anchor button: first the pure arithmetic of
 * PopoverPlacement, then live popovers in a small window. ComposerPopover::open() takes a builder
 * for the content and returns a shared handle, or null when the window has no layout yet. The
 * tests then close it by an outside click, Escape, a menu row or the handle, and check who is
 * told, where focus goes and whether clicks reach the window again. PopoverFixture supplies the
 * window and counts the onClosed calls.
 */
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/popover_panel.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Clicks whatever widget is on top at a window position, as a real click would.
void clickWindowAt(QWidget &window, const QPoint &pos)
{
    // childAt() finds the visible child on top, so a layer that covers the window gets the click
    // in place of the button below it. QVERIFY returns from this helper alone when nothing is
    // there; the calling test runs on, already marked as failed.
    QWidget *target = window.childAt(pos);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, pos));
}

} // namespace

class TestComposerPopover : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void clickOutsideClosesOnceAndDoesNotReachControl();
    void escapeClosesOnce();
    void closeOnHandleSkipsOnClosed();
    void clickInsidePanelKeepsItOpen();
    void notLaidOutReturnsNothing();
    void rowTapsAndFills();
    void followsAnchorWhenWindowResizes();
    void menuOfRowsOwnsTheKeyboard_data();
    void menuOfRowsOwnsTheKeyboard();
};

void TestComposerPopover::placement_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSize>("overlay");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("alignRight");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("above");
    QTest::addColumn<int>("heightLimit");
    // The y of the side facing the anchor, 6 away from it: the popover's bottom when above (700 -
    // 6 = 694), its top when below (20 + 28 + 6 = 54).
    QTest::addColumn<qreal>("edge");

    // Near the bottom: room above 700-18 = 682 > room below 800-728-18 = 54.
    QTest::newRow("near bottom opens above") << QRectF(100, 700, 80, 28) << QSize(1000, 800) << 240 << false << 380
                                             << 100 << true << 380 << 694.0;
    QTest::newRow("near top opens below") << QRectF(100, 20, 80, 28) << QSize(1000, 800) << 240 << false << 320
                                          << 100 << false << 320 << 54.0;
    // room above = 100-18 = 82, below = 228-128-18 = 82: a tie opens above.
    QTest::newRow("tie opens above") << QRectF(50, 100, 80, 28) << QSize(600, 228) << 200 << false << 380
                                     << 50 << true << 82 << 94.0;
    // Fitting the right edge would put the left at 400 - 500 - 12 = -112; the least left of 12
    // wins, so the overflow goes off the right side.
    QTest::newRow("wider than window starts at 12") << QRectF(300, 20, 80, 28) << QSize(400, 800) << 500 << false << 380
                                                    << 12 << false << 380 << 54.0;
    // The right edge also keeps 12 from the window: 1000 - 12 - 240 = 748.
    QTest::newRow("right edge pushed left") << QRectF(950, 20, 40, 28) << QSize(1000, 800) << 240 << false << 380
                                            << 748 << false << 380 << 54.0;
    // The right edges line up: 500 + 100 - 240 = 360.
    QTest::newRow("align right") << QRectF(500, 20, 100, 28) << QSize(1000, 800) << 240 << true << 380
                                 << 360 << false << 380 << 54.0;
    QTest::newRow("left clamp") << QRectF(2, 20, 40, 28) << QSize(1000, 800) << 240 << false << 380
                                << 12 << false << 380 << 54.0;
    // Room above is 500 - 18 = 482 and below 640 - 528 - 18 = 94, so it opens above and the 600
    // asked for is cut to 482.
    QTest::newRow("room limits height") << QRectF(10, 500, 80, 28) << QSize(1000, 640) << 240 << false << 600
                                        << 12 << true << 482 << 494.0;
    // room above = 5-18 = -13, below = 40-33-18 = -11: below, and a negative room gives 0.
    QTest::newRow("no room gives zero") << QRectF(10, 5, 80, 28) << QSize(1000, 40) << 240 << false << 380
                                        << 12 << false << 0 << 39.0;
}

void TestComposerPopover::placement()
{
    QFETCH(QRectF, anchor);
    QFETCH(QSize, overlay);
    QFETCH(int, width);
    QFETCH(bool, alignRight);
    QFETCH(int, maxHeight);
    QFETCH(int, left);
    QFETCH(bool, above);
    QFETCH(int, heightLimit);
    QFETCH(qreal, edge);
    const auto p = PopoverPlacement::compute(anchor, overlay, width, alignRight, maxHeight);
    QCOMPARE(p.left, left);
    QCOMPARE(p.above, above);
    QCOMPARE(p.heightLimit, heightLimit);
    QCOMPARE(p.edge, edge);
    // The rectangle sits on the edge on the chosen side, cut to the limit.
    const QRectF r = p.rect(width, 1000);
    // The content height of 1000 passed above exceeds the limit in every row, so the result must
    // be the limit itself, down to 0 in the last row.
    QCOMPARE(int(r.height()), heightLimit);
    QCOMPARE(above ? r.bottom() : r.top(), edge);
}

namespace {

// A shown window with two buttons placed by hand: anchor opens the popover, and under lies well
// away from it to reveal whether an outside click gets through. The buttons belong to the window.
// A popover must not outlive the fixture, because its callback writes to closedCalls.
struct PopoverFixture {
    QWidget window;
    QPushButton *anchor;
    QPushButton *under;
    int closedCalls = 0;

    PopoverFixture()
    {
        window.resize(600, 500);
        anchor = new QPushButton(QStringLiteral("anchor"), &window);
        anchor->setGeometry(20, 20, 100, 28);
        under = new QPushButton(QStringLiteral("under"), &window);
        under->setGeometry(400, 400, 100, 40);
        window.show();
        // The popover opens only in a window that has been laid out, so the tests wait for it to
        // be on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    std::shared_ptr<ComposerPopover> open()
    {
        // This builder ignores the close function it is handed, so these popovers close from
        // outside or through the handle. The body's fixed height of 120 gives the panel a size to
        // be placed with.
        return ComposerPopover::open(anchor, [](QWidget *parent, ComposerPopover::CloseFn) {
            auto *body = new QWidget;
            body->setFixedHeight(120);
            return new PopoverPanel(body, QMargins(4, 4, 4, 4), parent);
        }, 240, {.onClosed = [this] { ++closedCalls; }});
    }
};

} // namespace

void TestComposerPopover::clickOutsideClosesOnceAndDoesNotReachControl()
{
    PopoverFixture f;
    auto popover = f.open();
    QVERIFY(popover && popover->isOpen());
    QVERIFY(popover->content()->isVisible());
    QCOMPARE(popover->content()->width(), 240);
    QSignalSpy clicked(f.under, &QPushButton::clicked);
    // The point is inside the under button (400 to 500 across, 400 to 440 down) and right of the
    // popover, which ends at 20 + 240 = 260. The click is therefore used up by closing.
    clickWindowAt(f.window, QPoint(450, 420));
    QVERIFY(!popover->isOpen());
    QCOMPARE(f.closedCalls, 1);
    QCOMPARE(clicked.count(), 0);
    popover->close();
    QCOMPARE(f.closedCalls, 1);
}

// The window's layout moves the anchor when the window changes size; the popover goes with it.
void TestComposerPopover::followsAnchorWhenWindowResizes()
{
    PopoverFixture f;
    auto popover = f.open();
    QVERIFY(popover && popover->isOpen());
    QCOMPARE(popover->content()->x(), 20);
    // The fixture has no layout, so the anchor is moved by hand before the resize, as a layout
    // would do. At 300 the popover ends at 540, clear of the window's right limit, so its x must
    // equal the anchor's.
    f.anchor->move(300, 20);
    f.window.resize(700, 500);
    QTRY_COMPARE(popover->content()->x(), 300);
    QTRY_COMPARE(popover->content()->y(), 20 + 28 + PopoverPlacement::anchorGap);
    QVERIFY(popover->isOpen());
}

void TestComposerPopover::escapeClosesOnce()
{
    PopoverFixture f;
    auto popover = f.open();
    QVERIFY(popover);
    popover->content()->setFocusPolicy(Qt::StrongFocus);
    popover->content()->setFocus();
    QTest::keyClick(popover->content(), Qt::Key_Escape);
    QVERIFY(!popover->isOpen());
    QCOMPARE(f.closedCalls, 1);
    // Once closed, a further Escape must not report a second closing.
    QTest::keyClick(&f.window, Qt::Key_Escape);
    QCOMPARE(f.closedCalls, 1);
}

void TestComposerPopover::closeOnHandleSkipsOnClosed()
{
    PopoverFixture f;
    auto popover = f.open();
    QVERIFY(popover);
    popover->close();
    QVERIFY(!popover->isOpen());
    QVERIFY(!popover->content());
    // onClosed tells the owner about a closing it did not ask for; an owner that calls close()
    // itself gets no call.
    QCOMPARE(f.closedCalls, 0);
    // Nothing is left to swallow clicks once the event loop has run.
    QTest::qWait(1);
    QSignalSpy clicked(f.under, &QPushButton::clicked);
    clickWindowAt(f.window, f.under->geometry().center());
    QCOMPARE(clicked.count(), 1);
}

void TestComposerPopover::clickInsidePanelKeepsItOpen()
{
    PopoverFixture f;
    auto popover = f.open();
    QVERIFY(popover);
    QTest::mouseClick(popover->content(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(popover->isOpen());
    QCOMPARE(f.closedCalls, 0);
    // It opened below the anchor, 6 under it.
    QVERIFY(!popover->placement().above);
    QCOMPARE(popover->placement().edge, 54.0);
}

void TestComposerPopover::notLaidOutReturnsNothing()
{
    QWidget window;
    auto *anchor = new QPushButton(&window);
    bool built = false;
    auto popover = ComposerPopover::open(anchor, [&](QWidget *parent, ComposerPopover::CloseFn) {
        built = true;
        return new QWidget(parent);
    }, 200);
    // The window was not shown, so open() gives up before it runs the builder; callers have to
    // check the handle for null.
    QVERIFY(!popover);
    QVERIFY(!built);
}

void TestComposerPopover::rowTapsAndFills()
{
    int taps = 0;
    PopoverRow row(new QWidget, [&] { ++taps; });
    row.resize(200, 28);
    row.show();
    QCOMPARE(row.fill().alpha(), 0);
    row.setHighlighted(true);
    const QColor highlighted = row.fill();
    QVERIFY(highlighted.alpha() > 0);
    // The highlight is still on, so this shows that a selected row looks different even while
    // highlighted.
    row.setSelected(true);
    QVERIFY(row.fill() != highlighted);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 14)); // an empty part of the row
    QCOMPARE(taps, 1);
}


// Each row: the keys pressed in an open menu of three rows, the row they choose (-1: none) and
// whether the menu is still open. The window's shortcut never acts while the menu is open, and
// the keyboard goes back to the control that opened the menu once it closes.
void TestComposerPopover::menuOfRowsOwnsTheKeyboard_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("open");

    // With no row current at first, Down goes to row 0 and Up goes to row 2.
    QTest::newRow("Down, Return: the first") << QKeySequence(Qt::Key_Down, Qt::Key_Return) << 0 << false;
    QTest::newRow("Up wraps to the last") << QKeySequence(Qt::Key_Up, Qt::Key_Space) << 2 << false;
    // Tab, Tab, Shift+Tab goes from none to 0, 1 and back to 0, which Enter chooses. Qt reports
    // Shift+Tab as Key_Backtab. A QKeySequence holds at most four keys, so a row cannot press
    // more.
    QTest::newRow("Tab and Shift+Tab move") << QKeySequence(QKeyCombination(Qt::Key_Tab), QKeyCombination(Qt::Key_Tab),
                                                                         Qt::SHIFT | Qt::Key_Backtab, QKeyCombination(Qt::Key_Enter))
                                          << 0 << false;
    QTest::newRow("Return with no row under the cursor") << QKeySequence(Qt::Key_Return) << -1 << true;
    QTest::newRow("Escape closes") << QKeySequence(Qt::Key_Down, Qt::Key_Escape) << -1 << false;
    QTest::newRow("Ctrl+K stays in the menu") << QKeySequence(Qt::CTRL | Qt::Key_K) << -1 << true;
}

void TestComposerPopover::menuOfRowsOwnsTheKeyboard()
{
    QFETCH(QKeySequence, keys);
    QFETCH(int, chosen);
    QFETCH(bool, open);

    PopoverFixture f;
    int shortcuts = 0;
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &f.window);
    connect(shortcut, &QShortcut::activated, &f.window, [&] { ++shortcuts; });
    // A widget has focus only in an active window, and the anchor needs it now so that there is
    // something to give back later.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.anchor->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.anchor->hasFocus());

    int tapped = -1;
    auto popover = ComposerPopover::open(f.anchor, [&tapped](QWidget *parent, ComposerPopover::CloseFn close) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        for (int i = 0; i < 3; ++i) {
            // The row callback runs long after the builder has returned, so it copies close and i;
            // tapped is a local of the test and can be held by reference.
            column->addWidget(new PopoverRow(new QWidget, [&tapped, close, i] {
                tapped = i;
                close();
            }));
        }
        return new PopoverPanel(list, QMargins(4, 4, 4, 4), parent);
    }, 240, {.onClosed = [&f] { ++f.closedCalls; }});
    QVERIFY(popover);
    QVERIFY(!f.anchor->hasFocus());

    // The target is looked up again for each key, as focus may move between presses. In the table
    // a key that closes the menu comes last in its row, so none is sent after closing.
    for (int i = 0; i < keys.count(); ++i)
        QTest::keyClick(QApplication::focusWidget(), keys[i].key(), keys[i].keyboardModifiers());
    QCOMPARE(shortcuts, 0);
    QCOMPARE(tapped, chosen);
    QCOMPARE(popover->isOpen(), open);
    if (!popover->isOpen())
        QTRY_VERIFY(f.anchor->hasFocus());
    // Rows that left the menu open close it here, and focus must return to the anchor this way
    // too.
    popover->close();
    QTRY_VERIFY(f.anchor->hasFocus());
    // The same keys now fire the shortcut once, which proves that the earlier 0 came from the open
    // menu and not from a dead shortcut.
    QTest::keyClick(f.anchor, Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(shortcuts, 1);
}

// Focus, shortcuts and widgets need the full QApplication that this macro sets up.
QTEST_MAIN(TestComposerPopover)
#include "test_composer_popover.moc"
