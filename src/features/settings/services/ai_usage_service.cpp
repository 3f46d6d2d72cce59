/*
 * Asks the server for a usage summary by project, organisation or both, and parses the reply;
 * failures of the call pass through unmapped.
 */
#include "src/features/settings/services/ai_usage_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/accounts/models/record_fields.h"

QCoro::Task<AiUsageSummary> fetchAiUsage(FirebaseServices &fb, std::optional<QString> organisationId,
                                         std::optional<QString> projectId)
{
    QVariantMap request;
    if (projectId)
        request.insert(QStringLiteral("projectId"), *projectId);
    if (organisationId)
        request.insert(QStringLiteral("organisationId"), *organisationId);
    const QVariant data = co_await fb.functions().httpsCallable(QStringLiteral("getAiUsageSummary")).call(QVariant(request));
    // An empty reply throws too, because a default summary would read as zero messages sent.
    if (data.typeId() != QMetaType::QVariantMap)
        throw ResponseFormatError(QStringLiteral("The usage summary is not a map."));
    co_return AiUsageSummary::fromMap(data.toMap());
}
