/*
 * Carries out what the rail's rows ask for, handing state changes to the shell and the chat-rail
 * controller. Quick actions run straight through, while those that wait on a service or a dialog
 * are split in two: a plain method gathers the arguments, and a coroutine takes them by value and
 * reports a failure as a notice. Since the list can be destroyed during such a wait, the
 * coroutines hold a QPointer to it and test that before touching the list again. The menu and the
 * rename field are single overlays owned through m_menu and m_rename, each cleared before its
 * widget is dismissed or deleted, so that late signals find nothing to act on.
 */
#include "src/app/shell/rails/client_rail.h"

#include "src/widgets/ds/text_limits.h"

#include "src/core/text/bidi_isolate.h"
#include "src/app/shell/rails/chat_menu.h"
#include "src/app/shell/rails/rail_parts.h"
#include "src/app/shell/shell_context.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_registry.h"
#include "src/app/shell/shell_scope.h"
#include "src/app/shell/toast_overlay.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"
#include "src/features/accounts/controllers/project_controller.h"
#include "src/features/accounts/screens/projects/project_dialogs.h"
#include "src/features/agent/controllers/chat_rail_controller.h"
#include "src/features/agent/services/chat_service.h"
#include "src/widgets/ds/confirm_delete_dialog.h"

#include "cloud/cloud_error.h"
#include "cloud/value_limits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

// What the rail list does: opening clients and chats, new chats and clients, the chat menu,
// pinning, deleting with undo and renaming in place.

namespace {

// Picks the text to show for a failure: the first matching error type wins, its message is
// preferred, and its code stands in when the message is empty. Any other exception falls back to
// what().
QString errorText(const std::exception &e)
{
    if (const auto *f = dynamic_cast<const ServerFunctionError *>(&e))
        return f->message().isEmpty() ? f->code() : f->message();
    if (const auto *c = dynamic_cast<const cloud::Error *>(&e))
        return c->message().isEmpty() ? c->code() : c->message();
    return QString::fromUtf8(e.what());
}

// The in-place rename field: starts with the title wholly selected and the focus; Enter or
// leaving commits, Escape cancels; whichever comes first wins.
class RenameField : public QLineEdit {
public:
    RenameField(const QString &title, std::function<void(QString)> commit, std::function<void()> cancel, QWidget *parent)
        : QLineEdit(title, parent), m_commit(std::move(commit)), m_cancel(std::move(cancel))
    {
        setObjectName(QStringLiteral("rail-rename"));
        setFrame(false);
        setFont(rails::titleStyle(false).font());
        // A title stops at the length the workspace keeps.
        text_limits::limit(this, cloud::limits::kMaxChatTitle);
        selectAll();
        connect(this, &QLineEdit::returnPressed, this, [this] { finish(true); });
    }
    // Nothing is committed or cancelled from now on.
    void abandon() { m_done = true; }
    // Single exit for Enter, Escape and loss of focus. The flag is set before the callback runs
    // because the callback can hide the field, which takes its focus and would otherwise come back
    // here and commit a second time.
    void finish(bool commit)
    {
        if (m_done)
            return;
        m_done = true;
        if (commit)
            m_commit(text());
        else
            m_cancel();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape stops here and is not passed on to QLineEdit. Cancelling first also means that
        // the focus loss which follows finds the field finished and commits nothing.
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        // The base class handles the event first, as finish() may start tearing the field down.
        // Switching to another window counts as leaving too, so it commits.
        QLineEdit::focusOutEvent(event);
        // A menu or pop-up taking the focus for a moment is not a leave.
        if (event->reason() != Qt::PopupFocusReason)
            finish(true);
    }

private:
    std::function<void(QString)> m_commit;
    std::function<void()> m_cancel;
    bool m_done = false;
};

} // namespace

// Shows a short notice through the registry's notice shower; when none is set, the message is
// dropped.
void RailList::report(const QString &message)
{
    if (const auto &notice = m_scope.context().registry.noticeShower())
        notice(this, message, 4000);
}

// A tap on the selected client flips its group between open and closed. A tap on another client
// selects it and opens its group, even if it was open already, so selecting never closes a group.
void RailList::tapClient(const RailItem &item)
{
    ShellController &shell = m_scope.context().shell;
    ChatRailController &rail = m_scope.chatRail();
    if (item.selected) {
        rail.setOpen(item.project.id, !item.open);
        return;
    }
    shell.selectProject(item.project.id);
    rail.setOpen(item.project.id, true);
}

void RailList::openChat(const RailItem &item)
{
    m_scope.context().shell.openSession(item.chat.id, item.project.id);
    m_scope.chatRail().markRead(item.project.id, item.chat);
}

void RailList::newChat(const Project &project)
{
    // The group is opened before the chat exists, so the new row has a visible place to appear.
    m_scope.chatRail().setOpen(project.id, true);
    runNewChat(project.id);
}

// The id is taken by value because the coroutine outlives the call: a reference to the caller's
// project could dangle after the wait. The shell and the service are fetched up front, since the
// list may be gone once the wait ends.
QCoro::Task<> RailList::runNewChat(QString projectId)
{
    QPointer self(this);
    ShellController *shell = &m_scope.context().shell;
    ChatService *service = &m_scope.context().chatService;
    try {
        const Chat chat = co_await service->createChat(projectId);
        // Opened even when the group has gone meanwhile.
        shell->openSession(chat.id, projectId);
    } catch (const std::exception &e) {
        if (self)
            report(QStringLiteral("Could not start a chat: ") + errorText(e));
    }
}

void RailList::newProject()
{
    runNewProject(m_scope.organisation().id);
}

QCoro::Task<> RailList::runNewProject(QString organisationId)
{
    if (!m_deps.projects)
        co_return;
    QPointer self(this);
    ShellController *shell = &m_scope.context().shell;
    const std::optional<Project> project = co_await CreateProjectDialog::show(this, *m_deps.projects, organisationId);
    // Without a created project, or when the list has gone while the dialog was open, the
    // selection stays as it is.
    if (project && self)
        shell->selectProject(project->id, ShellSection::home);
}

QCoro::Task<> RailList::confirmDeleteProject(Project project)
{
    if (!m_deps.projects)
        co_return;
    QPointer self(this);
    ProjectController *projects = m_deps.projects;
    ShellController *shell = &m_scope.context().shell;
    const bool confirmed = co_await ConfirmDeleteDialog::show(
        this, QStringLiteral("Delete project?"),
        QStringLiteral("This permanently deletes \"") + bidi::isolate(project.name)
            + QStringLiteral("\" and all of its chats, campaigns, reports and knowledge. This cannot be undone."));
    if (!confirmed || !self)
        co_return;
    // The project is deselected before it is deleted, so the shell doesn't stay on something that
    // is going away. Another project being on screen is left alone.
    if (shell->projectId() == project.id)
        shell->clearProject();
    // A failure leaves the controller's sentence; the group goes when the stream drops it.
    co_await projects->deleteProject(project.id);
}

void RailList::showMenu(const RailItem &shown)
{
    // A copy: the menu takes the keyboard as it opens, and the list may rebuild its rows meanwhile.
    const RailItem item = shown;
    hideMenu();
    QWidget *window = this->window();
    const QRectF slot = rails::trailingSlot(itemRect(item.key));
    // An item that is no longer in the list has an empty box, so there is nothing to anchor to and
    // no menu opens; a menu that was open before has been closed by then.
    if (slot.isEmpty())
        return;
    // The overlay is placed in window coordinates, so the slot's corner is mapped from the list to
    // the window and its size is kept.
    const QRectF anchor(QPointF(mapTo(window, slot.topLeft().toPoint())), slot.size());
    ChatRailController *rail = &m_scope.chatRail();
    const QString projectId = item.project.id;
    const Chat chat = item.chat;
    ChatMenuModel model;
    // These values are a snapshot taken as the menu opens. The platforms are asked for through a
    // callback instead, and are refreshed whenever the controller reports a change.
    model.title = chat.title;
    model.organisationName = m_scope.organisation().name;
    model.pinned = chat.isPinnedBy(rail->userId());
    model.unread = item.mark == RailMark::unread;
    QPointer<ChatRailController> railGuard(rail);
    // The callback may run after the controller has gone; it then answers with an empty list
    // rather than with no value.
    model.platforms = [railGuard, projectId, chat]() -> std::optional<QStringList> {
        return railGuard ? railGuard->platformsFor(projectId, chat) : std::optional<QStringList>(QStringList());
    };
    model.togglePin = [this, item] { togglePin(item); };
    model.openInDock = [this, item] {
        hideMenu();
        m_scope.context().shell.openSessionInDock(item.chat.id, item.project.id);
        m_scope.chatRail().markRead(item.project.id, item.chat);
    };
    model.rename = [this, item] {
        hideMenu();
        m_scope.chatRail().startRename(item.chat.id);
    };
    model.markRead = [this, item] {
        hideMenu();
        m_scope.chatRail().markRead(item.project.id, item.chat);
    };
    model.remove = [this, item] { deleteChat(item); };
    m_menu = new ChatMenuOverlay(this, anchor, std::move(model));
    m_menuKey = item.key;
    // Closed by the overlay itself (Escape, a click beside, Cancel), or by hideMenu().
    connect(m_menu, &ModalOverlay::closed, this, [this, menu = m_menu.data()] {
        // A menu that closes late must not clear the state of one opened since. hideMenu() empties
        // m_menu before dismissing, so this handler has nothing left to do on that path.
        if (m_menu != menu)
            return;
        m_menu = nullptr;
        m_menuKey.clear();
        update();
    });
    connect(rail, &ChatRailController::changed, m_menu, &ChatMenuOverlay::refreshPlatforms);
    update();
}

void RailList::hideMenu()
{
    // The overlay gives the keyboard back where it was when the menu opened (the field a click
    // on "…" left it in, the row the menu key opened it from).
    if (ChatMenuOverlay *menu = std::exchange(m_menu, nullptr))
        menu->dismiss();
    m_menuKey.clear();
    update();
}

void RailList::togglePin(const RailItem &item)
{
    hideMenu();
    // The new state is the opposite of what the captured chat says, which is the state the menu
    // showed when it opened.
    const bool pinned = item.chat.isPinnedBy(m_scope.chatRail().userId());
    runTogglePin(item.project.id, item.chat, !pinned);
}

// Here `pinned` is the wanted state, not the current one. It also picks the verb of the notice: a
// failure with false reads "Could not unpin chat: …".
QCoro::Task<> RailList::runTogglePin(QString projectId, Chat chat, bool pinned)
{
    QPointer self(this);
    try {
        co_await m_scope.chatRail().setPinned(projectId, chat, pinned);
    } catch (const std::exception &e) {
        if (self)
            report(QStringLiteral("Could not ") + (pinned ? QStringLiteral("pin") : QStringLiteral("unpin"))
                   + QStringLiteral(" chat: ") + errorText(e));
    }
}

void RailList::deleteChat(const RailItem &item)
{
    hideMenu();
    ShellController &shell = m_scope.context().shell;
    ChatRailController &rail = m_scope.chatRail();
    // When the chat on screen is deleted, the shell moves to another chat of the group first. The
    // first sibling in list order that isn't itself being deleted is taken, not the nearest: with
    // siblings A, B, C, deleting C goes to A, and deleting A while B is pending goes to C. With
    // none left the session is cleared.
    if (shell.sessionId() == item.chat.id) {
        std::optional<QString> next;
        for (const Chat &sibling : item.siblings) {
            if (sibling.id != item.chat.id && !rail.isDeleting(sibling.id)) {
                next = sibling.id;
                break;
            }
        }
        if (next)
            shell.retargetSession(*next, item.project.id);
        else
            shell.clearSession();
    }
    // The failure notice goes to this window's notice area, also when the row has gone.
    QPointer<QWidget> window(this->window());
    const QString title = item.chat.title;
    QPointer<ChatRailController> guard(&rail);
    const QString chatId = item.chat.id;
    // The deletion is only scheduled here, which leaves time for Undo. The callback captures the
    // window and the title but not the list, so it still works after the list is destroyed.
    rail.scheduleDelete(item.project.id, item.chat, [window, title](const QString &error) {
        if (window)
            ToastOverlay::show(window, QStringLiteral("Could not delete “") + bidi::isolate(title) + QStringLiteral("”: ") + error, 4000);
    });
    ToastOverlay *notice = ToastOverlay::show(window, QStringLiteral("Chat deleted"), 4000, QStringLiteral("Undo"),
                                              [guard, chatId] {
                                                  if (guard)
                                                      guard->undoDelete(chatId);
                                              });
    if (!notice)
        return;
    // Once the deletion has started (its time is up, or pending deletes ran early at sign-out
    // or when the rail went) Undo can do nothing: the notice goes.
    QPointer<ToastOverlay> shown(notice);
    // The signal names the chat whose deletion began, so other chats' deletions leave this notice
    // up. The notice is the connection's context, so the connection ends with it.
    connect(&rail, &ChatRailController::deleteStarted, notice, [shown, chatId](const QString &started) {
        if (shown && started == chatId)
            shown->deleteLater();
    });
    connect(&rail, &QObject::destroyed, notice, &QObject::deleteLater);
}

// Brings the field in line with the controller's renaming state: creates it when a rename begins,
// moves it as the rows shift, and removes it when the rename ends or its row is gone.
void RailList::placeRenameField()
{
    const std::optional<QString> &renaming = m_scope.chatRail().renamingChatId();
    int index = -1;
    if (renaming) {
        // The search doesn't stop at the first match, so if a chat has several rows the last one
        // gets the field.
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i].kind == RailItem::Kind::chat && m_items[i].chat.id == *renaming)
                index = i;
    }
    if (index < 0) {
        if (m_rename) {
            m_rename->hide();
            m_rename->deleteLater();
            m_rename = nullptr;
            m_renameKey.clear();
        }
        return;
    }
    const RailItem item = m_items[index];
    if (m_rename && m_renameKey != item.key) {
        m_rename->deleteLater();
        m_rename = nullptr;
    }
    // An existing field for the same row is kept and merely moved, so what has been typed survives
    // a new layout.
    if (!m_rename) {
        const QString projectId = item.project.id;
        // The commit works on these copies, so it still has its chat after the items are rebuilt.
        const Chat chat = item.chat;
        QPointer self(this);
        m_rename = new RenameField(
            chat.title, [this, chat, projectId](const QString &text) { commitRename(chat, projectId, text); },
            [this] { m_scope.chatRail().endRename(); }, this);
        m_renameKey = item.key;
        QPalette palette = m_rename->palette();
        const Theme &theme = AppTheme::of(this);
        palette.setColor(QPalette::Base, theme.scheme.surface);
        palette.setColor(QPalette::Text, theme.scheme.onSurface);
        m_rename->setPalette(palette);
        m_rename->show();
        m_rename->setFocus(Qt::OtherFocusReason);
    }
    const QRectF box = rowBox(index);
    // The text starts 28 pixels into the box in the pinned group and 27 elsewhere; the field
    // begins 6 pixels before that. With the box at 0 it starts at 22 or 21, is 24 high, and the
    // editor inside it is 20 high.
    const qreal left = box.left() + (item.pinnedGroup ? 10 + 18 : 27) - 6;
    const QRectF field(left, box.top() + 3, rails::trailingSlot(box).right() - left, 24);
    // The 2-pixel accent border is drawn by the field's frame below.
    m_rename->setGeometry(field.adjusted(2, 2, -2, -2).toRect());
    m_rename->setProperty("railBorder", field);
    update();
}

void RailList::dropRenameField()
{
    if (QLineEdit *field = std::exchange(m_rename, nullptr)) {
        // placeRenameField() creates the field as a RenameField, which makes the cast valid.
        // Abandoning it first blocks any commit during the deletion. As the field is deleted at
        // once, this must not be called from one of its own handlers.
        static_cast<RenameField *>(field)->abandon();
        delete field;
        m_renameKey.clear();
    }
}

void RailList::commitRename(const Chat &chat, const QString &projectId, const QString &text)
{
    // The field goes with the renaming state; it must not be deleted inside its own signal.
    if (m_rename) {
        m_rename->hide();
        m_rename->deleteLater();
        m_rename = nullptr;
        m_renameKey.clear();
    }
    // The chat and project id still refer to copies held by the field's callback. They are alive
    // here because deleteLater() waits for the event loop, and the coroutine copies them before it
    // first suspends.
    runRename(projectId, chat, text);
}

QCoro::Task<> RailList::runRename(QString projectId, Chat chat, QString text)
{
    QPointer self(this);
    try {
        co_await m_scope.chatRail().rename(projectId, chat, text);
    } catch (const std::exception &e) {
        if (self)
            report(QStringLiteral("Could not rename chat: ") + errorText(e));
    }
}

