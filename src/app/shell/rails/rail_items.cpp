/*
 * Flattens the projects, their chats and the controller's open and show-all state into one ordered
 * list of rows, each with its key and height. build reads every project's chats once, then goes
 * over them twice: first to gather the pinned chats of all projects into a group at the top, then
 * to lay out each client's header followed by its unpinned chats if it is open. A client whose
 * chats have not arrived still gets its header, but no chat rows and no mark. Nothing is kept
 * between calls, so the result is a snapshot that a later change in the controller does not touch.
 */
#include "src/app/shell/rails/rail_items.h"

#include "src/features/agent/controllers/chat_rail_controller.h"

namespace rail_items {

namespace {
constexpr qreal kHeaderHeight = 28;
constexpr qreal kChatHeight = 31; // 30 and 1 of space below
constexpr qreal kClientHeight = 32;
constexpr qreal kShowMoreHeight = 28;
constexpr qreal kNoteHeight = 28;

RailItem gap(const QString &key, qreal height)
{
    RailItem item;
    item.kind = RailItem::Kind::gap;
    item.key = key;
    item.height = height;
    return item;
}

RailItem note(const QString &key, const QString &text, qreal indent)
{
    RailItem item;
    item.kind = RailItem::Kind::note;
    item.key = key;
    item.text = text;
    item.height = kNoteHeight;
    item.indent = indent;
    return item;
}
} // namespace

RailMark markFor(ChatRailStatus status)
{
    switch (status) {
    case ChatRailStatus::idle: return RailMark::idle;
    case ChatRailStatus::running: return RailMark::running;
    case ChatRailStatus::approval: return RailMark::approval;
    case ChatRailStatus::unread: return RailMark::unread;
    }
    // Reached only by a value that matches no case above.
    return RailMark::idle;
}

ClientMark clientMark(const QList<ChatRailStatus> &statuses)
{
    int running = 0;
    int unread = 0;
    // Statuses past the fifth are ignored even if a caller passes more. The explicit qsizetype is
    // needed because the limit is an int and std::min cannot deduce one type from the two.
    for (qsizetype i = 0; i < std::min<qsizetype>(groupChatLimit, statuses.size()); ++i) {
        if (statuses[i] == ChatRailStatus::running)
            ++running;
        else if (statuses[i] == ChatRailStatus::unread)
            ++unread;
    }
    if (running == 0 && unread == 0)
        return {};
    QStringList parts;
    if (running > 0)
        parts << QString::number(running) + QStringLiteral(" running");
    if (unread > 0)
        parts << QString::number(unread) + QStringLiteral(" unread");
    // One running and two unread chats give the running mark with "1 running · 2 unread"; the
    // unread mark is used only when nothing runs.
    return {running > 0 ? RailMark::running : RailMark::unread, parts.join(QStringLiteral(" · "))};
}

QList<RailItem> build(const QList<Project> &projects, const std::optional<QString> &selectedProjectId,
                      ChatRailController &rail)
{
    const QString &uid = rail.userId();
    QList<RailItem> items;

    // Every project's chats are asked for here, which starts their streams.
    QList<std::optional<QList<Chat>>> chatLists;
    // Filled in step with projects, so chatLists[i] belongs to projects[i] in both passes below.
    // An empty optional means the chats have not arrived, which is not the same as an empty list.
    chatLists.reserve(projects.size());
    for (const Project &project : projects)
        chatLists << rail.chatsFor(project.id);

    QList<RailItem> pinned;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        if (!chatLists[i])
            continue;
        for (const Chat &chat : *chatLists[i]) {
            if (!chat.isPinnedBy(uid))
                continue;
            RailItem row;
            row.kind = RailItem::Kind::chat;
            // The prefix means a chat changes key when it is pinned or unpinned, so anything
            // matching rows by key sees a different row rather than one that moved.
            row.key = QStringLiteral("pin-") + chat.id;
            row.height = kChatHeight;
            row.project = projects[i];
            row.chat = chat;
            row.pinnedGroup = true;
            row.mark = markFor(rail.statusFor(projects[i].id, chat));
            pinned << row;
        }
    }
    // Header, rows and gap are added together, so with no pinned chats the list starts directly at
    // the clients header.
    if (!pinned.isEmpty()) {
        RailItem header;
        header.kind = RailItem::Kind::header;
        header.key = QStringLiteral("header-pinned");
        header.text = QStringLiteral("PINNED");
        header.height = kHeaderHeight;
        items << header << pinned << gap(QStringLiteral("gap-pinned"), 10);
    }

    RailItem clients;
    clients.kind = RailItem::Kind::header;
    clients.key = QStringLiteral("header-clients");
    clients.text = QStringLiteral("CLIENTS · ") + QString::number(projects.size());
    clients.height = kHeaderHeight;
    clients.newClientButton = true;
    items << clients;
    if (projects.isEmpty())
        items << note(QStringLiteral("note-no-clients"), QStringLiteral("No clients yet. Create one to get started."), 10);

    for (qsizetype i = 0; i < projects.size(); ++i) {
        const Project &project = projects[i];
        const bool selected = selectedProjectId && *selectedProjectId == project.id;
        const bool open = rail.isOpen(project.id, selected);
        const std::optional<QList<Chat>> &chats = chatLists[i];

        RailItem header;
        header.kind = RailItem::Kind::client;
        header.key = QStringLiteral("client-") + project.id;
        header.height = kClientHeight;
        header.project = project;
        header.selected = selected;
        header.open = open;
        header.chatsArrived = chats.has_value();
        // Only a closed group carries a mark, since an open one shows a mark on each chat row. The
        // first five are taken from the full list, so a pinned chat among them counts here
        // although it is never a row of the group.
        if (!open && chats) {
            QList<ChatRailStatus> statuses;
            for (qsizetype c = 0; c < std::min<qsizetype>(groupChatLimit, chats->size()); ++c)
                statuses << rail.statusFor(project.id, chats->at(c));
            const ClientMark mark = clientMark(statuses);
            header.mark = mark.mark;
            header.markTooltip = mark.tooltip;
        }
        items << header;

        if (open && chats) {
            QList<Chat> unpinned;
            for (const Chat &chat : *chats)
                if (!chat.isPinnedBy(uid))
                    unpinned << chat;
            // Also reached when the project has chats but all of them are pinned, as those stand
            // in the group at the top.
            if (unpinned.isEmpty())
                items << note(QStringLiteral("note-no-chats-") + project.id, QStringLiteral("No chats yet"), 27);
            const bool all = rail.showsAll(project.id);
            // With eight unpinned chats, five rows are shown and the line below reads "Show 3
            // more"; with show-all on, all eight are shown and it reads "Show less". With exactly
            // five there is no such line.
            const qsizetype shown = all ? unpinned.size() : std::min<qsizetype>(groupChatLimit, unpinned.size());
            for (qsizetype c = 0; c < shown; ++c) {
                RailItem row;
                row.kind = RailItem::Kind::chat;
                row.key = unpinned[c].id;
                row.height = kChatHeight;
                row.project = project;
                row.chat = unpinned[c];
                // Each row gets the whole unpinned list, including itself and the chats held back
                // by the limit.
                row.siblings = unpinned;
                row.mark = markFor(rail.statusFor(project.id, unpinned[c]));
                items << row;
            }
            if (unpinned.size() > groupChatLimit) {
                RailItem more;
                more.kind = RailItem::Kind::showMore;
                more.key = QStringLiteral("more-") + project.id;
                more.height = kShowMoreHeight;
                more.project = project;
                more.text = all ? QStringLiteral("Show less")
                                : QStringLiteral("Show ") + QString::number(unpinned.size() - groupChatLimit)
                                      + QStringLiteral(" more");
                items << more;
            }
        }
        // Depends on open alone, so an open client still waiting for its chats has the gap under
        // its header.
        if (open)
            items << gap(QStringLiteral("gap-") + project.id, 8);
    }
    return items;
}

} // namespace rail_items
