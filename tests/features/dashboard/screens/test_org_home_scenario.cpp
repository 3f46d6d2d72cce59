/*
 * Runs one user's whole path through the organisation page inside a started BriskoApp, over a
 * local workspace seeded with twelve clients. Data is written to the server database and reaches
 * the page through the app's own services and shell scope, so most arrivals are waited for with
 * the QTRY macros. The steps share one app and one database and depend on their order: the list
 * view chosen early is expected after a visit to a client, and the client count of 13 builds on
 * the seeded 12. The page pointer is looked up again after each step that may replace the page.
 */
#include "tests/features/accounts/accounts_workspace.h"
#include "tests/features/dashboard/screens/seeded_clients.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/dashboard/screens/clients_view.h"
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "src/features/dashboard/screens/view_toggle.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace org_home;

namespace {

// Flattens the strip into value, delta, value, delta, so three figures give six strings that one
// comparison can check, order included.
QStringList kpiTexts(const OrganisationHomePage &page)
{
    QStringList texts;
    for (const WorkspaceKpi &kpi : page.kpis())
        texts << kpi.value << kpi.delta;
    return texts;
}

} // namespace

// The organisation page as the root puts it together over a seeded workspace, tried the way a
// new user goes through it (no hosted service).
class TestOrgHomeScenario : public QObject {
    Q_OBJECT
private slots:
    void scenario();
};

void TestOrgHomeScenario::scenario()
{
    // The cache of series outlives a page, so it is emptied before the first one is built.
    OrganisationHomePage::clearSeriesCache();
    AccountsWorkspace ws;
    const cloud::User ana = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana Ortiz"));
    const SeededClients seeded = seedClients(*ws.serverDb, {.ownerUid = ana.uid});
    QCOMPARE(seeded.projectIds.size(), 12);

    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    root.resize(1280, 820);
    root.show();
    root.start();
    // The gate has its shell some time after start(), so both pointers are waited for before the
    // body is taken from them.
    QTRY_VERIFY(root.gate()->shell() && root.gate()->shell()->body());
    ShellBody *body = root.gate()->shell()->body();
    QTRY_COMPARE(body->scope().projects().size(), 12);
    ShellController &shell = root.services().get<ShellController>();
    QCOMPARE(shell.section(), ShellSection::organisation);

    // The first screen: greeting by first name, the counts, the strip and the cards' states.
    OrganisationHomePage *page = nullptr;
    // The assignment sits inside the retried condition, so page ends up holding the widget that
    // passed the check.
    QTRY_VERIFY((page = body->findChild<OrganisationHomePage *>()) && page->isVisible());
    QTRY_COMPARE(page->clients().size(), 12);
    QVERIFY(page->header()->title().startsWith(QStringLiteral("Good ")));
    QVERIFY(page->header()->title().endsWith(QStringLiteral(", Ana")));
    QTRY_COMPARE(page->header()->subtitle(), QStringLiteral("Acme Agency · 12 clients · 3 need you today"));
    QTRY_VERIFY(!page->seriesLoading());
    // Spend and ROAS are unknown and carry no delta. Approvals come from the local database: 3 for
    // Northwind and 2 for the client at index 5 make 5, over 2 clients.
    QTRY_COMPARE(kpiTexts(*page), (QStringList{"—", "", "—", "", "5", "2 clients"}));
    QCOMPARE(page->hostedLine(),
             QStringLiteral("Performance figures need the hosted Brisko service, which this local workspace does not reach."));
    QStringList labels;
    for (const Client &client : page->clients())
        labels << label(client.health);
    QVERIFY(labels.contains(QStringLiteral("Setting up")));
    QVERIFY(labels.contains(QStringLiteral("Needs attention")));
    QVERIFY(labels.contains(QStringLiteral("No figures")));
    QVERIFY(!labels.contains(QStringLiteral("On track")));
    const Client reconnect = *page->client(seeded.projectIds.at(1));
    QCOMPARE(reconnect.note, QStringLiteral("Reconnect Meta Ads"));
    // A copy, so its project id can still be used once the page's own list has changed or gone.
    const Client northwind = *page->client(seeded.projectIds.at(2));
    QCOMPARE(northwind.project.name, QStringLiteral("Northwind"));
    QCOMPARE(northwind.approvals, 3);
    QCOMPARE(page->client(seeded.projectIds.at(5))->approvals, 2);
    for (const Client &client : page->clients()) {
        QCOMPARE(client.spendLabel(), QStringLiteral("—"));
        QCOMPARE(client.roasLabel(), QStringLiteral("—"));
    }
    QVERIFY(!northwind.platforms.isEmpty());

    // List view below 1 000 pixels leaves out trend and platforms, and stays after a client.
    root.resize(940, 620);
    QTest::mouseClick(page->viewToggle(), Qt::LeftButton, {}, page->viewToggle()->optionRect(View::list).center());
    QTRY_VERIFY(page->clientsView()->view() == View::list);
    // The limit applies to the view's own width, which follows the window's resize to 940.
    QTRY_VERIFY(page->clientsView()->width() < 1000);
    QVERIFY(!page->clientsView()->showsWideList());
    shell.selectProject(northwind.project.id, ShellSection::home);
    // Leaving the section removes the page, so the old pointer must not be used until the next
    // lookup sets it again.
    QTRY_VERIFY(!body->findChild<OrganisationHomePage *>());
    shell.goTo(ShellSection::organisation);
    QTRY_VERIFY((page = body->findChild<OrganisationHomePage *>()) && page->isVisible());
    QCOMPARE(page->view(), View::list);

    // Search.
    QTest::keyClicks(page->searchField()->input(), QStringLiteral("nor"));
    QCOMPARE(page->clientsView()->clients().size(), 1);
    QCOMPARE(page->clientsView()->clients().first().project.name, QStringLiteral("Northwind"));
    // keyClicks() types into what the field already holds; without clearing, the search would be
    // for "norzz".
    page->searchField()->input()->clear();
    QTest::keyClicks(page->searchField()->input(), QStringLiteral("zz"));
    QCOMPARE(page->noMatchLine(), QStringLiteral("No client matches “zz”."));
    page->searchField()->input()->clear();

    // "New client" creates the client and opens its home.
    QTest::mouseClick(page->newClientButton(), Qt::LeftButton);
    CreateProjectDialog *dialog = nullptr;
    // Searched from the root rather than the page, so the lookup doesn't depend on which widget
    // the dialog is parented to.
    QTRY_VERIFY((dialog = root.findChild<CreateProjectDialog *>()) && dialog->isVisible());
    QTest::keyClicks(dialog->nameField()->editor(), QStringLiteral("Harbour Bakery"));
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    QTRY_COMPARE(shell.section(), ShellSection::home);
    // The id is optional and is dereferenced on the next line, so it has to be present first.
    QVERIFY(shell.projectId());
    QVERIFY(!seeded.projectIds.contains(*shell.projectId()));
    QTRY_COMPARE(body->scope().projects().size(), 13);
    QCOMPARE(body->scope().selectedProject()->name, QStringLiteral("Harbour Bakery"));

    // A new organisation starts with "Create your first client".
    const SeededClients zephyr = seedClients(*ws.serverDb, {.ownerUid = ana.uid, .organisationName = QStringLiteral("Zephyr Studio"),
                                                            .count = 0});
    // The second organisation is written while the app runs, and has to arrive without a restart.
    QTRY_COMPARE(body->scope().organisations().size(), 2);
    shell.selectOrganisation(zephyr.organisationId);
    // The empty state is part of the condition, so a page still showing the first organisation's
    // clients doesn't pass.
    QTRY_VERIFY((page = body->findChild<OrganisationHomePage *>()) && page->isVisible() && page->showsEmptyState());
    QVERIFY(page->findChild<BriskoButton *>(QStringLiteral("org-empty-new-client"))->isVisible());
}

QTEST_MAIN(TestOrgHomeScenario)
#include "test_org_home_scenario.moc"
