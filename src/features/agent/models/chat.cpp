/*
 * Reads conversations from stored documents and derives the mark a chat shows in the rail.
 * ChatActivity condenses the newest message, and statusFor compares it with the chat's readBy
 * entry for the user.
 */
#include "src/features/agent/models/chat.h"

#include "src/features/agent/models/wire_value.h"

#include "cloud/firestore.h"

using namespace agent_wire;

Chat Chat::fromMap(const QString &id, const QVariantMap &data)
{
    Chat c;
    c.id = id;
    c.title = agent_wire::text(data.value(QStringLiteral("title")), QStringLiteral("Untitled conversation"));
    c.createdAt = dateTimeOrNow(data.value(QStringLiteral("createdAt")));
    c.pinnedBy = strings(data.value(QStringLiteral("pinnedBy")));
    const QVariantMap readBy = agent_wire::map(data.value(QStringLiteral("readBy")));
    for (auto it = readBy.cbegin(); it != readBy.cend(); ++it)
        c.readBy.insert(it.key(), agent_wire::text(it.value()));
    c.platforms = strings(data.value(QStringLiteral("platforms")));
    return c;
}

Chat Chat::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QVariantMap Chat::toMap() const
{
    // Pins, read marks and platforms are not part of this map.
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("createdAt"), timestampValue(createdAt)},
    };
}

bool Chat::isUnnamed() const
{
    const QString t = title.trimmed().toLower();
    // The second name is the fallback title from fromMap in lower case, so the two must change
    // together.
    return t.isEmpty() || t == QLatin1String("new conversation") || t == QLatin1String("untitled conversation");
}

ChatActivity ChatActivity::fromMessage(const Message &message)
{
    return {message.id, message.role, message.status};
}

std::optional<QString> ChatActivity::latestFinishedReply() const
{
    // An empty role differs from assistant, so it gives none as well.
    if (!messageId || role != MessageRole::assistant)
        return std::nullopt;
    if (status == MessageStatus::running || status == MessageStatus::awaitingApproval)
        return std::nullopt;
    return messageId;
}

ChatRailStatus ChatActivity::statusFor(const Chat &chat, const QString &userId) const
{
    // Running and approval come before the user check, so they show even with nobody signed in.
    if (status == MessageStatus::running)
        return ChatRailStatus::running;
    if (status == MessageStatus::awaitingApproval)
        return ChatRailStatus::approval;
    const std::optional<QString> latest = latestFinishedReply();
    if (!latest || userId.isEmpty())
        return ChatRailStatus::idle;
    const auto read = chat.readBy.constFind(userId);
    // Without a read entry the chat stays idle rather than unread.
    if (read == chat.readBy.cend())
        return ChatRailStatus::idle;
    // With m4 recorded as read and m5 as the latest reply, the chat is unread until the entry
    // becomes m5.
    return *read == *latest ? ChatRailStatus::idle : ChatRailStatus::unread;
}
