/*
 * Sends two callable requests and passes failures on to whoever awaits them.
 */
#include "src/features/accounts/services/privacy_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/accounts/models/record_fields.h"

QCoro::Task<> PrivacyService::deleteAccount()
{
    const QVariantMap request{{QStringLiteral("confirm"), true}};
    // Gives deletion 300 seconds, five minutes; the export below uses the default options.
    const CallableOptions options{.timeout = kDeleteAccountTimeout};
    co_await m_fb.functions().httpsCallable(QStringLiteral("deleteAccount"), options).call(request);
}

QCoro::Task<QVariantMap> PrivacyService::exportMyData()
{
    const QVariant data = co_await m_fb.functions().httpsCallable(QStringLiteral("exportMyData")).call(QVariant(QVariantMap()));
    // toMap() turns a string or list into an empty map, which would pass for an export without
    // data.
    if (data.typeId() != QMetaType::QVariantMap)
        throw ResponseFormatError(QStringLiteral("The server's answer is not a map."));
    co_return data.toMap();
}
