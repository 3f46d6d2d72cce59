/*
 * Deletes a client project once the caller has been checked against the project's own stored
 * record. The request supplies just the project id; the organisation is read from the snapshot, so
 * a caller cannot pass the check by naming one they belong to. The register function makes the
 * handler reachable by name.
 */
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

namespace server::accounts_store {

namespace {

// {projectId} -> {ok: true}. Only a member of the project's organisation may delete it; the
// project goes with everything under it in one commit.
QVariant deleteProject(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = database(call);
    const QString projectId = requireId(call.dataMap(), QStringLiteral("projectId"));

    const cloud::DocumentReference project = db.collection(QStringLiteral("projects")).doc(projectId);
    const cloud::DocumentSnapshot snapshot = project.getNow();
    if (!snapshot.exists())
        throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That client no longer exists."));
    const QString organisationId = snapshot.get(QStringLiteral("organisationId")).toString();
    const QString refusal = QStringLiteral("Only members of the client's organisation can delete it.");
    // A project stored without an organisation has no membership to look up, so it is refused
    // before requireMembership is called.
    if (organisationId.isEmpty())
        throw FunctionError(QStringLiteral("permission-denied"), refusal);
    requireMembership(db, organisationId, caller.uid, refusal);

    // Nothing is removed before this point: a failed check leaves by exception.
    project.removeRecursiveNow();
    return QVariantMap{{QStringLiteral("ok"), true}};
}

} // namespace

void registerProjectFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("deleteProject"), &deleteProject);
}

} // namespace server::accounts_store
