#pragma once

#include "src/app/shell/rails/chat_menu.h"
#include "src/app/shell/rails/rail_items.h"
#include "src/app/shell/rails/section_rail.h"
#include "src/design/text_style.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace item_keys { class ListCursor; }

class ChatRailController;
class ProjectController;
class QLineEdit;
class QScrollArea;
class QTimer;
class ShellController;
class ShellRegistry;
class ShellScope;
class ToastOverlay;
struct Organisation;

// What the rails need beyond the shell's scope. Absent pieces leave their control out.
struct RailDeps {
    ProjectController *projects = nullptr;
    PendingCountWatch pending;
    std::function<void(QWidget *anchor)> openMobileApp;
};

namespace rails {
// Puts the client rail and the section rail into the shell's slots.
void install(ShellRegistry &registry, RailDeps deps);
// The chat on screen: a chat filling the work area, or one open in the dock's agent tab.
bool isShowing(const ShellController &shell);
// The style of a row's title, heavier when `strong`.
TextStyle titleStyle(bool strong);
// The slot at the right end of a row's box: its tiny buttons, its mark.
QRectF trailingSlot(const QRectF &box);
} // namespace rails

// The client rail's scrolling list: the pinned chats and every client with its chats, drawn
// as one widget from the rail's items (no widget per row); only the rename field is a child.
// From the keyboard it is one Tab stop: Up and Down (Home, End) move over its clients, chats,
// "Show more" lines and "New client" with the focus ring, Return or Space does what a tap on the
// row does, Right and Left open and close a client's group, and the menu key or Shift+F10 offers
// a chat's menu.
class RailList : public QWidget {
    Q_OBJECT
public:
    RailList(ShellScope &scope, RailDeps deps, QWidget *parent = nullptr);
    ~RailList() override;

    // Builds the items again from the scope, the shell and the chat-rail controller.
    void rebuild();
    const QList<RailItem> &items() const { return m_items; }
    // The item's box in the list (empty for none).
    QRectF itemRect(const QString &key) const;
    // Where a part of an item lies: the "New client", "Expand"/"Collapse", "New chat" and
    // "More" buttons; the title for the rest.
    enum class Part { body, newClient, toggle, newChat, more };
    QRectF partRect(const QString &key, Part part) const;
    QString tooltipAt(const QPoint &pos) const;
    ChatMenuOverlay *menu() const { return m_menu; }
    QLineEdit *renameField() const { return m_rename; }
    // Deletes an open rename field without committing what it holds.
    void dropRenameField();
    QString hoveredKey() const { return m_hoverKey; }
    // The key of the row the keyboard is on (empty for none), and the part of it: a client's
    // "New chat" button after Right on the open client, else the row itself.
    QString keyboardKey() const;
    Part keyboardPart() const { return m_keyPart; }

    QSize sizeHint() const override;

    // The actions of the rows, public for the shell's tests.
    void openChat(const RailItem &item);
    void showMenu(const RailItem &item);
    void hideMenu();
    void deleteChat(const RailItem &item);
    void newChat(const Project &project);
    void newProject();
    void tapClient(const RailItem &item);
    QCoro::Task<> confirmDeleteProject(Project project);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Hit {
        int index = -1;
        Part part = Part::body;
    };
    Hit hitAt(const QPointF &pos) const;
    QRectF rowBox(int index) const;
    void relayout();
    // The rows the keyboard stops on.
    static bool isKeyStop(const RailItem &item);
    void activateRow(int index);
    void placeRenameField();
    void syncAnimations();
    void report(const QString &message);
    void togglePin(const RailItem &item);
    void commitRename(const Chat &chat, const QString &projectId, const QString &text);
    QCoro::Task<> runNewChat(QString projectId);
    QCoro::Task<> runNewProject(QString organisationId);
    QCoro::Task<> runTogglePin(QString projectId, Chat chat, bool pinned);
    QCoro::Task<> runRename(QString projectId, Chat chat, QString text);

    void paintHeader(QPainter &p, const RailItem &item, const QRectF &box, const RailColors &c, const Theme &t);
    void paintClient(QPainter &p, const RailItem &item, const QRectF &box, const RailColors &c, const Theme &t);
    void paintChat(QPainter &p, const RailItem &item, const QRectF &box, const RailColors &c, const Theme &t);
    void paintTitle(QPainter &p, const QRectF &area, const RailItem &item, const QString &title, qreal opacity,
                    const RailColors &c, bool strong);

    ShellScope &m_scope;
    RailDeps m_deps;
    QList<RailItem> m_items;
    QList<qreal> m_tops;
    qreal m_height = 0;
    QString m_hoverKey;
    Part m_hoverPart = Part::body;
    QString m_pressKey;
    item_keys::ListCursor *m_keys; // the row the keyboard is on
    Part m_keyPart = Part::body;   // on a client's row: the row, or its "New chat" button
    QPointer<ChatMenuOverlay> m_menu;
    QString m_menuKey;
    QLineEdit *m_rename = nullptr;
    QString m_renameKey;
    // Titles as last drawn, and the fades of titles that changed.
    QHash<QString, QString> m_titles;
    struct Fade {
        QString from;
        qint64 start = 0;
    };
    QHash<QString, Fade> m_fades;
    QElapsedTimer m_clock;
    QTimer *m_ticker = nullptr;
};

// The left column of the desktop shell: the organisation selector, the section list, the list
// of pinned chats and clients, and the footer with the user, the utility buttons and the
// organisation and settings buttons. Keeps the chat on screen marked as read.
class ClientRail : public QWidget {
    Q_OBJECT
public:
    ClientRail(ShellScope &scope, RailDeps deps, QWidget *parent = nullptr);
    ~ClientRail() override;

    RailList *list() const { return m_list; }
    SectionList *sections() const { return m_sections; }
    QWidget *organisationSelector() const { return m_selector; }
    QWidget *footer() const { return m_footer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void keepSelectionRead();

    ShellScope &m_scope;
    SectionRailServices m_services;
    QWidget *m_selector = nullptr;
    SectionList *m_sections = nullptr;
    QScrollArea *m_scroll = nullptr;
    RailList *m_list = nullptr;
    QWidget *m_footer = nullptr;
    bool m_readScheduled = false;
};
