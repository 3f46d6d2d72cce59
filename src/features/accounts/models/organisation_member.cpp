/*
 * Maps a membership between its document fields and the struct. Reading tolerates bad fields: ids
 * that are not text become empty, and a role that is not a known text becomes Member.
 */
#include "src/features/accounts/models/organisation_member.h"

#include "src/features/accounts/models/record_fields.h"

OrganisationMember OrganisationMember::fromMap(const QString &id, const QVariantMap &data)
{
    return {
        .id = id,
        .organisationId = record_fields::text(data, QStringLiteral("organisationId")),
        .userId = record_fields::text(data, QStringLiteral("userId")),
        .role = orgRoleFromVariant(data.value(QStringLiteral("role"))),
    };
}

QVariantMap OrganisationMember::toMap() const
{
    // The id is not among the stored fields; fromMap gets it as a separate argument.
    return {
        {QStringLiteral("organisationId"), organisationId},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("role"), toWire(role)},
    };
}
