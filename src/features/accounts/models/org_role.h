#pragma once

#include <QString>
#include <QVariant>

// A member's role in an organisation. The wire value is the role's name.
enum class OrgRole { Owner, Admin, Member };

QString toWire(OrgRole role);

// Exact, case-sensitive match of the names; anything else (a missing value, "Owner", "")
// reads as a plain member.
OrgRole orgRoleFromString(const QString &text);
OrgRole orgRoleFromVariant(const QVariant &value);
