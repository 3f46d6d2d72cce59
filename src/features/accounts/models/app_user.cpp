/*
 * Builds the stored form of a new profile; its usage block holds the defaults rather than any
 * current usage, so the map suits only a first write.
 */
#include "src/features/accounts/models/app_user.h"

#include "src/core/firebase/firebase_services.h"
#include "src/features/accounts/models/record_fields.h"

QVariantMap AppUser::toMap() const
{
    return {
        {QStringLiteral("email"), email},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("createdAt"), record_fields::timestampValue(createdAt)},
        {QStringLiteral("aiUsage"), AiUsageDefaults::toMap()},
        {QStringLiteral("legalAcceptedVersion"), legalAcceptedVersion},
        {QStringLiteral("legalAcceptedAt"), record_fields::timestampValue(legalAcceptedAt)},
    };
}
