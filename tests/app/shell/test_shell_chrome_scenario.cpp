#include "tests/app/shell/acme_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/agent_dock.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/command_palette.h"
#include "src/app/shell/phone_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/design/brisko_button.h"
#include "src/features/agent/screens/chat_composer.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/features/agent/widgets/composer_usage.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/window_title_bar.h"
#include "src/widgets/shell/mobile_coming_soon_dialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

// Shows the root at the width and waits for the shell with the client; null when it did not come.
ShellBody *startRoot(BriskoApp &root, int width)
{
    root.resize(width, 820);
    root.show();
    root.start();
    const auto body = [&root] { return root.gate()->shell() ? root.gate()->shell()->body() : nullptr; };
    if (!QTest::qWaitFor([&] { return body() && body()->scope().projects().size() == 1; }, 60000))
        return nullptr;
    return body();
}

} // namespace

// The shell's chrome as the root puts it together, tried the way a user goes through it.
class TestShellChromeScenario : public QObject {
    Q_OBJECT
private slots:
    void scenario()
    {
        AcmeWorkspace acme;
        AccountsWorkspace &ws = acme.ws;
        const cloud::User &user = acme.user;
        const Organisation &organisation = acme.organisation;
        const Project &northwind = acme.northwind;
        BriskoApp root(*ws.auth, *ws.db, ws.functions);
        ShellBody *body = startRoot(root, 1400);
        QVERIFY(body);
        QVERIFY(QTest::qWaitForWindowActive(&root));
        ShellController &shell = root.services().get<ShellController>();

        // The chrome bar stands where the signed-in title bar stood.
        ChromeBar *bar = body->findChild<ChromeBar *>();
        QVERIFY(bar);
        QVERIFY(!body->findChild<WindowTitleBar *>());

        shell.selectProject(northwind.id);
        QCOMPARE(bar->breadcrumbText(), QStringLiteral("Acme Agency › Northwind › Home"));

        // Ctrl+. toggles the dock.
        QTest::keyClick(&root, Qt::Key_Period, Qt::ControlModifier);
        QVERIFY(shell.dockOpen());
        QVERIFY(body->findChild<AgentDock *>()->isVisible());
        QTest::keyClick(&root, Qt::Key_Period, Qt::ControlModifier);
        QVERIFY(!shell.dockOpen());

        // Ctrl+K finds the Campaigns section from "cam"; Ctrl+Enter hands the query to the dock,
        // whose chat takes it into its composer, unsent.
        QTest::keyClick(&root, Qt::Key_K, Qt::ControlModifier);
        auto *palette = root.findChild<GlobalCommandPalette *>();
        QVERIFY(palette);
        QTRY_VERIFY(palette->field()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("cam"));
        bool campaignsFound = false;
        for (const auto &group : palette->shownGroups()) {
            for (const auto &row : group.rows)
                campaignsFound |= group.header == QLatin1String("GO TO") && row.text == QLatin1String("Campaigns");
        }
        QVERIFY(campaignsFound);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!palette->isOpen());
        QVERIFY(shell.dockOpen());
        QCOMPARE(shell.dockTab(), DockTab::agent);
        auto *dockChat = body->findChild<AgentDock *>()->findChild<ChatView *>();
        QVERIFY(dockChat);
        QTRY_COMPARE(dockChat->composer()->text(), QStringLiteral("cam"));
        QCOMPARE(shell.pendingPrompt(), std::nullopt);

        // An action drafted on the local server shows as a bell dot and an Approvals badge.
        QVERIFY(!bar->bellDotShown());
        const QVariantMap args{{QStringLiteral("platform"), QStringLiteral("meta")},
                               {QStringLiteral("campaignId"), QStringLiteral("123")},
                               {QStringLiteral("budgetAmount"), 150.0},
                               {QStringLiteral("budgetType"), QStringLiteral("daily")}};
        awaitTask(root.services().get<CampaignActionService>().draft(northwind.id, QStringLiteral("marketing.updateBudget"), args));
        QTRY_VERIFY(bar->bellDotShown());
        QTRY_COMPARE(body->findChild<AgentDock *>()->tabButton(DockTab::approvals)->badge(), 1);

        // "Get notified" stores the note.
        auto *dialog = MobileComingSoonDialog::open(body, root.services().get<FirebaseServices>(), shell.organisationId());
        QTest::mouseClick(dialog->notifyButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->state(), MobileComingSoonDialog::Notify::done);
        const QVariantMap note = awaitTask(ws.fb->users().doc(user.uid).get()).data().value(QStringLiteral("mobileInterest")).toMap();
        QCOMPARE(note.value(QStringLiteral("organisationId")).toString(), organisation.id);
        QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);

        // Below 768 pixels: the client picker, then the four tabs.
        shell.clearProject();
        root.resize(700, 820);
        QTRY_VERIFY(root.gate()->shell()->phone());
        auto *phone = qobject_cast<PhoneShell *>(root.gate()->shell()->phone());
        QVERIFY(phone);
        QTRY_COMPARE(phone->view(), PhoneShell::View::picker);
        auto *row = phone->findChild<QAbstractButton *>(QStringLiteral("phone-project-") + northwind.id);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(phone->view(), PhoneShell::View::project);
        QCOMPARE(phone->tabButtons().size(), 4);
        QCOMPARE(phone->currentTab(), PhoneTab::approvals);
    }

    // A client's first prompt in the session section, sent at once: the local server refuses the
    // agent, and the new chat with its message stays on screen and on the rail. The dock's hidden
    // chat screen of the same client hears its first chat list (made before the chat) only after
    // the shell has moved to the new chat; it must not move the shell away again.
    void firstPromptOnTheRoot_data()
    {
        QTest::addColumn<QStringList>("earlierChats");
        QTest::newRow("new client") << QStringList{};
        QTest::newRow("client with chats") << QStringList{QStringLiteral("Weekly pacing check"), QStringLiteral("Q3 report questions")};
    }
    void firstPromptOnTheRoot()
    {
        QFETCH(QStringList, earlierChats);
        AcmeWorkspace acme;
        AccountsWorkspace &ws = acme.ws;
        const Project &client = acme.northwind;
        ChatService chats(*ws.fb);
        for (const QString &title : earlierChats) {
            const Chat chat = awaitTask(chats.createChat(client.id));
            awaitTask(chats.renameChat(client.id, chat.id, title));
        }
        BriskoApp root(*ws.auth, *ws.db, ws.functions);
        ShellBody *body = startRoot(root, 1280);
        QVERIFY(body);
        ShellController &shell = root.services().get<ShellController>();

        shell.selectProject(client.id, ShellSection::session);
        QPointer<ChatView> page = body->findChild<ChatView *>(QStringLiteral("section-session"));
        QVERIFY(page);
        page->composer()->setText(QStringLiteral("How did spend on Meta move last week?"));
        page->send();

        // The refusal comes back after every chat screen has heard its lists and acted on them.
        QTRY_VERIFY(!page || !page->errorText().isEmpty());
        QVERIFY2(page, "the session section was left");
        QVERIFY(page->errorText().startsWith(QStringLiteral("The agent needs the hosted Brisko service")));
        QCOMPARE(shell.section(), ShellSection::session);
        const std::optional<QString> created = shell.sessionId(); // the rail marks it as on screen
        QVERIFY(created);
        QCOMPARE(Chat::fromDoc(awaitTask(ws.fb->chats(client.id).doc(*created).get())).title, QStringLiteral("New conversation"));
        QCOMPARE(page->shownChatId(), created);
        QTRY_COMPARE(page->messages().size(), 1);
        QVERIFY(!page->isEmptyStateShown());
        QVERIFY(page->composer()->text().isEmpty());
        for (ChatView *view : body->findChildren<ChatView *>())
            QCOMPARE(view->shownChatId(), created);

        // "Open in side panel": the chat goes to the dock, whose usage button shows the month's
        // percentage (counted by the local server) and opens its popover.
        shell.openSessionInDock(*created, client.id);
        QCOMPARE(shell.section(), ShellSection::home);
        ChatView *docked = body->findChild<AgentDock *>()->findChild<ChatView *>();
        QVERIFY(docked);
        QTRY_VERIFY(docked->isVisible());
        QCOMPARE(docked->shownChatId(), created);
        QTRY_COMPARE(docked->messages().size(), 1);
        auto *usage = docked->findChild<ComposerUsageButton *>();
        QVERIFY(usage);
        QTRY_VERIFY(usage->summary().has_value());
        const AiUsageWindow &binding = usage_display::bindingWindow(*usage->summary());
        QVERIFY(binding.limitMessages > 0);
        // The prompt went unanswered (the local server refuses "agentChat"), so it uses nothing
        // of the allowance: only messages the agent answered count.
        QCOMPARE(usage->percentText(), QStringLiteral("0%"));
        QTRY_VERIFY(usage->isVisible() && usage->button()->width() > 0);
        QTest::mouseClick(usage->button(), Qt::LeftButton);
        QVERIFY(usage->isPopoverOpen());
    }
};

QTEST_MAIN(TestShellChromeScenario)
#include "test_shell_chrome_scenario.moc"
