#include "cloud/embedded_auth.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/analytics_log.h"

#include <QSet>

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

// Where the hosted connection flow leaves accounts it found, one collection per platform under
// each project; each document names the user whose access found it in `discoveredByUserId`.
const QStringList &discoveredCollections()
{
    static const QStringList names{
        QStringLiteral("google_discovered"), QStringLiteral("linkedin_discovered"), QStringLiteral("meta_discovered"),
        QStringLiteral("pinterest_discovered"), QStringLiteral("shopify_discovered"), QStringLiteral("tiktok_discovered"),
    };
    return names;
}

// What the workspace keeps about a user outside their profile and memberships.
struct Traces {
    QList<cloud::DocumentSnapshot> markedChats; // chats whose read or pin marks hold the user
    QList<cloud::DocumentSnapshot> discovered;  // accounts the user's access found: theirs alone
    QList<cloud::DocumentSnapshot> oauthStates; // connection attempts the user started: theirs alone
};

bool holdsMarkOf(const cloud::DocumentSnapshot &chat, const QString &uid)
{
    return chat.get(QStringLiteral("readBy")).toMap().contains(uid)
        || chat.get(QStringLiteral("pinnedBy")).toList().contains(QVariant(uid));
}

// Every project is looked at, not only the user's organisations': marks stay behind when a
// membership ends.
Traces tracesOf(cloud::Firestore &db, const QString &uid, const QSet<QString> &skippedProjects = {})
{
    Traces traces;
    for (const cloud::DocumentSnapshot &project : docsOf(db.collection(QStringLiteral("projects")))) {
        if (skippedProjects.contains(project.id()))
            continue;
        const cloud::DocumentReference ref = project.reference();
        for (const cloud::DocumentSnapshot &chat : docsOf(ref.collection(QStringLiteral("chats")))) {
            if (holdsMarkOf(chat, uid))
                traces.markedChats.append(chat);
        }
        for (const QString &collection : discoveredCollections())
            traces.discovered += docsOf(ref.collection(collection).where(QStringLiteral("discoveredByUserId"), uid));
    }
    traces.oauthStates = docsOf(db.collection(QStringLiteral("oauth_states")).where(QStringLiteral("uid"), uid));
    return traces;
}

QString projectIdOf(const cloud::DocumentSnapshot &underProject)
{
    return underProject.reference().segments().value(1);
}

// The owned organisations that have members besides the owner, by name.
QStringList organisationsSharedBy(cloud::Firestore &db, const QList<cloud::DocumentSnapshot> &owned, const QString &uid)
{
    QStringList names;
    for (const cloud::DocumentSnapshot &org : owned) {
        for (const auto &m : docsOf(db.collection(QStringLiteral("organisation_members")).where(QStringLiteral("organisationId"), org.id()))) {
            const QString member = m.get(QStringLiteral("userId")).toString();
            if (!member.isEmpty() && member != uid) {
                const QString name = org.get(QStringLiteral("name")).toString().trimmed();
                names.append(name.isEmpty() ? org.id() : name);
                break;
            }
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString ownerStillSharesSentence(const QStringList &organisations)
{
    if (organisations.size() == 1) {
        return QStringLiteral("You own %1, which has other members. Remove them from the organisation before deleting your account.")
            .arg(organisations.first());
    }
    const QString listed = organisations.mid(0, organisations.size() - 1).join(QStringLiteral(", "))
        + QStringLiteral(" and ") + organisations.last();
    return QStringLiteral("You own %1, which have other members. Remove them from these organisations before deleting your account.")
        .arg(listed);
}

// {confirm: true} -> {ok: true}. Removes, in one commit, the caller's profile, every membership,
// the invitations addressed to the caller, the organisations the caller owns with their
// projects, memberships and invitations, the caller's read and pin marks on chats, the accounts
// the caller's access discovered, the caller's connection attempts and analytics batches; then
// the account itself. Organisations owned by others keep everything but the caller's membership.
// While an organisation the caller owns has other members it is refused ("failed-precondition"):
// deleting it would end their membership and delete their clients.
QVariant deleteAccount(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QVariant confirm = call.dataMap().value(QStringLiteral("confirm"));
    if (confirm.typeId() != QMetaType::Bool || !confirm.toBool())
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("Confirm the deletion to delete your account."));
    if (!call.auth)
        throw FunctionError(QStringLiteral("unavailable"), QStringLiteral("Accounts are not available right now. Try again shortly."));

    const QList<cloud::DocumentSnapshot> owned = ownedOrganisations(db, caller.uid);
    if (const QStringList shared = organisationsSharedBy(db, owned, caller.uid); !shared.isEmpty())
        throw FunctionError(QStringLiteral("failed-precondition"), ownerStillSharesSentence(shared));

    cloud::WriteBatch batch = db.batch();
    QSet<QString> removed;
    auto remove = [&](const cloud::DocumentReference &ref, bool recursive) {
        if (removed.contains(ref.path()))
            return;
        removed.insert(ref.path());
        recursive ? batch.removeRecursive(ref) : batch.remove(ref);
    };

    QSet<QString> removedProjects;
    for (const cloud::DocumentSnapshot &org : owned) {
        const QString organisationId = org.id();
        for (const auto &project : docsOf(db.collection(QStringLiteral("projects")).where(QStringLiteral("organisationId"), organisationId))) {
            remove(project.reference(), true);
            removedProjects.insert(project.id());
        }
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

    const Traces traces = tracesOf(db, caller.uid, removedProjects);
    for (const cloud::DocumentSnapshot &chat : traces.markedChats) {
        cloud::FieldUpdates marks;
        if (chat.get(QStringLiteral("readBy")).toMap().contains(caller.uid))
            marks.append({cloud::FieldPath{QStringLiteral("readBy"), caller.uid}, cloud::FieldValue::deleteField()});
        if (chat.get(QStringLiteral("pinnedBy")).toList().contains(QVariant(caller.uid)))
            marks.append({cloud::FieldPath{QStringLiteral("pinnedBy")}, cloud::FieldValue::arrayRemove({caller.uid})});
        batch.update(chat.reference(), marks);
    }
    for (const cloud::DocumentSnapshot &doc : traces.discovered + traces.oauthStates)
        remove(doc.reference(), false);
    AnalyticsLog(db).removeBatchesOf(caller.uid, batch);

    batch.commitNow();
    // The data went first, all at once: when the account cannot be removed now, a second request
    // finds nothing left to delete but the account.
    if (!call.auth->deleteUserById(caller.uid) && call.auth->userById(caller.uid))
        throw FunctionError(QStringLiteral("internal"), QStringLiteral("Your data was deleted, but the account could not be removed. Please try again."));
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// The caller's own marks and records outside the profile, for the export.
QVariantMap exportedTraces(cloud::Firestore &db, const QString &uid)
{
    const Traces traces = tracesOf(db, uid);
    QVariantList chatMarks;
    for (const cloud::DocumentSnapshot &chat : traces.markedChats) {
        const QVariantMap readBy = chat.get(QStringLiteral("readBy")).toMap();
        chatMarks.append(QVariantMap{
            {QStringLiteral("projectId"), projectIdOf(chat)},
            {QStringLiteral("chatId"), chat.id()},
            {QStringLiteral("pinned"), chat.get(QStringLiteral("pinnedBy")).toList().contains(QVariant(uid))},
            {QStringLiteral("readMessageId"), readBy.value(uid)},
        });
    }
    QVariantList discovered;
    for (const cloud::DocumentSnapshot &account : traces.discovered) {
        QVariantMap entry = wireValue(account.data()).toMap();
        entry.insert(QStringLiteral("id"), account.id());
        entry.insert(QStringLiteral("projectId"), projectIdOf(account));
        entry.insert(QStringLiteral("collection"), account.reference().parent().id());
        discovered.append(entry);
    }
    QVariantList states;
    for (const cloud::DocumentSnapshot &state : traces.oauthStates) {
        QVariantMap entry = wireValue(state.data()).toMap();
        entry.insert(QStringLiteral("id"), state.id());
        states.append(entry);
    }
    return {
        {QStringLiteral("chatMarks"), chatMarks},
        {QStringLiteral("discoveredAccounts"), discovered},
        {QStringLiteral("oauthStates"), states},
        {QStringLiteral("analyticsBatches"), AnalyticsLog(db).batchesOf(uid)},
    };
}

// {} -> the caller's own data: account, profile, memberships, owned organisations, the
// invitations addressed to the caller, and the marks and records of exportedTraces. Nothing about
// other people.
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
    QVariantMap result{
        {QStringLiteral("exportedAt"), QDateTime::currentDateTimeUtc()},
        {QStringLiteral("account"), account},
        {QStringLiteral("profile"), profile.exists() ? wireValue(profile.data()) : QVariant()},
        {QStringLiteral("memberships"), memberships},
        {QStringLiteral("ownedOrganisations"), owned},
        {QStringLiteral("invites"), invites},
    };
    result.insert(exportedTraces(db, caller.uid));
    return result;
}

} // namespace

void registerPrivacyFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("deleteAccount"), &deleteAccount);
    registry.add(QStringLiteral("exportMyData"), &exportMyData);
}

} // namespace server::accounts_store
