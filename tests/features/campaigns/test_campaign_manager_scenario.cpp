#include "tests/features/accounts/accounts_workspace.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tools/seed/seed_integrations.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/toast_overlay.h"
#include "src/design/brisko_button.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/campaigns/screens/campaign_copy_dialog.h"
#include "src/features/campaigns/screens/campaign_inspector.h"
#include "src/features/campaigns/screens/campaign_manager_bars.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/campaign_table.h"

#include <QLineEdit>
#include <QTest>

namespace {

QString noticeOver(QWidget *window)
{
    ToastOverlay *toast = ToastOverlay::shownOver(window);
    return toast ? toast->text() : QString();
}

} // namespace

// The campaign manager as the root puts it together, on a workspace seeded with 500 rows and a
// Meta account that needs reconnecting, tried the way a user goes through it (no hosted service).
class TestCampaignManagerScenario : public QObject {
    Q_OBJECT
private slots:
    void scenario()
    {
        CampaignManagerController::forgetSyncTimes();
        AccountsWorkspace ws;
        const cloud::User user = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        OrganisationService organisations(*ws.fb);
        ProjectService projects(*ws.fb);
        const Organisation organisation = awaitTask(organisations.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
        const Project fresh = awaitTask(projects.createProject(organisation.id, QStringLiteral("Lumen"), {}));
        const Project northwind = awaitTask(projects.createProject(organisation.id, QStringLiteral("Northwind"), {}));
        HostedCampaigns(*ws.serverDb, northwind.id).syncSample(50, 3, 2); // 50 + 150 + 300 rows
        QCOMPARE(seedIntegrations(*ws.serverDb, northwind.id, user.uid, AdPlatform::meta), 5);
        // One campaign stored under a platform Brisko does not know, on the stale Meta account's id.
        HostedCampaigns::Campaign lenses;
        lenses.platform = QStringLiteral("snapchat");
        lenses.externalId = QStringLiteral("90001");
        lenses.name = QStringLiteral("Lenses on snapchat");
        HostedCampaigns(*ws.serverDb, northwind.id).sync(lenses);

        BriskoApp root(*ws.auth, *ws.db, ws.functions);
        root.resize(1400, 860);
        root.show();
        root.start();
        QTRY_VERIFY(root.gate()->shell() && root.gate()->shell()->body());
        ShellBody *body = root.gate()->shell()->body();
        QTRY_COMPARE(body->scope().projects().size(), 2);
        ShellController &shell = root.services().get<ShellController>();
        shell.selectProject(northwind.id, ShellSection::campaigns);

        CampaignManagerPage *page = nullptr;
        QTRY_VERIFY((page = body->findChild<CampaignManagerPage *>()) != nullptr);
        CampaignManagerController &c = page->controller();
        QTRY_COMPARE(c.view().levelCount(CampaignEntityLevel::ads), 300);
        page->refreshNow();

        // The strip and the stale Meta rows; the snapchat campaign is neither Meta's nor stale.
        QTRY_VERIFY(page->reconnectStrip()->isVisible());
        QCOMPARE(page->reconnectStrip()->text(),
                 QStringLiteral("Meta needs reconnecting. Its 10 campaigns show the last synced data and can’t be edited."));
        QCOMPARE(c.view().staleIds.size(), 10);
        QCOMPARE(page->table()->shownCount(), 51);
        c.choosePlatform(AdPlatform::meta);
        page->refreshNow();
        for (int i = 0; i < page->table()->shownCount(); ++i)
            QCOMPARE(page->table()->shownRow(i).campaign->platformId, QStringLiteral("meta"));
        QVERIFY(page->header()->subtitle().startsWith(QStringLiteral("Northwind · ")));

        // Filter by platform and level, drill into ad sets and ads and back through the crumbs.
        c.choosePlatform(AdPlatform::google);
        page->refreshNow();
        QCOMPARE(page->table()->shownCount(), 10);
        c.chooseLevel(CampaignEntityLevel::adSets);
        page->refreshNow();
        QCOMPARE(page->table()->shownCount(), 30);
        c.chooseLevel(CampaignEntityLevel::campaigns);
        c.choosePlatform(std::nullopt);
        page->refreshNow();
        const CampaignEntityRow google = [&] {
            for (const CampaignEntityRow &row : c.view().rows)
                if (row.platform == AdPlatform::google)
                    return row;
            return CampaignEntityRow();
        }();
        c.drill(google);
        page->refreshNow();
        QCOMPARE(c.state().level, CampaignEntityLevel::adSets);
        QCOMPARE(page->table()->shownCount(), 3);
        QCOMPARE(page->filterBar()->crumbButtons().size(), 2); // the campaign's label and its clear button
        c.drill(page->table()->shownRow(0));
        page->refreshNow();
        QCOMPARE(page->table()->shownCount(), 2);
        page->filterBar()->crumbButtons().at(0)->click(); // the campaign crumb: its ad sets again
        page->refreshNow();
        QCOMPARE(page->table()->shownCount(), 3);
        page->filterBar()->crumbButtons().at(1)->click(); // clear the campaign
        page->refreshNow();
        QCOMPARE(c.state().level, CampaignEntityLevel::campaigns);
        QVERIFY(!c.state().drilledCampaign);

        // "/" puts the focus in the search, where typing searches; Escape there stays in the field.
        page->table()->setFocus();
        QTest::keyClick(page->table(), Qt::Key_Slash);
        QLineEdit *search = page->header()->searchField()->input();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, QStringLiteral("spring/"));
        QCOMPARE(c.state().search, QStringLiteral("spring/")); // in the field "/" types a slash
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(c.state().search, QStringLiteral("spring"));
        page->refreshNow();
        QVERIFY(page->table()->shownCount() > 0 && page->table()->shownCount() < 50);
        search->clear();
        page->refreshNow();

        // A selection shows the bulk bar.
        c.setSelection({page->table()->shownRow(0).id, page->table()->shownRow(1).id});
        page->refreshNow();
        QVERIFY(page->bulkBar()->isVisible());
        QCOMPARE(page->bulkBar()->count(), 2);
        c.setSelection({});

        // The inspector of the Google campaign: a budget becomes an approval and opens the dock.
        c.openRow(google);
        page->refreshNow();
        QTRY_VERIFY(page->inspector());
        CampaignBudgetField *budget = page->inspector()->budgetField();
        QVERIFY(budget && budget->isEnabledField());
        budget->editor()->setFocus();
        budget->editor()->selectAll();
        QTest::keyClicks(budget->editor(), QStringLiteral("75"));
        QCOMPARE(budget->trailingText(), QStringLiteral("Saves as an approval"));
        QTest::keyClick(budget->editor(), Qt::Key_Return);
        QTRY_COMPARE(noticeOver(root.window()), QStringLiteral("Queued for approval"));
        // The notice leaves the inspector's actions uncovered.
        QWidget *footer = page->inspector()->findChild<QWidget *>(QStringLiteral("inspector-footer"));
        QVERIFY(footer && footer->isVisible());
        QVERIFY(!ToastOverlay::shownOver(root.window())->boxGeometry().intersects(
            QRect(footer->mapTo(root.window(), QPoint(0, 0)), footer->size())));
        QVERIFY(shell.dockOpen());
        QCOMPARE(shell.dockTab(), DockTab::approvals);
        const QList<cloud::DocumentSnapshot> queued = ws.fb->campaignActions(northwind.id).getNow().docs();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().data().value(QStringLiteral("tool")).toString(), QStringLiteral("marketing.updateBudget"));

        // Pausing answers with the hosted-service sentence; the row keeps its status.
        bool paused = true;
        [](CampaignManagerController *controller, CampaignEntityRow row, bool *out) -> QCoro::Task<> {
            *out = co_await controller->toggle(row, false);
        }(&c, google, &paused);
        QTRY_VERIFY(!paused && c.state().pendingToggles.isEmpty());
        QTRY_VERIFY(noticeOver(root.window()).startsWith(QStringLiteral("Couldn’t pause “") + google.name + QStringLiteral("” on Google Ads. ")));
        QVERIFY(noticeOver(root.window()).contains(QStringLiteral("hosted service")));

        // The sync button: the first platform's refusal in its own words, and no "synced" label.
        // The page shows the end of the start-up sync on its next refresh: until then the button
        // is still disabled and a click on it does nothing.
        QTRY_VERIFY(!c.state().syncing && page->header()->syncButton()->isEnabled());
        QTest::mouseClick(page->header()->syncButton(), Qt::LeftButton);
        QTRY_COMPARE(noticeOver(root.window()),
                     QStringLiteral("Syncing campaigns needs the hosted Brisko service, which this local workspace does not reach."));
        QTRY_VERIFY(!c.state().syncing);
        QVERIFY(!CampaignManagerController::syncedAt(northwind.id));

        // "Copy to another platform" from the inspector's menu dims the whole window, rails and
        // chrome included, as every modal does.
        page->inspector()->toggleMenu();
        QTRY_VERIFY(page->inspector()->menuOpen());
        page->inspector()->chooseMenuEntry(QStringLiteral("Copy to another platform"));
        CopyCampaignDialog *copy = nullptr;
        QTRY_VERIFY((copy = root.window()->findChild<CopyCampaignDialog *>()) && copy->isVisible());
        QCOMPARE(copy->parentWidget(), root.window());
        QCOMPARE(copy->geometry(), root.window()->rect());
        const QImage dimmed = root.window()->grab().toImage();
        for (const QPoint at : {QPoint(40, 200), QPoint(600, 15), QPoint(root.width() - 40, root.height() - 30)}) {
            QVERIFY(!copy->card()->geometry().contains(at));
            QVERIFY2(QColor(dimmed.pixel(at)).lightness() < 160, qPrintable(QStringLiteral("bright at %1,%2").arg(at.x()).arg(at.y())));
        }
        copy->dismiss();
        QTRY_VERIFY(!root.window()->findChild<CopyCampaignDialog *>());

        // Escape, with no text field focused, closes the inspector.
        page->table()->setFocus();
        QTest::keyClick(page->table(), Qt::Key_Escape);
        QTRY_VERIFY(!c.state().openRow);
        page->refreshNow();
        QVERIFY(!page->inspector());

        // Another client starts clean: a new page with nothing of this one's filters.
        c.choosePlatform(AdPlatform::tiktok);
        QPointer<CampaignManagerPage> old(page);
        shell.selectProject(fresh.id, ShellSection::campaigns);
        QTRY_VERIFY(!old);
        QTRY_VERIFY((page = body->findChild<CampaignManagerPage *>()) != nullptr);
        QCOMPARE(page->projectId(), fresh.id);
        QVERIFY(!page->controller().state().platformFilter);
        QTRY_VERIFY(page->showsEmptyState());
        QVERIFY(page->emptyState());
        QCOMPARE(page->emptyState()->primaryButton()->text(), QStringLiteral("Connect an account"));
    }
};

QTEST_MAIN(TestCampaignManagerScenario)
#include "test_campaign_manager_scenario.moc"
