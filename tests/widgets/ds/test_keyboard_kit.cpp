#include "src/design/brisko_button.h"
#include "src/design/button_keys.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/focus_spot.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPaintEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QHBoxLayout>
#include <QHash>
#include <QSet>

namespace {

// A window holding one widget with the keyboard on it.
struct Focused {
    QWidget window;

    template <typename T>
    T *hold(T *widget)
    {
        widget->setParent(&window);
        widget->move(20, 20);
        window.resize(320, 200);
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return nullptr;
        widget->setFocus(Qt::TabFocusReason);
        return widget->hasFocus() ? widget : nullptr;
    }
};

QAbstractButton *makeButton(const QString &kind)
{
    if (kind == QLatin1String("icon"))
        return new DsIconButton(QStringLiteral("x"), 16, QStringLiteral("Close"));
    return new BriskoButton(nullptr, QStringLiteral("Done"));
}

// A painted list of 20 px rows in a scroll area of its own, showing ten at once; every fifth row
// (0, 5, 10, …) is a heading the keyboard passes by. Rows are keyed by their name.
class PaintedRows : public QAbstractScrollArea {
public:
    static constexpr int rowHeight = 20;
    QStringList rows;
    QStringList toggled;
    QStringList activated;
    QStringList menus;
    QList<QPair<int, int>> extended;
    QRegion painted;
    int startRow = -1;
    item_keys::ListCursor *cursor = nullptr;

    explicit PaintedRows(int count, bool withToggle = true, bool withExtend = true, bool byRow = false)
    {
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("r%1").arg(i);
        item_keys::ListCursor::List fns{
            .count = [this] { return int(rows.size()); },
            .key = [this](int row) { return rows[row]; },
            .rowRect = [this](int row) {
                return QRect(0, row * rowHeight - verticalScrollBar()->value(), viewport()->width(), rowHeight);
            },
            .isStop = [this](int row) { return !isHeading(row); },
            .start = [this] { return startRow; },
            .activate = [this](int row) { activated << rows[row]; },
            .menu = [this](int row) { menus << rows[row]; },
        };
        if (withToggle)
            fns.toggle = [this](int row) { toggled << rows[row]; };
        if (withExtend)
            fns.extend = [this](int anchor, int current) { extended.append({anchor, current}); };
        if (byRow)
            fns.repaintRow = [this](int row) {
                viewport()->update(QRect(0, row * rowHeight - verticalScrollBar()->value(), viewport()->width(), rowHeight));
            };
        cursor = new item_keys::ListCursor(this, std::move(fns));
        resize(200, 10 * rowHeight + 2 * frameWidth());
        updateRange();
    }
    bool isHeading(int row) const { return rows[row].startsWith(QLatin1Char('h')) || rows[row] == QLatin1String("r0") || rows[row].mid(1).toInt() % 5 == 0; }
    void updateRange() { verticalScrollBar()->setRange(0, std::max(0, int(rows.size()) * rowHeight - viewport()->height())); }
    // Whether the row is wholly in view.
    bool shows(int row) const
    {
        const int top = row * rowHeight - verticalScrollBar()->value();
        return top >= 0 && top + rowHeight <= viewport()->height();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
    }
    void paintEvent(QPaintEvent *event) override { painted += event->region(); }
};

} // namespace

// The kit's own keyboard: buttons pressed by Return as by Space, cards a user opens from the
// keyboard.
// Hides the widget it watches once the keyboard leaves it (an editor in place).
class HideOnLeave : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            static_cast<QWidget *>(watched)->hide();
        return false;
    }
};

class TestKeyboardKit : public QObject {
    Q_OBJECT
private slots:
    void kitButtonsPressOnReturn_data();
    void kitButtonsPressOnReturn();
    void cardKeys_data();
    void cardKeys();
    void cardWithoutTapIsNoStop();
    void scrollAreasPassTab_data();
    void scrollAreasPassTab();
    void scrollAreaComesRoundAndReveals();
    void revealClearsAHeaderOverTheView_data();
    void revealClearsAHeaderOverTheView();
    void paintedListMoves_data();
    void paintedListMoves();
    void paintedListActs_data();
    void paintedListActs();
    void paintedListExtends();
    void paintedListKeepsItsRow();
    void paintedListStartsWhereItWas();
    void popoverRowsOutsideAPopover_data();
    void popoverRowsOutsideAPopover();
    void keptOrderEntersTheRowHoldingTheKeyboard();
    void paintedListRepaints_data();
    void paintedListRepaints();
    void heldKeyboardShowsAndGoesOn_data();
    void heldKeyboardShowsAndGoesOn();
    void rebuildHandsTheKeyboardOn_data();
    void rebuildHandsTheKeyboardOn();
    void cardGoneHandsTheKeyboardToTheCardInItsPlace_data();
    void cardGoneHandsTheKeyboardToTheCardInItsPlace();
    void heldRingStaysOverNewContent();
    void keptFieldNeverLosesTheKeyboard();
    void guardedWindowKeepsTheKeyboardNear_data();
    void openPopoverKeepsTheKeyboard_data();
    void openPopoverKeepsTheKeyboard();
    void guardedWindowKeepsTheKeyboardNear();
    // Last: they install the filters on the application for good.
    void everyButtonOnceInstalled();
    void typingIsNoPress_data();
    void typingIsNoPress();
};

// Each row: a kit button, the key and its modifiers, whether the button is enabled, and the
// clicks that follow.
void TestKeyboardKit::kitButtonsPressOnReturn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("clicks");

    for (const char *kind : {"brisko", "icon"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s Return", kind) << k << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 1;
        QTest::addRow("%s keypad Enter", kind) << k << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1;
        QTest::addRow("%s Space", kind) << k << int(Qt::Key_Space) << int(Qt::NoModifier) << true << 1;
        // Ctrl+Enter is left to the dialog's own shortcut.
        QTest::addRow("%s Ctrl+Return", kind) << k << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << 0;
        QTest::addRow("%s disabled", kind) << k << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 0;
    }
}

void TestKeyboardKit::kitButtonsPressOnReturn()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, enabled);
    QFETCH(int, clicks);

    Focused f;
    QAbstractButton *button = f.hold(makeButton(kind));
    QVERIFY(button);
    button->setEnabled(enabled);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(clicked.count(), clicks);
    // A held key presses once.
    if (enabled && key != Qt::Key_Space) {
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QApplication::sendEvent(button, &repeat);
        QCOMPARE(clicked.count(), clicks);
    }
}

// Each row: the key pressed on a focused card, and the taps and menu requests that follow.
void TestKeyboardKit::cardKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("menus");

    QTest::newRow("Return opens") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("Space opens") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier) << 0 << 1;
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << 0 << 1;
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << int(Qt::NoModifier) << 0 << 0;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0 << 0;
}

void TestKeyboardKit::cardKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, taps);
    QFETCH(int, menus);

    int tapped = 0;
    int menu = 0;
    Focused f;
    auto *card = f.hold(new WorkspaceCard(new QWidget, {.onTap = [&] { ++tapped; }, .onMenu = [&] { ++menu; }}));
    QVERIFY(card);
    QCOMPARE(card->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(card, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(tapped, taps);
    QCOMPARE(menu, menus);
}

// A card without an action is no control: Tab passes it by.
void TestKeyboardKit::cardWithoutTapIsNoStop()
{
    WorkspaceCard card(new QWidget, {});
    QCOMPARE(card.focusPolicy(), Qt::NoFocus);
}

// Each row: where the keyboard is, the key, and where it goes. The page: a field, a scroll area
// holding two buttons, a scroll area holding only text, a field.
void TestKeyboardKit::scrollAreasPassTab_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    QTest::newRow("Tab goes into the area's controls") << "before" << int(Qt::Key_Tab) << "first";
    QTest::newRow("Shift+Tab goes out past the area") << "first" << int(Qt::Key_Backtab) << "before";
    QTest::newRow("Tab stops on an area of text") << "second" << int(Qt::Key_Tab) << "text";
    QTest::newRow("Shift+Tab stops on an area of text") << "after" << int(Qt::Key_Backtab) << "text";
    QTest::newRow("Tab leaves the area of text, past one with nothing to scroll") << "text" << int(Qt::Key_Tab) << "after";
}

void TestKeyboardKit::scrollAreasPassTab()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);

    scroll_area_keys::install(QCoreApplication::instance());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    column->addWidget(named(new QLineEdit, "before"));
    auto *controls = new QScrollArea;
    controls->setObjectName(QStringLiteral("controls"));
    auto *inside = new QWidget;
    auto *buttons = new QVBoxLayout(inside);
    buttons->addWidget(named(new BriskoButton(nullptr, QStringLiteral("One")), "first"));
    buttons->addWidget(named(new BriskoButton(nullptr, QStringLiteral("Two")), "second"));
    controls->setWidget(inside);
    column->addWidget(controls);
    auto *text = new QScrollArea;
    text->setObjectName(QStringLiteral("text"));
    text->setWidget(new QLabel(QStringLiteral("A long text to read\n").repeated(40)));
    column->addWidget(text);
    // A bare area with nothing to scroll is passed over both ways.
    auto *still = new QScrollArea;
    still->setObjectName(QStringLiteral("still"));
    still->setWidget(new QLabel(QStringLiteral("Short")));
    column->addWidget(still);
    column->addWidget(named(new QLineEdit, "after"));
    window.resize(320, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(scroll_area_keys::holdsControls(controls));
    QVERIFY(!scroll_area_keys::holdsControls(text));
    // A content that is itself the control (a painted list) counts as one.
    QScrollArea list;
    list.setWidget(new QWidget);
    QVERIFY(!scroll_area_keys::holdsControls(&list));
    list.widget()->setFocusPolicy(Qt::TabFocus);
    QVERIFY(scroll_area_keys::holdsControls(&list));

    window.findChild<QWidget *>(from)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), to);
    // An area that keeps the keyboard shows the ring over it; a passed one never had it.
    const auto ringShown = [](QScrollArea *area) {
        for (QWidget *child : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child->testAttribute(Qt::WA_TransparentForMouseEvents) && child->geometry() == area->rect())
                return true;
        return false;
    };
    QCOMPARE(ringShown(text), to == QLatin1String("text"));
    QVERIFY(!ringShown(controls));
    QVERIFY(!ringShown(still));
}

// A screen whose controls all sit in one area: Tab from the last comes round to the first, not
// to the area itself (a stop nobody sees). And a control Tab reaches deep inside an area from
// outside it is scrolled into view.
void TestKeyboardKit::scrollAreaComesRoundAndReveals()
{
    scroll_area_keys::install(QCoreApplication::instance());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *outside = new QLineEdit;
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    auto *inside = new QWidget;
    auto *buttons = new QVBoxLayout(inside);
    QList<QAbstractButton *> made;
    for (int i = 0; i < 30; ++i)
        buttons->addWidget(made.emplace_back(new BriskoButton(nullptr, QStringLiteral("Row %1").arg(i))));
    area->setWidget(inside);
    column->addWidget(area);
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    made.last()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(made.last(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(made.first()));

    column->insertWidget(0, outside);
    QWidget::setTabOrder(outside, made.at(25));
    outside->show();
    area->verticalScrollBar()->setValue(0);
    outside->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(outside, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(made.at(25)));
    const QRect shown(made.at(25)->mapTo(area->viewport(), QPoint(0, 0)), made.at(25)->size());
    QVERIFY(area->viewport()->rect().contains(shown));
}

// A header laid over the top of an area's view (a sticky one, taller than the margin a revealed
// control keeps from the edge): a control the keyboard reaches is scrolled clear below it, never
// left under it, whether the Tab came from outside the area or from within.
void TestKeyboardKit::revealClearsAHeaderOverTheView_data()
{
    QTest::addColumn<bool>("fromOutside");
    QTest::newRow("Tab in from outside") << true;
    QTest::newRow("Shift+Tab within the area") << false;
}

void TestKeyboardKit::revealClearsAHeaderOverTheView()
{
    QFETCH(bool, fromOutside);
    scroll_area_keys::install(QCoreApplication::instance());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *outside = new QLineEdit;
    column->addWidget(outside);
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    auto *inside = new QWidget;
    auto *buttons = new QVBoxLayout(inside);
    QList<QAbstractButton *> made;
    for (int i = 0; i < 30; ++i)
        buttons->addWidget(made.emplace_back(new BriskoButton(nullptr, QStringLiteral("Row %1").arg(i))));
    area->setWidget(inside);
    column->addWidget(area);
    auto *header = new QLabel(QStringLiteral("Header"), area);
    header->setAutoFillBackground(true);
    window.resize(320, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    header->setGeometry(0, 0, area->viewport()->width(), 80);
    header->raise();
    header->show();

    QAbstractButton *target = made.at(12);
    const auto rectOf = [area](const QWidget *w) { return QRect(w->mapTo(area->viewport(), QPoint()), w->size()); };
    // The target half under the header.
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(bar->value() + rectOf(target).top() - 80 + target->height() / 2);
    QVERIFY(rectOf(target).top() < 80 && rectOf(target).bottom() >= 80);
    if (fromOutside) {
        QWidget::setTabOrder(outside, target);
        outside->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(outside, Qt::Key_Tab);
    } else {
        made.at(13)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(made.at(13), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
    QVERIFY2(rectOf(target).top() >= 80 && area->viewport()->rect().contains(rectOf(target)),
             qPrintable(QStringLiteral("at %1").arg(rectOf(target).top())));
}

namespace {

// Puts the keyboard on a shown list of `count` rows.
std::unique_ptr<PaintedRows> focusedRows(int count, bool withToggle = true, bool withExtend = true, bool byRow = false)
{
    auto list = std::make_unique<PaintedRows>(count, withToggle, withExtend, byRow);
    list->show();
    if (!QTest::qWaitForWindowActive(list.get()))
        return nullptr;
    list->setFocus(Qt::TabFocusReason);
    return list->hasFocus() ? std::move(list) : nullptr;
}

} // namespace

// Each row: keys pressed one after the other on a list of 40 rows whose keyboard starts on the
// first row that is no heading, and the row it ends on. Headings are 0, 5, 10, …
void TestKeyboardKit::paintedListMoves_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");

    QTest::newRow("starts on the first stop") << QList<int>{} << 1;
    QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 2;
    QTest::newRow("Down passes a heading") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 6;
    QTest::newRow("Up at the top stays") << QList<int>{Qt::Key_Up} << 1;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 39;
    QTest::newRow("Down at the end stays") << QList<int>{Qt::Key_End, Qt::Key_Down} << 39;
    QTest::newRow("Home after End") << QList<int>{Qt::Key_End, Qt::Key_Home} << 1;
    QTest::newRow("Page Down: the last row in view") << QList<int>{Qt::Key_PageDown} << 9;
    QTest::newRow("Page Down twice") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 18;
    QTest::newRow("Page Down at the end stays") << QList<int>{Qt::Key_End, Qt::Key_PageDown} << 39;
    QTest::newRow("Page Up from the end") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 31;
    QTest::newRow("Page Up at the top stays") << QList<int>{Qt::Key_PageUp} << 1;
    QTest::newRow("Left and Right without children") << QList<int>{Qt::Key_Right, Qt::Key_Left} << 1;
}

void TestKeyboardKit::paintedListMoves()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, row);

    auto list = focusedRows(40);
    QVERIFY(list);
    for (const int key : keys)
        QTest::keyClick(list.get(), Qt::Key(key));
    QCOMPARE(list->cursor->current(), row);
    QCOMPARE(list->cursor->ringRow(), row);
    // The view follows the row.
    QVERIFY2(list->shows(row), qPrintable(QStringLiteral("scrolled to %1").arg(list->verticalScrollBar()->value())));
    QVERIFY(list->activated.isEmpty() && list->toggled.isEmpty());
}

// Each row: whether the list toggles, the key with its modifiers, whether it is held (repeated),
// and the rows toggled, activated and whose menu opened.
void TestKeyboardKit::paintedListActs_data()
{
    QTest::addColumn<bool>("withToggle");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("toggled");
    QTest::addColumn<QString>("activated");
    QTest::addColumn<QString>("menus");

    QTest::newRow("Space toggles") << true << int(Qt::Key_Space) << 0 << false << "r2" << "" << "";
    QTest::newRow("Return activates") << true << int(Qt::Key_Return) << 0 << false << "" << "r2" << "";
    QTest::newRow("Enter activates") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << "" << "r2" << "";
    QTest::newRow("Space activates with nothing to toggle") << false << int(Qt::Key_Space) << 0 << false << "" << "r2" << "";
    QTest::newRow("a held Space toggles once") << true << int(Qt::Key_Space) << 0 << true << "r2" << "" << "";
    QTest::newRow("a held Return activates once") << true << int(Qt::Key_Return) << 0 << true << "" << "r2" << "";
    QTest::newRow("menu key") << true << int(Qt::Key_Menu) << 0 << false << "" << "" << "r2";
    QTest::newRow("Shift+F10") << true << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false << "" << "" << "r2";
    QTest::newRow("Ctrl+Return is not the list's") << true << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << "" << "" << "";
}

void TestKeyboardKit::paintedListActs()
{
    QFETCH(bool, withToggle);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, held);
    QFETCH(QString, toggled);
    QFETCH(QString, activated);
    QFETCH(QString, menus);

    auto list = focusedRows(12, withToggle);
    QVERIFY(list);
    QTest::keyClick(list.get(), Qt::Key_Down);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    QTest::keyPress(list.get(), Qt::Key(key), mods);
    if (held) {
        QKeyEvent repeat(QEvent::KeyPress, key, mods, QString(), true);
        QApplication::sendEvent(list.get(), &repeat);
    }
    QTest::keyRelease(list.get(), Qt::Key(key), mods);
    const auto joined = [](const QStringList &rows) { return rows.join(QLatin1Char(',')); };
    QCOMPARE(joined(list->toggled), toggled);
    QCOMPARE(joined(list->activated), activated);
    QCOMPARE(joined(list->menus), menus);
    QCOMPARE(list->cursor->current(), 2);
}

// Shift with a move selects from the row where the run of Shift moves began; a plain move starts
// a new run. A list that selects one row only takes no Shift moves.
void TestKeyboardKit::paintedListExtends()
{
    auto list = focusedRows(12);
    QVERIFY(list);
    QTest::keyClick(list.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list.get(), Qt::Key_Down);
    QTest::keyClick(list.get(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(list.get(), Qt::Key_End, Qt::ShiftModifier);
    const QList<QPair<int, int>> expected{{1, 2}, {1, 3}, {4, 3}, {4, 11}};
    QCOMPARE(list->extended, expected);

    auto single = focusedRows(12, true, false);
    QVERIFY(single);
    QTest::keyClick(single.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(single->cursor->current(), 1);
}

// Rows added above keep the keyboard on its row; a row that goes leaves it on the row that took
// its place, never on a heading and never on nothing.
void TestKeyboardKit::paintedListKeepsItsRow()
{
    auto list = focusedRows(20);
    QVERIFY(list);
    list->cursor->setCurrent(7);
    list->rows = QStringList{QStringLiteral("ha"), QStringLiteral("x1"), QStringLiteral("x2")} + list->rows;
    list->cursor->rowsChanged();
    QCOMPARE(list->cursor->current(), 10);
    QCOMPARE(list->rows[list->cursor->current()], QStringLiteral("r7"));

    list->rows.removeAt(10);
    list->cursor->rowsChanged();
    QCOMPARE(list->rows[list->cursor->current()], QStringLiteral("r8"));

    // The last rows go: the keyboard goes up to the nearest row that is no heading.
    list->cursor->setCurrent(list->rows.indexOf(QStringLiteral("r19")));
    list->rows.removeLast();
    list->rows.removeLast();
    list->cursor->rowsChanged();
    QCOMPARE(list->rows[list->cursor->current()], QStringLiteral("r17"));

    list->rows.clear();
    list->cursor->rowsChanged();
    QCOMPARE(list->cursor->current(), -1);
    QTest::keyClick(list.get(), Qt::Key_Return);
    QVERIFY(list->activated.isEmpty());
}

// The keyboard starts where the list says (its selected row), comes back to the row it left, and
// the ring shows only while the list has the keyboard.
void TestKeyboardKit::paintedListStartsWhereItWas()
{
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *list = new PaintedRows(30);
    list->setParent(&window);
    list->move(0, 40);
    list->startRow = 23;
    window.resize(240, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QCOMPARE(list->cursor->ringRow(), -1);
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->cursor->current(), 23);
    QVERIFY(list->shows(23));
    QTest::keyClick(list, Qt::Key_Down);
    before->setFocus(Qt::BacktabFocusReason);
    QCOMPARE(list->cursor->ringRow(), -1);
    QCOMPARE(list->cursor->current(), 24);
    list->setFocus(Qt::TabFocusReason);
    QCOMPARE(list->cursor->ringRow(), 24);
}

void TestKeyboardKit::paintedListRepaints_data()
{
    QTest::addColumn<bool>("byRow");
    QTest::newRow("a list that repaints by row: the row left and the row reached") << true;
    QTest::newRow("any other list: the whole of it") << false;
}

void TestKeyboardKit::paintedListRepaints()
{
    QFETCH(bool, byRow);
    auto list = focusedRows(40, true, true, byRow);
    QVERIFY(list);
    QTRY_VERIFY(!list->painted.isEmpty());
    QCoreApplication::processEvents(); // the frames the list owed when it took the keyboard
    list->painted = QRegion();
    QTest::keyClick(list.get(), Qt::Key_Down); // from row 1 to row 2, both in view
    QTRY_VERIFY(!list->painted.isEmpty());
    const int width = list->viewport()->width();
    QCOMPARE(list->painted.boundingRect(),
             byRow ? QRect(0, PaintedRows::rowHeight, width, 2 * PaintedRows::rowHeight) : list->viewport()->rect());
}

void TestKeyboardKit::heldKeyboardShowsAndGoesOn_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("reaches");
    QTest::newRow("Tab: into the holder") << true << "inside";
    QTest::newRow("Shift+Tab: the stop before it") << false << "before";
}

// A widget that is no stop yet holds the keyboard for a moment (its controls rebuilt away) shows
// the kit's ring over its whole box while it does, and Tab goes on from it in reading order:
// into its own controls that are shown and enabled, or to the stop before it going back; a
// switched-off control is passed by.
void TestKeyboardKit::heldKeyboardShowsAndGoesOn()
{
    QFETCH(bool, forward);
    QFETCH(QString, reaches);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    before->setObjectName(QStringLiteral("before"));
    layout->addWidget(before);
    auto *holder = new QWidget(&window);
    auto *inner = new QVBoxLayout(holder);
    auto *off = new QLineEdit(holder);
    off->setEnabled(false);
    inner->addWidget(off);
    auto *inside = new QLineEdit(holder);
    inside->setObjectName(QStringLiteral("inside"));
    inner->addWidget(inside);
    layout->addWidget(holder);
    auto *after = new QLineEdit(&window);
    layout->addWidget(after);
    item_keys::ringWhileFocused(holder, 8);
    window.resize(240, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto ringShown = [holder] {
        for (QWidget *child : holder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->focusPolicy() == Qt::NoFocus && child->testAttribute(Qt::WA_TransparentForMouseEvents) && child->isVisible())
                return child->geometry() == holder->rect();
        }
        return false;
    };
    QVERIFY(!ringShown());
    holder->setFocus(Qt::OtherFocusReason);
    QVERIFY(ringShown());
    QWidget *next = page_focus::stopAfter(holder, forward);
    QVERIFY(next);
    QCOMPARE(next->objectName(), reaches);
    next->setFocus(Qt::TabFocusReason);
    QVERIFY(!ringShown());
}

namespace {

// A bar made again from a description, as a filter bar is: "key:levels" a button known by its key,
// "chip:All" a chip of the chips group ("chip:-Meta" a switched-off one), "crumb:x" a button of
// the crumbs group. Unnamed buttons of one class, so that only their place tells them apart.
class RebuiltBar : public QWidget {
public:
    using QWidget::QWidget;
    void build(const QStringList &parts, focus_handover::Handover::Otherwise otherwise = focus_handover::Handover::Otherwise::nearest)
    {
        focus_handover::Handover handover(this, otherwise == focus_handover::Handover::Otherwise::hold ? this : nullptr, otherwise);
        if (!layout())
            new QHBoxLayout(this);
        focus_handover::clearLayout(layout());
        QWidget *chips = nullptr;
        for (const QString &part : parts) {
            const QString kind = part.section(u':', 0, 0);
            QString label = part.section(u':', 1);
            const bool off = label.startsWith(u'-');
            label.remove(0, off ? 1 : 0);
            auto *button = new QPushButton(label);
            button->setFocusPolicy(Qt::StrongFocus);
            button->setEnabled(!off);
            if (kind == QLatin1String("chip")) {
                if (!chips) {
                    chips = new QWidget(this);
                    new QHBoxLayout(chips);
                    focus_handover::setGroup(chips, QStringLiteral("chips"));
                    layout()->addWidget(chips);
                }
                button->setParent(chips);
                chips->layout()->addWidget(button);
                continue;
            }
            button->setParent(this);
            if (kind == QLatin1String("key"))
                focus_handover::setKey(button, label);
            else
                focus_handover::setGroup(button, QStringLiteral("crumbs"));
            layout()->addWidget(button);
        }
    }
};

} // namespace

// Each row: the bar before, the button with the keyboard, the bar made again, and the text of the
// button the keyboard is on afterwards ("<bar>" for the bar itself, "before" for the control
// before the bar).
void TestKeyboardKit::rebuildHandsTheKeyboardOn_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<QString>("lands");

    const QStringList bar{"key:levels", "crumb:Summer", "chip:All", "chip:Meta", "chip:Google", "chip:TikTok"};
    QTest::newRow("the same chip made again") << bar << "Google" << bar << false << "Google";
    QTest::newRow("a keyed control that moved")
        << bar << "levels" << QStringList{"chip:All", "chip:Meta", "key:levels"} << false << "levels";
    QTest::newRow("its chip switched off: the next of the group")
        << bar << "Meta" << QStringList{"key:levels", "chip:All", "chip:-Meta", "chip:Google", "chip:TikTok"} << false << "Google";
    QTest::newRow("the last chip gone: the last of the group")
        << bar << "TikTok" << QStringList{"key:levels", "chip:All", "chip:Meta"} << false << "Meta";
    QTest::newRow("its group gone: the nearest in the bar")
        << bar << "Summer" << QStringList{"key:levels", "chip:All", "chip:Meta"} << false << "All";
    QTest::newRow("nothing left in the bar: the control before it") << bar << "Meta" << QStringList{} << false << "before";
    QTest::newRow("held: the holder keeps it, not another control")
        << bar << "Meta" << QStringList{"key:levels", "chip:All", "chip:-Meta", "chip:Google"} << true << "<bar>";
}

// A rebuild that deletes the control with the keyboard hands the keyboard on by the kit's rule,
// never to nothing, and never to a control of the old build, which goes on the next turn.
void TestKeyboardKit::rebuildHandsTheKeyboardOn()
{
    QFETCH(QStringList, before);
    QFETCH(QString, focused);
    QFETCH(QStringList, after);
    QFETCH(bool, hold);
    QFETCH(QString, lands);

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *first = new QLineEdit(&window);
    first->setObjectName(QStringLiteral("before"));
    column->addWidget(first);
    auto *bar = new RebuiltBar(&window);
    column->addWidget(bar);
    column->addWidget(new QLineEdit(&window));
    bar->build(before);
    window.resize(520, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPushButton *start = nullptr;
    for (QPushButton *b : bar->findChildren<QPushButton *>()) {
        if (b->text() == focused)
            start = b;
    }
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QVERIFY(start->hasFocus());
    const QPointer<QPushButton> old(start);

    bar->build(after, hold ? focus_handover::Handover::Otherwise::hold : focus_handover::Handover::Otherwise::nearest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
    QCoreApplication::processEvents();
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    QVERIFY(now->isVisible());
    if (lands == QLatin1String("<bar>"))
        QCOMPARE(now, static_cast<QWidget *>(bar));
    else if (auto *button = qobject_cast<QPushButton *>(now))
        QCOMPARE(button->text(), lands);
    else
        QCOMPARE(now->objectName(), lands);
}

namespace {

// A column of cards, each kept with its name as cards come and go (a shelf's cards): card "B" has
// the buttons "B1" and "B2".
class CardColumn : public QWidget {
public:
    QWidget *below = nullptr; // what follows the column on the screen

    explicit CardColumn(QWidget *parent) : QWidget(parent) { new QVBoxLayout(this); }

    void showCards(const QStringList &names)
    {
        focus_handover::Handover handover(this, nullptr, focus_handover::Handover::Otherwise::inPlace);
        handover.setBeyond([this] { below->setFocus(Qt::OtherFocusReason); });
        QHash<QString, QWidget *> kept;
        for (const QString &name : names) {
            QWidget *card = m_cards.take(name);
            if (!card) {
                card = new QWidget(this);
                focus_handover::setKey(card, name);
                auto *row = new QHBoxLayout(card);
                for (const QString &button : {QString(name + u'1'), QString(name + u'2')}) {
                    auto *b = new QPushButton(button, card);
                    b->setFocusPolicy(Qt::StrongFocus);
                    row->addWidget(b);
                }
            }
            kept.insert(name, card);
        }
        for (QWidget *gone : std::as_const(m_cards))
            focus_handover::retire(gone);
        m_cards = kept;
        while (QLayoutItem *item = layout()->takeAt(0))
            delete item;
        for (const QString &name : names)
            layout()->addWidget(m_cards.value(name));
    }

private:
    QHash<QString, QWidget *> m_cards;
};

} // namespace

void TestKeyboardKit::cardGoneHandsTheKeyboardToTheCardInItsPlace_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("lands");
    QTest::newRow("the first gone: the one now in its place") << QStringList{"B", "C"} << "A2" << "B1";
    QTest::newRow("a middle one gone: the one now in its place") << QStringList{"A", "C"} << "B2" << "C1";
    QTest::newRow("the last gone: the one above it") << QStringList{"A", "B"} << "C2" << "B1";
    QTest::newRow("its card kept: where it was") << QStringList{"A", "B"} << "B2" << "B2";
    QTest::newRow("all gone: what follows the column") << QStringList{} << "B1" << "below";
}

// The cards of a column stand for each other in their order: the keyboard of a card that goes
// lands on the first control of the card now in its place, else of the one above it, else on what
// the column names as its way on; never on the control at the same place in another card.
void TestKeyboardKit::cardGoneHandsTheKeyboardToTheCardInItsPlace()
{
    QFETCH(QStringList, after);
    QFETCH(QString, focused);
    QFETCH(QString, lands);

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *cards = new CardColumn(&window);
    column->addWidget(cards);
    auto *below = new QLineEdit(&window);
    below->setObjectName(QStringLiteral("below"));
    column->addWidget(below);
    cards->below = below;
    cards->showCards({"A", "B", "C"});
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPushButton *start = nullptr;
    for (QPushButton *b : cards->findChildren<QPushButton *>()) {
        if (b->text() == focused)
            start = b;
    }
    QVERIFY(start);
    start->setFocus(Qt::TabFocusReason);
    QVERIFY(start->hasFocus());

    cards->showCards(after);
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    if (auto *button = qobject_cast<QPushButton *>(now))
        QCOMPARE(button->text(), lands);
    else
        QCOMPARE(now->objectName(), lands);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), now);
}

// A rebuild that keeps the field being typed in (its results made again below it) leaves the
// keyboard where it is: the field never sees it go, so it does not finish its editing.
void TestKeyboardKit::keptFieldNeverLosesTheKeyboard()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    column->addWidget(field);
    auto *results = new QVBoxLayout;
    column->addLayout(results);
    results->addWidget(new QPushButton(QStringLiteral("First"), &window));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::TabFocusReason);
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    {
        focus_handover::Handover handover(&window);
        focus_handover::clearLayout(results);
        results->addWidget(new QPushButton(QStringLiteral("Second"), &window));
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    QCOMPARE(finished.count(), 0);
}

// A holder that took the keyboard before its content was swapped keeps its ring above the new
// content (a proposal's card whose receipt replaced it).
void TestKeyboardKit::heldRingStaysOverNewContent()
{
    QWidget window;
    auto *holder = new QWidget(&window);
    holder->setGeometry(10, 10, 200, 80);
    item_keys::ringWhileFocused(holder, 8);
    window.resize(240, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    holder->setFocus(Qt::OtherFocusReason);
    auto *content = new QWidget(holder);
    content->setAutoFillBackground(true);
    QPalette solid = content->palette();
    solid.setColor(QPalette::Window, Qt::yellow);
    content->setPalette(solid);
    content->setGeometry(holder->rect());
    content->show();
    const QImage shot = holder->grab().toImage();
    // The ring runs along the holder's edge, halfway down its left side.
    const QColor edge = shot.pixelColor(int(shot.devicePixelRatio()), shot.height() / 2);
    QVERIFY2(edge != QColor(Qt::yellow), qPrintable(edge.name()));
}

// Buttons drawn by features (here Qt's own check box) are pressed by Return once the filter is
// on the application, as the program installs it.
void TestKeyboardKit::everyButtonOnceInstalled()
{
    Focused f;
    auto *box = f.hold(new QCheckBox(QStringLiteral("Remember")));
    QVERIFY(box);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!box->isChecked());
    button_keys::install(QCoreApplication::instance());
    button_keys::install(QCoreApplication::instance()); // once only: a second call adds nothing
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(box->isChecked());
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!box->isChecked());
}

// Each row: the keys pressed after Tab reaches the first of three popover rows hosted in a
// plain column (a dialog's list of entries), the row they end on, and the rows tapped.
void TestKeyboardKit::popoverRowsOutsideAPopover_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("endsOn");
    QTest::addColumn<QList<int>>("tapped");

    QTest::newRow("Tab reaches the first") << QList<int>{} << 0 << QList<int>{};
    QTest::newRow("Return taps it") << QList<int>{Qt::Key_Return} << 0 << QList<int>{0};
    QTest::newRow("Down, Space") << QList<int>{Qt::Key_Down, Qt::Key_Space} << 1 << QList<int>{1};
    QTest::newRow("Down past the last stays") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << 2 << QList<int>{2};
    QTest::newRow("End, Up") << QList<int>{Qt::Key_End, Qt::Key_Up} << 1 << QList<int>{};
    QTest::newRow("Tab to the next row") << QList<int>{Qt::Key_Tab, Qt::Key_Tab} << 2 << QList<int>{};
}

void TestKeyboardKit::popoverRowsOutsideAPopover()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, endsOn);
    QFETCH(QList<int>, tapped);

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    column->addWidget(before);
    QList<int> taps;
    QList<PopoverRow *> rows;
    for (int i = 0; i < 3; ++i) {
        rows << new PopoverRow(new QLabel(QStringLiteral("Entry %1").arg(i)), [&taps, i] { taps << i; }, &window);
        column->addWidget(rows.last());
    }
    window.resize(320, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rows.first()));
    for (const int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rows.at(endsOn)));
    QCOMPARE(taps, tapped);
    // The row with the keyboard wears the kit's ring: the focus colour along its edge.
    const QImage shot = rows.at(endsOn)->grab().toImage();
    const QColor ring = AppTheme::of(rows.at(endsOn)).scheme.primary;
    const QColor edge = shot.pixelColor(shot.width() / 2, int(1 * shot.devicePixelRatio()));
    QVERIFY2(std::abs(edge.red() - ring.red()) + std::abs(edge.green() - ring.green()) + std::abs(edge.blue() - ring.blue()) < 60,
             qPrintable(edge.name() + QStringLiteral(" vs ") + ring.name()));
}

// A page that keeps its own Tab order, with the keyboard put on a row that is no stop (where a
// decided row's keyboard goes): Tab goes into that row's controls, Shift+Tab to the stop before it.
void TestKeyboardKit::keptOrderEntersTheRowHoldingTheKeyboard()
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *before = new QLineEdit(&page);
    auto *after = new QLineEdit(&page);
    // The row is made last (as a row made anew is), so the window's chain has it at the end.
    auto *row = new QWidget(&page);
    auto *inRow = new QVBoxLayout(row);
    inRow->addWidget(new QLabel(QStringLiteral("Pause the ad set"), row));
    auto *first = new QLineEdit(row);
    auto *second = new QLineEdit(row);
    inRow->addWidget(first);
    inRow->addWidget(second);
    column->addWidget(before);
    column->addWidget(row);
    column->addWidget(after);
    page_focus::keepOrder(&page, [&] { return QList<QWidget *>{before, first, second, after}; });
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    row->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), row);
    QTest::keyClick(row, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), first);
    row->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(row, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
}

// Each row: what is typed at a focused button ('\n' for Return; '\t' moves the keyboard to the
// field below by Tab and '\x19' back by Shift+Tab; '\x01' is a Space whose release never comes),
// the time of each key in ms (none: all sent at once, as a person typing on), and the clicks that
// follow. The same keys typed into a field all arrive there.
void TestKeyboardKit::typingIsNoPress_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<int>("clicks");

    const int pause = QApplication::keyboardInputInterval();
    QTest::newRow("a name typed on") << QStringLiteral("Acme Shoes") << QList<int>{} << 0;
    QTest::newRow("a name, then Return") << QStringLiteral("Acme\n") << QList<int>{} << 0;
    QTest::newRow("Arabic words") << QStringLiteral("متجر الأحذية") << QList<int>{} << 0;
    QTest::newRow("Space alone presses") << QStringLiteral(" ") << QList<int>{} << 1;
    QTest::newRow("Return alone presses") << QStringLiteral("\n") << QList<int>{} << 1;
    QTest::newRow("Space within the pause") << QStringLiteral("A ") << QList<int>{1000, 1000 + pause} << 0;
    QTest::newRow("Space after the pause presses") << QStringLiteral("A ") << QList<int>{1000, 1001 + pause} << 1;
    QTest::newRow("words keep the run going")
        << QStringLiteral("A B ") << QList<int>{1000, 1000 + pause, 1000 + 2 * pause, 1000 + 3 * pause} << 0;
    // The run ends when the keyboard leaves the control: back on it, Space is a press.
    QTest::newRow("a stray letter, Tab away and back, Space")
        << QStringLiteral("a\t\x19 ") << QList<int>{1000, 1010, 1020, 1030} << 1;
    QTest::newRow("a stray letter, Tab away and back, Return")
        << QStringLiteral("a\t\x19\n") << QList<int>{} << 1;
    // A Space taken as typing whose release was lost holds nothing: the next Space presses.
    QTest::newRow("a lost release, then Space")
        << QStringLiteral("A\x01 ") << QList<int>{1000, 1000 + pause, 1001 + 2 * pause} << 1;
}

void TestKeyboardKit::typingIsNoPress()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, times);
    QFETCH(int, clicks);

    button_keys::install(QCoreApplication::instance());
    Focused f;
    auto *button = f.hold(new QPushButton(QStringLiteral("New client")));
    QVERIFY(button);
    auto *field = new QLineEdit(&f.window);
    field->move(20, 80);
    field->show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // Keys go where the keyboard is, as the window sends them.
    const auto type = [&](bool moves) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QChar c = keys.at(i);
            if (c == u'\t' || c == u'\x19') {
                if (moves)
                    (c == u'\t' ? static_cast<QWidget *>(field) : button)->setFocus(c == u'\t' ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                continue;
            }
            const bool lost = c == u'\x01';
            if (lost)
                c = u' ';
            const int key = c == u'\n' ? int(Qt::Key_Return) : c == u' ' ? int(Qt::Key_Space) : c.isLetter() && c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
            const QString text = c == u'\n' ? QStringLiteral("\r") : QString(c);
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                if (lost && type == QEvent::KeyRelease)
                    continue;
                QKeyEvent event(type, key, Qt::NoModifier, text);
                event.setTimestamp(times.isEmpty() ? 0 : ulong(times.at(i)));
                QApplication::sendEvent(QApplication::focusWidget(), &event);
            }
        }
    };
    type(true);
    QCOMPARE(clicked.count(), clicks);

    field->setFocus(Qt::TabFocusReason);
    QVERIFY(field->hasFocus());
    type(false);
    QCOMPARE(field->text(), QString(keys).remove(u'\n').remove(u'\t').remove(u'\x19').replace(u'\x01', u' '));
}

// Each row: what goes from under the keyboard in a guarded window outside any handover. The
// window's toggle was made first and the area's last controls last, so Qt's focus chain would pass
// the keyboard on to the toggle (or nowhere, for a deleted control); the guard lands it in the
// area instead: on the control made again in the same place, else the nearest one.
void TestKeyboardKit::guardedWindowKeepsTheKeyboardNear_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("landsOn");
    // Where Qt would pass the keyboard on at once, where it is held before any key comes ("" where
    // Qt passes nothing on).
    QTest::addColumn<QString>("heldAtOnce");
    QTest::newRow("a bar hidden") << "hide" << "list" << "area";
    QTest::newRow("a control deleted") << "delete" << "list" << "";
    QTest::newRow("a panel made again") << "rebuild" << "save" << "";
    QTest::newRow("a panel made again, its button busy") << "busy" << "field" << "";
    // Its neighbours read as it goes, not as it took the keyboard: a control added beside it since
    // is its nearest.
    QTest::newRow("a control deleted, one added after it since") << "added" << "added" << "";
    QTest::newRow("a container given the keyboard") << "container" << "list" << "";
    QTest::newRow("a container given the keyboard as its control goes") << "container-gone" << "field" << "";
    QTest::newRow("nothing, back from a window of its own, the control gone") << "window" << "field" << "";
    QTest::newRow("an emptied list with its ring, after a double-click's time") << "emptied" << "list" << "";
    // An arrow on a plain button: Qt's walk of the chain would wrap round to the toggle.
    QTest::newRow("Right on the last button") << "arrow" << "save" << "";
    // The button turns busy as it is pressed (a settings row's Reset): its row holds the keyboard
    // at once, where a second press does nothing, and gives it back as the button is enabled.
    QTest::newRow("a button busy, then enabled") << "disabled" << "save" << "body";
    QTest::newRow("a button hidden") << "hidden" << "field" << "body";
    // Its whole form disabled meanwhile: the keyboard went to nothing; the area holds it.
    QTest::newRow("a button busy in a disabled form, then enabled") << "form-disabled" << "save" << "";
    // Its field hidden, then the panel holding it, as the panel is made again: held on, then
    // on the control made again in its place.
    QTest::newRow("a button hidden, then its panel made again") << "remade-around" << "save" << "area";
    // A panel laid over the window by hand closes with the keyboard in it (a dialog whose
    // opener has gone): Qt passes it to the toggle; it lands on the control nearest where it stood.
    QTest::newRow("a panel over the window closed") << "overlay" << "save" << "";
    // A Tab onto a control under a panel that stays laid over it (a tray) goes on to the next.
    QTest::newRow("a Tab onto a control under a tray") << "tab-covered" << "save" << "";
    // A handover whose control is made again inside a new part of the panel, shown by its
    // layout only on a later turn: it lands there once shown, not left on the area.
    QTest::newRow("a handover onto a control not shown yet") << "handover-nested" << "save" << "";
    // Hidden as the Tab leaves it, not before: the Tab goes where it went.
    QTest::newRow("Tab from an editor that hides once left") << "tab-hides" << "" << "";
    // A panel that starts to slide shut (a dock), still shown: out of it at once, to the control
    // nearest it, not left in it until it is hidden; the rest of a double press lands on nothing.
    QTest::newRow("a panel sliding shut") << "sliding" << "list" << "list";
}

void TestKeyboardKit::guardedWindowKeepsTheKeyboardNear()
{
    QFETCH(QString, what);
    QFETCH(QString, landsOn);
    QFETCH(QString, heldAtOnce);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *toggle = new QPushButton(QStringLiteral("toggle"), &window);
    toggle->setObjectName(QStringLiteral("toggle"));
    QSignalSpy toggled(toggle, &QAbstractButton::clicked);
    column->addWidget(toggle);
    auto *area = new QWidget(&window);
    area->setObjectName(QStringLiteral("area"));
    auto *areaColumn = new QVBoxLayout(area);
    column->addWidget(area);
    auto *list = new QPushButton(QStringLiteral("list"), area);
    list->setObjectName(QStringLiteral("list"));
    areaColumn->addWidget(list);
    // A body of a field and its button, made after everything else.
    const auto body = [area, areaColumn](bool busy) {
        auto *b = new QWidget(area);
        b->setObjectName(QStringLiteral("body"));
        auto *row = new QHBoxLayout(b);
        auto *field = new QLineEdit(b);
        field->setObjectName(QStringLiteral("field"));
        auto *save = new QPushButton(QStringLiteral("save"), b);
        save->setObjectName(QStringLiteral("save"));
        save->setEnabled(!busy);
        row->addWidget(field);
        row->addWidget(save);
        areaColumn->addWidget(b);
        b->show();
        return b;
    };
    QWidget *old = body(false);
    focus_handover::guardWindow(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPointer<QWidget> save = old->findChild<QWidget *>(QStringLiteral("save"));
    save->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), save.data());

    QElapsedTimer clock;
    clock.start();
    if (what == QLatin1String("hide")) {
        old->hide();
    } else if (what == QLatin1String("delete")) {
        delete save.data();
        old->findChild<QWidget *>(QStringLiteral("field"))->hide();
    } else if (what == QLatin1String("added")) {
        auto *added = new QPushButton(QStringLiteral("added"), old);
        added->setObjectName(QStringLiteral("added"));
        old->layout()->addWidget(added);
        added->show();
        delete save.data();
    } else if (what == QLatin1String("container")) {
        area->setFocus(Qt::OtherFocusReason);
    } else if (what == QLatin1String("arrow")) {
        QTest::keyClick(save.data(), Qt::Key_Right);
    } else if (what == QLatin1String("container-gone")) {
        delete save.data();
        area->setFocus(Qt::OtherFocusReason);
    } else if (what == QLatin1String("window")) {
        QWidget dialog;
        auto *note = new QLineEdit(&dialog);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        note->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), note);
        delete save.data();
        dialog.hide();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    } else if (what == QLatin1String("emptied")) {
        auto *emptied = new QScrollArea(area);
        emptied->setWidget(new QLabel(QStringLiteral("Nothing left")));
        emptied->setMinimumHeight(120);
        item_keys::ringWhileFocused(emptied, 8);
        areaColumn->insertWidget(1, emptied);
        emptied->show();
        QTRY_VERIFY(emptied->isVisible() && emptied->height() >= 120);
        emptied->setFocus(Qt::OtherFocusReason);
        clock.restart();
        // A second press soon after finds the list, where it does nothing.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), emptied);
    } else if (what == QLatin1String("overlay")) {
        auto *overlay = new QWidget(&window);
        auto *ok = new QPushButton(QStringLiteral("ok"), overlay);
        overlay->setGeometry(QRect(save->mapTo(&window, QPoint(0, 0)), save->size()).adjusted(-20, -20, 20, 20));
        ok->setGeometry(20, 20, save->width(), save->height());
        overlay->show();
        overlay->raise();
        ok->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), ok);
        overlay->hide();
        overlay->deleteLater();
    } else if (what == QLatin1String("tab-covered")) {
        QWidget *field = old->findChild<QWidget *>(QStringLiteral("field"));
        auto *tray = new QWidget(&window);
        focus_handover::coversControls(tray);
        tray->setGeometry(QRect(field->mapTo(&window, QPoint(0, 0)), field->size()).adjusted(-4, -4, 4, 4));
        tray->show();
        tray->raise();
        QWidget *list = area->findChild<QWidget *>(QStringLiteral("list"));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), save.data()); // at once: the field under the tray is passed by
    } else if (what == QLatin1String("handover-nested")) {
        focus_handover::Handover handover(area);
        focus_handover::retire(old);
        auto *wrapper = new QWidget(area);
        auto *inner = new QVBoxLayout(wrapper);
        auto *again = new QWidget(wrapper);
        again->setObjectName(QStringLiteral("body"));
        auto *row = new QHBoxLayout(again);
        auto *saveAgain = new QPushButton(QStringLiteral("save"), again);
        saveAgain->setObjectName(QStringLiteral("save"));
        row->addWidget(saveAgain);
        inner->addWidget(again);
        areaColumn->addWidget(wrapper);
        handover.land();
    } else if (what == QLatin1String("remade-around")) {
        save->hide();
        QCOMPARE(QApplication::focusWidget(), old);
        old->hide();
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), heldAtOnce);
        focus_handover::retire(old);
        body(false);
    } else if (what == QLatin1String("sliding")) {
        QSignalSpy pressed(list, &QAbstractButton::clicked);
        focus_handover::slidingShut(old, true);
        QVERIFY(old->isVisible());
        QCOMPARE(QApplication::focusWidget(), list);
        // The rest of the double press that shut it presses nothing there.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(pressed.count(), 0);
    } else if (what == QLatin1String("tab-hides")) {
        save->installEventFilter(new HideOnLeave(save));
        QTest::keyClick(save.data(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), toggle); // not held back near the editor
        return;
    } else if (what == QLatin1String("disabled") || what == QLatin1String("hidden") || what == QLatin1String("form-disabled")) {
        QWidget *holder = what == QLatin1String("form-disabled") ? old : save.data();
        if (what == QLatin1String("hidden"))
            save->hide();
        else
            holder->setEnabled(false);
        if (!heldAtOnce.isEmpty()) {
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), heldAtOnce);
        }
        // A second press at once, and after the guard's turns: neither reaches the toggle.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Space);
        QTest::qWait(20);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Space);
        QCOMPARE(toggled.count(), 0);
        QVERIFY(QApplication::focusWidget() != toggle);
        if (what != QLatin1String("hidden"))
            holder->setEnabled(true);
    } else {
        focus_handover::retire(old);
        body(what == QLatin1String("busy"));
    }
    if (what == QLatin1String("hide") || what == QLatin1String("sliding")) {
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), heldAtOnce);
    }
    QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == landsOn
                     && QApplication::focusWidget()->isVisible(),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
    QVERIFY(area->isAncestorOf(QApplication::focusWidget()));
    if (what == QLatin1String("emptied"))
        QVERIFY(clock.elapsed() >= QApplication::doubleClickInterval());
}

void TestKeyboardKit::openPopoverKeepsTheKeyboard_data()
{
    QTest::addColumn<bool>("hung");
    QTest::addColumn<QString>("what");
    // Where the keyboard is once that is done: "in" the popover, or the name of a control.
    QTest::addColumn<QString>("landsOn");
    // A person's Tab and Shift+Tab walk inside the open popover, round and round.
    QTest::newRow("Tab and Shift+Tab in a menu of rows") << false << "tabs" << "in";
    QTest::newRow("Tab and Shift+Tab in hung content") << true << "tabs" << "in";
    // The page's code, or Qt passing the keyboard on, gives it to a control under the popover.
    QTest::newRow("a control under a menu given the keyboard") << false << "under" << "in";
    QTest::newRow("a control under hung content given the keyboard") << true << "under" << "in";
    QTest::newRow("hung content's control with the keyboard deleted") << true << "deleted" << "in";
    // Closed, the keyboard goes back: to the control that had it, else to the one that opened it,
    // never to a page's view nor under a tray laid over the page.
    QTest::newRow("closed, opened from a field") << true << "from-field" << "field";
    QTest::newRow("closed, opened with a page's view holding the keyboard") << true << "from-view" << "anchor";
    QTest::newRow("closed, the field it came from under a tray") << false << "field-under-tray" << "anchor";
    QTest::newRow("closed, the field and the anchor under a tray") << false << "all-under-tray" << "under";
}

void TestKeyboardKit::openPopoverKeepsTheKeyboard()
{
    QFETCH(bool, hung);
    QFETCH(QString, what);
    QFETCH(QString, landsOn);
    QWidget window;
    window.resize(480, 400);
    focus_handover::guardWindow(&window);
    auto *column = new QVBoxLayout(&window);
    const auto named = [column](QWidget *w, const QString &name) {
        w->setObjectName(name);
        column->addWidget(w);
        return w;
    };
    named(new QPushButton(QStringLiteral("toggle")), QStringLiteral("toggle"));
    auto *view = new QScrollArea;
    view->setFocusPolicy(Qt::StrongFocus);
    view->setWidget(new QLabel(QStringLiteral("A page to read")));
    named(view, QStringLiteral("view"));
    auto *anchor = named(new QPushButton(QStringLiteral("Model")), QStringLiteral("anchor"));
    // Under where the popover opens.
    auto *field = named(new QLineEdit, QStringLiteral("field"));
    auto *under = named(new QPushButton(QStringLiteral("under")), QStringLiteral("under"));
    named(new QPushButton(QStringLiteral("after")), QStringLiteral("after"));
    column->addStretch(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget *had = what == QLatin1String("from-view") ? static_cast<QWidget *>(view) : field;
    had->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), had);
    QPointer<QWidget> content;
    const auto popover = ComposerPopover::open(anchor, [&](QWidget *parent, const ComposerPopover::CloseFn &close) -> QWidget * {
        auto *panel = new QWidget(parent);
        auto *rows = new QVBoxLayout(panel);
        for (const QString &name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            QWidget *item = hung ? static_cast<QWidget *>(new QPushButton(name)) : new PopoverRow(new QLabel(name), close);
            item->setObjectName(name);
            item->setMinimumHeight(60);
            rows->addWidget(item);
        }
        content = panel;
        return panel;
    }, 240, {.hang = hung ? std::optional<QPoint>(QPoint(0, 0)) : std::nullopt});
    QVERIFY(popover && content);
    QTRY_VERIFY(content->isVisible());
    const auto inPopover = [&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && ComposerPopover::anchorOf(focus) == anchor;
    };
    QTRY_VERIFY(inPopover());
    // The popover lies over the field and the button under it.
    QWidget *layer = content->parentWidget();
    for (QWidget *w : {field, under}) {
        QWidget *hit = window.childAt(w->mapTo(&window, w->rect().center()));
        QVERIFY(hit == layer || layer->isAncestorOf(hit));
    }

    if (what == QLatin1String("tabs")) {
        QSet<QWidget *> seen;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab, i % 3 == 2 ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(inPopover(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
            seen << QApplication::focusWidget();
        }
        if (hung)
            QCOMPARE(seen.size(), 3); // each of its controls, wrapping round
    } else if (what == QLatin1String("under")) {
        under->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(popover->isOpen());
    } else if (what == QLatin1String("deleted")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *one = content->findChild<QWidget *>(QStringLiteral("one"));
        QCOMPARE(QApplication::focusWidget(), one);
        delete one;
        QCoreApplication::processEvents();
        QVERIFY(popover->isOpen());
    } else {
        if (what != QLatin1String("from-field") && what != QLatin1String("from-view")) {
            // A tray that stays over the field, and over the anchor too.
            auto *tray = new QWidget(&window);
            focus_handover::coversControls(tray);
            QWidget *top = what == QLatin1String("all-under-tray") ? anchor : field;
            tray->setGeometry(0, top->y() - 2, window.width(), field->geometry().bottom() - top->y() + 4);
            tray->show();
            tray->raise();
            layer->raise();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!popover->isOpen());
    }
    if (landsOn == QLatin1String("in")) {
        for (int turn = 0; turn < 4; ++turn) // the window's guard has had its turns
            QCoreApplication::processEvents();
        QVERIFY2(inPopover(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
        QVERIFY(!under->hasFocus());
    } else {
        QTRY_VERIFY2(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == landsOn,
                     qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing")));
    }
}

QTEST_MAIN(TestKeyboardKit)
#include "test_keyboard_kit.moc"
