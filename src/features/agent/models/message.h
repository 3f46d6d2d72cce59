#pragma once

#include "src/features/agent/models/agent_visual.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; }

enum class MessageRole { user, assistant };
QString toWire(MessageRole role);
// The role whose name equals the text; assistant for any other text or none.
MessageRole messageRoleFromString(const std::optional<QString> &text);

enum class MessageStatus { complete, running, awaitingApproval, failed, cancelled };
QString toWire(MessageStatus status);
// "running", "awaiting_approval", "failed", "cancelled"; everything else reads as complete.
MessageStatus messageStatusFromWire(const QVariant &value);

// Token counts of one agent turn, live while it runs and final at its end.
struct TurnUsage {
    qint64 inputTokens = 0;
    qint64 outputTokens = 0;
    qint64 cacheReadTokens = 0;
    qint64 cacheWriteTokens = 0;
    std::optional<qint64> durationMs;

    // The value of "liveUsage": none unless it is a map.
    static std::optional<TurnUsage> fromLive(const QVariant &value);
    // The whole message map: none unless "inputTokens" or "outputTokens" is present.
    static std::optional<TurnUsage> fromFinal(const QVariantMap &message);

    bool operator==(const TurnUsage &) const = default;
};

enum class FeedbackRating { up, down };
QString toWire(FeedbackRating rating);

// The user's rating of a reply.
struct MessageFeedback {
    FeedbackRating rating = FeedbackRating::up;
    QStringList categories;
    QString text;

    static std::optional<MessageFeedback> fromMap(const QVariant &value);
    // "rating", "categories", "text" and "at" as the server time.
    QVariantMap toMap() const;
};

struct KnowledgeUsedCard {
    QString title;
    static KnowledgeUsedCard fromMap(const QVariantMap &map);
};

// The knowledge cards the agent used for a reply.
struct KnowledgeUsedSnapshot {
    qint64 count = 0;
    qint64 core = 0;
    qint64 intent = 0;
    qint64 provisional = 0;
    QList<KnowledgeUsedCard> cards;

    static KnowledgeUsedSnapshot fromMap(const QVariantMap &map);
};

// A knowledge card the agent suggested from a reply, saved on the server for review.
struct KnowledgeSavedCard {
    QString id;
    QString title;
    QString category;
    QString summary;
    QString status;

    static QList<KnowledgeSavedCard> listFrom(const QVariant &value);
    QString categoryLabel() const;
};

// One message of a chat: the user's prompt or the agent's reply, including a running turn.
struct Message {
    QString id;
    MessageRole role = MessageRole::assistant;
    QString content;
    QDateTime timestamp;
    MessageStatus status = MessageStatus::complete;
    std::optional<QString> latestResearchId;
    std::optional<KnowledgeUsedSnapshot> knowledgeUsed;
    QSet<QString> dismissedResearchIds;
    std::optional<TurnUsage> liveUsage;
    std::optional<TurnUsage> usage;
    std::optional<MessageFeedback> feedback;
    QList<KnowledgeSavedCard> knowledgeSaved;
    bool cancelRequested = false;
    QList<AgentVisual> visuals;
    QString liveText;

    static Message fromMap(const QString &id, const QVariantMap &data);
    static Message fromDoc(const cloud::DocumentSnapshot &doc);
    // The document the application writes for the user's own prompt.
    QVariantMap toMap() const;

    // The live text as shown while a turn runs: visual markers removed, a marker still being
    // written cut off, the rest trimmed.
    QString streamingText() const;
    static QString streamingText(const QString &liveText);
};
