/*
 * Walks one signed-up user through connecting, linking and disconnecting ad and store accounts,
 * using real widgets and simulated clicks on an app root built over a local workspace. The single
 * test slot is one long sequence: each step starts from the state the previous one left, so steps
 * cannot be reordered or run alone. The root and the test share the workspace's auth and database,
 * which lets the test write a document directly and then watch the page follow it. Effects that
 * may arrive through the event loop are awaited with the QTRY macros before anything depends on
 * them.
 */
#include "tests/features/accounts/accounts_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/phone_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/design/brisko_button.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/integrations/screens/integrations_page.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/widgets/oauth_connect_dialog.h"
#include "src/features/integrations/widgets/platform_card.h"
#include "src/features/integrations/widgets/shopify_connect_dialog.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"

#include <QTest>

// The connections of a client as the root puts them together, tried the way a user goes
// through them in this workspace (no hosted service).
class TestConnectionsScenario : public QObject {
    Q_OBJECT
private slots:
    void scenario()
    {
        AccountsWorkspace ws;
        const cloud::User user = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        OrganisationService organisations(*ws.fb);
        ProjectService projects(*ws.fb);
        const Organisation organisation = awaitTask(organisations.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
        const Project northwind = awaitTask(projects.createProject(organisation.id, QStringLiteral("Northwind"), {}));

        BriskoApp root(*ws.auth, *ws.db, ws.functions);
        root.resize(1400, 820);
        root.show();
        root.start();
        // The && short-circuits while the shell is still null, so the expression can be retried
        // until both shell and body exist; the next line dereferences both.
        QTRY_VERIFY(root.gate()->shell() && root.gate()->shell()->body());
        ShellBody *body = root.gate()->shell()->body();
        // The project created above has to reach the shell's scope before it is selected by id
        // below.
        QTRY_COMPARE(body->scope().projects().size(), 1);
        ShellController &shell = root.services().get<ShellController>();
        shell.selectProject(northwind.id, ShellSection::connections);

        // Six cards in two groups, none connected, and the reminder that connections stay here.
        IntegrationsPage *page = nullptr;
        // The extra parentheses keep the assignment inside the macro's expression, so every retry
        // searches again and page holds the result that finally passed.
        QTRY_VERIFY((page = body->findChild<IntegrationsPage *>()) != nullptr);
        QCOMPARE(page->projectId(), northwind.id);
        QCOMPARE(page->grids().at(0)->cards().size(), 5);
        QCOMPARE(page->grids().at(1)->cards().size(), 1);
        for (AdPlatform platform : allAdPlatforms())
            QCOMPARE(page->card(platform)->badge()->label(), QStringLiteral("NOT CONNECTED"));
        QCOMPARE(page->siloBanner()->messageText()->text(),
                 QStringLiteral("Connect ad and commerce accounts below. They stay siloed to this project."));
        // The leading space lets each refusal be built as subject plus this suffix, for example
        // "Linking a Shopify store" + " needs the hosted…".
        const QString hosted = QStringLiteral(" needs the hosted Brisko service, which this local workspace does not reach.");

        // "Continue with Facebook" says what connecting needs, and writes nothing.
        QTest::mouseClick(page->card(AdPlatform::meta)->connectButton(), Qt::LeftButton);
        // The search starts at the root rather than the page, so it does not depend on where the
        // dialog is parented. There is no retry: the dialog must exist by the time the click
        // returns.
        auto *meta = root.findChild<OAuthConnectDialog *>();
        QVERIFY(meta);
        QCOMPARE(meta->startButton()->text(), QStringLiteral("Continue with Facebook"));
        QTest::mouseClick(meta->startButton(), Qt::LeftButton);
        // The error is optional and is dereferenced on the next line, so its arrival is awaited
        // first.
        QTRY_VERIFY(meta->error().has_value());
        QCOMPARE(*meta->error(), QStringLiteral("Connecting ad accounts") + hosted);
        // Counts the stored sign-in states directly: zero shows the attempt was refused before any
        // state document was created.
        QCOMPARE(ws.fb->oauthStates().getNow().size(), 0);
        QTest::mouseClick(meta->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!root.findChild<OAuthConnectDialog *>());

        // "Get a link code" says the same of Shopify.
        QTest::mouseClick(page->card(AdPlatform::shopify)->connectButton(), Qt::LeftButton);
        auto *store = root.findChild<ShopifyConnectDialog *>();
        QVERIFY(store);
        QTest::mouseClick(store->getCodeButton(), Qt::LeftButton);
        QTRY_VERIFY(store->error().has_value());
        QCOMPARE(*store->error(), QStringLiteral("Linking a Shopify store") + hosted);
        QTest::mouseClick(store->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!root.findChild<ShopifyConnectDialog *>());

        // A linked account shows on its card; marked for reconnecting it shows the badge, the red
        // strip and the banner; "Disconnect" removes it.
        IntegrationService &integrations = root.services().get<IntegrationService>();
        // The link is made through the service because the dialog route was refused above. The
        // returned id is needed later to address both the document and its disconnect button.
        const Integration linked = awaitTask(integrations.linkAccount(northwind.id, AdPlatform::meta, QStringLiteral("act_77"),
                                                                      QStringLiteral("Northwind Retail"), user.uid));
        // This pointer is used until the disconnect step, so the page has to update its cards in
        // place; rebuilding them on a data change would leave it dangling.
        PlatformCard *card = page->card(AdPlatform::meta);
        QTRY_COMPARE(card->rowNames(), QStringList{QStringLiteral("Northwind Retail")});
        QCOMPARE(card->badge()->label(), QStringLiteral("CONNECTED"));
        // Changes just the status field, behind the service's back, so the badge can turn to
        // RECONNECT only if the page follows the stored document.
        ws.fb->integrations(northwind.id).doc(linked.id).updateNow(QVariantMap{{QStringLiteral("status"), QStringLiteral("error")}});
        QTRY_COMPARE(card->badge()->label(), QStringLiteral("RECONNECT"));
        QCOMPARE(card->stripText(), QStringLiteral("Meta Ads access expired or was revoked. Reconnect to re-authorize ad accounts."));
        QTRY_VERIFY(page->reconnectBanner());
        // The button's object name is "disconnect-" plus the integration id, which ties it to this
        // one linked account.
        QTest::mouseClick(card->findChild<DsIconButton *>(QStringLiteral("disconnect-") + linked.id), Qt::LeftButton);
        QTRY_COMPARE(card->badge()->label(), QStringLiteral("NOT CONNECTED"));
        QTRY_VERIFY(!page->reconnectBanner());

        // The phone's Connections tab shows the same page.
        root.resize(700, 820);
        // Shrinking from 1400 to 700 pixels makes the shell switch layout, and phone() stays null
        // until that has happened. The page and card pointers from the wide layout are not used
        // past this point.
        QTRY_VERIFY(root.gate()->shell()->phone());
        auto *phone = qobject_cast<PhoneShell *>(root.gate()->shell()->phone());
        QVERIFY(phone);
        shell.selectProject(northwind.id, ShellSection::connections);
        QTRY_COMPARE(phone->currentTab(), PhoneTab::connections);
        // Searching under the phone shell, not the root, means a page belonging to the wide layout
        // cannot satisfy this check.
        QTRY_VERIFY(phone->findChild<IntegrationsPage *>());
    }
};

QTEST_MAIN(TestConnectionsScenario)
#include "test_connections_scenario.moc"
