#include "src/features/agent/controllers/chat_controller.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/services/ai_service.h"
#include "src/features/agent/services/chat_service.h"

#include "cloud/auth.h"

#include <QPointer>

ChatController::ChatController(ChatService &chats, AiService &ai, cloud::Auth *auth, QObject *parent)
    : QObject(parent), m_chats(chats), m_ai(ai)
{
    // A refusal belongs to the account that got it: it must not outlive a sign-out.
    if (auth)
        connect(auth, &cloud::Auth::authStateChanged, this, &ChatController::clearUsageLimit);
}

QCoro::Task<bool> ChatController::send(SendRequest request)
{
    const QString prompt = request.prompt.trimmed();
    if (prompt.isEmpty() || m_sending || m_usageLimitMessage)
        co_return false;

    QPointer self(this);
    m_sending = true;
    m_error.clear();
    const quint64 sendId = ++m_sendId;
    m_sendingChatId = request.chatId;
    emit changed();

    bool sent = false;
    QString error;
    std::optional<QString> usageLimit;
    try {
        co_await m_chats.addMessage(request.projectId, request.chatId, prompt);
        if (!self)
            co_return false;
        // Built before the await: a braced temporary inside a co_await expression is destroyed
        // twice by GCC 12.
        AiCompletionRequest completion{request.projectId, request.chatId, request.scopeAccountId,
                                       request.scopePlatform, prompt, request.modelId};
        co_await m_ai.complete(std::move(completion));
        sent = true;
    } catch (const ServerFunctionError &e) {
        const QString message = e.message().trimmed();
        qWarning().noquote() << "ChatController.send failed:" << e.code() << message;
        if (e.code() == QLatin1String("deadline-exceeded"))
            sent = true; // the server goes on with the turn and writes its reply
        else if (e.code() == QLatin1String("resource-exhausted"))
            usageLimit = message.isEmpty() ? QStringLiteral("You've used your message allowance for now.") : message;
        else
            error = message.isEmpty() ? QStringLiteral("Something went wrong sending your message.") : message;
    } catch (const std::exception &e) {
        qWarning().noquote() << "ChatController.send error:" << QString::fromUtf8(e.what());
        error = QStringLiteral("Failed to send message. Please try again.");
    }
    if (!self)
        co_return sent;

    m_sending = false;
    m_sendingChatId.clear();
    if (m_pendingStop && m_pendingStop->sendId == sendId)
        m_pendingStop.reset();
    if (!error.isEmpty())
        m_error = error;
    if (usageLimit)
        m_usageLimitMessage = usageLimit;
    emit changed();
    co_return sent;
}

void ChatController::stopTurn(const QString &projectId, const QString &chatId, const QString &messageId)
{
    if (!messageId.isEmpty()) {
        requestCancel(projectId, chatId, messageId);
        return;
    }
    if (m_sending && chatId == m_sendingChatId)
        m_pendingStop = PendingStop{projectId, chatId, m_sendId};
}

void ChatController::noteRunningMessage(const QString &projectId, const QString &chatId, const QString &messageId)
{
    if (!m_pendingStop || messageId.isEmpty())
        return;
    if (m_pendingStop->sendId != m_sendId || !m_sending || m_pendingStop->chatId != chatId
        || m_pendingStop->projectId != projectId)
        return;
    m_pendingStop.reset();
    requestCancel(projectId, chatId, messageId);
}

QCoro::Task<> ChatController::requestCancel(QString projectId, QString chatId, QString messageId)
{
    try {
        co_await m_chats.requestCancel(projectId, chatId, messageId);
    } catch (const std::exception &e) {
        qWarning().noquote() << "ChatController.stopTurn error:" << QString::fromUtf8(e.what());
    }
}

void ChatController::clearError()
{
    if (m_error.isEmpty())
        return;
    m_error.clear();
    emit changed();
}

void ChatController::clearUsageLimit()
{
    if (!m_usageLimitMessage)
        return;
    m_usageLimitMessage.reset();
    emit changed();
}
