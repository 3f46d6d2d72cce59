/*
 * Writes a prompt to the chat, asks the agent to answer it and sorts failures into an error text
 * or a usage refusal. sendPrompt() does the work and send() narrows its result to a bool. Each
 * send gets a number, which ties a stop requested early to the send it was meant for. State
 * changes are announced through changed, after the members have been set.
 */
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

QString ChatController::notConfirmedSentence()
{
    return QStringLiteral("Your message was sent but not confirmed yet. The reply may still arrive.");
}

QString ChatController::userSentence(const QString &message, const QString &fallback)
{
    const QString text = message.trimmed();
    // Accepts up to 240 characters on one line: 240 pass, 241 give the fallback, as does an empty
    // text.
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.size() > 240)
        return fallback;
    return text;
}

QCoro::Task<bool> ChatController::send(SendRequest request)
{
    auto running = sendPrompt(std::move(request));
    const SendResult result = co_await std::move(running);
    co_return result.sent;
}

QCoro::Task<ChatController::SendResult> ChatController::sendPrompt(SendRequest request)
{
    const QString prompt = request.prompt.trimmed();
    // A refused prompt returns with both flags false, leaves the shown error alone and emits
    // nothing.
    if (prompt.isEmpty() || m_sending || m_usageLimitMessage)
        co_return SendResult{};

    QPointer self(this);
    m_sending = true;
    m_error.clear();
    const quint64 sendId = ++m_sendId;
    m_sendingChatId = request.chatId;
    emit changed();

    SendResult result;
    // Outcomes are gathered in locals during the awaits and copied to members only after the check
    // that the controller still exists.
    QString error;
    std::optional<QString> usageLimit;
    try {
        co_await m_chats.addMessage(request.projectId, request.chatId, prompt);
        // Set as soon as the write is done, so that a later failure of the agent call still
        // reports the message as written.
        result.written = true;
        if (!self)
            co_return result;
        // Built before the await: a braced temporary inside a co_await expression is destroyed
        // twice by GCC 12.
        AiCompletionRequest completion{request.projectId, request.chatId, request.scopeAccountId,
                                       request.scopePlatform, prompt, request.modelId};
        co_await m_ai.complete(std::move(completion));
        result.sent = true;
    } catch (const ServerFunctionError &e) {
        const QString message = e.message().trimmed();
        qWarning().noquote() << "ChatController.send failed:" << e.code() << message;
        if (e.code() == QLatin1String("deadline-exceeded")) {
            result.sent = true; // the server goes on with the turn and writes its reply
            // The one case with both an error text and sent set to true.
            error = notConfirmedSentence();
        } else if (e.code() == QLatin1String("resource-exhausted")) {
            // Kept apart from the error: it blocks further prompts until clearUsageLimit() is
            // called.
            usageLimit = userSentence(message, QStringLiteral("You've used your message allowance for now."));
        } else {
            error = userSentence(message, QStringLiteral("Something went wrong sending your message."));
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "ChatController.send error:" << QString::fromUtf8(e.what());
        error = QStringLiteral("Failed to send message. Please try again.");
    }
    if (!self)
        co_return result;

    m_sending = false;
    m_sendingChatId.clear();
    // A stop whose message was never named ends with its own send.
    if (m_pendingStop && m_pendingStop->sendId == sendId)
        m_pendingStop.reset();
    if (!error.isEmpty()) {
        m_error = error;
        m_errorChatId = request.chatId;
    }
    if (usageLimit)
        m_usageLimitMessage = usageLimit;
    emit changed();
    co_return result;
}

void ChatController::stopTurn(const QString &projectId, const QString &chatId, const QString &messageId)
{
    // A known message is cancelled at once, even when this controller has no send in flight.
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
    // Number, chat and project must all match a send still running: a stop held for send 4 is not
    // applied during send 5. A mismatch leaves it held.
    if (m_pendingStop->sendId != m_sendId || !m_sending || m_pendingStop->chatId != chatId
        || m_pendingStop->projectId != projectId)
        return;
    // Cleared before the request, so naming the same message again does not cancel twice.
    m_pendingStop.reset();
    requestCancel(projectId, chatId, messageId);
}

QCoro::Task<> ChatController::requestCancel(QString projectId, QString chatId, QString messageId)
{
    try {
        co_await m_chats.requestCancel(projectId, chatId, messageId);
    } catch (const std::exception &e) {
        // A failed cancel is only logged; the shown error stays unchanged.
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
