/*
 * Drafts ad changes into a project's approval queue, passes decisions on them to the shared
 * decision code, and gives one fixed refusal to the functions that need an ad platform. A draft
 * goes through the membership check, then the tool table, then a key-by-key check of its
 * arguments, and only the checked map reaches the stored document. Every failed check throws out
 * of the whole call, and the write comes last, so a refused draft leaves nothing behind. The
 * document id it returns is what a later decision call names.
 */
#include "server/functions/campaign_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/action_decision.h"

#include "cloud/field_value.h"
#include "cloud/value_limits.h"

#include <cmath>

namespace server {

namespace {

const QString kLifecycle = QStringLiteral("lifecycle");
const QString kAwaiting = QStringLiteral("awaiting_approval");

// Static storage matters here: hostedOnlyFunctions hands out a pointer into this array.
// Registration loops over the same array, so a name added here is both registered and reported.
constexpr const char *kHostedOnly[] = {
    "getCampaignManagerMetrics", "setCampaignStatusFromManager", "createCampaignFromManager",
    "copyCampaignAcrossPlatforms", "searchCampaignTargeting", "uploadAdCreative",
    "publishAdFromManager", "getCreativeDestinations",
};

// The platforms whose campaigns can be changed; Shopify has none.
const QStringList &adPlatformIds()
{
    static const QStringList ids{QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"),
                                 QStringLiteral("pinterest"), QStringLiteral("linkedin")};
    return ids;
}

constexpr qsizetype kMaxIdLength = cloud::limits::kMaxPlatformId;
constexpr qsizetype kMaxNameLength = cloud::limits::kMaxCampaignName;
constexpr qsizetype kMaxReasonLength = cloud::limits::kMaxReason;

// Throws, so control never comes back; requireTool relies on this to end without a return value
// after its loop.
[[noreturn]] void refuse(const QString &message)
{
    throw FunctionError(QStringLiteral("invalid-argument"), message);
}

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }
// A missing key counts as null too, because QVariantMap::value() gives an invalid QVariant for it.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr; }

// Length is tested first so that an overlong text gets its own message; a missing key, a wrong
// type and a text of only spaces share the second refusal. The text comes back untrimmed, so outer
// spaces are kept and count towards maxLength.
QString requireText(const QVariantMap &args, const QString &key, qsizetype maxLength)
{
    const QVariant v = args.value(key);
    if (isText(v) && v.toString().size() > maxLength)
        refuse(cloud::limits::tooLong(QStringLiteral("The change's \"%1\"").arg(key), maxLength));
    if (!isText(v) || v.toString().trimmed().isEmpty())
        refuse(QStringLiteral("The change needs a valid \"%1\".").arg(key));
    return v.toString();
}

// A text of at most maxLength, or absent/null.
void checkOptionalText(const QVariantMap &args, const QString &key, qsizetype maxLength)
{
    const QVariant v = args.value(key);
    // Null is accepted but not removed: checkArgs still copies a key that is present with a null
    // value.
    if (isNull(v))
        return;
    if (isText(v) && v.toString().size() > maxLength)
        refuse(cloud::limits::tooLong(QStringLiteral("The change's \"%1\"").arg(key), maxLength));
    if (!isText(v))
        refuse(QStringLiteral("The change needs a valid \"%1\".").arg(key));
}

double requireBudget(const QVariantMap &args)
{
    const QVariant v = args.value(QStringLiteral("budgetAmount"));
    const int type = v.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::Double)
        refuse(QStringLiteral("The budget must be a number."));
    const double amount = v.toDouble();
    // The isfinite test is needed for NaN, which would slip through both comparisons because each
    // of them is false for it.
    if (!std::isfinite(amount) || amount <= 0 || amount > cloud::limits::kMaxBudget)
        refuse(cloud::limits::budgetRefusal());
    return amount;
}

// One kind of change that can be drafted. A key in neither list is refused; a required key must be
// present and valid, while an optional one is checked only as a text of limited length, or null.
struct ToolShape {
    const char *tool;
    const char *title;
    const char *entityLevel;
    QStringList required;
    QStringList optional;
};

// The static list lives until the program ends, which lets requireTool return a reference into it.
// Apart from the two budget keys, checkArgs treats each listed key as text, so a key of another
// type needs a branch of its own there.
const QList<ToolShape> &draftableTools()
{
    static const QList<ToolShape> tools{
        {"marketing.updateBudget", "Change campaign budget", "campaign",
         {QStringLiteral("platform"), QStringLiteral("campaignId"), QStringLiteral("budgetAmount"), QStringLiteral("budgetType")},
         {QStringLiteral("name"), QStringLiteral("accountId"), QStringLiteral("reason")}},
        {"marketing.updateAdSetBudget", "Change ad set budget", "ad_set",
         {QStringLiteral("platform"), QStringLiteral("campaignId"), QStringLiteral("adSetId"), QStringLiteral("budgetAmount"),
          QStringLiteral("budgetType")},
         {QStringLiteral("name"), QStringLiteral("accountId"), QStringLiteral("reason")}},
        {"marketing.duplicateAdSet", "Duplicate ad set", "ad_set",
         {QStringLiteral("platform"), QStringLiteral("campaignId"), QStringLiteral("sourceAdSetId"), QStringLiteral("name")},
         {QStringLiteral("accountId")}},
    };
    return tools;
}

const ToolShape &requireTool(const QVariant &tool)
{
    // A tool that is not text becomes an empty name, which matches no row and so ends in the
    // refusal.
    const QString name = isText(tool) ? tool.toString() : QString();
    for (const ToolShape &shape : draftableTools()) {
        if (name == QLatin1String(shape.tool))
            return shape;
    }
    refuse(QStringLiteral("Only budget changes and ad-set copies can be drafted here."));
}

// The arguments of a drafted change, checked key by key; nothing outside the tool's keys passes.
QVariantMap checkArgs(const ToolShape &shape, const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        refuse(QStringLiteral("The change needs its arguments."));
    const QVariantMap args = value.toMap();
    // Unknown keys are refused before the values are checked, so a misspelt optional key is
    // reported instead of being dropped without a word.
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        if (!shape.required.contains(it.key()) && !shape.optional.contains(it.key()))
            refuse(QStringLiteral("The change does not take \"%1\".").arg(it.key()));
    }
    const QString platform = requireText(args, QStringLiteral("platform"), kMaxIdLength);
    if (!adPlatformIds().contains(platform))
        refuse(QStringLiteral("Brisko does not know the ad platform \"%1\".").arg(platform));
    QVariantMap checked;
    for (const QString &key : shape.required) {
        if (key == QLatin1String("budgetAmount")) {
            // The amount is stored as a double whatever numeric type came in: an integer 50
            // becomes 50.0.
            checked.insert(key, requireBudget(args));
        } else if (key == QLatin1String("budgetType")) {
            const QString type = requireText(args, key, kMaxIdLength);
            if (type != QLatin1String("daily") && type != QLatin1String("lifetime"))
                refuse(QStringLiteral("The budget type must be daily or lifetime."));
            checked.insert(key, type);
        } else {
            checked.insert(key, requireText(args, key, key == QLatin1String("name") ? kMaxNameLength : kMaxIdLength));
        }
    }
    for (const QString &key : shape.optional) {
        const qsizetype max = key == QLatin1String("reason") ? kMaxReasonLength
                            : key == QLatin1String("name")   ? kMaxNameLength
                                                             : kMaxIdLength;
        checkOptionalText(args, key, max);
        // An absent optional key stays absent, while one given as null is kept as null.
        if (args.contains(key))
            checked.insert(key, args.value(key));
    }
    return checked;
}

// Whole amounts show no decimals and others show two: 50.0 gives "50" and 12.5 gives "12.50". The
// test looks at the unrounded amount, so 49.999 gives "50.00". No currency is added.
QString money(double amount)
{
    return QString::number(amount, 'f', amount == std::trunc(amount) ? 0 : 2);
}

QVariant draftCampaignAction(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap request = call.dataMap();
    const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
    const cloud::DocumentReference project = accounts_store::requireProjectMember(
        db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can draft changes to its campaigns."));

    // Membership is settled by now, so a caller from outside the organisation gets that refusal
    // whatever tool or arguments they sent.
    const ToolShape &shape = requireTool(request.value(QStringLiteral("tool")));
    const QVariantMap args = checkArgs(shape, request.value(QStringLiteral("args")));
    checkOptionalText(request, QStringLiteral("accountId"), kMaxIdLength);
    // The account may come beside the arguments or inside them; the outer one wins unless it is
    // null. An outer empty text wins as well, and the action then gets no top-level accountId.
    const QVariant accountId = isNull(request.value(QStringLiteral("accountId"))) ? args.value(QStringLiteral("accountId"))
                                                                                    : request.value(QStringLiteral("accountId"));

    // Both budget tools require budgetAmount and the ad-set copy does not take it, so its presence
    // tells the two kinds of change apart.
    const bool isBudget = args.contains(QStringLiteral("budgetAmount"));
    const QString name = args.value(QStringLiteral("name")).toString();
    QVariantList diff;
    if (isBudget) {
        const QString type = args.value(QStringLiteral("budgetType")).toString();
        diff << QVariantMap{{QStringLiteral("label"), type == QLatin1String("lifetime") ? QStringLiteral("Lifetime budget")
                                                                                         : QStringLiteral("Daily budget")},
                            {QStringLiteral("value"), money(args.value(QStringLiteral("budgetAmount")).toDouble())},
                            {QStringLiteral("isAddition"), true}};
    } else {
        diff << QVariantMap{{QStringLiteral("label"), QStringLiteral("New ad set")},
                            {QStringLiteral("value"), name},
                            {QStringLiteral("isAddition"), true}};
    }
    // The ad-set keys are tried first because those tools carry a campaignId as well: {campaignId:
    // c1, adSetId: a1} gives a1, and a change with only campaignId c1 gives c1.
    const QString entityId = args.value(args.contains(QStringLiteral("adSetId")) ? QStringLiteral("adSetId")
                                        : args.contains(QStringLiteral("sourceAdSetId")) ? QStringLiteral("sourceAdSetId")
                                                                                          : QStringLiteral("campaignId")).toString();
    // Each draft starts in the awaiting state. The flag `reversible` follows isBudget, so an
    // ad-set copy is stored as not reversible.
    QVariantMap action{
        {QStringLiteral("tool"), QLatin1String(shape.tool)},
        {QStringLiteral("platform"), args.value(QStringLiteral("platform"))},
        {QStringLiteral("title"), QLatin1String(shape.title)},
        {kLifecycle, kAwaiting},
        {QStringLiteral("args"), args},
        {QStringLiteral("diff"), diff},
        {QStringLiteral("entityLevel"), QLatin1String(shape.entityLevel)},
        {QStringLiteral("entityId"), entityId},
        {QStringLiteral("reversible"), isBudget},
        {QStringLiteral("source"), QStringLiteral("campaign_manager")},
        {QStringLiteral("createdByUid"), caller.uid},
        {QStringLiteral("createdAt"), cloud::FieldValue::serverTimestamp()},
    };
    // Budget changes may come without a name; an absent, null or empty one leaves entityName out.
    if (!name.isEmpty())
        action.insert(QStringLiteral("entityName"), name);
    if (isText(accountId) && !accountId.toString().isEmpty())
        action.insert(QStringLiteral("accountId"), accountId);
    if (args.contains(QStringLiteral("reason")))
        action.insert(QStringLiteral("reason"), args.value(QStringLiteral("reason")));

    const cloud::DocumentReference ref = project.collection(QStringLiteral("campaignActions")).addNow(action);
    return QVariantMap{{QStringLiteral("actionId"), ref.id()}};
}

// The action is looked up beneath the project whose membership was just checked, so an actionId
// taken from another client names a different document here. The decision is validated before the
// membership lookup, and decideWaitingAction does the rest.
QVariant executeCampaignAction(const CallContext &call)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap request = call.dataMap();
    const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
    const QString actionId = accounts_store::requireId(request, QStringLiteral("actionId"));
    const QString decision = requireDecision(request);
    const cloud::DocumentReference project = accounts_store::requireProjectMember(
        db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can decide its actions."));
    return decideWaitingAction(db, project.collection(QStringLiteral("campaignActions")).doc(actionId), decision, caller.uid);
}

// A caller who is not signed in fails before the fixed refusal; the arguments are never read, so
// malformed ones get the same answer.
QVariant needsAdPlatform(const CallContext &call)
{
    call.requireCaller();
    throw FunctionError(QStringLiteral("failed-precondition"), QString::fromUtf8(campaign_functions::hostedOnlyMessage()));
}

} // namespace

namespace campaign_functions {
const char *hostedOnlyMessage()
{
    return "This needs the ad platforms, which Brisko reaches through its hosted service. This local workspace "
           "does not reach it, so nothing was changed.";
}

// The count pointer is written without a test, so it must not be null. The returned array has no
// end marker; the count is its only bound.
const char *const *hostedOnlyFunctions(int *count)
{
    *count = int(std::size(kHostedOnly));
    return kHostedOnly;
}
} // namespace campaign_functions

void registerCampaignFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("draftCampaignAction"), &draftCampaignAction);
    registry.add(QStringLiteral("executeCampaignAction"), &executeCampaignAction);
    for (const char *name : kHostedOnly)
        registry.add(QLatin1String(name), &needsAdPlatform);
}

} // namespace server
