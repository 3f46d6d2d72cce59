/*
 * Exercises the shell's top bar on two levels. Pure helpers for the width label, the breadcrumb
 * layout and the backdrop columns are called with plain numbers and need no widget. The remaining
 * tests build a whole shell from a fixture, look the bar up inside it, then drive it through the
 * fixture's shell state or through mouse clicks and read back texts, tooltips and visibility.
 * Steps within such a test share one shell, so each starts from the state the previous one left.
 */
#include "tests/app/shell/chrome_fixture.h"

#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/command_palette.h"
#include "src/design/brisko_button.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"

#include <QTest>

namespace {

// Gives null when the shell has no body or the body holds no bar. The search is recursive, so the
// bar may sit at any depth; the result stays owned by the widget tree and is valid only while the
// shell lives.
ChromeBar *chromeOf(AppShell &appShell)
{
    return appShell.body() ? appShell.body()->findChild<ChromeBar *>() : nullptr;
}

} // namespace

class TestChromeBar : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with railWidthLabel() by the _data suffix and runs that test once
    // per row. Both limits apply to the rounded width: 200.4 becomes 200 and gets MIN, 200.6
    // becomes 201 and gets no suffix, 419.5 becomes 420 and gets MAX.
    void railWidthLabel_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("expected");
        // The width is a perfectly ordinary 248, which shows that being hidden overrides it.
        QTest::newRow("hidden") << false << 248.0 << QStringLiteral("HIDDEN · RELEASE TO HIDE");
        QTest::newRow("default") << true << 248.0 << QStringLiteral("248PX");
        QTest::newRow("min") << true << 200.0 << QStringLiteral("200PX · MIN");
        QTest::newRow("rounds to min") << true << 200.4 << QStringLiteral("200PX · MIN");
        QTest::newRow("just above min") << true << 200.6 << QStringLiteral("201PX");
        QTest::newRow("max") << true << 420.0 << QStringLiteral("420PX · MAX");
        QTest::newRow("rounds to max") << true << 419.5 << QStringLiteral("420PX · MAX");
    }
    void railWidthLabel()
    {
        QFETCH(bool, visible);
        QFETCH(qreal, width);
        QFETCH(QString, expected);
        QCOMPARE(chrome_bar::railWidthLabel(visible, width), expected);
    }

    // The rows fit a gap of the inset less 62, but at least 10: 258 gives 196, 72 gives exactly
    // 10, and 44 would give -18 and is raised to 10.
    void breadcrumbGap_data()
    {
        QTest::addColumn<qreal>("leadingInset");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("rail 248") << 258.0 << 196.0;
        QTest::newRow("rail hidden") << 44.0 << 10.0;
        QTest::newRow("just at the floor") << 72.0 << 10.0;
        QTest::newRow("rail 420") << 430.0 << 368.0;
    }
    void breadcrumbGap()
    {
        QFETCH(qreal, leadingInset);
        QFETCH(qreal, expected);
        QCOMPARE(chrome_bar::breadcrumbGap(leadingInset), expected);
    }

    void breadcrumbShares()
    {
        // 300 free after the chevrons and section: the organisation gets up to 100, the project
        // up to 200; short names keep their own width.
        auto w = chrome_bar::breadcrumbWidths(400, 500, 500, 100, true);
        QCOMPARE(w.organisation, 100.0);
        QCOMPARE(w.project, 200.0);
        // Both names fit within their shares of the 300, so neither is stretched and 200 stays
        // unused.
        w = chrome_bar::breadcrumbWidths(400, 40, 60, 100, true);
        QCOMPARE(w.organisation, 40.0);
        QCOMPARE(w.project, 60.0);
        // With the flag false the 100 for the section is not taken off: the 500 wide organisation
        // name is cut to the full 400, not to 300.
        w = chrome_bar::breadcrumbWidths(400, 500, 0, 100, false);
        QCOMPARE(w.organisation, 400.0);
    }

    void backdropColumns()
    {
        using C = QList<ChromeBackdrop::Column>;
        // A shown rail: its column with the right border; no section rail, no sub-rail.
        C columns = ChromeBackdrop::columns({248, 248, 248, true, 258}, 38);
        // The size is checked first because a failed QCOMPARE leaves the test, which keeps
        // columns[0] from being read on an empty list.
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns[0].rect, QRectF(0, 0, 248, 38));
        QVERIFY(columns[0].rightBorder);
        // Hidden rail: the section rail's column stays transparent.
        QVERIFY(ChromeBackdrop::columns({0, 48, 48, false, 44}, 38).isEmpty());
        // A sub-rail of 232 beside the section rail.
        columns = ChromeBackdrop::columns({0, 48, 280, false, 44}, 38);
        // The second and third values act as left and right edges here: 280 - 48 = 232, starting
        // at x 48.
        QCOMPARE(columns.size(), 1);
        QCOMPARE(columns[0].rect, QRectF(48, 0, 232, 38));
        QVERIFY(!columns[0].rightBorder);
    }

    void replacesTheTitleBarAndFollowsTheShell()
    {
        // The fixture is declared before the shell so that it is destroyed after it.
        ChromeFixture f;
        auto appShell = f.desktop();
        ChromeBar *bar = chromeOf(*appShell);
        QVERIFY(bar);
        QCOMPARE(bar->height(), 38);

        // Organisation section without a project: the organisation's name alone, no bell.
        QCOMPARE(bar->breadcrumbText(), QStringLiteral("Acme Agency"));
        QVERIFY(bar->bell()->isHidden());
        QVERIFY(bar->dockToggle()->isVisibleTo(bar)); // the dock toggle is there without a project
        // Same figure as the 258 inset row of breadcrumbGap_data(); once the rail is hidden below,
        // the spacer falls to the floor of 10.
        QCOMPARE(bar->breadcrumbSpacer()->width(), 196); // rail at 248

        f.shell.selectProject(f.project.id);
        QCOMPARE(bar->breadcrumbText(), QStringLiteral("Acme Agency › Northwind › Home"));
        // isVisibleTo(bar) asks whether the bell would show if the bar did, so the check does not
        // depend on the window being on screen.
        QVERIFY(bar->bell()->isVisibleTo(bar));
        QCOMPARE(bar->bell()->toolTip(), QStringLiteral("Approvals (Ctrl+Shift+A)"));
        QVERIFY(!bar->bellDotShown());
        f.shell.goTo(ShellSection::settings);
        QCOMPARE(bar->breadcrumbText(), QStringLiteral("Acme Agency › Northwind › Settings"));

        // The rail toggle and its tooltip; the gap follows the leading inset.
        QCOMPARE(bar->railToggle()->toolTip(), QStringLiteral("Hide clients (Ctrl+\\)"));
        QTest::mouseClick(bar->railToggle(), Qt::LeftButton);
        QVERIFY(!f.shell.clientRailVisible());
        QCOMPARE(bar->railToggle()->toolTip(), QStringLiteral("Show clients (Ctrl+\\)"));
        QCOMPARE(bar->breadcrumbSpacer()->width(), 10);

        // The dock toggle reads what a click will do.
        QCOMPARE(bar->dockToggle()->toolTip(), QStringLiteral("Show agent (Ctrl+.)"));
        QTest::mouseClick(bar->dockToggle(), Qt::LeftButton);
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(bar->dockToggle()->toolTip(), QStringLiteral("Hide agent (Ctrl+.)"));
        // Closing the dock again matters for the bell check further down, which could otherwise
        // pass on a dock that was already open.
        QTest::mouseClick(bar->dockToggle(), Qt::LeftButton);
        QVERIFY(!f.shell.dockOpen());

        // The bell opens the dock on its Approvals tab.
        f.shell.goTo(ShellSection::home);
        QTest::mouseClick(bar->bell(), Qt::LeftButton);
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::approvals);

        // Signing out lives on the settings account page; no feedback without its dialog.
        QVERIFY(!bar->findChild<QAbstractButton *>(QStringLiteral("sign-out")));
        // No opener was registered on this fixture, so the action is null;
        // searchFeedbackAndSignOut() covers the other case.
        QVERIFY(!bar->feedbackAction());
    }

    void railWidthReadoutWhileDragging()
    {
        ChromeFixture f;
        auto appShell = f.desktop();
        ChromeBar *bar = chromeOf(*appShell);
        QVERIFY(bar->railWidthReadout()->isHidden());
        f.shell.beginClientRailDrag();
        QVERIFY(bar->railWidthReadout()->isVisibleTo(bar));
        QCOMPARE(bar->railWidthReadout()->text(), QStringLiteral("248PX"));
        // Offsets add up from call to call: 248 - 48 = 200, and the next -80 starts from that 200.
        f.shell.dragClientRail(-48);
        QCOMPARE(bar->railWidthReadout()->text(), QStringLiteral("200PX · MIN"));
        f.shell.dragClientRail(-80); // extent 120: below the hiding point
        QCOMPARE(bar->railWidthReadout()->text(), QStringLiteral("HIDDEN · RELEASE TO HIDE"));
        // One drag can bring the rail back from the hiding range; 400 more lands well past the
        // upper limit, so the readout stops at 420.
        f.shell.dragClientRail(400);
        QCOMPARE(bar->railWidthReadout()->text(), QStringLiteral("420PX · MAX"));
        f.shell.endClientRailDrag();
        QVERIFY(bar->railWidthReadout()->isHidden());
    }

    void searchFeedbackAndSignOut()
    {
        ChromeFixture f;
        QStringList feedback;
        // Registered before desktop() builds the shell, so the bar has a feedback action. The
        // lambda holds a reference to the local list, which therefore has to outlive the clicks.
        f.registry.setFeedbackOpener([&feedback](QWidget *anchor) { feedback << anchor->objectName(); });
        auto appShell = f.desktop();
        ChromeBar *bar = chromeOf(*appShell);
        QVERIFY(bar->feedbackAction());
        QCOMPARE(bar->feedbackAction()->toolTip(), QStringLiteral("Feedback · report a bug · request a feature"));
        QTest::mouseClick(bar->feedbackAction(), Qt::LeftButton);
        // One entry proves that the click called the opener once, and its text that the anchor
        // handed over is the widget named chrome-bar.
        QCOMPARE(feedback, QStringList{QStringLiteral("chrome-bar")});

        QCOMPARE(bar->searchAction()->toolTip(), QStringLiteral("Search (Ctrl+K)"));
        QTest::mouseClick(bar->searchAction(), Qt::LeftButton);
        // Searched from the top-level window, so the palette is found wherever it hangs in that
        // window's tree.
        auto *palette = appShell->window()->findChild<GlobalCommandPalette *>();
        QVERIFY(palette);
        QVERIFY(palette->isOpen());
        palette->dismiss();
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestChromeBar)
#include "test_chrome_bar.moc"
