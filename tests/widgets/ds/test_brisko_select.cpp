#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/brisko_select.h"

#include <QAbstractScrollArea>
#include <QtTest>

namespace {

QList<BriskoSelectItem> threeItems()
{
    return {{QStringLiteral("a"), QStringLiteral("Alpha"), {}, {}},
            {QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("··1234"), {}},
            {QStringLiteral("c"), QStringLiteral("Gamma"), {}, {}}};
}

struct Fixture {
    QWidget window;
    BriskoSelect *select;
    QList<QVariant> chosen;

    explicit Fixture(bool listening = true, const QVariant &value = QStringLiteral("b"))
    {
        window.resize(500, 400);
        select = new BriskoSelect(&window);
        select->setGeometry(20, 20, 220, 28);
        select->setItems(threeItems());
        select->setValue(value);
        if (listening)
            select->setOnChanged([this](const QVariant &v) { chosen << v; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The menu asks for focus once it has been shown.
    void waitForMenuFocus()
    {
        QTRY_VERIFY(select->menu() && select->menu()->hasFocus());
    }
};

} // namespace

namespace {

// Clicks whatever widget is on top at a window position, as a real click would.
void clickAt(QWidget &window, const QPoint &pos)
{
    QWidget *target = window.childAt(pos);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, pos));
}

} // namespace

class TestBriskoSelect : public QObject {
    Q_OBJECT
private slots:
    void withoutListenerIsDisabled();
    void emptyListDoesNotOpen();
    void clickTogglesAndOutsideClickCloses();
    void cursorStartsOnCurrentValueAndWraps();
    void unmatchedValueStartsOnFirst();
    void keyboardChoiceReturnsFocus();
    void heldEnterChoosesOnce();
    void clickOnRowChooses();
    void escapeClosesWithoutChoice();
    void destroyingWhileOpenReportsNothing();
    void itemsReplacedWhileOpenReportChosenRow();
};

void TestBriskoSelect::withoutListenerIsDisabled()
{
    // In both brightnesses the disabled box looks switched off: the soft fill and a border
    // other than the live control's.
    for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        QWidget page;
        AppTheme::pinBrightness(&page, brightness);
        auto *live = new BriskoSelect(&page);
        live->setOnChanged([](const QVariant &) {});
        auto *off = new BriskoSelect(&page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(off->backgroundColor(), AppTheme::of(&page).colors.softFill);
        QTRY_VERIFY(live->borderColor() != off->borderColor());
    }

    Fixture f(false);
    QVERIFY(!f.select->isEnabled());
    QCOMPARE(f.select->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(f.select, Qt::LeftButton);
    QVERIFY(!f.select->isOpen());
    f.select->toggleMenu();
    QVERIFY(!f.select->isOpen());
}

void TestBriskoSelect::emptyListDoesNotOpen()
{
    Fixture f;
    f.select->setItems({});
    QTest::mouseClick(f.select, Qt::LeftButton);
    QVERIFY(!f.select->isOpen());
}

void TestBriskoSelect::clickTogglesAndOutsideClickCloses()
{
    Fixture f;
    QTest::mouseClick(f.select, Qt::LeftButton);
    QVERIFY(f.select->isOpen());
    // A second click on the control lands on the popover's layer: closes without a choice.
    clickAt(f.window, f.select->geometry().center());
    QVERIFY(!f.select->isOpen());
    QVERIFY(f.chosen.isEmpty());
}

void TestBriskoSelect::cursorStartsOnCurrentValueAndWraps()
{
    Fixture f;
    QTest::keyClick(f.select, Qt::Key_Down);
    f.waitForMenuFocus();
    QCOMPARE(f.select->menuCursor(), 1);
    QTest::keyClick(f.select->menu(), Qt::Key_Down);
    QTest::keyClick(f.select->menu(), Qt::Key_Down);
    QCOMPARE(f.select->menuCursor(), 0); // past the last wraps to the first
    QTest::keyClick(f.select->menu(), Qt::Key_Up);
    QCOMPARE(f.select->menuCursor(), 2); // before the first wraps to the last
    // A held Arrow Down repeats.
    QTest::keyEvent(QTest::Press, f.select->menu(), Qt::Key_Down, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(f.select->menu(), &repeat);
    QCOMPARE(f.select->menuCursor(), 1);
}

void TestBriskoSelect::unmatchedValueStartsOnFirst()
{
    Fixture f(true, QStringLiteral("zzz"));
    QCOMPARE(f.select->chosenIndex(), -1);
    QTest::keyClick(f.select, Qt::Key_Space);
    f.waitForMenuFocus();
    QCOMPARE(f.select->menuCursor(), 0);
}

void TestBriskoSelect::keyboardChoiceReturnsFocus()
{
    Fixture f;
    f.select->setFocus();
    QTest::keyClick(f.select, Qt::Key_Return);
    f.waitForMenuFocus();
    QTest::keyClick(f.select->menu(), Qt::Key_Down);
    QTest::keyClick(f.select->menu(), Qt::Key_Return);
    QCOMPARE(f.chosen, QList<QVariant>{QStringLiteral("c")});
    QVERIFY(!f.select->isOpen());
    QVERIFY(f.select->hasFocus());
    // The control does not change its own value; Enter reopens the menu.
    QCOMPARE(f.select->value(), QVariant(QStringLiteral("b")));
    QTest::keyClick(f.select, Qt::Key_Return);
    QVERIFY(f.select->isOpen());
}

void TestBriskoSelect::heldEnterChoosesOnce()
{
    Fixture f;
    QTest::keyClick(f.select, Qt::Key_Down);
    f.waitForMenuFocus();
    QWidget *menu = f.select->menu();
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(menu, &repeat);
    QVERIFY(f.chosen.isEmpty());
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(f.chosen.size(), 1);
}

void TestBriskoSelect::clickOnRowChooses()
{
    Fixture f;
    QTest::mouseClick(f.select, Qt::LeftButton);
    QWidget *menu = f.select->menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // Rows are 28 high from the top of the list: the first row.
    auto *scroll = qobject_cast<QAbstractScrollArea *>(menu);
    QVERIFY(scroll);
    QWidget *target = scroll->viewport()->childAt(QPoint(20, 10));
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.chosen, QList<QVariant>{QStringLiteral("a")});
    QVERIFY(!f.select->isOpen());
}

void TestBriskoSelect::escapeClosesWithoutChoice()
{
    Fixture f;
    QTest::keyClick(f.select, Qt::Key_Down);
    f.waitForMenuFocus();
    QTest::keyClick(f.select->menu(), Qt::Key_Escape);
    QVERIFY(!f.select->isOpen());
    QVERIFY(f.chosen.isEmpty());
}

void TestBriskoSelect::destroyingWhileOpenReportsNothing()
{
    Fixture f;
    QTest::mouseClick(f.select, Qt::LeftButton);
    QVERIFY(f.select->isOpen());
    delete f.select;
    QTRY_VERIFY(!f.window.childAt(QPoint(300, 300))); // the popover's layer goes
    QVERIFY(f.chosen.isEmpty());
}

void TestBriskoSelect::itemsReplacedWhileOpenReportChosenRow()
{
    // The owner replaces the list while the menu shows the old one: the value reported is the
    // one of the row that was picked, not whatever now sits at that index.
    Fixture f(true, QStringLiteral("a"));
    QTest::keyClick(f.select, Qt::Key_Down);
    f.waitForMenuFocus();
    QCOMPARE(f.select->menuCursor(), 0);
    f.select->setItems({{QStringLiteral("z"), QStringLiteral("Zeta"), {}, {}}});
    QTest::keyClick(f.select->menu(), Qt::Key_Return);
    QCOMPARE(f.chosen, QList<QVariant>{QStringLiteral("a")});

    // The same by mouse, after the list has shrunk below the picked index.
    Fixture g(true, QStringLiteral("a"));
    QTest::mouseClick(g.select, Qt::LeftButton);
    auto *scroll = qobject_cast<QAbstractScrollArea *>(g.select->menu());
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->isVisible());
    g.select->setItems({{QStringLiteral("z"), QStringLiteral("Zeta"), {}, {}}});
    QWidget *third = scroll->viewport()->childAt(QPoint(20, 28 * 2 + 10));
    QVERIFY(third);
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(g.chosen, QList<QVariant>{QStringLiteral("c")});
}

QTEST_MAIN(TestBriskoSelect)
#include "test_brisko_select.moc"
