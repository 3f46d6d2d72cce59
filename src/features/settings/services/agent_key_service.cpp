/*
 * Each public method builds a request map with the organisation id and sends it through call() to
 * one named server function. Failures are translated only inside call(), so an error thrown while
 * a reply is read afterwards reaches the caller unmapped.
 */
#include "src/features/settings/services/agent_key_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/accounts/models/record_fields.h"

// The base class keeps a UTF-8 copy for what(); m_sentence keeps the QString.
AgentKeyException::AgentKeyException(const QString &sentence)
    : std::runtime_error(sentence.toStdString())
    , m_sentence(sentence)
{
}

std::exception_ptr AgentKeyService::mapFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ServerFunctionError &e) {
        // Trimming only decides whether the message is blank: "  " gives the fallback sentence,
        // while " No key " is passed on with its spaces.
        const QString message = e.message().trimmed();
        return std::make_exception_ptr(
            AgentKeyException(message.isEmpty() ? QStringLiteral("Something went wrong. Please try again.") : e.message()));
    } catch (...) {
        return failure;
    }
}

// The arguments are taken by value so that the coroutine owns them while it is suspended;
// references could dangle by then.
QCoro::Task<QVariant> AgentKeyService::call(QString name, QVariantMap request)
{
    std::exception_ptr failure;
    QVariant data;
    try {
        data = co_await m_fb.functions().httpsCallable(name).call(QVariant(request));
    } catch (...) {
        failure = mapFailure(std::current_exception());
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return data;
}

QCoro::Task<AgentKeyStatus> AgentKeyService::status(QString organisationId)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId}};
    const QVariant data = co_await call(QStringLiteral("getAgentKeyStatus"), request);
    // Nothing, or anything that is not a map, is the empty status.
    co_return data.typeId() == QMetaType::QVariantMap ? AgentKeyStatus::fromMap(data.toMap()) : AgentKeyStatus{};
}

QCoro::Task<std::optional<QString>> AgentKeyService::setKey(QString apiKey, QString organisationId)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId}, {QStringLiteral("apiKey"), apiKey}};
    const QVariant data = co_await call(QStringLiteral("setAgentKey"), request);
    co_return response_fields::text(response_fields::data(data), QStringLiteral("keyLast4"));
}

QCoro::Task<> AgentKeyService::removeKey(QString organisationId)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId}};
    // The reply is dropped, but the await still matters: a failed removal is thrown from here.
    co_await call(QStringLiteral("removeAgentKey"), request);
}
