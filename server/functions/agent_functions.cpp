#include "server/functions/agent_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

namespace server {

namespace {

// {projectId, chatId} -> {ok: true}. Only a member of the project's organisation may delete a
// chat; it goes with its messages and their events, actions and research in one commit.
QVariant deleteChat(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap args = call.dataMap();
    const QString projectId = accounts_store::requireId(args, QStringLiteral("projectId"));
    const QString chatId = accounts_store::requireId(args, QStringLiteral("chatId"));

    const cloud::DocumentReference project = accounts_store::requireProjectMember(
        db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can delete its conversations."));

    project.collection(QStringLiteral("chats")).doc(chatId).removeRecursiveNow();
    return QVariantMap{{QStringLiteral("ok"), true}};
}

// The agent's model and the ad platforms are reached only through the hosted service; this
// workspace answers plainly instead of pretending a turn or a change ran.
QVariant needsHostedService(const CallContext &call)
{
    call.requireCaller();
    throw FunctionError(QStringLiteral("failed-precondition"),
                        QStringLiteral("The agent needs the hosted Brisko service, which this local workspace does not reach."));
}

} // namespace

void registerAgentFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("deleteChat"), &deleteChat);
    for (const char *name : {"agentChat", "executeAgentAction", "reviseAgentAction", "draftAudienceApply"})
        registry.add(QLatin1String(name), &needsHostedService);
}

} // namespace server
