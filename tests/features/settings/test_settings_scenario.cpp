#include "tests/features/accounts/accounts_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/analytics/analytics.h"
#include "src/core/analytics/analytics_store.h"
#include "src/core/firebase/callable_http_transport.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/theme_controller.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/settings/screens/settings_page.h"
#include "src/features/settings/screens/settings_pages.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/campaign_controls.h"
#include "src/core/net/safe_url.h"
#include "src/features/settings/widgets/agent_key_panel.h"
#include "src/features/settings/widgets/feedback_dialog.h"
#include "src/features/settings/widgets/support_panel.h"
#include "src/features/settings/widgets/usage_meter_panel.h"
#include "src/widgets/ds/brisko_text_field.h"

#include <QDirIterator>
#include <QPlainTextEdit>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTest>

// The settings screen as the root puts it together, tried the way an owner goes through it.
class TestSettingsScenario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Events queue in the recorder; nothing is sent, since no analytics user is set.
        static HttpFunctionsPlatform analyticsFunctions{std::make_shared<CallableHttpTransport>()};
        QCoro::waitFor(Analytics::init(analyticsFunctions));
        awaitTask(Analytics::setEnabled(true));
        QVERIFY(Analytics::enabled());
    }

    void ownerGoesThroughSettings()
    {
        AccountsWorkspace ws;
        const cloud::User user = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        OrganisationService organisations(*ws.fb);
        const Organisation acme = awaitTask(organisations.createOrganisation(QStringLiteral("Acme Agency"), user.uid));

        BriskoApp root(*ws.auth, *ws.db, ws.functions);
        root.resize(1280, 820);
        root.show();
        root.start(QStringLiteral("/settings/help"));
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTRY_VERIFY(root.gate()->shell() && root.gate()->shell()->body());
        ShellController &shell = root.services().get<ShellController>();
        shell.goTo(ShellSection::settings);
        shell.selectSettingsGroup(QStringLiteral("help"));
        SettingsPage *page = nullptr;
        QTRY_VERIFY((page = root.findChild<SettingsPage *>()));
        QTRY_COMPARE(page->group(), SettingsGroup::support);

        // The rail changes the address; the page follows.
        page->findChild<QAbstractButton *>(QStringLiteral("settings-rail-organisation"))->click();
        QCOMPARE(shell.settingsGroup(), std::optional<QString>(QStringLiteral("organisation")));
        QTRY_VERIFY(qobject_cast<SettingsGeneralPage *>(page->groupPage()));
        auto *general = qobject_cast<SettingsGeneralPage *>(page->groupPage());
        QVERIFY(general->isOwner());
        awaitTask(general->rename(QStringLiteral("Acme Media")));
        const cloud::DocumentSnapshot stored = awaitTask(ws.db->doc(QStringLiteral("organisations/") + acme.id).get());
        QCOMPARE(stored.data().value(QStringLiteral("name")).toString(), QStringLiteral("Acme Media"));

        // Appearance: the segments set the theme mode.
        shell.selectSettingsGroup(QStringLiteral("appearance"));
        QTRY_COMPARE(page->groupPage()->objectName(), QStringLiteral("settings-appearance"));
        auto *modes = page->groupPage()->findChild<BriskoSegmented *>(QStringLiteral("theme-mode"));
        QVERIFY(modes);
        ThemeController &theme = root.services().get<ThemeController>();
        for (ThemeMode mode : {ThemeMode::Light, ThemeMode::System, ThemeMode::Dark}) {
            theme.set(mode);
            QCOMPARE(modes->value().toInt(), int(mode));
        }
        theme.set(ThemeMode::Light);

        // Privacy: analytics off, and the export on the clipboard with two-space indents.
        shell.selectSettingsGroup(QStringLiteral("privacy"));
        QTRY_VERIFY(qobject_cast<SettingsPrivacyPage *>(page->groupPage()));
        auto *privacy = qobject_cast<SettingsPrivacyPage *>(page->groupPage());
        QVERIFY(privacy->analyticsToggle()->value());
        privacy->analyticsToggle()->click();
        QVERIFY(!privacy->analyticsToggle()->value());
        QTRY_VERIFY(!Analytics::enabled());
        QVERIFY(!awaitTask(AnalyticsStore::enabled()));
        awaitTask(privacy->exportData());
        QCOMPARE(privacy->notice(), QStringLiteral("Export copied to clipboard."));
        const QString exported = QGuiApplication::clipboard()->text();
        QVERIFY(exported.startsWith(QStringLiteral("{\n  \"")));
        QVERIFY(QJsonDocument::fromJson(exported.toUtf8()).isObject());

        // AI provider: "Test & save" tells that checking a key needs the hosted service, and
        // nothing is kept; the meter below shows this month and today.
        shell.selectSettingsGroup(QStringLiteral("ai-provider"));
        AgentKeyPanel *keyPanel = nullptr;
        QTRY_VERIFY((keyPanel = page->groupPage()->findChild<AgentKeyPanel *>()));
        QTRY_COMPARE(keyPanel->view(), AgentKeyPanel::View::setup);
        QVERIFY(keyPanel->isOwner());
        keyPanel->keyField()->setText(QStringLiteral("sk-ant-api03-Hx81vQp3"));
        keyPanel->findChild<QAbstractButton *>(QStringLiteral("key-save"))->click();
        QTRY_VERIFY(keyPanel->error().has_value());
        QVERIFY2(keyPanel->error()->contains(QStringLiteral("hosted Brisko service")), qPrintable(*keyPanel->error()));
        QCOMPARE(keyPanel->view(), AgentKeyPanel::View::setup);
        auto *meter = page->groupPage()->findChild<UsageMeterPanel *>();
        QVERIFY(meter);
        QTRY_COMPARE(meter->view(), UsageMeterPanel::View::summary);
        QVERIFY(meter->shownTexts().contains(QStringLiteral("This month")));
        QVERIFY(meter->shownTexts().contains(QStringLiteral("Today")));
        QVERIFY(!meter->shownTexts().join(u' ').contains(QStringLiteral("No key added yet")));
        for (QDirIterator it(ws.dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("Hx81vQp3"), qPrintable(file.fileName()));
        }

        // Get help: "Continue to payment" tells that payment needs the hosted service; no
        // browser opens and no notice promises one.
        QStringList launched;
        safe_url::setLauncherForTesting([&launched](const QUrl &url) {
            launched << url.toString();
            return true;
        });
        shell.selectSettingsGroup(QStringLiteral("help"));
        SupportPanel *support = nullptr;
        QTRY_VERIFY((support = page->groupPage()->findChild<SupportPanel *>()));
        support->subjectField()->setText(QStringLiteral("Meta will not reconnect"));
        support->messageField()->setText(QStringLiteral("Reconnecting Meta loops back to the sign-in page."));
        awaitTask(support->submit());
        QVERIFY(support->error().has_value());
        QVERIFY2(support->error()->contains(QStringLiteral("hosted Brisko service")), qPrintable(*support->error()));
        QVERIFY(!support->pendingRequestId());
        QVERIFY(launched.isEmpty());
        safe_url::setLauncherForTesting({});

        // Feedback from the chrome bar is stored as one document.
        auto *feedbackButton = root.findChild<QAbstractButton *>(QStringLiteral("chrome-feedback"));
        QVERIFY(feedbackButton);
        feedbackButton->click();
        feedback::FeedbackDialog *feedbackDialog = nullptr;
        QTRY_VERIFY((feedbackDialog = root.findChild<feedback::FeedbackDialog *>()));
        feedbackDialog->messageEdit()->setPlainText(QStringLiteral("The rail search is lovely."));
        feedbackDialog->send();
        QTRY_VERIFY(feedbackDialog->isSent());
        const QList<cloud::DocumentSnapshot> sent = awaitTask(ws.db->collection(QStringLiteral("feedback")).get()).docs();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().get(QStringLiteral("uid")).toString(), user.uid);
        QCOMPARE(sent.first().get(QStringLiteral("section")).toString(), QStringLiteral("settings"));
        QCOMPARE(sent.first().get(QStringLiteral("organisationId")).toString(), acme.id);
        feedbackDialog->findChild<QAbstractButton *>(QStringLiteral("feedback-done"))->click();

        // Account: the page signs out.
        shell.selectSettingsGroup(QStringLiteral("account"));
        QTRY_VERIFY(qobject_cast<SettingsAccountPage *>(page->groupPage()));
        auto *account = qobject_cast<SettingsAccountPage *>(page->groupPage());
        account->signOutButton()->click();
        QTRY_VERIFY(!ws.auth->currentUser());
    }

    void deletingTheAccountSignsOutForGood()
    {
        AccountsWorkspace ws;
        const cloud::User user = ws.signUp(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        OrganisationService organisations(*ws.fb);
        awaitTask(organisations.createOrganisation(QStringLiteral("Bo Studio"), user.uid));

        BriskoApp root(*ws.auth, *ws.db, ws.functions);
        root.resize(1280, 820);
        root.show();
        root.start();
        QTRY_VERIFY(root.gate()->shell() && root.gate()->shell()->body());
        ShellController &shell = root.services().get<ShellController>();
        shell.goTo(ShellSection::settings);
        SettingsAccountPage *account = nullptr;
        QTRY_VERIFY((account = root.findChild<SettingsAccountPage *>()));
        QPointer<SettingsAccountPage> alive(account);
        awaitTask(account->deleteConfirmed());
        QTRY_VERIFY(!ws.auth->currentUser());
        if (alive)
            QCOMPARE(alive->notice(), QString());
        bool refused = false;
        try {
            awaitTask(ws.auth->signIn(QStringLiteral("bo@example.com"), QStringLiteral("secret123")));
        } catch (const cloud::Error &) {
            refused = true;
        }
        QVERIFY(refused);
    }
};

QTEST_MAIN(TestSettingsScenario)
#include "test_settings_scenario.moc"
