#pragma once

#include "cloud/firestore.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace server {

struct CallContext;

// The documents the accounts functions work on, and the rights checks they share.
namespace accounts_store {

// Pending invitations: org_invites/<inviteId> {organisationId, organisationName, email (lower
// case), role, invitedBy, createdAt, status "pending" | "accepted", acceptedBy, acceptedAt}.
inline QString invitesCollection() { return QStringLiteral("org_invites"); }
inline QString pendingStatus() { return QStringLiteral("pending"); }

cloud::Firestore &database(const CallContext &call);

// A text argument that must be present and a valid document id; "invalid-argument" otherwise.
QString requireId(const QVariantMap &args, const QString &key);

// Organisations get generated ids of letters and digits, so the first "_" of a membership id
// `<organisationId>_<userId>` ends the organisation id. Any other text is no organisation's id.
bool isOrganisationId(const QString &id);
// requireId for an organisation id; "invalid-argument" for a text that is none.
QString requireOrganisationId(const QVariantMap &args, const QString &key);

cloud::DocumentReference organisationRef(cloud::Firestore &db, const QString &organisationId);
// The membership's address. Look a membership up with findMembership: the stored fields decide.
cloud::DocumentReference membershipRef(cloud::Firestore &db, const QString &organisationId, const QString &userId);
// The membership of the user in the organisation: a document at membershipRef whose
// organisationId and userId fields are these; none otherwise.
std::optional<cloud::DocumentSnapshot> findMembership(cloud::Firestore &db, const QString &organisationId,
                                                      const QString &userId);
bool isMembershipOf(const cloud::DocumentSnapshot &membership, const QString &organisationId, const QString &userId);

// The organisation's data; "not-found" when it does not exist.
QVariantMap requireOrganisation(cloud::Firestore &db, const QString &organisationId);
// The caller's membership; "permission-denied" with `refusal` when there is none.
QVariantMap requireMembership(cloud::Firestore &db, const QString &organisationId, const QString &userId,
                              const QString &refusal);
// The client project's document, when the user is a member of the organisation it belongs to:
// "not-found" when it does not exist, "permission-denied" with `refusal` when it names no
// organisation or the user is no member of it.
cloud::DocumentReference requireProjectMember(cloud::Firestore &db, const QString &projectId, const QString &userId,
                                              const QString &refusal);
// "permission-denied" unless the user owns the organisation. Returns its data.
QVariantMap requireOwner(cloud::Firestore &db, const QString &organisationId, const QString &userId);

// The documents of a query, read now (a copy: safe to loop over).
QList<cloud::DocumentSnapshot> docsOf(const cloud::Query &query);

// Database values as they go on the wire: timestamps become date-times, maps and lists recursively.
QVariant wireValue(const QVariant &value);

} // namespace accounts_store
} // namespace server

namespace server {
class FunctionRegistry;
namespace accounts_store {
void registerProjectFunctions(FunctionRegistry &registry);
void registerOrgMembersFunctions(FunctionRegistry &registry);
void registerPrivacyFunctions(FunctionRegistry &registry);
} // namespace accounts_store
} // namespace server
