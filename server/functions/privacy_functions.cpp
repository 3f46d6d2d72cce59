#include "cloud/embedded_auth.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

namespace server::accounts_store {

namespace {

QList<cloud::DocumentSnapshot> myMemberships(cloud::Firestore &db, const QString &uid)
{
    return db.collection(QStringLiteral("organisation_members")).where(QStringLiteral("userId"), uid).getNow().docs();
}

QList<cloud::DocumentSnapshot> ownedOrganisations(cloud::Firestore &db, const QString &uid)
{
    return db.collection(QStringLiteral("organisations")).where(QStringLiteral("ownerId"), uid).getNow().docs();
}

QList<cloud::DocumentSnapshot> invitesTo(cloud::Firestore &db, const QString &email)
{
    if (email.isEmpty())
        return {};
    return db.collection(invitesCollection()).where(QStringLiteral("email"), email).getNow().docs();
}

// {confirm: true} -> {ok: true}. Removes, in one commit, the caller's profile, every membership,
// the invitations addressed to the caller, and the organisations the caller owns with their
// projects, memberships and invitations; then the account itself. Organisations owned by others
// keep everything but the caller's membership.
QVariant deleteAccount(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QVariant confirm = call.dataMap().value(QStringLiteral("confirm"));
    if (confirm.typeId() != QMetaType::Bool || !confirm.toBool())
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("Confirm the deletion to delete your account."));
    if (!call.auth)
        throw FunctionError(QStringLiteral("unavailable"), QStringLiteral("Accounts are not available right now. Try again shortly."));

    cloud::WriteBatch batch = db.batch();
    QSet<QString> removed;
    auto remove = [&](const cloud::DocumentReference &ref, bool recursive) {
        if (removed.contains(ref.path()))
            return;
        removed.insert(ref.path());
        recursive ? batch.removeRecursive(ref) : batch.remove(ref);
    };

    for (const cloud::DocumentSnapshot &org : ownedOrganisations(db, caller.uid)) {
        const QString organisationId = org.id();
        for (const auto &project : docsOf(db.collection(QStringLiteral("projects")).where(QStringLiteral("organisationId"), organisationId)))
            remove(project.reference(), true);
        for (const auto &m : docsOf(db.collection(QStringLiteral("organisation_members")).where(QStringLiteral("organisationId"), organisationId)))
            remove(m.reference(), false);
        for (const auto &invite : docsOf(db.collection(invitesCollection()).where(QStringLiteral("organisationId"), organisationId)))
            remove(invite.reference(), false);
        remove(org.reference(), true);
    }
    for (const cloud::DocumentSnapshot &m : myMemberships(db, caller.uid))
        remove(m.reference(), false);
    for (const cloud::DocumentSnapshot &invite : invitesTo(db, caller.email.trimmed().toLower()))
        remove(invite.reference(), false);
    remove(db.collection(QStringLiteral("users")).doc(caller.uid), true);

    batch.commitNow();
    // The data went first, all at once: when the account cannot be removed now, a second request
    // finds nothing left to delete but the account.
    if (!call.auth->deleteUserById(caller.uid) && call.auth->userById(caller.uid))
        throw FunctionError(QStringLiteral("internal"), QStringLiteral("Your data was deleted, but the account could not be removed. Please try again."));
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// {} -> the caller's own data: account, profile, memberships, owned organisations and the
// invitations addressed to the caller. Nothing about other people.
QVariant exportMyData(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString email = caller.email.trimmed().toLower();

    QVariantMap account{{QStringLiteral("uid"), caller.uid}, {QStringLiteral("email"), email}};
    if (call.auth) {
        if (const auto user = call.auth->userById(caller.uid)) {
            account.insert(QStringLiteral("displayName"), user->displayName);
            account.insert(QStringLiteral("providerIds"), user->providerIds);
        }
    }
    const cloud::DocumentSnapshot profile = db.collection(QStringLiteral("users")).doc(caller.uid).getNow();

    QVariantList memberships;
    for (const cloud::DocumentSnapshot &m : myMemberships(db, caller.uid)) {
        const QString organisationId = m.get(QStringLiteral("organisationId")).toString();
        const cloud::DocumentSnapshot org = organisationRef(db, organisationId).getNow();
        memberships.append(QVariantMap{
            {QStringLiteral("organisationId"), organisationId},
            {QStringLiteral("organisationName"), org.exists() ? org.get(QStringLiteral("name")) : QVariant()},
            {QStringLiteral("role"), m.get(QStringLiteral("role"))},
        });
    }
    QVariantList owned;
    for (const cloud::DocumentSnapshot &org : ownedOrganisations(db, caller.uid)) {
        owned.append(QVariantMap{
            {QStringLiteral("id"), org.id()},
            {QStringLiteral("name"), org.get(QStringLiteral("name"))},
            {QStringLiteral("createdAt"), wireValue(org.get(QStringLiteral("createdAt")))},
        });
    }
    QVariantList invites;
    for (const cloud::DocumentSnapshot &invite : invitesTo(db, email)) {
        invites.append(QVariantMap{
            {QStringLiteral("id"), invite.id()},
            {QStringLiteral("organisationId"), invite.get(QStringLiteral("organisationId"))},
            {QStringLiteral("organisationName"), invite.get(QStringLiteral("organisationName"))},
            {QStringLiteral("status"), invite.get(QStringLiteral("status"))},
            {QStringLiteral("createdAt"), wireValue(invite.get(QStringLiteral("createdAt")))},
        });
    }
    return QVariantMap{
        {QStringLiteral("exportedAt"), QDateTime::currentDateTimeUtc()},
        {QStringLiteral("account"), account},
        {QStringLiteral("profile"), profile.exists() ? wireValue(profile.data()) : QVariant()},
        {QStringLiteral("memberships"), memberships},
        {QStringLiteral("ownedOrganisations"), owned},
        {QStringLiteral("invites"), invites},
    };
}

} // namespace

void registerPrivacyFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("deleteAccount"), &deleteAccount);
    registry.add(QStringLiteral("exportMyData"), &exportMyData);
}

} // namespace server::accounts_store
