/*
 * Registers two callable functions that act on the server's own document store. Both record the
 * incoming payload first, then locate the reply concerned through message(), which also demands
 * that the caller belongs to the project. One resolves a stored action or hands the call to the
 * handler registered earlier; the other adds an action that the first can resolve later. playOn
 * must run once the registry holds its own executeAgentAction, and the object must outlive the
 * registered handlers, because they capture it.
 */
#include "tests/features/agent/hosted_agent.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/field_value.h"

namespace {

// Membership is required before the chat and message ids are read. Only a reference is built here,
// so whether the message exists is not looked up.
cloud::DocumentReference message(const server::CallContext &call, const QVariantMap &r)
{
    cloud::Firestore &db = server::accounts_store::database(call);
    const QString projectId = server::accounts_store::requireId(r, QStringLiteral("projectId"));
    server::accounts_store::requireProjectMember(db, projectId, call.requireCaller().uid, QStringLiteral("Not a member."));
    return db.doc(QStringLiteral("projects/%1/chats/%2/messages/%3")
                      .arg(projectId, server::accounts_store::requireId(r, QStringLiteral("chatId")),
                           server::accounts_store::requireId(r, QStringLiteral("messageId"))));
}

} // namespace

void HostedAgent::playOn(server::FunctionRegistry &registry)
{
    const server::FunctionRegistry::Entry *local = registry.find(QStringLiteral("executeAgentAction"));
    // Copied out before the name is registered again below, so the new function can still pass on
    // any decision other than approve.
    const server::FunctionRegistry::Handler reject = local ? local->handler : server::FunctionRegistry::Handler{};
    registry.add(QStringLiteral("executeAgentAction"), [this, reject](const server::CallContext &call) -> QVariant {
        const QVariantMap r = call.dataMap();
        m_requests << r;
        if (r.value(QStringLiteral("decision")).toString() != QLatin1String("approve"))
            return reject(call);
        const cloud::DocumentReference action =
            message(call, r).collection(QStringLiteral("actions")).doc(server::accounts_store::requireId(r, QStringLiteral("actionId")));
        if (!action.getNow().exists())
            throw server::FunctionError(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
        QVariantMap applied{{QStringLiteral("lifecycle"), QStringLiteral("queued")}};
        // Only keys present in the request are stored: a sent pixelId becomes chosen_pixelId, and
        // an absent one leaves no field behind.
        for (const char *key : {"accountId", "pixelId", "conversionKey"}) {
            if (r.contains(QLatin1String(key)))
                applied.insert(QStringLiteral("chosen_") + QLatin1String(key), r.value(QLatin1String(key)));
        }
        // Two separate writes, so the action is stored as queued together with the choices before
        // the second write completes it.
        action.updateNow(applied);
        action.updateNow(QVariantMap{{QStringLiteral("lifecycle"), QStringLiteral("completed")},
                                     {QStringLiteral("decidedAt"), cloud::FieldValue::serverTimestamp()},
                                     {QStringLiteral("warnings"), QStringList{QStringLiteral("Learning starts again.")}}});
        return QVariantMap{{QStringLiteral("status"), QStringLiteral("completed")}};
    });
    registry.add(QStringLiteral("draftAudienceApply"), [this](const server::CallContext &call) -> QVariant {
        const QVariantMap r = call.dataMap();
        m_requests << r;
        const cloud::DocumentReference ref = message(call, r).collection(QStringLiteral("actions")).addNow({
            {QStringLiteral("tool"), r.value(QStringLiteral("mode")).toString() == QLatin1String("createCampaign")
                                         ? QStringLiteral("marketing.createCampaign")
                                         : QStringLiteral("marketing.createAdSet")},
            {QStringLiteral("platform"), r.value(QStringLiteral("platform"))},
            {QStringLiteral("title"), QStringLiteral("Use the researched audiences")},
            {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
            {QStringLiteral("args"), QVariantMap{{QStringLiteral("name"), r.value(QStringLiteral("name"))}}},
            {QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp()},
        });
        return QVariantMap{{QStringLiteral("actionId"), ref.id()}};
    });
}
