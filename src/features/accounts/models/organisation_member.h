/*
 * Describes one user's membership of an organisation and how its document is named. Writers and
 * readers must build the name with documentId, as the organisation and user ids together identify
 * the record.
 */
#pragma once

#include "src/features/accounts/models/org_role.h"

#include <QString>
#include <QVariantMap>

// organisation_members/<organisationId>_<userId>: at most one membership per user and organisation.
struct OrganisationMember {
    QString id;
    QString organisationId;
    QString userId;
    OrgRole role = OrgRole::Member;

    static QString documentId(const QString &organisationId, const QString &userId)
    {
        // The organisation comes first: "org1" and "u7" give "org1_u7", and swapping the arguments
        // names a different document.
        return organisationId + u'_' + userId;
    }

    static OrganisationMember fromMap(const QString &id, const QVariantMap &data);
    QVariantMap toMap() const;

    friend bool operator==(const OrganisationMember &, const OrganisationMember &) = default;
};
