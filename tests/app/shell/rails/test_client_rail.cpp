// The client rail and its chat rows over a real local workspace: groups, show-more, pinning,
// renaming in place, delete with undo, the menu, new chats and clients, and the shell around it.

#include "tests/app/shell/rails/rail_fixture.h"
#include "src/design/button_keys.h"
#include "src/design/theme/app_theme.h"

#include "src/app/shell/app_shell.h"
#include "src/app/shell/rails/chat_menu.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/toast_overlay.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/account_forms.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/window_hold.h"

#include "cloud/timestamp.h"
#include "cloud/value_limits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>

namespace {

const RailItem *find(const RailList *list, const QString &key)
{
    for (const RailItem &item : list->items())
        if (item.key == key)
            return &item;
    return nullptr;
}

void click(RailList *list, const QString &key, RailList::Part part = RailList::Part::body,
           Qt::MouseButton button = Qt::LeftButton)
{
    const QRectF box = list->partRect(key, part);
    QVERIFY2(!box.isEmpty(), qPrintable(key));
    QPoint at = box.center().toPoint();
    if (part == RailList::Part::body)
        at.setX(int(box.left()) + 40);
    QTest::mouseMove(list, at);
    QTest::mouseClick(list, button, {}, at);
}

QString noticeText(QWidget *window)
{
    ToastOverlay *toast = ToastOverlay::shownOver(window);
    return toast ? toast->text() : QString();
}

} // namespace

class TestClientRail : public QObject {
    Q_OBJECT
private slots:
    void organisationWithoutClients()
    {
        RailFixture f;
        f.scope->setProjects({});
        ClientRail rail(*f.scope, f.deps());
        QCOMPARE(RailFixture::rows(rail.list()),
                 (QStringList{"CLIENTS · 0", "No clients yet. Create one to get started."}));
    }

    void groupShowsFiveThenAll()
    {
        RailFixture f;
        for (int i = 1; i <= 7; ++i)
            f.addChat(QStringLiteral("Chat %1").arg(i));
        const std::unique_ptr<ClientRail> rail = f.showRail();
        // Closed while not selected; selecting opens it.
        QTRY_VERIFY(find(rail->list(), QStringLiteral("client-") + f.project.id));
        QVERIFY(!find(rail->list(), QStringLiteral("client-") + f.project.id)->open);
        click(rail->list(), QStringLiteral("client-") + f.project.id);
        QCOMPARE(f.shell.projectId(), std::optional<QString>(f.project.id));
        QCOMPARE(f.shell.section(), ShellSection::home);
        QTRY_COMPARE(RailFixture::rows(rail->list()),
                     (QStringList{"CLIENTS · 1", "client:Northwind", "Chat 7", "Chat 6", "Chat 5", "Chat 4", "Chat 3",
                                  "Show 2 more"}));
        click(rail->list(), QStringLiteral("more-") + f.project.id);
        QCOMPARE(RailFixture::rows(rail->list()).mid(2),
                 (QStringList{"Chat 7", "Chat 6", "Chat 5", "Chat 4", "Chat 3", "Chat 2", "Chat 1", "Show less"}));
        // A second tap on the selected client closes its group, a third opens it again.
        click(rail->list(), QStringLiteral("client-") + f.project.id);
        QCOMPARE(RailFixture::rows(rail->list()), (QStringList{"CLIENTS · 1", "client:Northwind"}));
        click(rail->list(), QStringLiteral("client-") + f.project.id);
        QCOMPARE(RailFixture::rows(rail->list()).size(), 10);
    }

    void pinMovesTheChatUnderPinned()
    {
        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("Budget review"));
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        QTRY_VERIFY(find(rail->list(), chat.id));
        click(rail->list(), chat.id, RailList::Part::body, Qt::RightButton);
        QVERIFY(rail->list()->menu());
        QVERIFY(rail->list()->menu()->entry(QStringLiteral("Pin to top")));
        QVERIFY(!rail->list()->menu()->entry(QStringLiteral("Mark as read"))); // only for an unread row
        QTest::mouseClick(rail->list()->menu()->entry(QStringLiteral("Pin to top")), Qt::LeftButton);
        QVERIFY(!rail->list()->menu());
        QTRY_COMPARE(RailFixture::rows(rail->list()),
                     (QStringList{"PINNED", "pin:Budget review", "CLIENTS · 1", "client:Northwind", "No chats yet"}));
        // Only the caller's uid went into pinnedBy.
        const auto doc = awaitTask(f.workspace.fb->chats(f.project.id).doc(chat.id).get());
        QCOMPARE(doc.data().value(QStringLiteral("pinnedBy")).toStringList(), QStringList{f.user.uid});

        click(rail->list(), QStringLiteral("pin-") + chat.id, RailList::Part::more);
        QVERIFY(rail->list()->menu()->entry(QStringLiteral("Unpin")));
        QTest::mouseClick(rail->list()->menu()->entry(QStringLiteral("Unpin")), Qt::LeftButton);
        QTRY_COMPARE(RailFixture::rows(rail->list()), (QStringList{"CLIENTS · 1", "client:Northwind", "Budget review"}));
    }

    void renameInPlace()
    {
        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("New conversation"));
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        QTRY_VERIFY(find(rail->list(), chat.id));

        // Escape writes nothing, and the loss of focus that follows saves nothing either.
        f.scope->chatRail().startRename(chat.id);
        QLineEdit *field = rail->list()->renameField();
        QVERIFY(field);
        QCOMPARE(field->selectedText(), QStringLiteral("New conversation"));
        QTest::keyClicks(field, QStringLiteral("Ignored"));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!rail->list()->renameField());
        QVERIFY(!f.scope->chatRail().renamingChatId());

        // An empty text writes nothing and closes the field.
        f.scope->chatRail().startRename(chat.id);
        field = rail->list()->renameField();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!rail->list()->renameField());

        // Through the menu; Enter commits, trimmed.
        click(rail->list(), chat.id, RailList::Part::body, Qt::RightButton);
        QTest::mouseClick(rail->list()->menu()->entry(QStringLiteral("Rename")), Qt::LeftButton);
        field = rail->list()->renameField();
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("  Spring launch plan "));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(find(rail->list(), chat.id)->chat.title, QStringLiteral("Spring launch plan"));
        QVERIFY(f.notices.isEmpty());
    }

    // A title pasted past the length the workspace keeps stops at it: the rename is stored as far
    // as it goes, and no refusal comes back.
    void renameStopsAtTheTitleLimit()
    {
        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("New conversation"));
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        QTRY_VERIFY(find(rail->list(), chat.id));
        f.scope->chatRail().startRename(chat.id);
        QLineEdit *field = rail->list()->renameField();
        QVERIFY(field);
        QGuiApplication::clipboard()->setText(QString(300, u'r'));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QString(int(cloud::limits::kMaxChatTitle), u'r'));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(find(rail->list(), chat.id)->chat.title, QString(int(cloud::limits::kMaxChatTitle), u'r'));
        QVERIFY2(f.notices.isEmpty(), qPrintable(f.notices.join(u'\n')));
    }

    // A rail destroyed while its rename field is open and holds the keyboard goes quietly and
    // writes nothing.
    void railGoesWithTheRenameFieldOpen()
    {
        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("New conversation"));
        f.shell.selectProject(f.project.id);
        std::unique_ptr<ClientRail> rail = f.showRail();
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        QTRY_VERIFY(find(rail->list(), chat.id));
        f.scope->chatRail().startRename(chat.id);
        QLineEdit *field = rail->list()->renameField();
        QVERIFY(field);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QTest::keyClicks(field, QStringLiteral("Half typed"));
        rail.reset();
        QCoreApplication::processEvents();
        const auto doc = awaitTask(f.workspace.fb->chats(f.project.id).doc(chat.id).get());
        QCOMPARE(doc.data().value(QStringLiteral("title")).toString(), QStringLiteral("New conversation"));
    }

    void deleteUndoAndCommit()
    {
        RailFixture f;
        const Chat older = f.addChat(QStringLiteral("Older"));
        const Chat chat = f.addChat(QStringLiteral("Budget review"));
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        QTRY_VERIFY(find(rail->list(), chat.id));
        f.shell.openSession(chat.id, f.project.id);

        // Delete the chat on screen: the newest other chat of its group takes its place.
        click(rail->list(), chat.id, RailList::Part::body, Qt::RightButton);
        QTest::mouseClick(rail->list()->menu()->entry(QStringLiteral("Delete chat")), Qt::LeftButton);
        QTRY_VERIFY(rail->list()->menu()->isConfirming());
        QVERIFY(!rail->list()->menu()->entry(QStringLiteral("Delete chat")));
        // The confirmation names the organisation, not the client.
        const auto texts = rail->list()->menu()->card()->findChildren<DsText *>();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](DsText *t) {
            return t->text() == QStringLiteral("“Budget review” and its history will be removed for everyone in Acme Agency. "
                                               "Changes already made on ad platforms are not undone.");
        }));
        QTRY_VERIFY(rail->list()->menu()->entry(QStringLiteral("Delete")));
        QTest::mouseClick(rail->list()->menu()->entry(QStringLiteral("Delete")), Qt::LeftButton);
        QVERIFY(!find(rail->list(), chat.id));
        QCOMPARE(f.shell.sessionId(), std::optional<QString>(older.id));
        QCOMPARE(noticeText(rail.get()), QStringLiteral("Chat deleted"));

        // Undo within the window: back unchanged; the selection stays where it went.
        QTest::mouseClick(ToastOverlay::shownOver(rail.get())->actionButton(), Qt::LeftButton);
        QVERIFY(find(rail->list(), chat.id));
        QCOMPARE(f.shell.sessionId(), std::optional<QString>(older.id));

        // Delete again and let the window pass: gone for good, also from the store.
        rail->list()->deleteChat(*find(rail->list(), chat.id));
        QTRY_VERIFY(!f.chatExists(chat.id));
        QTRY_VERIFY(!ToastOverlay::shownOver(rail.get())); // nothing left to undo
        QVERIFY(!find(rail->list(), chat.id));
        QVERIFY(f.chatExists(older.id));
    }

    // Pending deletes carried out early (before a sign-out, or when the body goes for the phone
    // layout) take the "Undo" notice away, and the chat is really deleted.
    void deletesRunEarlyWithdrawTheNotice_data()
    {
        QTest::addColumn<bool>("railGoes");
        QTest::newRow("before a sign-out") << false;
        QTest::newRow("the rail goes") << true;
    }
    void deletesRunEarlyWithdrawTheNotice()
    {
        QFETCH(bool, railGoes);
        RailFixture f(std::chrono::minutes(1));
        const Chat chat = f.addChat(QStringLiteral("Budget review"));
        f.shell.selectProject(f.project.id);
        QWidget window;
        auto *rail = new ClientRail(*f.scope, f.deps(), &window);
        window.resize(900, 700);
        window.show();
        QTRY_VERIFY(find(rail->list(), chat.id));
        rail->list()->deleteChat(*find(rail->list(), chat.id));
        QCOMPARE(noticeText(&window), QStringLiteral("Chat deleted"));
        if (railGoes) {
            delete rail;
            f.scope->dropRail();
        } else {
            awaitTask(f.scope->chatRail().deletePendingNow());
        }
        QTRY_VERIFY(!ToastOverlay::shownOver(&window));
        QTRY_VERIFY(!f.chatExists(chat.id));
    }

    void destroyedMidFlight()
    {
        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("Budget review"));
        f.shell.selectProject(f.project.id);
        QWidget window;
        auto *rail = new ClientRail(*f.scope, f.deps(), &window);
        window.show();
        QTRY_VERIFY(find(rail->list(), chat.id));
        // The rail goes while a new chat is being written and a delete waits.
        rail->list()->deleteChat(*find(rail->list(), chat.id));
        rail->list()->newChat(f.project);
        delete rail;
        // The new chat still opens; the delete is still carried out.
        QTRY_COMPARE(f.shell.section(), ShellSection::session);
        QTRY_VERIFY(!f.chatExists(chat.id));
        QVERIFY(f.notices.isEmpty());
    }

    void newClientAndDeleteClient()
    {
        RailFixture f;
        const std::unique_ptr<ClientRail> rail = f.showRail();
        click(rail->list(), QStringLiteral("header-clients"), RailList::Part::newClient);
        CreateProjectDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = rail->window()->findChild<CreateProjectDialog *>()) && dialog->isVisible());
        rail->window()->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), rail->window());
        QTest::keyClicks(dialog->nameField()->editor(), QStringLiteral("Contoso"));
        dialog->descriptionField()->editor()->setFocus();
        QTest::keyClick(dialog->descriptionField()->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(f.shell.projectId() && *f.shell.projectId() != f.project.id);
        QCOMPARE(f.shell.section(), ShellSection::home);
        const QString created = *f.shell.projectId();

        // A secondary click asks first; the selection is cleared before the server answers.
        f.scope->setProjects({Project{created, f.organisation.id, QStringLiteral("Contoso"), {}, {}}, f.project});
        click(rail->list(), QStringLiteral("client-") + created, RailList::Part::body, Qt::RightButton);
        ConfirmDeleteDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = rail->window()->findChild<ConfirmDeleteDialog *>()));
        confirm->accept();
        QTRY_VERIFY(!f.shell.projectId());
        QCOMPARE(f.shell.section(), ShellSection::organisation);
        QTRY_VERIFY(!awaitTask(f.projectService.getProject(created)));
    }

    // The section list and the section rail count the project's pending actions from the real
    // stream: none, then one drafted, then twelve; a finished action is not counted.
    void pendingCountsFromTheQueue()
    {
        RailFixture f;
        CampaignActionService actions(*f.workspace.fb);
        RailDeps deps = f.deps();
        deps.pending = [&actions](const QString &projectId, std::function<void(int)> onCount, std::function<void()> onError) {
            return actions.watchPending(
                projectId, [onCount](const QList<AgentAction> &pending) { onCount(int(pending.size())); },
                [onError](const cloud::Error &) { onError(); });
        };
        f.shell.selectProject(f.project.id);
        ClientRail rail(*f.scope, deps);
        SectionRail narrow({f.shell, f.theme, deps.pending, {}});
        rail.show();
        narrow.show();
        PendingCountBadge *inlineCount = rail.sections()->row(ShellSection::campaigns)->pendingCount();
        PendingCountBadge *pill = narrow.button(ShellSection::campaigns)->pendingCount();
        auto add = [&](int i, const QString &lifecycle) {
            awaitTask(f.workspace.fb->campaignActions(f.project.id).doc(QStringLiteral("a%1").arg(i)).set(QVariantMap{
                {QStringLiteral("lifecycle"), lifecycle},
                {QStringLiteral("tool"), QStringLiteral("update_budget")},
                {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1'700'000'000'000 + i))},
            }));
        };
        QCOMPARE(inlineCount->text(), QString()); // none: nothing, not a zero
        QVERIFY(!inlineCount->isVisible());
        QVERIFY(!pill->isVisible());
        add(0, QStringLiteral("completed"));
        add(1, QStringLiteral("awaiting_approval"));
        QTRY_COMPARE(inlineCount->text(), QStringLiteral("1"));
        QTRY_COMPARE(pill->text(), QStringLiteral("1"));
        for (int i = 2; i <= 12; ++i)
            add(i, i % 2 ? QStringLiteral("queued") : QStringLiteral("executing"));
        QTRY_COMPARE(inlineCount->text(), QStringLiteral("12"));
        QTRY_COMPARE(pill->text(), QStringLiteral("12"));
        QVERIFY(pill->width() > 14);
    }

    // The list is one Tab stop: the arrows walk its rows with the ring, Right and Left open and
    // close a client's group, Return opens a chat as a tap does, the menu key offers its menu, and
    // the keyboard is back on the row when the menu closes.
    void keyboardWalksTheList()
    {
        RailFixture f;
        f.addChat(QStringLiteral("Budget review"));
        const Chat newest = f.addChat(QStringLiteral("Spring push"));
        const std::unique_ptr<ClientRail> rail = f.showRail();
        RailList *list = rail->list();
        const QString client = QStringLiteral("client-") + f.project.id;
        QTRY_VERIFY(find(list, client));
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        QCOMPARE(list->focusPolicy(), Qt::TabFocus);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QVERIFY(!list->keyboardKey().isEmpty()); // the clients' heading and its "New client"
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), client);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), client); // the group is closed: nothing under the client
        QTest::keyClick(list, Qt::Key_Right);
        QTRY_VERIFY(find(list, newest.id));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), newest.id);
        // The ring is on the keyboard's row.
        const QRectF row = list->itemRect(newest.id);
        const QColor ring = AppTheme::of(list).scheme.primary;
        const QColor left = list->grab().toImage().pixelColor(int(row.left()) + 1, int(row.center().y()));
        QVERIFY2(qAbs(left.red() - ring.red()) + qAbs(left.green() - ring.green()) + qAbs(left.blue() - ring.blue()) < 60,
                 qPrintable(left.name()));

        QTest::keyClick(list, Qt::Key_Menu);
        QVERIFY(list->menu());
        QTRY_VERIFY(list->menu()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == list->menu());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!list->menu());
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->keyboardKey(), newest.id);

        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(f.shell.sessionId(), std::optional<QString>(newest.id));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->keyboardKey(), client);
        QTest::keyClick(list, Qt::Key_Left);
        QTRY_VERIFY(!find(list, newest.id));

        // The menu key on a client asks, as a secondary click does; Return on the focused Cancel
        // keeps the client and gives the keyboard back to its row.
        QTest::keyClick(list, Qt::Key_Menu);
        ConfirmDeleteDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = rail->window()->findChild<ConfirmDeleteDialog *>()) && confirm->isVisible());
        QWidget *focused = nullptr;
        QTRY_VERIFY((focused = QApplication::focusWidget()) && confirm->isAncestorOf(focused));
        QCOMPARE(qobject_cast<QAbstractButton *>(focused) ? qobject_cast<QAbstractButton *>(focused)->text()
                                                           : focused->objectName(),
                 QStringLiteral("Cancel"));
        QTest::keyClick(focused, Qt::Key_Return);
        QTRY_VERIFY(!rail->window()->findChild<ConfirmDeleteDialog *>() || !confirm->isVisible());
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->keyboardKey(), client);
        QVERIFY(awaitTask(f.projectService.getProject(f.project.id)));
    }

    // "New chat" is in the keyboard's reach: Right on a client opens its group, Right again goes
    // on to its "New chat" button (with the ring), Return starts a chat and opens it; Left comes
    // back to the row, where Return selects the client as before.
    void newChatByKeys()
    {
        RailFixture f;
        const Chat older = f.addChat(QStringLiteral("Budget review"));
        const std::unique_ptr<ClientRail> rail = f.showRail();
        RailList *list = rail->list();
        const QString client = QStringLiteral("client-") + f.project.id;
        QTRY_VERIFY(find(list, client));
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), client);
        QTest::keyClick(list, Qt::Key_Right);
        QTRY_VERIFY(find(list, older.id));
        QCOMPARE(list->keyboardPart(), RailList::Part::body);
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->keyboardKey(), client);
        QCOMPARE(list->keyboardPart(), RailList::Part::newChat);
        // The ring is round the button, not the row.
        const QRectF button = list->partRect(client, RailList::Part::newChat);
        const QColor ring = AppTheme::of(list).scheme.primary;
        const QImage shot = list->grab().toImage();
        const auto near = [&ring](QColor c) { return qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 60; };
        bool ringed = false;
        for (int x = int(button.left()) - 2; x <= int(button.left()) + 3 && !ringed; ++x)
            ringed = near(shot.pixelColor(x, int(button.center().y())));
        QVERIFY(ringed);
        QVERIFY(!near(shot.pixelColor(int(list->itemRect(client).left()) + 1, int(button.center().y()))));
        QTest::keyClick(list, Qt::Key_Left);
        QCOMPARE(list->keyboardPart(), RailList::Part::body);
        QVERIFY(find(list, older.id)); // Left from the button leaves the group open
        QTest::keyClick(list, Qt::Key_Right);
        QCOMPARE(list->keyboardPart(), RailList::Part::newChat);

        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(f.shell.sessionId() && *f.shell.sessionId() != older.id);
        QCOMPARE(f.shell.projectId(), std::optional<QString>(f.project.id));
        // Moving on leaves the button.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardPart(), RailList::Part::body);
    }

    // The footer's buttons are Tab stops with the ring (settings has no shortcut of its own), and
    // Return presses them.
    // A chat's menu owns the keyboard once open: each row gives how it opened (the menu key on
    // the row, or a secondary click while a field held the keyboard), the keys pressed then, and
    // what follows. The arrows start from no entry (Down: the first, Up: the last), Return or
    // Space chooses, Escape closes, and the confirmation starts on Cancel; closed without a
    // choice, the keyboard goes back where it was.
    void chatMenuOwnsTheKeyboard_data()
    {
        QTest::addColumn<bool>("byPointer");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Down, Return pins") << false << QList<int>{Qt::Key_Down, Qt::Key_Return} << QStringLiteral("pinned");
        QTest::newRow("End, Up, Space renames") << false << QList<int>{Qt::Key_End, Qt::Key_Up, Qt::Key_Space} << QStringLiteral("renaming");
        QTest::newRow("Down, Down, Up, Enter pins")
            << false << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Enter} << QStringLiteral("pinned");
        QTest::newRow("Tab walks in it") << false << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}
                                         << QStringLiteral("renaming");
        QTest::newRow("Up, Return asks") << false << QList<int>{Qt::Key_Up, Qt::Key_Return} << QStringLiteral("asking");
        QTest::newRow("Down, Escape closes") << false << QList<int>{Qt::Key_Down, Qt::Key_Escape} << QStringLiteral("closed");
        QTest::newRow("by the pointer, Escape closes") << true << QList<int>{Qt::Key_Escape} << QStringLiteral("closed");
        QTest::newRow("by the pointer, Down, Return pins") << true << QList<int>{Qt::Key_Down, Qt::Key_Return}
                                                           << QStringLiteral("pinned");
        QTest::newRow("by the pointer, Up, Return, Escape keeps")
            << true << QList<int>{Qt::Key_Up, Qt::Key_Return, Qt::Key_Escape} << QStringLiteral("closed");
    }

    void chatMenuOwnsTheKeyboard()
    {
        QFETCH(bool, byPointer);
        QFETCH(QList<int>, keys);
        QFETCH(QString, outcome);

        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("Spring push"));
        const std::unique_ptr<ClientRail> rail = f.showRail();
        RailList *list = rail->list();
        QTRY_VERIFY(find(list, QStringLiteral("client-") + f.project.id));
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Right);
        QTRY_VERIFY(find(list, chat.id));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), chat.id);
        QWidget *before = list;
        if (byPointer) {
            before = new QLineEdit(rail.get());
            before->show();
            before->setFocus(Qt::MouseFocusReason);
            QVERIFY(before->hasFocus());
            click(list, chat.id, RailList::Part::body, Qt::RightButton);
        } else {
            QTest::keyClick(list, Qt::Key_Menu);
        }
        QVERIFY(list->menu());
        for (int key : keys) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus && (focus == list->menu() || list->menu()->isAncestorOf(focus)));
            QTest::keyClick(focus, Qt::Key(key));
        }
        if (outcome == QLatin1String("pinned")) {
            QTRY_VERIFY(RailFixture::rows(list).contains(QStringLiteral("pin:Spring push")));
        } else if (outcome == QLatin1String("renaming")) {
            QTRY_VERIFY(list->renameField());
            QTest::keyClick(list->renameField(), Qt::Key_Escape);
            QTRY_VERIFY(!list->renameField());
        } else if (outcome == QLatin1String("asking")) {
            QTRY_VERIFY(list->menu() && list->menu()->isConfirming());
            QAbstractButton *cancel = nullptr;
            QTRY_VERIFY((cancel = qobject_cast<QAbstractButton *>(QApplication::focusWidget())));
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            QTest::keyClick(cancel, Qt::Key_Return);
            QTRY_VERIFY(!list->menu());
            QVERIFY(find(list, chat.id));
            QTRY_VERIFY(list->hasFocus());
        } else {
            QTRY_VERIFY(!list->menu());
            QTRY_COMPARE(QApplication::focusWidget(), before);
            QVERIFY(find(list, chat.id));
            QVERIFY(!RailFixture::rows(list).contains(QStringLiteral("pin:Spring push")));
        }
    }

    // A chat's menu is an overlay like any dialog: while it is open it holds the window (a window
    // shortcut does nothing) and keeps the keyboard; each way it closes gives the keyboard back to
    // the row it was opened from, with its ring, and the window's shortcuts act again.
    void chatMenuHoldsTheWindowAndHandsBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("confirming"); // "Delete chat" chosen first
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        QTest::newRow("a click beside") << QStringLiteral("click beside") << false;
        QTest::newRow("choosing Pin to top") << QStringLiteral("pin") << false;
        QTest::newRow("the confirmation's Cancel") << QStringLiteral("cancel") << true;
        QTest::newRow("Escape from the confirmation") << QStringLiteral("escape") << true;
        QTest::newRow("a click beside the confirmation") << QStringLiteral("click beside") << true;
    }

    void chatMenuHoldsTheWindowAndHandsBack()
    {
        QFETCH(QString, way);
        QFETCH(bool, confirming);

        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("Spring push"));
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        RailList *list = rail->list();
        int palette = 0;
        auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), rail.get());
        connect(shortcut, &QShortcut::activated, rail.get(), [&palette] { ++palette; });
        QTRY_VERIFY(find(list, chat.id));
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), chat.id);
        QTest::keyClick(list, Qt::Key_Menu);
        QPointer<ChatMenuOverlay> menu = list->menu();
        QVERIFY(menu);
        QCOMPARE(window_hold::top(rail.get()), static_cast<QWidget *>(menu.data()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(palette, 0);
        QVERIFY(menu->isVisible());

        if (confirming) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // "Delete chat"
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(menu->isConfirming());
            QTRY_VERIFY(menu->entry(QStringLiteral("Cancel")) && menu->entry(QStringLiteral("Cancel"))->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
            QCOMPARE(palette, 0);
        }
        if (way == QLatin1String("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (way == QLatin1String("click beside")) {
            const QPoint beside(menu->width() / 2, menu->height() - 10);
            QVERIFY(!menu->card()->geometry().contains(beside));
            QTest::mouseClick(menu, Qt::LeftButton, {}, beside);
        } else if (way == QLatin1String("pin")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(RailFixture::rows(list).contains(QStringLiteral("pin:Spring push")));
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // on Cancel
        }
        QTRY_VERIFY(!list->menu());
        QTRY_VERIFY(!menu);
        // Nothing deleted; the keyboard on the chat's row (under "Pinned" once pinned).
        const QString row = way == QLatin1String("pin") ? QStringLiteral("pin-") + chat.id : chat.id;
        QVERIFY(find(list, row));
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->keyboardKey(), row);
        QVERIFY(!window_hold::top(rail.get()));
        QTest::keyClick(list, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(palette, 1);
    }

    // The pointer and the keyboard share the menu's current entry, the only one filled: the
    // pointer over an entry makes it current (the arrows go on from there), an arrow moves it
    // away from under the pointer, and the pointer leaving the entries leaves none current.
    void chatMenuFillsOneEntry()
    {
        RailFixture f;
        const Chat chat = f.addChat(QStringLiteral("Spring push"));
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        RailList *list = rail->list();
        QTRY_VERIFY(find(list, chat.id));
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->keyboardKey(), chat.id);
        QTest::keyClick(list, Qt::Key_Menu);
        QVERIFY(list->menu());
        const QStringList labels{QStringLiteral("Pin to top"), QStringLiteral("Open in side panel"), QStringLiteral("Rename"),
                                 QStringLiteral("Delete chat")};
        const auto current = [&] {
            QStringList filled;
            for (const QString &label : labels) {
                if (auto *item = qobject_cast<ChatMenuItem *>(list->menu()->entry(label)); item && item->isCurrent())
                    filled << label;
            }
            return filled;
        };
        QTRY_VERIFY(list->menu()->entry(QStringLiteral("Rename")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(current(), QStringList{"Pin to top"});
        QVERIFY(chat_menu::showsRing(list->menu()->entry(QStringLiteral("Pin to top"))));

        QAbstractButton *rename = list->menu()->entry(QStringLiteral("Rename"));
        QTest::mouseMove(rename, rename->rect().center());
        QTRY_COMPARE(current(), QStringList{"Rename"});
        QVERIFY(!chat_menu::showsRing(rename)); // the pointer's: filled, without the keyboard's ring
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(current(), QStringList{"Delete chat"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(current(), QStringList{"Open in side panel"});
        QVERIFY(chat_menu::showsRing(list->menu()->entry(QStringLiteral("Open in side panel"))));

        // Off the entries, onto the card's platforms: none current, the menu keeps the keyboard.
        QAbstractButton *open = list->menu()->entry(QStringLiteral("Open in side panel"));
        QTest::mouseMove(open, open->rect().center());
        QTRY_COMPARE(current(), QStringList{"Open in side panel"});
        QTRY_VERIFY(!chat_menu::showsRing(open)); // the pointer's now
        QTest::mouseMove(list->menu()->card(), QPoint(20, 12));
        QTRY_VERIFY(current().isEmpty());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(list->menu()));
        QTest::keyClick(list->menu(), Qt::Key_Down);
        QCOMPARE(current(), QStringList{"Pin to top"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!list->menu());
    }

    void footerButtonsTakeTheKeyboard()
    {
        RailFixture f;
        button_keys::install(QCoreApplication::instance());
        f.shell.selectProject(f.project.id);
        const std::unique_ptr<ClientRail> rail = f.showRail();
        QVERIFY(QTest::qWaitForWindowActive(rail.get()));
        QAbstractButton *settings = nullptr;
        for (QAbstractButton *button : rail->findChildren<QAbstractButton *>())
            if (button->toolTip().startsWith(QStringLiteral("Settings")))
                settings = button;
        QVERIFY(settings);
        QCOMPARE(settings->focusPolicy(), Qt::TabFocus);
        settings->setFocus(Qt::TabFocusReason);
        const QColor ring = AppTheme::of(settings).scheme.primary;
        const QColor edge = settings->grab().toImage().pixelColor(1, settings->height() / 2);
        QVERIFY2(qAbs(edge.red() - ring.red()) + qAbs(edge.green() - ring.green()) + qAbs(edge.blue() - ring.blue()) < 60,
                 qPrintable(edge.name()));
        QTest::keyClick(settings, Qt::Key_Return);
        QCOMPARE(f.shell.section(), ShellSection::settings);
    }

    // In the whole shell: the rails take their slots, Ctrl+\ swaps them, and the quit step
    // carries out a delete still in its undo window.
    void inTheShell()
    {
        RailFixture f;
        rails::install(f.registry, f.deps());
        const Chat chat = f.addChat(QStringLiteral("Budget review"));
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        QVERIFY(QTest::qWaitForWindowActive(&appShell));
        QTRY_VERIFY(appShell.body() && appShell.body()->scope().projects().size() == 1);
        ShellBody *body = appShell.body();
        auto *rail = body->findChild<ClientRail *>();
        QVERIFY(rail);
        f.shell.selectProject(f.project.id);
        QTRY_VERIFY(find(rail->list(), chat.id));

        QTest::keyClick(&appShell, Qt::Key_Backslash, Qt::ControlModifier);
        QVERIFY(!f.shell.clientRailVisible());
        QTRY_VERIFY(body->findChild<SectionRail *>() && body->findChild<SectionRail *>()->isVisible());
        QTest::keyClick(&appShell, Qt::Key_Backslash, Qt::ControlModifier);
        QTRY_VERIFY((rail = body->findChild<ClientRail *>()) && rail->isVisible());
        QTRY_VERIFY(find(rail->list(), chat.id));

        rail->list()->deleteChat(*find(rail->list(), chat.id));
        QCOMPARE(noticeText(&appShell), QStringLiteral("Chat deleted"));
        // What the program runs before it ends (and before a sign-out).
        awaitTask(f.authService.runStepsBeforeSignOut());
        QVERIFY(!f.chatExists(chat.id));
        QTRY_VERIFY(!ToastOverlay::shownOver(&appShell));
    }
};

QTEST_MAIN(TestClientRail)
#include "test_client_rail.moc"
