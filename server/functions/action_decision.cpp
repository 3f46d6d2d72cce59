/*
 * Settles an action that waits for approval; rejecting is the only outcome that writes.
 * requireDecision() narrows the request to one of two words, and decideWaitingAction() then reads
 * the action in a transaction and either throws or updates it. The refusals come before the single
 * update, so a refused decision leaves the action as it was.
 */
#include "server/functions/action_decision.h"

#include "server/function_error.h"

#include "cloud/field_value.h"

namespace server {

namespace {
const QString kDecisionLifecycle = QStringLiteral("lifecycle");
} // namespace

QString approvalNeedsHostedService()
{
    return QStringLiteral("Approving applies the change on the ad platform, which needs the hosted Brisko service. "
                          "This local workspace can only reject it.");
}

QString requireDecision(const QVariantMap &request)
{
    const QVariant value = request.value(QStringLiteral("decision"));
    const QString decision = value.typeId() == QMetaType::QString ? value.toString() : QString();
    // The match is exact: "Approve" or "reject " with a space is refused.
    if (decision != QLatin1String("approve") && decision != QLatin1String("reject"))
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The decision must be approve or reject."));
    return decision;
}

QVariant decideWaitingAction(cloud::Firestore &db, const cloud::DocumentReference &ref, const QString &decision,
                             const QString &uid)
{
    // The state test and the update must stay in one transaction; if they were split, another
    // decision could land between them and be overwritten.
    return db.runTransactionNow([&](cloud::Transaction &t) -> QVariant {
        const cloud::DocumentSnapshot action = t.get(ref);
        if (!action.exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
        // Any lifecycle the application does not recognise reads as awaiting approval there too.
        const QVariant lifecycle = action.get(kDecisionLifecycle);
        // A missing or non-text lifecycle becomes an empty text, which is not in the decided list
        // and so counts as waiting.
        const QString state = lifecycle.typeId() == QMetaType::QString ? lifecycle.toString() : QString();
        static const QStringList decided{QStringLiteral("queued"), QStringLiteral("executing"), QStringLiteral("completed"),
                                         QStringLiteral("failed"), QStringLiteral("rejected")};
        // Tested before the decision itself, so approving a completed action answers that it was
        // already decided, not that the hosted service is needed.
        if (decided.contains(state))
            throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("This action was already decided."));
        if (decision == QLatin1String("approve"))
            throw FunctionError(QStringLiteral("failed-precondition"), approvalNeedsHostedService());
        t.update(ref, QVariantMap{{kDecisionLifecycle, QStringLiteral("rejected")},
                                  {QStringLiteral("decidedAt"), cloud::FieldValue::serverTimestamp()},
                                  {QStringLiteral("decidedByUid"), uid}});
        return QVariantMap{{QStringLiteral("status"), QStringLiteral("rejected")}, {QStringLiteral("actionId"), ref.id()}};
    });
}

} // namespace server
