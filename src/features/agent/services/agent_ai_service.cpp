/*
 * Turns a request into one call of the server function agentChat and reduces its reply to a text.
 * Calls go through the virtual callFunction(), so a subclass can replace the transport while
 * payload and reply handling stay the same.
 */
#include "src/features/agent/services/agent_ai_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

QVariantMap AgentAiService::requestMap(const AiCompletionRequest &request)
{
    QVariantMap data{
        {QStringLiteral("projectId"), request.projectId},
        {QStringLiteral("chatId"), request.chatId},
        {QStringLiteral("model"), request.model},
        {QStringLiteral("prompt"), request.prompt},
    };
    // An absent scope is left out of the map instead of sent as null; an engaged but empty string
    // still goes out.
    if (request.scopeAccountId)
        data.insert(QStringLiteral("scopeAccountId"), *request.scopeAccountId);
    if (request.scopePlatform)
        data.insert(QStringLiteral("scopePlatform"), *request.scopePlatform);
    return data;
}

QCoro::Task<QString> AgentAiService::complete(AiCompletionRequest request)
{
    if (m_logEvent)
        m_logEvent(QStringLiteral("agent_message_sent"));
    const QVariant reply = co_await callFunction(QStringLiteral("agentChat"), requestMap(request), kTimeout);
    const QVariant text = reply.toMap().value(QStringLiteral("reply"));
    // A missing key or a non-string value becomes an empty text, which ends in the fixed sentence
    // below.
    const QString replyText = text.metaType().id() == QMetaType::QString ? text.toString() : QString();
    if (replyText.trimmed().isEmpty())
        co_return QStringLiteral("The agent returned no response.");
    co_return replyText;
}

QCoro::Task<QVariant> AgentAiService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    co_return co_await callable.call(data);
}
