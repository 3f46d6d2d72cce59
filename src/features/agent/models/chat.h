#pragma once

#include "src/features/agent/models/message.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; }

// One conversation of a project.
struct Chat {
    QString id;
    QString title;
    QDateTime createdAt;
    QStringList pinnedBy;
    QHash<QString, QString> readBy; // user id -> message id
    QStringList platforms;

    static Chat fromMap(const QString &id, const QVariantMap &data);
    static Chat fromDoc(const cloud::DocumentSnapshot &doc);
    // The creation document: "title" and "createdAt".
    QVariantMap toMap() const;

    bool isUnnamed() const;
    bool isPinnedBy(const QString &userId) const { return !userId.isEmpty() && pinnedBy.contains(userId); }
};

// The state mark of a chat row in the client rail.
enum class ChatRailStatus { idle, running, approval, unread };

// The summary of a chat's newest message; empty for a chat without messages (or whose newest
// message has not arrived yet).
struct ChatActivity {
    std::optional<QString> messageId;
    std::optional<MessageRole> role;
    std::optional<MessageStatus> status;

    static ChatActivity fromMessage(const Message &message);
    bool isEmpty() const { return !messageId; }
    // The latest finished reply: the newest message when it is the agent's and neither running
    // nor awaiting approval; none otherwise.
    std::optional<QString> latestFinishedReply() const;

    // An empty user id stands for nobody signed in.
    ChatRailStatus statusFor(const Chat &chat, const QString &userId) const;

    bool operator==(const ChatActivity &) const = default;
};
