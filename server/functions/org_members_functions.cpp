/*
 * Handles the calls that manage who belongs to an organisation: listing members, inviting,
 * revoking, removing, and accepting an invitation. Each handler first requires a signed-in caller,
 * then validates its arguments, and checks membership, ownership or the invited address before it
 * changes anything. An invitation starts as pending; it is either deleted by an owner or marked
 * accepted in the same transaction that ensures the membership exists. Addresses are normalised
 * the same way when stored and when compared, which is what ties an invitation to an account.
 */
#include "cloud/embedded_auth.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include <QRegularExpression>

#include <algorithm>

namespace server::accounts_store {

namespace {

cloud::CollectionReference invites(cloud::Firestore &db)
{
    return db.collection(invitesCollection());
}

cloud::CollectionReference memberships(cloud::Firestore &db)
{
    return db.collection(QStringLiteral("organisation_members"));
}

QString normalisedEmail(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString().trimmed().toLower() : QString();
}

bool looksLikeEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

// The organisation's name is passed in rather than taken from the copy stored on the invitation,
// so both listings show the name the organisation has now.
QVariantMap inviteForWire(const cloud::DocumentSnapshot &invite, const QString &organisationName)
{
    return {
        {QStringLiteral("id"), invite.id()},
        {QStringLiteral("organisationId"), invite.get(QStringLiteral("organisationId"))},
        {QStringLiteral("email"), invite.get(QStringLiteral("email"))},
        {QStringLiteral("role"), invite.get(QStringLiteral("role"))},
        {QStringLiteral("organisationName"), organisationName},
        {QStringLiteral("createdAt"), wireValue(invite.get(QStringLiteral("createdAt")))},
    };
}

// The member's name and address: the account's own, else the profile document's.
QVariantMap memberForWire(const CallContext &call, cloud::Firestore &db, const QString &userId, const QString &role)
{
    QString displayName;
    QString email;
    if (call.auth) {
        if (const auto user = call.auth->userById(userId)) {
            displayName = user->displayName;
            email = user->email;
        }
    }
    // The profile is read only when the account left a gap, and each field is filled separately:
    // an account with an address but no display name keeps its address and takes just the name
    // from the profile. Whatever is still empty goes out as null.
    if (displayName.isEmpty() || email.isEmpty()) {
        const cloud::DocumentSnapshot profile = db.collection(QStringLiteral("users")).doc(userId).getNow();
        if (displayName.isEmpty())
            displayName = profile.get(QStringLiteral("displayName")).toString();
        if (email.isEmpty())
            email = profile.get(QStringLiteral("email")).toString();
    }
    return {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("role"), role},
        {QStringLiteral("displayName"), displayName.isEmpty() ? QVariant() : QVariant(displayName)},
        {QStringLiteral("email"), email.isEmpty() ? QVariant() : QVariant(email)},
    };
}

// {organisationId} -> {members: [...], invites: [...]}, for members of the organisation only.
QVariant listOrgMembers(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString organisationId = requireOrganisationId(call.dataMap(), QStringLiteral("organisationId"));
    const QVariantMap org = requireOrganisation(db, organisationId);
    // Membership is required before the lists are read, because the answer carries names and
    // addresses of other people.
    requireMembership(db, organisationId, caller.uid,
                      QStringLiteral("Only members of this organisation can see its members."));

    // Two lists keep owners ahead of everyone else in the answer; within each list the query's
    // order is kept.
    QVariantList owners;
    QVariantList others;
    for (const cloud::DocumentSnapshot &m : docsOf(memberships(db).where(QStringLiteral("organisationId"), organisationId))) {
        const QString userId = m.get(QStringLiteral("userId")).toString();
        if (userId.isEmpty())
            continue;
        const QString role = m.get(QStringLiteral("role")).toString();
        (role == u"owner" ? owners : others).append(memberForWire(call, db, userId, role));
    }
    const QString organisationName = org.value(QStringLiteral("name")).toString();
    QVariantList pending;
    for (const cloud::DocumentSnapshot &invite : docsOf(invites(db)
                                                     .where(QStringLiteral("organisationId"), organisationId)
                                                     .where(QStringLiteral("status"), pendingStatus()))) {
        pending.append(inviteForWire(invite, organisationName));
    }
    return QVariantMap{{QStringLiteral("members"), owners + others}, {QStringLiteral("invites"), pending}};
}

// {organisationId, email, role: "member"} -> {inviteId, email, organisationId}. Owner only.
QVariant createOrgInvite(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QVariantMap args = call.dataMap();
    const QString organisationId = requireOrganisationId(args, QStringLiteral("organisationId"));
    const QVariantMap org = requireOwner(db, organisationId, caller.uid);

    const QString email = normalisedEmail(args.value(QStringLiteral("email")));
    if (!looksLikeEmail(email))
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("That email address looks invalid."));
    const QVariant role = args.value(QStringLiteral("role"));
    // The role may be left out or null. The stored role is written as a constant further down, so
    // this check only turns away a caller who asks for something else.
    if (role.isValid() && !role.isNull() && role.toString() != u"member")
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("Invites can only be for the member role."));

    // Without an account service this check is skipped. An address that has no account also
    // passes, which lets people be invited before they sign up. The membership lookup runs only
    // when an account was found, as it needs that account's uid.
    if (call.auth) {
        if (const auto user = call.auth->userByEmail(email); user && findMembership(db, organisationId, user->uid))
            throw FunctionError(QStringLiteral("already-exists"), QStringLiteral("%1 is already a member.").arg(email));
    }
    // One pending invitation per address and organisation: asking again returns the same code.
    const auto existing = invites(db)
                              .where(QStringLiteral("organisationId"), organisationId)
                              .where(QStringLiteral("email"), email)
                              .where(QStringLiteral("status"), pendingStatus())
                              .limit(1)
                              .getNow();
    QString inviteId;
    if (!existing.empty()) {
        inviteId = existing.docs().first().id();
    } else {
        // The reference has its id before anything is written, so the same id can be returned
        // without reading the document back.
        const cloud::DocumentReference ref = invites(db).doc();
        ref.setNow({
            {QStringLiteral("organisationId"), organisationId},
            {QStringLiteral("organisationName"), org.value(QStringLiteral("name")).toString()},
            {QStringLiteral("email"), email},
            {QStringLiteral("role"), QStringLiteral("member")},
            {QStringLiteral("invitedBy"), caller.uid},
            {QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp()},
            {QStringLiteral("status"), pendingStatus()},
        });
        inviteId = ref.id();
    }
    return QVariantMap{{QStringLiteral("inviteId"), inviteId},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("organisationId"), organisationId}};
}

// {inviteId, organisationId} -> {ok: true}. Owner only; the invitation is gone afterwards.
QVariant revokeOrgInvite(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QVariantMap args = call.dataMap();
    const QString inviteId = requireId(args, QStringLiteral("inviteId"));
    const QString organisationId = requireOrganisationId(args, QStringLiteral("organisationId"));
    requireOwner(db, organisationId, caller.uid);

    const cloud::DocumentReference ref = invites(db).doc(inviteId);
    const cloud::DocumentSnapshot invite = ref.getNow();
    // Ownership was proved only for the organisation named in the request, so the invitation must
    // belong to that same one; otherwise an owner could delete another organisation's invitation
    // by its id. A missing, foreign or already accepted invitation gives the same answer, which
    // does not reveal which case it was.
    if (!invite.exists() || invite.get(QStringLiteral("organisationId")).toString() != organisationId
        || invite.get(QStringLiteral("status")).toString() != pendingStatus()) {
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That invite is no longer pending."));
    }
    ref.removeNow();
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// {organisationId, userId} -> {ok: true}. Owner only; the owner's own membership stays.
QVariant removeOrgMember(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QVariantMap args = call.dataMap();
    const QString organisationId = requireOrganisationId(args, QStringLiteral("organisationId"));
    const QString userId = requireId(args, QStringLiteral("userId"));
    const QVariantMap org = requireOwner(db, organisationId, caller.uid);
    // Compares with ownerId on the organisation itself, not with the role on the membership, so
    // the owner stays protected whatever that role says.
    if (userId == org.value(QStringLiteral("ownerId")).toString())
        throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("The organisation owner cannot be removed."));

    const auto membership = findMembership(db, organisationId, userId);
    if (!membership)
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That person is not a member of this organisation."));
    // Deletes through the reference of the document that was found, so no id has to be rebuilt.
    // Only the membership goes; read and pin marks on chats are not touched here.
    membership->reference().removeNow();
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// {} -> {invites: [...]}: the pending invitations addressed to the caller's own address.
QVariant listMyPendingInvites(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString email = normalisedEmail(caller.email);
    QVariantList result;
    // A caller without an address gets an empty list, not an error.
    if (!email.isEmpty()) {
        for (const cloud::DocumentSnapshot &invite : docsOf(invites(db)
                                                         .where(QStringLiteral("email"), email)
                                                         .where(QStringLiteral("status"), pendingStatus()))) {
            const QString organisationId = invite.get(QStringLiteral("organisationId")).toString();
            // Costs one extra read per invitation, but supplies the current name and shows whether
            // the organisation still exists.
            const cloud::DocumentSnapshot org = organisationRef(db, organisationId).getNow();
            if (!org.exists())
                continue; // the organisation is gone: nothing left to join
            result.append(inviteForWire(invite, org.get(QStringLiteral("name")).toString()));
        }
    }
    return QVariantMap{{QStringLiteral("invites"), result}};
}

// {inviteId} -> {organisationId, organisationName}. Only for the address the invitation was sent
// to, and only once; an existing membership keeps its role.
QVariant acceptOrgInvite(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString inviteId = requireId(call.dataMap(), QStringLiteral("inviteId"));
    const QString email = normalisedEmail(caller.email);
    const cloud::DocumentReference inviteRef = invites(db).doc(inviteId);

    // The invitation, the organisation and the membership are all read through the transaction
    // before the first write, so the decision and both writes rest on one consistent state. Two
    // simultaneous attempts cannot both use the invitation. Keep new reads above the first write,
    // and keep side effects out of the lambda, since a transaction body may be run again on
    // conflict.
    return db.runTransactionNow([&](cloud::Transaction &t) -> QVariant {
        const cloud::DocumentSnapshot invite = t.get(inviteRef);
        if (!invite.exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That invite does not exist or was revoked."));
        // The empty test matters because a stored address that is not text also normalises to
        // empty and would then equal the caller's. This check stands before the status check, so a
        // caller with another address does not learn whether the invitation was used.
        if (email.isEmpty() || normalisedEmail(invite.get(QStringLiteral("email"))) != email)
            throw FunctionError(QStringLiteral("permission-denied"), QStringLiteral("This invite was sent to a different email address."));
        if (invite.get(QStringLiteral("status")).toString() != pendingStatus())
            throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("This invite has already been used."));
        const QString organisationId = invite.get(QStringLiteral("organisationId")).toString();
        // The id comes from stored data, so its form is tested before a reference is built from
        // it. A malformed id leaves an empty snapshot and ends in the same "not-found" as a
        // deleted organisation.
        const cloud::DocumentSnapshot org = isOrganisationId(organisationId) ? t.get(organisationRef(db, organisationId))
                                                                              : cloud::DocumentSnapshot();
        if (!org.exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That organisation no longer exists."));

        const cloud::DocumentReference membership = membershipRef(db, organisationId, caller.uid);
        const cloud::DocumentSnapshot existing = t.get(membership);
        // The membership's location is derived from the organisation and the uid. If a document
        // already there names a different pair, accepting would report success without the caller
        // being a member, so it is refused.
        if (existing.exists() && !isMembershipOf(existing, organisationId, caller.uid))
            throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("This invite cannot be accepted."));
        // Writing over an existing membership would reset its role: an owner who accepts an
        // invitation to their own organisation would become a plain member. The invitation is
        // still marked as used below.
        if (!existing.exists()) {
            t.set(membership, {{QStringLiteral("organisationId"), organisationId},
                               {QStringLiteral("userId"), caller.uid},
                               {QStringLiteral("role"), QStringLiteral("member")}});
        }
        // The invitation is kept with its new status instead of being deleted, so a second attempt
        // gets "already been used" while a revoked one gets "does not exist".
        t.update(inviteRef, QVariantMap{{QStringLiteral("status"), QStringLiteral("accepted")},
                                        {QStringLiteral("acceptedBy"), caller.uid},
                                        {QStringLiteral("acceptedAt"), cloud::FieldValue::serverTimestamp()}});
        return QVariantMap{{QStringLiteral("organisationId"), organisationId},
                           {QStringLiteral("organisationName"), org.get(QStringLiteral("name")).toString()}};
    });
}

} // namespace

// The handlers have internal linkage, so these entries are the only way to reach them from
// outside. The strings are the names they are registered under, and renaming one changes what
// callers must ask for.
void registerOrgMembersFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("listOrgMembers"), &listOrgMembers);
    registry.add(QStringLiteral("createOrgInvite"), &createOrgInvite);
    registry.add(QStringLiteral("revokeOrgInvite"), &revokeOrgInvite);
    registry.add(QStringLiteral("removeOrgMember"), &removeOrgMember);
    registry.add(QStringLiteral("listMyPendingInvites"), &listMyPendingInvites);
    registry.add(QStringLiteral("acceptOrgInvite"), &acceptOrgInvite);
}

} // namespace server::accounts_store
