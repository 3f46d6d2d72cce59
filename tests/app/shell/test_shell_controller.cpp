/*
 * Drives the shell controller through its public calls and checks the state that results: section,
 * project, chat, dock, rail, width class and address. Tests that use the controller build a fresh
 * Fixture, so nothing carries over between them. Its signal spy counts the changed notifications,
 * and a test clears the spy just before the step whose count matters. Many checks pair a real
 * change, which notifies once, with a repeat of the same call, which must stay silent. The _data
 * slots supply rows to the slot of the same name, which runs once per row.
 */
#include "src/app/shell/shell_controller.h"

#include <QSignalSpy>
#include <QTest>

// Lets the enum travel through QVariant, which QTest uses to hold the breakpoint column in
// breakpointForWidth_data.
Q_DECLARE_METATYPE(ShellBreakpoint)

namespace {
// A controller whose "screen_view" events are collected instead of sent.
struct Fixture {
    // Comes before the spy because members are initialised in declaration order and the spy
    // connects to this object.
    ShellController shell;
    QStringList screenViews;
    QSignalSpy changes{&shell, &ShellController::changed};
    Fixture()
    {
        // The callback keeps a pointer to this Fixture, so a Fixture must stay where it was built.
        shell.setScreenViewReporter([this](const QString &name) { screenViews << name; });
    }
};
} // namespace

class TestShellController : public QObject {
    Q_OBJECT
private slots:
    void goToWithoutProjectShowsOrganisation()
    {
        Fixture f;
        // Selects p1 with approval a1, then clears the project, so the fallback below is tested on
        // a controller that has been used and not on a fresh one.
        f.shell.applyRoute(ProjectRoute{QStringLiteral("p1"), ShellSection::home, {}, {}, QStringLiteral("a1")});
        f.shell.clearProject();
        f.shell.applyRoute(AppRoute(OrganisationRoute{}));
        QVERIFY(!f.shell.projectId());
        f.changes.clear();
        // Without a project, goTo falls back to organisation. It notifies once even though the
        // route applied above already led to that section.
        f.shell.goTo(ShellSection::campaigns);
        QCOMPARE(f.shell.section(), ShellSection::organisation);
        QCOMPARE(f.changes.size(), 1);

        f.shell.selectProject(QStringLiteral("p1"));
        f.shell.applyRoute(ProjectRoute{QStringLiteral("p1"), ShellSection::home, {}, {}, QStringLiteral("a1")});
        QCOMPARE(f.shell.pendingApprovalId(), std::optional<QString>(QStringLiteral("a1")));
        // Moving to another section drops the pending approval that the route brought in.
        f.shell.goTo(ShellSection::campaigns);
        QCOMPARE(f.shell.section(), ShellSection::campaigns);
        QVERIFY(!f.shell.pendingApprovalId());
        f.shell.goTo(ShellSection::settings);
        QCOMPARE(f.shell.section(), ShellSection::settings);
    }

    // The section after selectProject depends on where the user was. An explicit section wins;
    // otherwise organisation and settings become home, while studio is kept. The chat and report
    // survive only if the project id stays the same.
    void selectProject()
    {
        Fixture f;
        f.shell.selectProject(QStringLiteral("p1"));
        QCOMPARE(f.shell.section(), ShellSection::home);
        // Sets a chat and a report before leaving for settings, so the checks below show that
        // neither goTo nor selecting p1 again loses them.
        f.shell.openSession(QStringLiteral("c1"), QStringLiteral("p1"));
        f.shell.selectReport(QStringLiteral("r1"));
        f.shell.goTo(ShellSection::settings);

        // The same project keeps the chat and report; settings becomes home.
        f.shell.selectProject(QStringLiteral("p1"));
        QCOMPARE(f.shell.section(), ShellSection::home);
        QCOMPARE(f.shell.sessionId(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(f.shell.reportId(), std::optional<QString>(QStringLiteral("r1")));

        f.shell.goTo(ShellSection::studio);
        // p2 differs from p1, so the chat c1 and report r1 go, but studio stays open for the new
        // project.
        f.shell.selectProject(QStringLiteral("p2"));
        QCOMPARE(f.shell.section(), ShellSection::studio);
        QVERIFY(!f.shell.sessionId());
        QVERIFY(!f.shell.reportId());

        // The second argument overrides the rule that would have kept studio.
        f.shell.selectProject(QStringLiteral("p3"), ShellSection::knowledge);
        QCOMPARE(f.shell.section(), ShellSection::knowledge);
    }

    // Selecting the current organisation again must leave the project alone and stay silent.
    // Selecting another one clears the project, because p1 was chosen under o1.
    void selectOrganisation()
    {
        Fixture f;
        f.shell.selectOrganisation(QStringLiteral("o1"));
        f.shell.selectProject(QStringLiteral("p1"), ShellSection::reports);
        f.changes.clear();
        f.shell.selectOrganisation(QStringLiteral("o1"));
        QCOMPARE(f.changes.size(), 0);
        QCOMPARE(f.shell.projectId(), std::optional<QString>(QStringLiteral("p1")));

        f.shell.selectOrganisation(QStringLiteral("o2"));
        // The new organisation, the cleared project and the move to the organisation section share
        // one notification.
        QCOMPARE(f.changes.size(), 1);
        QVERIFY(!f.shell.projectId());
        QCOMPARE(f.shell.section(), ShellSection::organisation);
    }

    // adoptOrganisation fills in the organisation without the clearing that selectOrganisation
    // does. Here the address named project p9 before an organisation was set, and both the project
    // and its section must survive.
    void adoptOrganisationKeepsProjectFromAddress()
    {
        Fixture f;
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/p9/knowledge")));
        f.shell.adoptOrganisation(QStringLiteral("o1"));
        QCOMPARE(f.shell.organisationId(), std::optional<QString>(QStringLiteral("o1")));
        QCOMPARE(f.shell.projectId(), std::optional<QString>(QStringLiteral("p9")));
        QCOMPARE(f.shell.section(), ShellSection::knowledge);
    }

    void sessions()
    {
        Fixture f;
        f.shell.openSession(QStringLiteral("c1"), QStringLiteral("p1"));
        QCOMPARE(f.shell.section(), ShellSection::session);
        // The chat moves from the full page to the dock, so the section can't stay on session and
        // becomes home. expandSession below makes the opposite move with the same chat.
        f.shell.openSessionInDock(QStringLiteral("c2"), QStringLiteral("p1"));
        QCOMPARE(f.shell.section(), ShellSection::home);
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::agent);
        f.shell.expandSession();
        QCOMPARE(f.shell.section(), ShellSection::session);

        f.changes.clear();
        // c2 in p1 is already the current chat, so retargeting to it is silent; c3 is a real
        // change and notifies once.
        f.shell.retargetSession(QStringLiteral("c2"), QStringLiteral("p1"));
        QCOMPARE(f.changes.size(), 0);
        f.shell.retargetSession(QStringLiteral("c3"), QStringLiteral("p1"));
        QCOMPARE(f.changes.size(), 1);

        // The session section has nothing to show without a chat, so clearing it goes back to
        // home. A second clear finds no chat and doesn't notify.
        f.shell.clearSession();
        QVERIFY(!f.shell.sessionId());
        QCOMPARE(f.shell.section(), ShellSection::home);
        f.changes.clear();
        f.shell.clearSession();
        QCOMPARE(f.changes.size(), 0);
    }

    void dock()
    {
        Fixture f;
        // Dock widths are clamped to the range 280 to 560, so 100 becomes 280 and 9000 further
        // down becomes 560.
        f.shell.setDockWidth(100);
        QCOMPARE(f.shell.dockWidth(), 280.0);
        QVERIFY(f.shell.dockOpen());
        f.shell.toggleDock();
        f.changes.clear();
        // 100 clamps to 280, which is already the width. The comparison has to use the clamped
        // value, or this call would notify; the closed dock also stays closed.
        f.shell.setDockWidth(100);
        QCOMPARE(f.changes.size(), 0);
        QVERIFY(!f.shell.dockOpen());
        f.shell.setDockWidth(9000);
        QCOMPARE(f.shell.dockWidth(), 560.0);

        f.shell.setDockTab(DockTab::activity);
        QCOMPARE(f.shell.dockTab(), DockTab::activity);
        f.shell.toggleDock();
        // Sending a prompt must end with the dock open on the agent tab, whatever tab was chosen
        // before; activity was set just above.
        f.shell.sendToAgent(QStringLiteral("Summarise last week"), QStringLiteral("home"));
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::agent);
        // Reading the prompt also removes it, so the second call returns nothing and the same
        // prompt can't be used twice.
        QCOMPARE(f.shell.consumePendingPrompt(), std::optional<QString>(QStringLiteral("Summarise last week")));
        QCOMPARE(f.shell.consumePendingPrompt(), std::nullopt);
    }

    // The drag protocol: rows of (dx) moves from a starting rail, expected visibility and width.
    void railDrag_data()
    {
        QTest::addColumn<bool>("startVisible");
        QTest::addColumn<QList<qreal>>("moves");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("notifies"); // during the moves

        // The drag follows an extent that starts at the rail's width: 248 - 120 = 128. That is
        // under the limit of 130, so the rail hides, but its width stays 248 for the next time it
        // is shown.
        QTest::newRow("left 120 hides (extent 128)") << true << QList<qreal>{-120} << false << 248.0 << 1;
        // The extent keeps counting while the rail is hidden: 128 + 10 = 138 passes 130, so the
        // rail shows again. 138 is below the smallest width, so it shows at 200. Hiding and
        // showing notify once each.
        QTest::newRow("then right 10 shows at 200") << true << QList<qreal>{-120, 10} << true << 200.0 << 2;
        // A drag from a hidden rail starts at 48, the width the section rail takes then: 48 + 300
        // = 348.
        QTest::newRow("from hidden right 300 shows at 348") << false << QList<qreal>{300} << true << 348.0 << 1;
        // 48 + 50 + 20 = 118 never reaches 130, so nothing changes and nothing notifies.
        QTest::newRow("hidden stays hidden below 130") << false << QList<qreal>{50, 20} << false << 248.0 << 0;
        QTest::newRow("clamped at 420") << true << QList<qreal>{500} << true << 420.0 << 1;
        // The extent keeps its fractions and only the width is rounded. It runs 248.3, 248.6,
        // 248.9, giving widths 248, 249, 249, so only the second move notifies. Rounding the
        // extent at each move would lose the drag.
        QTest::newRow("sub-pixel moves round") << true << QList<qreal>{0.3, 0.3, 0.3} << true << 249.0 << 1;
        QTest::newRow("no change no notify") << true << QList<qreal>{0.2, -0.2} << true << 248.0 << 0;
    }
    void railDrag()
    {
        QFETCH(bool, startVisible);
        QFETCH(QList<qreal>, moves);
        QFETCH(bool, visible);
        QFETCH(qreal, width);
        QFETCH(int, notifies);
        Fixture f;
        // Has to come before the drag begins, since the drag takes its starting extent from the
        // rail's state at that moment.
        if (!startVisible)
            f.shell.hideClientRail();
        f.shell.beginClientRailDrag();
        QVERIFY(f.shell.clientRailDragging());
        // Leaves out what the set-up and the start of the drag emitted, so that the count covers
        // the moves alone.
        f.changes.clear();
        for (qreal dx : moves)
            f.shell.dragClientRail(dx);
        QCOMPARE(f.changes.size(), notifies);
        QCOMPARE(f.shell.clientRailVisible(), visible);
        QCOMPARE(f.shell.clientRailWidth(), width);
        f.shell.endClientRailDrag();
        QVERIFY(!f.shell.clientRailDragging());
        QCOMPARE(f.changes.size(), notifies + 1);
        // Ending a drag that is already over is allowed and must not notify again.
        f.shell.endClientRailDrag();
        QCOMPARE(f.changes.size(), notifies + 1);
    }

    // A restored width is clamped to the same 200 to 420 range as a dragged one: 1000 becomes 420
    // and 10 becomes 200.
    void railWidthRestoreAndReset()
    {
        Fixture f;
        f.shell.restoreClientRailWidth(1000);
        QCOMPARE(f.shell.clientRailWidth(), 420.0);
        f.shell.restoreClientRailWidth(10);
        QCOMPARE(f.shell.clientRailWidth(), 200.0);
        // NaN compares false with both limits, so std::clamp would hand it back unchanged; the
        // width must still read 200 afterwards.
        f.shell.restoreClientRailWidth(qQNaN());
        QCOMPARE(f.shell.clientRailWidth(), 200.0);
        f.shell.hideClientRail();
        // Hidden first, because a reset has to show the rail as well as put its width back to 248.
        f.shell.resetClientRailWidth();
        QCOMPARE(f.shell.clientRailWidth(), 248.0);
        QVERIFY(f.shell.clientRailVisible());
        // The section rail takes space only while the client rail is hidden: 0 here, and 48 after
        // the toggle.
        QCOMPARE(f.shell.sectionRailDisplayWidth(), 0.0);
        f.shell.toggleClientRail();
        QCOMPARE(f.shell.sectionRailDisplayWidth(), 48.0);
    }

    void breakpoints()
    {
        Fixture f;
        f.shell.hideClientRail();
        // Compact forces the rail open, but the user's choice to hide it is kept apart and must
        // not be overwritten.
        f.shell.applyBreakpoint(ShellBreakpoint::compact);
        QVERIFY(f.shell.clientRailVisible());
        // Shown by the width class, not by the user.
        QVERIFY(f.shell.clientRailCollapsedByUser());

        f.shell.toggleDock();
        // Going from compact to tablet hides the rail again and leaves the dock closed.
        f.shell.applyBreakpoint(ShellBreakpoint::tablet);
        QVERIFY(!f.shell.clientRailVisible());
        QVERIFY(!f.shell.dockOpen());

        // These toggles are the user's own. Going on to phone must keep both open, and the rail no
        // longer counts as collapsed by the user.
        f.shell.toggleClientRail();
        f.shell.toggleDock();
        f.shell.applyBreakpoint(ShellBreakpoint::phone);
        QVERIFY(f.shell.clientRailVisible());
        QVERIFY(f.shell.dockOpen());
        QVERIFY(!f.shell.clientRailCollapsedByUser());

        f.changes.clear();
        f.shell.applyBreakpoint(ShellBreakpoint::phone);
        QCOMPARE(f.changes.size(), 0);
    }

    void breakpointForWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<ShellBreakpoint>("breakpoint");
        // The limits are inclusive lower bounds, tested on both sides: full from 1280, compact
        // from 1024, tablet from 768, and phone below that.
        QTest::newRow("1280") << 1280.0 << ShellBreakpoint::full;
        QTest::newRow("1279") << 1279.0 << ShellBreakpoint::compact;
        QTest::newRow("1024") << 1024.0 << ShellBreakpoint::compact;
        QTest::newRow("1023") << 1023.0 << ShellBreakpoint::tablet;
        QTest::newRow("768") << 768.0 << ShellBreakpoint::tablet;
        QTest::newRow("767") << 767.0 << ShellBreakpoint::phone;
    }
    void breakpointForWidth()
    {
        QFETCH(qreal, width);
        QFETCH(ShellBreakpoint, breakpoint);
        // The leading :: is needed because the plain name would find this slot, which takes no
        // argument.
        QCOMPARE(::breakpointForWidth(width), breakpoint);
    }

    // Leaving the ready stage for signedOut clears the selections, the unread prompt and the auth
    // mode. The dock width is layout and not account data, so 500, which lies within its limits,
    // stays.
    void signOutResetsTheUsersState()
    {
        Fixture f;
        f.shell.setStage(ShellStage::ready);
        f.shell.selectOrganisation(QStringLiteral("o1"));
        f.shell.selectProject(QStringLiteral("p1"));
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/p1/approvals/a1")));
        f.shell.openSession(QStringLiteral("c1"), QStringLiteral("p1"));
        f.shell.selectReport(QStringLiteral("r1"));
        f.shell.selectSettingsGroup(QStringLiteral("billing"));
        f.shell.sendToAgent(QStringLiteral("Pause the client's campaigns"));
        f.shell.setAuthMode(AuthMode::signUp);
        f.shell.setDockWidth(500);

        f.shell.setStage(ShellStage::signedOut);
        QVERIFY(!f.shell.organisationId());
        QVERIFY(!f.shell.projectId());
        QVERIFY(!f.shell.sessionId());
        QVERIFY(!f.shell.reportId());
        QVERIFY(!f.shell.pendingApprovalId());
        QVERIFY(!f.shell.settingsGroup());
        QCOMPARE(f.shell.consumePendingPrompt(), std::nullopt);
        QCOMPARE(f.shell.section(), ShellSection::organisation);
        QCOMPARE(f.shell.authMode(), AuthMode::signIn);
        QCOMPARE(f.shell.dockWidth(), 500.0);
        // While signed out the address comes from the auth mode, not from the section.
        QCOMPARE(f.shell.route(), std::optional<AppRoute>(AuthRoute{AuthMode::signIn}));
    }

    // signedOut clears the selection only after ready, as the test above shows. Reached during
    // start-up it must keep what the address asked for, so that p1 and r1 open once the stage is
    // ready.
    void startUpKeepsTheAddressSelection()
    {
        Fixture f;
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/p1/reports/r1")));
        // The route has been applied to the state, but no address is given out before a stage is
        // set.
        QCOMPARE(f.shell.route(), std::nullopt);
        f.shell.setStage(ShellStage::signedOut);
        QCOMPARE(f.shell.projectId(), std::optional<QString>(QStringLiteral("p1")));
        f.shell.setStage(ShellStage::ready);
        QCOMPARE(f.shell.route()->toUri(), QStringLiteral("/p/p1/reports/r1"));
        f.changes.clear();
        f.shell.setStage(ShellStage::ready);
        QCOMPARE(f.changes.size(), 0);
    }

    void routeFromState_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("path");
        // QTest stores these plain literals as QString, which matches the column type. Each row
        // goes from address to state and back; an unknown path ends at /org.
        QTest::newRow("org") << "/org" << "/org";
        QTest::newRow("settings group") << "/settings/team" << "/settings/team";
        QTest::newRow("unknown") << "/p/x/nothing" << "/org";
        QTest::newRow("session") << "/p/x/session/c1" << "/p/x/session/c1";
        QTest::newRow("approval") << "/p/x/approvals/a1" << "/p/x/approvals/a1";
        QTest::newRow("campaigns") << "/p/x/campaigns" << "/p/x/campaigns";
    }
    void routeFromState()
    {
        QFETCH(QString, address);
        QFETCH(QString, path);
        Fixture f;
        // route() yields the address of the section only in the ready stage, so this must be set
        // before the check.
        f.shell.setStage(ShellStage::ready);
        f.shell.applyRoute(AppRoute::parse(address));
        QCOMPARE(f.shell.route()->toUri(), path);
    }

    void applyRoute()
    {
        Fixture f;
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/signup")));
        QCOMPARE(f.shell.authMode(), AuthMode::signUp);
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/p1/session/c1")));
        QCOMPARE(f.shell.sessionId(), std::optional<QString>(QStringLiteral("c1")));
        f.shell.selectReport(QStringLiteral("r1"));
        // Another project clears the chat and the report.
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/p2/studio")));
        QVERIFY(!f.shell.sessionId());
        QVERIFY(!f.shell.reportId());
        QVERIFY(!f.shell.dockOpen());
        // An approval address also opens the dock on the approvals tab, though the dock was closed
        // a moment ago.
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/p2/approvals/a7")));
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::approvals);
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/settings")));
        QCOMPARE(f.shell.section(), ShellSection::settings);
        QVERIFY(!f.shell.settingsGroup());
        f.changes.clear();
        // This address leaves the section on settings, yet applying it still notifies once.
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/welcome")));
        QCOMPARE(f.shell.section(), ShellSection::settings);
        QCOMPARE(f.changes.size(), 1);
    }

    void screenViewOncePerSectionChange()
    {
        Fixture f;
        f.shell.setAuthMode(AuthMode::signUp); // first notify logs the current section
        f.shell.toggleDock();
        f.shell.toggleDock();
        f.shell.selectProject(QStringLiteral("p1"));
        f.shell.goTo(ShellSection::home);
        f.shell.goTo(ShellSection::campaigns);
        f.shell.goTo(ShellSection::campaigns);
        f.shell.clearProject();
        // Toggling the dock notifies without a section change, and the repeated home and campaigns
        // calls stay where they are, so none of these adds an entry.
        QCOMPARE(f.screenViews, (QStringList{"organisation", "home", "campaigns", "organisation"}));
    }

    void subRailAndBanner()
    {
        Fixture f;
        // The two ints serve only as distinct addresses that identify an owner; their values play
        // no part. The second call takes the rail over even though the width is the same.
        int first = 0, second = 0;
        f.shell.setSubRailWidth(&first, 232);
        f.shell.setSubRailWidth(&second, 232);
        f.changes.clear();
        f.shell.releaseSubRail(&first); // no longer the owner
        QCOMPARE(f.shell.subRailWidth(), 232.0);
        QCOMPARE(f.changes.size(), 0);
        f.shell.releaseSubRail(&second);
        QCOMPARE(f.shell.subRailWidth(), 0.0);
        QCOMPARE(f.changes.size(), 1);
        f.shell.setBannerHeight(44);
        // The count is cumulative: one from the release above and one from the first height. The
        // repeated height adds none.
        f.shell.setBannerHeight(44);
        QCOMPARE(f.changes.size(), 2);
    }
};

// No widgets are used, so a QCoreApplication is enough. The .moc include below is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestShellController)
#include "test_shell_controller.moc"
