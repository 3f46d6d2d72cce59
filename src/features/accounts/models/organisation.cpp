/*
 * Maps an organisation between its database document and the struct. fromDoc hands the document's
 * id and data to fromMap, which fills gaps instead of failing; toMap builds the fields to store.
 */
#include "src/features/accounts/models/organisation.h"

#include "src/core/firebase/firebase_services.h"
#include "src/features/accounts/models/record_fields.h"

#include "cloud/firestore.h"

Organisation Organisation::fromMap(const QString &id, const QVariantMap &data)
{
    return {
        .id = id,
        .name = record_fields::text(data, QStringLiteral("name")),
        .ownerId = record_fields::text(data, QStringLiteral("ownerId")),
        .createdAt = record_fields::timestampOrNow(data, QStringLiteral("createdAt")),
    };
}

// The id is left out, since reading takes it from the document itself.
QVariantMap Organisation::toMap() const
{
    QVariantMap map{
        {QStringLiteral("name"), name},
        {QStringLiteral("ownerId"), ownerId},
        {QStringLiteral("createdAt"), record_fields::timestampValue(createdAt)},
    };
    // Inserting a map replaces keys of the same name, so the defaults win over the fields above.
    // Organisation holds no usage values, so the map carries defaults even for an organisation
    // that was read from the database.
    map.insert(AiUsageDefaults::organisationMap());
    return map;
}

Organisation Organisation::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}
