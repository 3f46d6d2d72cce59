/*
 * Turns the data of team-management responses into member and invitation records. The fromData
 * readers first unwrap the response with rf::data, then read single fields or pass list entries on
 * to the fromMap readers. An absent field becomes an empty string, an empty optional or the Member
 * role. ResponseFormatError is not caught here, so one malformed entry fails the whole list
 * instead of being skipped.
 */
#include "src/features/accounts/models/org_members.h"

#include "src/features/accounts/models/record_fields.h"

namespace rf = response_fields;

namespace {

// A missing role passes through as an empty string, which matches no role name and so gives
// Member. A role that is not text throws in rf::text before that.
OrgRole readRole(const QVariantMap &map)
{
    return orgRoleFromString(rf::text(map, QStringLiteral("role")).value_or(QString()));
}

// The first of two keys that is present and not null.
std::optional<QString> textEither(const QVariantMap &map, const QString &key, const QString &fallbackKey)
{
    // Presence decides, not content: an empty string under the first key is returned and the
    // second key is not tried. A first key of the wrong type throws even if the second would be
    // usable.
    if (auto value = rf::text(map, key))
        return value;
    return rf::text(map, fallbackKey);
}

} // namespace

QString OrgMemberInfo::label() const
{
    if (displayName && !displayName->trimmed().isEmpty())
        return *displayName;
    // Unlike the display name, the e-mail is not trimmed for the test, so one made of spaces still
    // counts as present.
    if (email && !email->isEmpty())
        return *email;
    return userId;
}

OrgMemberInfo OrgMemberInfo::fromMap(const QVariantMap &map)
{
    return {
        .userId = rf::text(map, QStringLiteral("userId")).value_or(QString()),
        .role = readRole(map),
        .displayName = rf::text(map, QStringLiteral("displayName")),
        .email = rf::text(map, QStringLiteral("email")),
    };
}

QVariantMap OrgMemberInfo::toMap() const
{
    // An absent name or e-mail is written as a null value, so all four keys exist in the map;
    // fromMap reads such a null back as an empty optional.
    return {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("role"), toWire(role)},
        {QStringLiteral("displayName"), displayName ? QVariant(*displayName) : QVariant()},
        {QStringLiteral("email"), email ? QVariant(*email) : QVariant()},
    };
}

PendingInvite PendingInvite::fromMap(const QVariantMap &map)
{
    // A missing createdAt reaches asDate as an invalid variant and gives none, as does text that
    // is not a date; neither rejects the invitation.
    return {
        .id = textEither(map, QStringLiteral("id"), QStringLiteral("inviteId")).value_or(QString()),
        .organisationId = rf::text(map, QStringLiteral("organisationId")).value_or(QString()),
        .email = rf::text(map, QStringLiteral("email")).value_or(QString()),
        .role = readRole(map),
        .organisationName = rf::text(map, QStringLiteral("organisationName")),
        .createdAt = rf::asDate(map.value(QStringLiteral("createdAt"))),
    };
}

QList<PendingInvite> PendingInvite::listFrom(const QVariantList &list)
{
    QList<PendingInvite> invites;
    invites.reserve(list.size());
    // "invites" only names the list in the error message, and it does so also for entries that
    // came from `pendingInvites`.
    for (const QVariant &entry : list)
        invites.append(fromMap(rf::map(entry, QStringLiteral("invites"))));
    return invites;
}

OrgMembersSnapshot OrgMembersSnapshot::fromData(const QVariant &data)
{
    // A null response reads as an empty map and ends as a snapshot with two empty lists, not as an
    // error.
    const QVariantMap map = rf::data(data);
    OrgMembersSnapshot snapshot;
    for (const QVariant &entry : rf::list(map, QStringLiteral("members")).value_or(QVariantList()))
        snapshot.members.append(OrgMemberInfo::fromMap(rf::map(entry, QStringLiteral("members"))));
    auto invites = rf::list(map, QStringLiteral("invites"));
    // Only a missing or null `invites` leads to the second key; an empty list there is a valid
    // answer and stops the search.
    if (!invites)
        invites = rf::list(map, QStringLiteral("pendingInvites"));
    snapshot.invites = PendingInvite::listFrom(invites.value_or(QVariantList()));
    return snapshot;
}

CreateInviteResult CreateInviteResult::fromData(const QVariant &data)
{
    const QVariantMap map = rf::data(data);
    // Code and address fall back to empty strings, while the token stays optional so that a caller
    // can tell an absent one from an empty one.
    return {
        .code = textEither(map, QStringLiteral("inviteId"), QStringLiteral("shareCode")).value_or(QString()),
        .email = rf::text(map, QStringLiteral("email")).value_or(QString()),
        .token = rf::text(map, QStringLiteral("token")),
    };
}

AcceptInviteResult AcceptInviteResult::fromData(const QVariant &data)
{
    const QVariantMap map = rf::data(data);
    return {
        .organisationId = rf::text(map, QStringLiteral("organisationId")).value_or(QString()),
        .organisationName = rf::text(map, QStringLiteral("organisationName")),
    };
}
