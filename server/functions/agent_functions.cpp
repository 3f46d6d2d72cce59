#include "server/functions/agent_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/action_decision.h"

#include "cloud/value_limits.h"

#include <cmath>

namespace server {

namespace {

const QString kMemberRefusal = QStringLiteral("Only members of the client's organisation can work with its conversations.");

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

// The action a request names, found only under the project the caller is a member of and the
// chat and message the request names.
cloud::DocumentReference requireReplyAction(const CallContext &call, const QVariantMap &request)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
    const QString chatId = accounts_store::requireId(request, QStringLiteral("chatId"));
    const QString messageId = accounts_store::requireId(request, QStringLiteral("messageId"));
    const QString actionId = accounts_store::requireId(request, QStringLiteral("actionId"));
    const cloud::DocumentReference project = accounts_store::requireProjectMember(db, projectId, caller.uid, kMemberRefusal);
    return project.collection(QStringLiteral("chats")).doc(chatId).collection(QStringLiteral("messages")).doc(messageId)
        .collection(QStringLiteral("actions")).doc(actionId);
}

// {projectId, chatId, messageId, actionId, decision, accountId?, pixelId?, conversionKey?}.
// Rejecting is done here, once; approving changes the ad platform and needs the hosted service.
QVariant executeAgentAction(const CallContext &call)
{
    const QVariantMap request = call.dataMap();
    const cloud::DocumentReference action = requireReplyAction(call, request);
    const QString decision = requireDecision(request);
    return decideWaitingAction(accounts_store::database(call), action, decision, call.requireCaller().uid);
}

[[noreturn]] void badEdit(const QString &message)
{
    throw FunctionError(QStringLiteral("invalid-argument"), message);
}

// The arguments a person may change on an action of `tool`, when the action carries them.
QStringList editableFields(const QString &tool, const QVariantMap &args)
{
    QStringList candidates;
    if (tool == QLatin1String("marketing.createCampaign"))
        candidates = {QStringLiteral("name"), QStringLiteral("budgetAmount"), QStringLiteral("objective")};
    else if (tool == QLatin1String("marketing.createAdSet"))
        candidates = {QStringLiteral("name"), QStringLiteral("budgetAmount")};
    else if (tool == QLatin1String("marketing.updateBudget") || tool == QLatin1String("marketing.updateAdSetBudget"))
        candidates = {QStringLiteral("budgetAmount")};
    QStringList fields;
    for (const QString &field : std::as_const(candidates)) {
        if (args.contains(field))
            fields << field;
    }
    return fields;
}

// One edit's value as it is stored, or "invalid-argument".
QVariant checkedEdit(const QString &field, const QVariant &value)
{
    if (field == QLatin1String("name")) {
        const QString name = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
        if (name.size() > cloud::limits::kMaxCampaignName)
            badEdit(cloud::limits::tooLong(QStringLiteral("A name"), cloud::limits::kMaxCampaignName));
        if (name.isEmpty())
            badEdit(QStringLiteral("The name must be a text of 1 to %1 characters.").arg(cloud::limits::kMaxCampaignName));
        return name;
    }
    if (field == QLatin1String("budgetAmount")) {
        bool ok = false;
        const double amount = value.typeId() == QMetaType::Bool || value.typeId() == QMetaType::QString ? 0 : value.toDouble(&ok);
        if (!ok || !std::isfinite(amount) || amount <= 0 || amount > cloud::limits::kMaxBudget)
            badEdit(cloud::limits::budgetRefusal());
        return amount;
    }
    static const QStringList objectives{QStringLiteral("awareness"), QStringLiteral("traffic"), QStringLiteral("engagement"),
                                        QStringLiteral("leads"),     QStringLiteral("sales"),   QStringLiteral("app_promotion")};
    const QString objective = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (!objectives.contains(objective))
        badEdit(QStringLiteral("The objective must be one of awareness, traffic, engagement, leads, sales or app_promotion."));
    return objective;
}

// {projectId, chatId, messageId, actionId, edits: {name?, budgetAmount?, objective?}}: the
// edits go into the action's `args` while it waits for approval; only the fields its tool lets
// a person change, and only fields the action carries.
QVariant reviseAgentAction(const CallContext &call)
{
    const QVariantMap request = call.dataMap();
    const cloud::DocumentReference ref = requireReplyAction(call, request);
    const QVariant editsValue = request.value(QStringLiteral("edits"));
    if (editsValue.typeId() != QMetaType::QVariantMap || editsValue.toMap().isEmpty())
        badEdit(QStringLiteral("The request needs the edits to save."));
    const QVariantMap edits = editsValue.toMap();

    cloud::Firestore &db = accounts_store::database(call);
    return db.runTransactionNow([&](cloud::Transaction &t) -> QVariant {
        const cloud::DocumentSnapshot action = t.get(ref);
        if (!action.exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
        const QVariant lifecycle = action.get(QStringLiteral("lifecycle"));
        const QString state = lifecycle.typeId() == QMetaType::QString ? lifecycle.toString() : QString();
        if (!state.isEmpty() && state != QLatin1String("awaiting_approval"))
            throw FunctionError(QStringLiteral("failed-precondition"),
                                QStringLiteral("This action was already decided; it can no longer be edited."));
        const QVariant toolValue = action.get(QStringLiteral("tool"));
        const QVariant argsValue = action.get(QStringLiteral("args"));
        QVariantMap args = argsValue.typeId() == QMetaType::QVariantMap ? argsValue.toMap() : QVariantMap();
        const QStringList editable = editableFields(toolValue.toString(), args);
        for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
            if (!editable.contains(it.key()))
                badEdit(QStringLiteral("\"%1\" cannot be edited on this action.").arg(it.key()));
            args.insert(it.key(), checkedEdit(it.key(), it.value()));
        }
        t.update(ref, QVariantMap{{QStringLiteral("args"), args}});
        return QVariantMap{{QStringLiteral("status"), QStringLiteral("revised")}, {QStringLiteral("actionId"), ref.id()}};
    });
}

// The agent's model and the ad platforms are reached only through the hosted service; this
// workspace answers plainly instead of pretending a turn or a change ran.
QVariant needsHostedService(const CallContext &call)
{
    call.requireCaller();
    throw FunctionError(QStringLiteral("failed-precondition"),
                        QStringLiteral("The agent needs the hosted Brisko service, which this local workspace does not reach."));
}

// Drafting a proposal from researched audiences is the hosted agent's work; only a member of the
// client's organisation hears so.
QVariant draftAudienceApply(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    const QVariantMap request = call.dataMap();
    const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
    accounts_store::requireProjectMember(accounts_store::database(call), projectId, caller.uid, kMemberRefusal);
    return needsHostedService(call);
}

} // namespace

void registerAgentFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("deleteChat"), &deleteChat);
    registry.add(QStringLiteral("executeAgentAction"), &executeAgentAction);
    registry.add(QStringLiteral("reviseAgentAction"), &reviseAgentAction);
    registry.add(QStringLiteral("draftAudienceApply"), &draftAudienceApply);
    registry.add(QStringLiteral("agentChat"), &needsHostedService);
}

} // namespace server
