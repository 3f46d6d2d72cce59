#pragma once

#include "src/features/accounts/models/project.h"
#include "src/features/agent/models/chat.h"
#include "src/widgets/shell/rail_paint.h"

#include <QList>
#include <QString>

#include <optional>

class ChatRailController;

// One line of the client rail's scrolling list, as the list draws it.
struct RailItem {
    enum class Kind {
        header,     // "PINNED", "CLIENTS · n" (with the "New client" button)
        chat,       // a chat row, in the pinned group or under its client
        gap,        // space after the pinned group and after each client group
        note,       // "No clients yet. …", "No chats yet"
        client,     // a client group's header
        showMore,   // "Show n more" / "Show less"
    };
    Kind kind = Kind::gap;
    QString key;           // stable across rebuilds: "pin-<chat>", "<chat>", "client-<project>", …
    qreal height = 0;
    QString text;          // caption, note or show-more label
    Project project;       // client, chat and show-more lines
    Chat chat;
    QList<Chat> siblings;  // a group row's unpinned neighbours (empty in the pinned group)
    bool pinnedGroup = false;
    bool selected = false; // client: the shell's selected project
    bool open = false;     // client: its group is open
    bool chatsArrived = false;
    bool newClientButton = false;
    RailMark mark = RailMark::idle; // a chat's state, or a closed client's mark
    QString markTooltip;            // a closed client's "1 running · 2 unread"
    qreal indent = 0;               // where a note's text starts
};

namespace rail_items {

inline constexpr int groupChatLimit = 5;

RailMark markFor(ChatRailStatus status);

// The mark of a closed client group over the first five chats of its full list: running when
// any runs, else unread when any is unread; approval and idle chats are not counted. The
// tooltip joins "n running" and "n unread" with " · ".
struct ClientMark {
    RailMark mark = RailMark::idle;
    QString tooltip;
};
ClientMark clientMark(const QList<ChatRailStatus> &statuses);

// The list for the organisation's projects (in the stream's order), the selected project and
// the chat-rail controller's state. Asking the controller for every project's chats is what
// starts their streams.
QList<RailItem> build(const QList<Project> &projects, const std::optional<QString> &selectedProjectId,
                      ChatRailController &rail);

} // namespace rail_items
