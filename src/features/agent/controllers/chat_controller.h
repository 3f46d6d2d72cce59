#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AiService;
class ChatService;
namespace cloud { class Auth; }

// Sends prompts to the agent and stops running turns; holds the busy flag, the error and the
// usage refusal that every composer of the application shares. One prompt is in flight at a
// time across the whole application.
class ChatController : public QObject {
    Q_OBJECT
public:
    struct SendRequest {
        QString chatId;
        QString modelId;
        QString projectId;
        QString prompt;
        std::optional<QString> scopeAccountId;
        std::optional<QString> scopePlatform;
    };

    // With an authentication client, a held usage refusal ends when the signed-in account changes.
    ChatController(ChatService &chats, AiService &ai, cloud::Auth *auth = nullptr, QObject *parent = nullptr);

    bool sending() const { return m_sending; }
    bool busy() const { return m_sending; }
    // The chat the prompt in flight goes to; empty when none is.
    const QString &sendingChatId() const { return m_sendingChatId; }
    // The sentence to show when the last send failed; empty when none.
    const QString &error() const { return m_error; }
    // The chat whose send failed: the error belongs to that chat's screen, not to others.
    const QString &errorChatId() const { return m_errorChatId; }
    // The server's refusal for usage; while present no prompt is sent.
    const std::optional<QString> &usageLimitMessage() const { return m_usageLimitMessage; }

    struct SendResult {
        bool sent = false;     // the prompt counts as sent
        bool written = false;  // the user's message was written (a retry would repeat it)
    };

    // True when the prompt counts as sent (also when the agent call ran out of time, since the
    // server goes on with the turn); false when it was refused or failed.
    QCoro::Task<bool> send(SendRequest request);
    // As send, and whether the user's message was written before a failure.
    QCoro::Task<SendResult> sendPrompt(SendRequest request);

    // What a time-out of the agent call says: the server may still be writing the reply.
    static QString notConfirmedSentence();
    // A server's message as a user may read it: one short line, else `fallback` (a failure's
    // whole text, with its stack, goes to the log only).
    static QString userSentence(const QString &message, const QString &fallback);

    // Asks the server to end the turn of the running agent message. With no message id yet
    // (Stop pressed before the agent's message arrived) the request is held for the send in
    // flight in that chat and goes out when noteRunningMessage names the message; it ends with
    // that send, so it can never stop a later turn.
    void stopTurn(const QString &projectId, const QString &chatId, const QString &messageId);
    // The chat screen names the agent message that is running in a chat.
    void noteRunningMessage(const QString &projectId, const QString &chatId, const QString &messageId);
    bool hasPendingStop() const { return m_pendingStop.has_value(); }

    // Removes the error text; notifies only when there was one.
    void clearError();
    // Lifts a held usage refusal (after the allowance reset or a usage check that shows
    // messages left); notifies only when there was one.
    void clearUsageLimit();

signals:
    void changed();

private:
    QCoro::Task<> requestCancel(QString projectId, QString chatId, QString messageId);

    struct PendingStop {
        QString projectId;
        QString chatId;
        quint64 sendId = 0;
    };

    ChatService &m_chats;
    AiService &m_ai;
    bool m_sending = false;
    QString m_error;
    QString m_errorChatId;
    std::optional<QString> m_usageLimitMessage;
    quint64 m_sendId = 0;
    QString m_sendingChatId;
    std::optional<PendingStop> m_pendingStop;
};
