#include "src/design/brisko_button.h"
#include "src/design/button_keys.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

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

} // namespace

// The kit's own keyboard: buttons pressed by Return as by Space, cards a user opens from the
// keyboard.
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
    void keptOrderEntersTheRowHoldingTheKeyboard();
    // Last: it installs the filter on the application for good.
    void everyButtonOnceInstalled();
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
    QTest::newRow("Tab leaves the area of text") << "text" << int(Qt::Key_Tab) << "after";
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
    text->setWidget(new QLabel(QStringLiteral("A long text to read")));
    column->addWidget(text);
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

QTEST_MAIN(TestKeyboardKit)
#include "test_keyboard_kit.moc"
