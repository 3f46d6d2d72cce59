/*
 * Builds an AgentAction from a loosely typed document map and derives from it what a view shows:
 * labels, a currency symbol and the fields open to editing. fromDoc() hands the document's id and
 * data to fromMap(), which reads field by field through the agent_wire helpers and uses fallbacks
 * or empty optionals for what is absent. The label and field methods work on the parsed members
 * alone and change nothing, so they mean something only once those members are filled.
 */
#include "src/features/agent/models/agent_action.h"

#include "src/features/agent/models/wire_value.h"

#include "cloud/firestore.h"

#include <QRegularExpression>

using namespace agent_wire;

namespace {
// awaitingApproval has no row here: toWire() and actionLifecycleFromString() both use it as their
// default. A new lifecycle needs a row, or it is written as "awaiting_approval".
struct LifecycleName { ActionLifecycle value; const char *wire; };
constexpr LifecycleName kLifecycles[] = {
    {ActionLifecycle::queued, "queued"},       {ActionLifecycle::executing, "executing"},
    {ActionLifecycle::completed, "completed"}, {ActionLifecycle::failed, "failed"},
    {ActionLifecycle::rejected, "rejected"},
};

QString textOr(const QVariantMap &map, const char *key, const QString &fallback = {})
{
    return text(map.value(QLatin1String(key)), fallback);
}
} // namespace

QString toWire(ActionLifecycle lifecycle)
{
    for (const LifecycleName &l : kLifecycles) {
        if (l.value == lifecycle)
            return QLatin1String(l.wire);
    }
    return QStringLiteral("awaiting_approval");
}

ActionLifecycle actionLifecycleFromString(const std::optional<QString> &text)
{
    // The comparison is exact, so an absent text, an unknown word or "Queued" with a capital all
    // read as awaitingApproval, which isOpen() counts as open.
    if (text) {
        for (const LifecycleName &l : kLifecycles) {
            if (*text == QLatin1String(l.wire))
                return l.value;
        }
    }
    return ActionLifecycle::awaitingApproval;
}

bool isOpen(ActionLifecycle lifecycle)
{
    // The open states are named one by one, so a state added to the enum counts as closed until it
    // is listed here.
    return lifecycle == ActionLifecycle::awaitingApproval || lifecycle == ActionLifecycle::queued
        || lifecycle == ActionLifecycle::executing;
}

ActionError ActionError::fromMap(const QVariantMap &map)
{
    // The values are matched by position, so their order has to follow ActionError's own.
    return {
        textOr(map, "platform", QStringLiteral("platform")),
        textOr(map, "operation", QStringLiteral("Operation")),
        textOr(map, "reason", QStringLiteral("Unknown error")),
        textOr(map, "suggestion", QStringLiteral("Try again in a moment.")),
    };
}

ActionDiffLine ActionDiffLine::fromMap(const QVariantMap &map)
{
    return {textOr(map, "label"), textOr(map, "value"), isTrue(map.value(QStringLiteral("isAddition")))};
}

namespace {
// Elements that are not maps are skipped, so the result can be shorter than the list and its
// indexes need not match the list's.
QList<QVariantMap> mapElements(const QVariant &value)
{
    QList<QVariantMap> out;
    const QVariantList items = list(value);
    for (const QVariant &item : items) {
        if (isMap(item))
            out << agent_wire::map(item);
    }
    return out;
}

// Adds to `out` instead of replacing it, because fromMap() gathers warnings from two places. Empty
// texts are dropped; repeated ones stay.
void appendWarnings(QStringList &out, const QVariant &value)
{
    for (const QString &w : strings(value)) {
        if (!w.isEmpty())
            out << w;
    }
}

std::optional<double> budgetFrom(const QVariant &value)
{
    // A number is taken as it is, zero included; text is tried only when there is none.
    if (auto n = number(value))
        return n;
    const QString t = text(value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}
} // namespace

AgentAction AgentAction::fromMap(const QString &id, const QVariantMap &data)
{
    AgentAction a;
    a.id = id;
    a.tool = textOr(data, "tool");
    a.platform = textOr(data, "platform", QStringLiteral("platform"));
    a.title = textOr(data, "title", QStringLiteral("Proposed change"));
    a.lifecycle = actionLifecycleFromString(strictText(data.value(QStringLiteral("lifecycle"))));
    for (const QVariantMap &line : mapElements(data.value(QStringLiteral("diff"))))
        a.diff << ActionDiffLine::fromMap(line);
    a.estimateText = textOr(data, "estimateText");
    a.confidenceLabel = textOr(data, "confidenceLabel", QStringLiteral("Proposed"));
    const QVariant error = data.value(QStringLiteral("error"));
    // An error of any other shape is ignored, and `error` keeps its initial state.
    if (isMap(error))
        a.error = ActionError::fromMap(agent_wire::map(error));
    appendWarnings(a.warnings, data.value(QStringLiteral("warnings")));
    const QVariant result = data.value(QStringLiteral("result"));
    // The result's warnings follow the action's own, so the order of these two steps is the order
    // in the list.
    if (isMap(result))
        appendWarnings(a.warnings, agent_wire::map(result).value(QStringLiteral("warnings")));
    a.entityLevel = optText(data.value(QStringLiteral("entityLevel")));
    a.entityName = optText(data.value(QStringLiteral("entityName")));
    const QVariant reversible = data.value(QStringLiteral("reversible"));
    // Only a real boolean replaces the member's initial value; a text "false" or a number 0 does
    // not count.
    if (reversible.metaType().id() == QMetaType::Bool)
        a.reversible = reversible.toBool();
    a.explicitPlatformLabel = optText(data.value(QStringLiteral("platformLabel")));

    for (const QVariantMap &m : mapElements(data.value(QStringLiteral("accountOptions")))) {
        ActionAccountOption o{textOr(m, "accountId"), textOr(m, "accountName")};
        // An option without an id is dropped, since a selection refers to an account by its id. A
        // missing name is accepted.
        if (!o.accountId.isEmpty())
            a.accountOptions << o;
    }
    for (const QVariantMap &m : mapElements(data.value(QStringLiteral("pixelOptions")))) {
        ActionPixelOption o{textOr(m, "pixelId"), textOr(m, "pixelName")};
        if (!o.pixelId.isEmpty())
            a.pixelOptions << o;
    }
    for (const QVariantMap &m : mapElements(data.value(QStringLiteral("conversionOptions")))) {
        ActionConversionOption o;
        o.key = textOr(m, "key");
        // The key has to be read first, as it stands in for a missing label.
        o.label = textOr(m, "label", o.key);
        if (!o.key.isEmpty())
            a.conversionOptions << o;
    }

    const QVariantMap args = agent_wire::map(data.value(QStringLiteral("args")));
    a.selectedAccountId = optText(data.value(QStringLiteral("selectedAccountId")));
    // A selection stored on the action wins over the account in its arguments. The pixel and the
    // conversion have no such second source.
    if (!a.selectedAccountId)
        a.selectedAccountId = optText(args.value(QStringLiteral("accountId")));
    a.selectedPixelId = optText(data.value(QStringLiteral("selectedPixelId")));
    a.selectedConversionKey = optText(data.value(QStringLiteral("selectedConversionKey")));
    // Zero stands for a time that is missing or could not be read, here and for `decidedAtMs`.
    a.createdAtMs = epochMs(data.value(QStringLiteral("createdAt"))).value_or(0);
    a.decidedAtMs = epochMs(data.value(QStringLiteral("decidedAt"))).value_or(0);
    // These come from the tool's arguments, not the top level; editableFields() later offers a
    // field only when its value was found here.
    a.name = optText(args.value(QStringLiteral("name")));
    a.budgetAmount = budgetFrom(args.value(QStringLiteral("budgetAmount")));
    a.objective = optText(args.value(QStringLiteral("objective")));
    a.budgetType = optText(args.value(QStringLiteral("budgetType")));
    return a;
}

AgentAction AgentAction::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString AgentAction::platformLabel() const
{
    // An explicit label that is present but empty is passed over, so the lookup below still gives
    // a name.
    if (explicitPlatformLabel && !explicitPlatformLabel->isEmpty())
        return *explicitPlatformLabel;
    static const QHash<QString, QString> labels{
        {QStringLiteral("meta"), QStringLiteral("Meta")},
        {QStringLiteral("google"), QStringLiteral("Google Ads")},
        {QStringLiteral("tiktok"), QStringLiteral("TikTok")},
        {QStringLiteral("pinterest"), QStringLiteral("Pinterest")},
        {QStringLiteral("linkedin"), QStringLiteral("LinkedIn")},
    };
    // Keys match in exact lower case. A platform outside the table only gets its first letter
    // raised, so "example" shows as "Example".
    if (auto it = labels.constFind(platform); it != labels.cend())
        return *it;
    if (platform.isEmpty())
        return QStringLiteral("Platform");
    return platform.left(1).toUpper() + platform.mid(1);
}

QString AgentAction::entityLevelLabel() const
{
    const QString level = entityLevel.value_or(QString());
    if (level == QLatin1String("ad_set")) return QStringLiteral("Ad set");
    if (level == QLatin1String("ad")) return QStringLiteral("Ad");
    if (level == QLatin1String("audience")) return QStringLiteral("Audience");
    // A missing level reads as a campaign, while an unknown one is shown as it was received.
    if (level.isEmpty() || level == QLatin1String("campaign")) return QStringLiteral("Campaign");
    return level;
}

QString AgentAction::currencySymbol() const
{
    // Takes what stands before the first digit, blank, dot, comma or minus: "$50" gives "$" and
    // "US$1,200" gives "US$", but "50 EUR" gives no match.
    static const QRegularExpression leading(QStringLiteral("^([^\\d\\s.,-]+)"));
    // A budget line whose value has no leading symbol does not end the search; the next budget
    // line is tried, and the result is empty when none has one.
    for (const ActionDiffLine &line : diff) {
        if (!line.label.toLower().contains(QLatin1String("budget")))
            continue;
        const QRegularExpressionMatch m = leading.match(line.value.trimmed());
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

QStringList AgentAction::editableFields() const
{
    // A tool not named below leaves this empty, so nothing of its action can be edited.
    QStringList candidates;
    if (tool == QLatin1String("marketing.createCampaign"))
        candidates = {QStringLiteral("name"), QStringLiteral("budgetAmount"), QStringLiteral("objective")};
    else if (tool == QLatin1String("marketing.createAdSet"))
        candidates = {QStringLiteral("name"), QStringLiteral("budgetAmount")};
    else if (tool == QLatin1String("marketing.updateBudget") || tool == QLatin1String("marketing.updateAdSetBudget"))
        candidates = {QStringLiteral("budgetAmount")};

    QStringList fields;
    for (const QString &field : std::as_const(candidates)) {
        // Tests whether a value is present, not what it is: a budget of 0 still counts. A campaign
        // with a name and a budget but no objective gives "name" and "budgetAmount", in the
        // candidates' order.
        const bool has = (field == QLatin1String("name") && name)
            || (field == QLatin1String("budgetAmount") && budgetAmount)
            || (field == QLatin1String("objective") && objective);
        if (has)
            fields << field;
    }
    return fields;
}
