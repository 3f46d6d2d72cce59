/*
 * Answers two calls about a project's reports, and both check the request and the caller's
 * membership first. One then ends in a refusal that says where reports come from. The other turns
 * an undecided action into a rejected one inside a transaction, so the checks on its state and the
 * write belong together. Refusals leave as a thrown FunctionError with a code and a message, and
 * the register function at the end ties both handlers to their names.
 */
#include "server/functions/report_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/field_value.h"

namespace server {

namespace {

const QString kLifecycle = QStringLiteral("lifecycle");

// There is no return because every path throws. The membership lookup still matters: it decides
// which refusal the caller gets to read.
QVariant generateReport(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap request = call.dataMap();
    const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
    accounts_store::requireProjectMember(db, projectId, caller.uid,
                                         QStringLiteral("Only members of the client's organisation can generate its reports."));
    throw FunctionError(QStringLiteral("failed-precondition"), QString::fromUtf8(report_functions::hostedOnlyMessage()));
}

QVariant executeReportAction(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap request = call.dataMap();
    const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
    const QString reportId = accounts_store::requireId(request, QStringLiteral("reportId"));
    const QString actionId = accounts_store::requireId(request, QStringLiteral("actionId"));
    const QVariant decisionValue = request.value(QStringLiteral("decision"));
    // A decision of another type, such as true or 1, becomes empty text here and fails the next
    // check, where a plain toString would have converted it.
    const QString decision = decisionValue.typeId() == QMetaType::QString ? decisionValue.toString() : QString();
    if (decision != QLatin1String("approve") && decision != QLatin1String("reject"))
        throw FunctionError(QStringLiteral("invalid-argument"), QStringLiteral("The decision must be approve or reject."));
    const cloud::DocumentReference project = accounts_store::requireProjectMember(
        db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can decide its actions."));

    // Both references hang below the project whose membership was just checked, so an id copied
    // from another project is looked up under this one and gives no access to the other.
    const cloud::DocumentReference report = project.collection(QStringLiteral("reports")).doc(reportId);
    const cloud::DocumentReference ref = report.collection(QStringLiteral("actions")).doc(actionId);
    // State is read and changed in one transaction, so a second rejection finds "rejected" and is
    // refused instead of overwriting who decided and when.
    return db.runTransactionNow([&](cloud::Transaction &t) -> QVariant {
        // Actions left behind by a deleted report are decided by nobody.
        if (!t.get(report).exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That report no longer exists."));
        const cloud::DocumentSnapshot action = t.get(ref);
        if (!action.exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
        const QVariant lifecycle = action.get(kLifecycle);
        // A missing or non-text lifecycle becomes empty, which is not in the list below, so the
        // action counts as undecided.
        const QString state = lifecycle.typeId() == QMetaType::QString ? lifecycle.toString() : QString();
        static const QStringList decided{QStringLiteral("queued"), QStringLiteral("executing"), QStringLiteral("completed"),
                                         QStringLiteral("failed"), QStringLiteral("rejected")};
        // Tested before the approve branch: approving a completed action answers that it was
        // already decided, not that approval is unavailable here.
        if (decided.contains(state))
            throw FunctionError(QStringLiteral("failed-precondition"), QStringLiteral("This action was already decided."));
        if (decision == QLatin1String("approve"))
            throw FunctionError(QStringLiteral("failed-precondition"),
                                QStringLiteral("Approving applies the change on the ad platform, which needs the hosted Brisko "
                                               "service. This local workspace can only reject it."));
        // Only a rejection of an undecided action gets this far, so the new state can be a
        // constant. The person recorded is the checked caller, not a value from the request.
        t.update(ref, QVariantMap{{kLifecycle, QStringLiteral("rejected")},
                                  {QStringLiteral("decidedAt"), cloud::FieldValue::serverTimestamp()},
                                  {QStringLiteral("decidedByUid"), caller.uid}});
        return QVariantMap{{QStringLiteral("status"), QStringLiteral("rejected")}, {QStringLiteral("actionId"), actionId}};
    });
}

} // namespace

namespace report_functions {
// The text is a string literal, so the pointer stays valid for the whole run and must not be
// freed.
const char *hostedOnlyMessage()
{
    return "Reports are written by the hosted Brisko service, which reads your ad platforms with its AI. This local "
           "workspace does not reach it, so no report was generated.";
}
} // namespace report_functions

void registerReportFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("generateReport"), &generateReport);
    registry.add(QStringLiteral("executeReportAction"), &executeReportAction);
}

} // namespace server
