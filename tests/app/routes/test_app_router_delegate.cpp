/*
 * Walks one AppRouterDelegate through a session, from booting through sign-in to ready, and checks
 * that its location follows the ShellController. The signal count runs on through the whole test,
 * so each step depends on the ones before it.
 */
#include "src/app/routes/app_router_delegate.h"
#include "src/app/shell/shell_controller.h"

#include <QSignalSpy>
#include <QTest>

class TestAppRouterDelegate : public QObject {
    Q_OBJECT
private slots:
    void followsTheController()
    {
        ShellController shell;
        AppRouterDelegate delegate(shell);
        // Attached before the first location is set, so that a report made while booting would be
        // counted.
        QSignalSpy locations(&delegate, &AppRouterDelegate::locationChanged);

        // While booting the initial location is applied and nothing is reported.
        delegate.setInitialLocation(QStringLiteral("/p/p1/reports/r1"));
        QCOMPARE(shell.section(), ShellSection::reports);
        QVERIFY(!delegate.currentConfiguration());
        QCOMPARE(locations.size(), 0);

        shell.setStage(ShellStage::signedOut);
        QCOMPARE(delegate.location(), QStringLiteral("/login"));
        shell.setAuthMode(AuthMode::forgot);
        QCOMPARE(delegate.location(), QStringLiteral("/forgot"));
        shell.setStage(ShellStage::needsOrganisation);
        QCOMPARE(delegate.location(), QStringLiteral("/welcome/org"));
        shell.setStage(ShellStage::ready);
        // The location given while booting has outlasted the sign-in and organisation pages and
        // shows again once the stage is ready.
        QCOMPARE(delegate.location(), QStringLiteral("/p/p1/reports/r1"));
        // One signal for each of the four locations since booting: login, forgot, welcome and the
        // report.
        QCOMPARE(locations.size(), 4);

        // Dock and rail changes leave the location alone; a report selection does not.
        shell.toggleDock();
        shell.toggleClientRail();
        shell.restoreClientRailWidth(300);
        QCOMPARE(locations.size(), 4);
        shell.selectReport(QStringLiteral("r2"));
        QCOMPARE(locations.size(), 5);
        QCOMPARE(locations.last().first().toString(), QStringLiteral("/p/p1/reports/r2"));

        delegate.setNewRoutePath(AppRoute::parse(QStringLiteral("/settings/team")));
        QCOMPARE(delegate.location(), QStringLiteral("/settings/team"));

        delegate.dispose();
        shell.goTo(ShellSection::organisation);
        // Five so far plus one for the settings path; the move to the organisation section after
        // dispose() adds none.
        QCOMPARE(locations.size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestAppRouterDelegate)
#include "test_app_router_delegate.moc"
