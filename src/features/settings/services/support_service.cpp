#include "src/features/settings/services/support_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/server_function_error.h"
#include "src/core/net/safe_url.h"
#include "src/features/accounts/models/record_fields.h"

#include <QUrl>

SupportException::SupportException(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QCoro::Task<SupportRequestDraft> SupportService::createRequest(QString organisationId, QString subject, QString message)
{
    const QVariantMap request{{QStringLiteral("organisationId"), organisationId},
                              {QStringLiteral("subject"), subject},
                              {QStringLiteral("message"), message}};
    QVariant data;
    std::optional<QString> refusal;
    try {
        data = co_await m_fb.functions().httpsCallable(QStringLiteral("createSupportRequest")).call(QVariant(request));
    } catch (const ServerFunctionError &e) {
        refusal = e.message().trimmed();
    }
    if (refusal)
        throw SupportException(refusal->isEmpty() ? QStringLiteral("Could not start the request. Please try again.") : *refusal);
    const QVariantMap map = response_fields::data(data);
    SupportRequestDraft draft;
    draft.requestId = response_fields::text(map, QStringLiteral("requestId")).value_or(QString());
    draft.url = response_fields::text(map, QStringLiteral("url")).value_or(QString());
    co_return draft;
}

void SupportService::openUrl(const QString &url)
{
    // Payment pages open over https only; anything else is not opened at all.
    if (!safe_url::launch(QUrl(url)))
        throw SupportException(QStringLiteral("Could not open the browser to take payment."));
}
