/*
 * Argument checks, rights checks and lookups shared by the functions that work on organisations,
 * their members and client projects. The require functions return what was asked for or throw
 * FunctionError, so callers need not test the result. The rights checks build on each other:
 * requireProjectMember() reads the project, takes its organisation id and passes it to
 * requireMembership(), which relies on findMembership(). None of them caches or writes anything.
 */
#include "server/functions/accounts_store.h"

#include "server/function_error.h"
#include "server/function_registry.h"

#include <algorithm>

namespace server::accounts_store {

cloud::Firestore &database(const CallContext &call)
{
    if (!call.firestore)
        throw FunctionError(QStringLiteral("unavailable"), QStringLiteral("The workspace is not open yet. Try again shortly."));
    return *call.firestore;
}

QString requireId(const QVariantMap &args, const QString &key)
{
    const QVariant value = args.value(key);
    // Other types become an empty text instead of being converted, so the number 42 is not taken
    // for the id "42".
    const QString id = value.typeId() == QMetaType::QString ? value.toString() : QString();
    try {
        // The cloud::Error is replaced so that the answer names the argument at fault.
        cloud::checkId(id);
    } catch (const cloud::Error &) {
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The request needs a valid \"%1\".").arg(key));
    }
    return id;
}

bool isOrganisationId(const QString &id)
{
    // The empty test is needed because all_of() is true for an empty range. The ranges are spelled
    // out because QChar's own letter test would also accept letters outside ASCII.
    return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

QString requireOrganisationId(const QVariantMap &args, const QString &key)
{
    const QString id = requireId(args, key);
    if (!isOrganisationId(id))
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The request needs a valid \"%1\".").arg(key));
    return id;
}

cloud::DocumentReference organisationRef(cloud::Firestore &db, const QString &organisationId)
{
    return db.collection(QStringLiteral("organisations")).doc(organisationId);
}

cloud::DocumentReference membershipRef(cloud::Firestore &db, const QString &organisationId, const QString &userId)
{
    // The joined id is unambiguous only while the organisation id has no "_": "a_b" with user "c"
    // and "a" with user "b_c" would both give "a_b_c".
    return db.collection(QStringLiteral("organisation_members")).doc(organisationId + u'_' + userId);
}

bool isMembershipOf(const cloud::DocumentSnapshot &membership, const QString &organisationId, const QString &userId)
{
    // The document's id alone proves nothing; both stored fields must match as well, which settles
    // the case of two pairs sharing one joined id.
    return membership.exists() && membership.get(QStringLiteral("organisationId")).toString() == organisationId
        && membership.get(QStringLiteral("userId")).toString() == userId;
}

std::optional<cloud::DocumentSnapshot> findMembership(cloud::Firestore &db, const QString &organisationId,
                                                      const QString &userId)
{
    cloud::DocumentSnapshot membership = membershipRef(db, organisationId, userId).getNow();
    if (!isMembershipOf(membership, organisationId, userId))
        return std::nullopt;
    return membership;
}

QVariantMap requireOrganisation(cloud::Firestore &db, const QString &organisationId)
{
    const cloud::DocumentSnapshot org = organisationRef(db, organisationId).getNow();
    if (!org.exists())
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That organisation no longer exists."));
    return org.data();
}

QVariantMap requireMembership(cloud::Firestore &db, const QString &organisationId, const QString &userId,
                              const QString &refusal)
{
    // A missing document and one whose fields name another pair get the same refusal, so the
    // caller cannot tell them apart.
    const auto membership = findMembership(db, organisationId, userId);
    if (!membership)
        throw FunctionError(QStringLiteral("permission-denied"), refusal);
    return membership->data();
}

QVariantMap requireOwner(cloud::Firestore &db, const QString &organisationId, const QString &userId)
{
    // Existence comes first, so a missing organisation answers "not-found" and not
    // "permission-denied". Ownership is read from the organisation's ownerId, not from a
    // membership.
    const QVariantMap org = requireOrganisation(db, organisationId);
    if (org.value(QStringLiteral("ownerId")).toString() != userId) {
        throw FunctionError(QStringLiteral("permission-denied"),
                            QStringLiteral("Only the organisation owner can manage members and invites."));
    }
    return org;
}

cloud::DocumentReference requireProjectMember(cloud::Firestore &db, const QString &projectId, const QString &userId,
                                              const QString &refusal)
{
    const cloud::DocumentReference project = db.collection(QStringLiteral("projects")).doc(projectId);
    const cloud::DocumentSnapshot snapshot = project.getNow();
    if (!snapshot.exists())
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That client no longer exists."));
    const QVariant organisation = snapshot.get(QStringLiteral("organisationId"));
    const QString organisationId = organisation.typeId() == QMetaType::QString ? organisation.toString() : QString();
    // Stopping here keeps an empty organisation id out of membershipRef(), which would look up "_"
    // followed by the user id.
    if (organisationId.isEmpty())
        throw FunctionError(QStringLiteral("permission-denied"), refusal);
    // Called for its throw alone; the membership data it returns is dropped.
    requireMembership(db, organisationId, userId, refusal);
    return project;
}

QList<cloud::DocumentSnapshot> docsOf(const cloud::Query &query)
{
    return query.getNow().docs();
}

QVariant wireValue(const QVariant &value)
{
    // cloud::Timestamp is not a built-in Qt type, so its id comes from qMetaTypeId() and not from
    // the QMetaType constants.
    if (value.typeId() == qMetaTypeId<cloud::Timestamp>())
        return value.value<cloud::Timestamp>().toUtcDateTime();
    if (value.typeId() == QMetaType::QVariantMap) {
        // The map is a copy, so the value passed in stays as it was. Recursion reaches any depth:
        // a timestamp in a list in a map passes through the map branch, then the list branch, then
        // the conversion above.
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = wireValue(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &entry : list)
            entry = wireValue(entry);
        return list;
    }
    // Texts, numbers, booleans and null pass through unchanged.
    return value;
}

} // namespace server::accounts_store
