/*
 * Checks the agent dock inside a desktop shell rather than alone, because its tabs, header buttons
 * and visibility work through the shared ShellController. Panel factories are registered first,
 * then the shell is built, a project is selected and the dock is opened or given a tab. From there
 * the tests act through clicks or controller calls and compare the controller's state with the
 * page the dock holds. Labels that spell out panel and project stand in for real panels, so a
 * page's text tells which factory made it and for whom.
 */
#include "tests/app/shell/chrome_fixture.h"

#include "src/app/shell/agent_dock.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"

#include <QLabel>
#include <QTest>

namespace {

// Gives null when the shell has no body. The dock belongs to the body, so the pointer is only good
// while that body lives.
AgentDock *dockOf(AppShell &appShell)
{
    return appShell.body() ? appShell.body()->findChild<AgentDock *>() : nullptr;
}

// A page that is not a label gives an empty string, so a wrong page fails the comparison instead
// of crashing the test.
QString pageText(const AgentDock *dock)
{
    const auto *label = qobject_cast<const QLabel *>(dock->page());
    return label ? label->text() : QString();
}

// A dock whose Agent and Approvals tabs show a label naming the panel and the project.
struct DockFixture : ChromeFixture {
    // Counts the chats made. Two chats for the same project have the same text, so only this
    // number tells a new page from a kept one.
    int agentPanels = 0;

    DockFixture()
    {
        // The factory captures the fixture's address, so the fixture must outlive the shell that
        // calls it.
        registry.setProjectPanel(ShellRegistry::ProjectPanel::agentChat,
                                 [this](ShellContext &, const QString &projectId, QWidget *parent) -> QWidget * {
                                     ++agentPanels;
                                     return new QLabel(QStringLiteral("chat:") + projectId, parent);
                                 });
        registry.setProjectPanel(ShellRegistry::ProjectPanel::approvals,
                                 [](ShellContext &, const QString &projectId, QWidget *parent) -> QWidget * {
                                     return new QLabel(QStringLiteral("approvals:") + projectId, parent);
                                 });
    }
};

} // namespace

class TestAgentDock : public QObject {
    Q_OBJECT
private slots:
    void tabsFollowTheController()
    {
        DockFixture f;
        // Declared after the fixture and so destroyed before it, which keeps the registry and
        // controller alive while the widgets go.
        auto appShell = f.desktop();
        f.shell.selectProject(f.project.id);
        f.shell.toggleDock();
        AgentDock *dock = dockOf(*appShell);
        QVERIFY(dock);
        QCOMPARE(dock->tabButton(DockTab::agent)->text(), QStringLiteral("Agent"));
        QCOMPARE(dock->tabButton(DockTab::approvals)->text(), QStringLiteral("Approvals"));
        QCOMPARE(dock->tabButton(DockTab::activity)->text(), QStringLiteral("Activity"));
        QVERIFY(dock->tabButton(DockTab::agent)->isActive());
        QCOMPARE(pageText(dock), QStringLiteral("chat:") + f.project.id);

        // The click is checked at both ends: the controller takes the new tab, and the buttons and
        // page follow.
        QTest::mouseClick(dock->tabButton(DockTab::approvals), Qt::LeftButton);
        QCOMPARE(f.shell.dockTab(), DockTab::approvals);
        QVERIFY(dock->tabButton(DockTab::approvals)->isActive());
        QVERIFY(!dock->tabButton(DockTab::agent)->isActive());
        QCOMPARE(pageText(dock), QStringLiteral("approvals:") + f.project.id);
        QCOMPARE(dock->tabButton(DockTab::approvals)->badge(), 0); // nothing pending: no badge

        // The chat is made again when its tab comes back, and for another client.
        const int made = f.agentPanels;
        f.shell.setDockTab(DockTab::agent);
        QCOMPARE(f.agentPanels, made + 1);
        // Closing and reopening notifies the dock twice with the same tab and project, and must
        // not throw away the chat in use.
        f.shell.toggleDock(); // a notify that changes neither tab nor client keeps the chat
        f.shell.toggleDock();
        QCOMPARE(f.agentPanels, made + 1);
        const Project other = awaitTask(f.projectService.createProject(f.organisation.id, QStringLiteral("Contoso"), {}));
        // The new project reaches the shell through its projects stream, so the test waits for two
        // entries before selecting it.
        QTRY_COMPARE(appShell->body()->scope().projects().size(), 2);
        f.shell.selectProject(other.id);
        QCOMPARE(pageText(dock), QStringLiteral("chat:") + other.id);
    }

    void activityShowsTheAuditTrailNote()
    {
        DockFixture f;
        auto appShell = f.desktop();
        f.shell.selectProject(f.project.id);
        f.shell.setDockTab(DockTab::activity);
        AgentDock *dock = dockOf(*appShell);
        QCOMPARE(dock->page()->objectName(), QStringLiteral("dock-activity"));
        // Gathers the page's texts and compares the whole list, so an extra or missing line fails
        // as well as a changed one.
        QStringList texts;
        for (const DsText *text : dock->page()->findChildren<DsText *>())
            texts << text->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("AUDIT TRAIL"),
                                     QStringLiteral("The audit trail of agent runs, approval decisions and syncs is not available yet.")}));
    }

    void headerExpandsAndCloses()
    {
        DockFixture f;
        auto appShell = f.desktop();
        f.shell.selectProject(f.project.id);
        f.shell.setDockTab(DockTab::approvals);
        AgentDock *dock = dockOf(*appShell);
        QCOMPARE(dock->closeButton()->toolTip(), QStringLiteral("Close agent (Ctrl+.)"));
        QCOMPARE(dock->expandButton()->toolTip(), QStringLiteral("Expand to full session"));
        QTest::mouseClick(dock->closeButton(), Qt::LeftButton);
        QVERIFY(!f.shell.dockOpen());

        // Opened again because the close button has just shut it, and the expand button is to be
        // clicked on an open dock.
        f.shell.toggleDock();
        QTest::mouseClick(dock->expandButton(), Qt::LeftButton);
        QCOMPARE(f.shell.section(), ShellSection::session);
        // Expanding hides the dock's overlay while the session section fills the work area; the
        // tab is kept for the return.
        QVERIFY(!appShell->body()->dockOverlay()->isVisible());
        // Back in another section the dock returns on the tab it had.
        f.shell.goTo(ShellSection::home);
        QVERIFY(appShell->body()->dockOverlay()->isVisible());
        // Reads through the pointer taken at the start, so the dock must be hidden and shown
        // again, not rebuilt.
        QCOMPARE(dock->shownTab(), DockTab::approvals);
    }

    void panelsNotThereLeaveEmptyPages()
    {
        // Uses the base fixture directly, since DockFixture would register both panels.
        ChromeFixture f; // no chat or approvals panel registered
        auto appShell = f.desktop();
        f.shell.selectProject(f.project.id);
        f.shell.toggleDock();
        AgentDock *dock = dockOf(*appShell);
        QCOMPARE(dock->page()->objectName(), QStringLiteral("dock-page-agent"));
        QVERIFY(dock->page()->children().isEmpty());
        f.shell.setDockTab(DockTab::approvals);
        QCOMPARE(dock->page()->objectName(), QStringLiteral("dock-page-approvals"));
    }
};

QTEST_MAIN(TestAgentDock)
#include "test_agent_dock.moc"
