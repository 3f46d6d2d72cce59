/*
 * Converts roles to their wire text and back. Parsing compares with the output of toWire, so each
 * spelling is defined once, and unknown input ends as Member, never as Owner or Admin.
 */
#include "src/features/accounts/models/org_role.h"

QString toWire(OrgRole role)
{
    switch (role) {
    case OrgRole::Owner: return QStringLiteral("owner");
    case OrgRole::Admin: return QStringLiteral("admin");
    case OrgRole::Member: break;
    }
    // Reached by Member and by a value outside the enum.
    return QStringLiteral("member");
}

OrgRole orgRoleFromString(const QString &text)
{
    for (const OrgRole role : {OrgRole::Owner, OrgRole::Admin, OrgRole::Member}) {
        if (text == toWire(role))
            return role;
    }
    return OrgRole::Member;
}

OrgRole orgRoleFromVariant(const QVariant &value)
{
    // The type is tested first because QVariant::toString would also convert numbers and other
    // types to text.
    if (value.typeId() != QMetaType::QString)
        return OrgRole::Member;
    return orgRoleFromString(value.toString());
}
