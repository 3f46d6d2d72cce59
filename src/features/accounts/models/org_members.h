#pragma once

#include "src/features/accounts/models/org_role.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// Records of the team-management server functions. Readers take a response's data; a key that
// is present with a value of the wrong type throws ResponseFormatError.

struct OrgMemberInfo {
    QString userId;
    OrgRole role = OrgRole::Member;
    std::optional<QString> displayName;
    std::optional<QString> email;

    // The display name when it is not blank (untrimmed), else the e-mail when not empty, else the id.
    QString label() const;

    static OrgMemberInfo fromMap(const QVariantMap &map);
    QVariantMap toMap() const;
};

struct PendingInvite {
    QString id; // `id`, else `inviteId`
    QString organisationId;
    QString email;
    OrgRole role = OrgRole::Member;
    std::optional<QString> organisationName;
    std::optional<QDateTime> createdAt;

    static PendingInvite fromMap(const QVariantMap &map);
    static QList<PendingInvite> listFrom(const QVariantList &list);
};

struct OrgMembersSnapshot {
    QList<OrgMemberInfo> members;
    QList<PendingInvite> invites; // `invites`, else `pendingInvites`

    static OrgMembersSnapshot fromData(const QVariant &data);
};

struct CreateInviteResult {
    QString code; // `inviteId`, else `shareCode`
    QString email;
    std::optional<QString> token;

    static CreateInviteResult fromData(const QVariant &data);
};

struct AcceptInviteResult {
    QString organisationId;
    std::optional<QString> organisationName;

    static AcceptInviteResult fromData(const QVariant &data);
};
