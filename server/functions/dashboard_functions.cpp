/*
 * Refuses the dashboard's figures functions once the caller's access is proven, and checks direct
 * writes to a project's stored layout. The access check runs ahead of the refusal, so someone
 * outside the organisation is told about membership and not about the hosted service. The write
 * check is a separate path: it walks a commit's writes, passes over those that leave the layout
 * alone, and throws at the first one that breaks a rule.
 */
#include "server/functions/dashboard_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/rule_checks.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"
#include "cloud/value_limits.h"

#include <QSet>

namespace server {

namespace {

constexpr const char *kFunctions[] = {"getHomeDashboard", "getHomeTopCreatives", "getHomeChangeHistory"};

const QString kDashboard = QStringLiteral("dashboard");
constexpr qsizetype kMaxListItems = 100;

// One text serves both failures in requireFiguresAccess, so the answer does not tell a missing
// client from someone else's.
const QString &refusal()
{
    static const QString text = QStringLiteral("Only members of the client's organisation can see its performance figures.");
    return text;
}

QVariant needsHostedService(const CallContext &call)
{
    dashboard_functions::requireFiguresAccess(call);
    throw FunctionError(QStringLiteral("failed-precondition"), QString::fromUtf8(dashboard_functions::hostedOnlyMessage()));
}

[[noreturn]] void malformed()
{
    rules::malformed(QStringLiteral("The dashboard layout has the wrong form."));
}

// Exactly two segments: projects/p1 matches, while projects/p1/chats/c1 does not.
bool isProject(const QStringList &document)
{
    return document.size() == 2 && document.at(0) == QLatin1String("projects");
}

// Limits only the number of items: 100 pass and 101 do not. The items' own form is not looked at.
bool isShortList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList && value.toList().size() <= kMaxListItems;
}

// The stored layout's keys, each of its form; the reader of the layout copes with the rest.
void checkLayout(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        malformed();
    // An empty map passes, since no key is required.
    const QVariantMap layout = value.toMap();
    for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
        const QString &key = it.key();
        if (key == QLatin1String("widgets") || key == QLatin1String("kpis") || key == QLatin1String("goals")) {
            if (!isShortList(it.value()))
                malformed();
        } else if (key == QLatin1String("monthlyBudget")) {
            // An explicit null is accepted as the absence of a budget figure. The limit below is
            // written as a negated <= so that NaN, for which the comparison is false, is refused
            // too.
            const int type = it.value().typeId();
            if (type != QMetaType::Nullptr && type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
                malformed();
            // The goals editor refuses a monthly budget past the budgets' ceiling; so does the rule.
            if (type != QMetaType::Nullptr && !(it.value().toDouble() <= cloud::limits::kMaxBudget))
                malformed();
        } else {
            malformed();
        }
    }
}

} // namespace

namespace dashboard_functions {
const char *hostedOnlyMessage()
{
    return "Performance figures need the hosted Brisko service, which this local workspace does not reach.";
}

// Only "not-found" is translated; every other FunctionError is rethrown with its own code.
QString requireFiguresAccess(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    const QString projectId = accounts_store::requireId(call.dataMap(), QStringLiteral("projectId"));
    try {
        accounts_store::requireProjectMember(accounts_store::database(call), projectId, caller.uid, refusal());
    } catch (const FunctionError &e) {
        // A client that does not exist belongs to no organisation the caller is a member of.
        if (e.code() == QLatin1String("not-found"))
            throw FunctionError(QStringLiteral("permission-denied"), refusal());
        throw;
    }
    return projectId;
}

const char *const *names(int *count)
{
    *count = int(std::size(kFunctions));
    return kFunctions;
}
} // namespace dashboard_functions

void registerDashboardFunctions(FunctionRegistry &registry)
{
    for (const char *name : kFunctions)
        registry.add(QLatin1String(name), &needsHostedService);
}

void checkDashboardWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes)
{
    for (const cloud::Write &write : writes) {
        if (!isProject(write.document))
            continue;
        // Merging and plain sets are treated alike: one that carries the layout is refused, and
        // one without it is passed over.
        if (write.kind == cloud::Write::Kind::Set) {
            if (write.data.contains(kDashboard))
                rules::refuse(QStringLiteral("A client's dashboard layout is saved on its own, as an update."));
            continue;
        }
        if (write.kind != cloud::Write::Kind::Update)
            continue;
        // The first pass only finds out whether the layout is touched, at any depth, so
        // dashboard.widgets counts as well as dashboard.
        bool touchesLayout = false;
        for (const auto &[path, value] : write.fields) {
            if (!path.isEmpty() && path.first() == kDashboard)
                touchesLayout = true;
        }
        if (!touchesLayout)
            continue;
        const QString &caller = rules::requireCaller(uid, QStringLiteral("Sign in to change a client's dashboard."));
        rules::requireProjectMember(db, write.document.at(1), caller,
                                    QStringLiteral("Only members of the client's organisation can change its dashboard."));
        // The second pass holds the whole update to one form: {dashboard, name} is refused for its
        // second field, and dashboard.kpis for its depth.
        for (const auto &[path, value] : write.fields) {
            if (path.size() != 1 || path.first() != kDashboard)
                rules::refuse(QStringLiteral("A client's dashboard layout is saved on its own, as a whole."));
            checkLayout(value);
        }
    }
}

} // namespace server
