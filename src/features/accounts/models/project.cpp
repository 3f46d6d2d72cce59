/*
 * Maps a project between its database document and the struct. fromDoc passes id and data to
 * fromMap, and toMap writes the stored fields back without the id.
 */
#include "src/features/accounts/models/project.h"

#include "src/features/accounts/models/record_fields.h"

#include "cloud/firestore.h"

Project Project::fromMap(const QString &id, const QVariantMap &data)
{
    // Without a stored createdAt each read takes the current time, so two reads of the same
    // document can compare unequal, and writing the result back with toMap would store that time.
    return {
        .id = id,
        .organisationId = record_fields::text(data, QStringLiteral("organisationId")),
        .name = record_fields::text(data, QStringLiteral("name")),
        .description = record_fields::text(data, QStringLiteral("description")),
        .createdAt = record_fields::timestampOrNow(data, QStringLiteral("createdAt")),
    };
}

QVariantMap Project::toMap() const
{
    return {
        {QStringLiteral("organisationId"), organisationId},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("createdAt"), record_fields::timestampValue(createdAt)},
    };
}

Project Project::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}
