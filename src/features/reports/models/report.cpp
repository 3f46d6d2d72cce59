/*
 * Turns the untyped maps of stored report documents into typed values, and types, statuses and
 * scopes back into ids and display text. The readers in report_fields come first: each looks up
 * one key and tells three cases apart, namely absent (none), the expected kind (a value) and
 * another kind (ReportReadError). Report::fromMap runs them over a document and hands nested maps
 * to the fromMap of the scope, metrics pack and knowledge types, so an error thrown deep inside
 * ends the whole read. Nothing here keeps changing state; the tables are constant.
 */
#include "src/features/reports/models/report.h"

#include "src/features/reports/models/report_fields.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QLocale>

#include <algorithm>
#include <climits>

#include <cmath>

namespace report_fields {

// QVariantMap::value gives an invalid QVariant for a missing key, while a stored null arrives as a
// valid variant holding nullptr. Both must count as absent, or an explicit null would be reported
// as a value of the wrong kind.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

// Bool and QString are left out on purpose of the check: QVariant could convert both to a double,
// but a stored "12" or true has to count as the wrong kind in number().
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// Both list types pass because QVariant::toList() also converts a QStringList, so callers can loop
// over toList() after this check.
bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

namespace {
// Being noreturn lets timestamp() end on this call without a return value, and lets the other
// readers carry on below it knowing that the kind is right.
[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    throw ReportReadError(QStringLiteral("The report's \"%1\" is not %2.").arg(key, QLatin1String(expected)));
}
} // namespace

// An empty text is a value, not none. Report::scopeText relies on that difference.
std::optional<QString> text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, "a text");
    return value.toString();
}

std::optional<double> number(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isNumber(value))
        wrongKind(key, "a number");
    return value.toDouble();
}

// Goes through number(), so absent keys and wrong kinds behave the same as there.
std::optional<int> integer(const QVariantMap &map, const QString &key)
{
    const std::optional<double> value = number(map, key);
    if (!value)
        return std::nullopt;
    // NaN and the infinities have no integer to truncate to and become 0.
    if (!std::isfinite(*value))
        return 0;
    // The clamp has to come before the cast, since converting a double outside int's range is
    // undefined behaviour. 3.9 gives 3, -3.9 gives -3, and 1e12 gives 2147483647.
    return int(std::clamp(std::trunc(*value), double(INT_MIN), double(INT_MAX)));
}

// Takes either the database's own timestamp type or a plain QDateTime; the latter is turned to
// local time, because reportPeriodLabel takes the calendar day straight from the result.
std::optional<QDateTime> timestamp(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.typeId() == qMetaTypeId<cloud::Timestamp>())
        return value.value<cloud::Timestamp>().toDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime();
    wrongKind(key, "a timestamp");
}

// Only the container's kind is checked. A null element becomes an empty text rather than being
// dropped, so the list keeps its length and the counts in ReportScope::summary include it.
std::optional<QStringList> texts(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!isList(value))
        wrongKind(key, "a list");
    QStringList out;
    for (const QVariant &element : value.toList())
        out << asText(element);
    return out;
}

QString asText(const QVariant &value)
{
    if (isAbsent(value))
        return QString();
    if (value.typeId() == QMetaType::Double) {
        // A whole real reads as the number, not as "12.0" or an exponent.
        const double d = value.toDouble();
        // Fifteen significant digits hide binary rounding noise: 12.0 reads "12" and
        // 0.30000000000000004 reads "0.3".
        return QString::number(d, 'g', 15);
    }
    return value.toString();
}

} // namespace report_fields

using namespace report_fields;

namespace {

struct TypeInfo {
    ReportType type;
    const char *id;
    const char *label;
};

// The rows must stand in the order of the ReportType enumerators, because infoOf uses the enum's
// number as the index. A type added to the enum needs its row at the same position here, and an
// entry in allReportTypes.
constexpr TypeInfo kTypes[] = {
    {ReportType::weekly, "weekly", "Weekly Report"},
    {ReportType::monthly, "monthly", "Monthly Report"},
    {ReportType::executiveSummary, "executive_summary", "Executive Summary"},
    {ReportType::campaignAudit, "campaign_audit", "Campaign Audit"},
    {ReportType::creativeAudit, "creative_audit", "Creative Audit"},
    {ReportType::budgetRecommendation, "budget_recommendation", "Budget Recommendation"},
    {ReportType::performance, "performance", "Performance Report"},
};

const TypeInfo &infoOf(ReportType type)
{
    return kTypes[int(type)];
}

QString plural(qsizetype count, const char *noun)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun) + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<ReportType> &allReportTypes()
{
    static const QList<ReportType> types{ReportType::weekly,        ReportType::monthly,       ReportType::executiveSummary,
                                         ReportType::campaignAudit, ReportType::creativeAudit, ReportType::budgetRecommendation,
                                         ReportType::performance};
    return types;
}

QString toWire(ReportType type)
{
    return QLatin1String(infoOf(type).id);
}

QString label(ReportType type)
{
    return QLatin1String(infoOf(type).label);
}

// The comparison is exact, case included: "monthly" gives monthly, but "Monthly" matches no row
// and gives weekly.
ReportType reportTypeFromId(const std::optional<QString> &id)
{
    for (const TypeInfo &info : kTypes) {
        if (id && *id == QLatin1String(info.id))
            return info.type;
    }
    return ReportType::weekly;
}

QString toWire(ReportStatus status)
{
    switch (status) {
    case ReportStatus::generating: return QStringLiteral("generating");
    case ReportStatus::ready: return QStringLiteral("ready");
    case ReportStatus::failed: return QStringLiteral("failed");
    }
    // Reached only by a value that is none of the enumerators. With no default in the switch,
    // compilers can warn when a new status lacks its case.
    return QStringLiteral("ready");
}

ReportStatus reportStatusFromId(const std::optional<QString> &id)
{
    // Comparing against toWire keeps reading and writing on the same ids. A new status must be
    // added to this list too, or its id would read back as ready.
    for (ReportStatus status : {ReportStatus::generating, ReportStatus::ready, ReportStatus::failed}) {
        if (id && *id == toWire(status))
            return status;
    }
    return ReportStatus::ready;
}

// An absent list becomes an empty one, which in a scope means no restriction at that level.
ReportScope ReportScope::fromMap(const QVariantMap &map)
{
    ReportScope scope;
    scope.platforms = texts(map, QStringLiteral("platforms")).value_or(QStringList());
    scope.accountIds = texts(map, QStringLiteral("accountIds")).value_or(QStringList());
    scope.campaignIds = texts(map, QStringLiteral("campaignIds")).value_or(QStringList());
    scope.adSetIds = texts(map, QStringLiteral("adSetIds")).value_or(QStringList());
    scope.adIds = texts(map, QStringLiteral("adIds")).value_or(QStringList());
    scope.keywords = texts(map, QStringLiteral("keywords")).value_or(QStringList());
    return scope;
}

QVariantMap ReportScope::toMap() const
{
    // Wraps each text in its own QVariant, so the map carries plain variant lists instead of
    // QStringList values.
    const auto list = [](const QStringList &values) { return QVariant(QVariantList(values.cbegin(), values.cend())); };
    return {{QStringLiteral("platforms"), list(platforms)}, {QStringLiteral("accountIds"), list(accountIds)},
            {QStringLiteral("campaignIds"), list(campaignIds)}, {QStringLiteral("adSetIds"), list(adSetIds)},
            {QStringLiteral("adIds"), list(adIds)},         {QStringLiteral("keywords"), list(keywords)}};
}

// Two platforms meta and google, two campaign ids and one ad id give "meta+google · 2 campaigns ·
// 1 ad". Levels with empty lists are left out, so a count of 0 is not printed.
QString ReportScope::summary() const
{
    QStringList parts;
    parts << (platforms.isEmpty() ? QStringLiteral("all platforms") : platforms.join(QLatin1Char('+')));
    const std::pair<const QStringList *, const char *> levels[] = {
        {&accountIds, "account"}, {&campaignIds, "campaign"}, {&adSetIds, "ad set"}, {&adIds, "ad"}, {&keywords, "keyword"}};
    bool any = false;
    for (const auto &[list, noun] : levels) {
        if (list->isEmpty())
            continue;
        any = true;
        parts << plural(list->size(), noun);
    }
    // Platforms do not count as a narrowing here: a scope with only meta set reads "meta · full
    // hierarchy".
    if (!any)
        parts << QStringLiteral("full hierarchy");
    return parts.join(QStringLiteral(" · "));
}

bool ReportScope::isEmpty() const
{
    return platforms.isEmpty() && accountIds.isEmpty() && campaignIds.isEmpty() && adSetIds.isEmpty() && adIds.isEmpty()
        && keywords.isEmpty();
}

ReportKnowledgeCardRef ReportKnowledgeCardRef::fromMap(const QVariantMap &map)
{
    ReportKnowledgeCardRef ref;
    // Unlike text(), this converts a value of another kind instead of throwing, so an oddly typed
    // card label does not make the report unreadable.
    const auto textOf = [&map](const char *key, const QString &fallback) {
        const QVariant value = map.value(QLatin1String(key));
        return isAbsent(value) ? fallback : asText(value);
    };
    ref.title = textOf("title", QString());
    ref.category = textOf("category", QString());
    // The fallback is the member's own default, which keeps "intent" written in one place, the
    // struct.
    ref.pack = textOf("pack", ref.pack);
    const QVariant provisional = map.value(QStringLiteral("provisional"));
    // The type check comes first because toBool() would also convert numbers and texts; only a
    // stored true counts.
    ref.provisional = provisional.typeId() == QMetaType::Bool && provisional.toBool();
    return ref;
}

ReportKnowledgeApplied ReportKnowledgeApplied::fromMap(const QVariantMap &map)
{
    ReportKnowledgeApplied applied;
    // The results are dropped on purpose: number() is called for its check, so a present count
    // that is not a number throws and the report is refused.
    for (const char *key : {"count", "core", "intent", "provisional"})
        number(map, QLatin1String(key));
    const QVariant cards = map.value(QStringLiteral("cards"));
    // Cards are read leniently: anything but a list leaves the cards empty, and elements that are
    // not maps are skipped.
    if (isList(cards)) {
        for (const QVariant &card : cards.toList()) {
            if (isMap(card))
                applied.cards << ReportKnowledgeCardRef::fromMap(card.toMap());
        }
    }
    return applied;
}

// Strictness differs by key. Wrong kinds throw for the texts, dates, platforms and metrics, but a
// scope, knowledgeApplied, manuallyEdited or originalMetrics of another kind is treated as not
// set. The report is returned only at the end, so a throw leaves no half-filled value behind.
Report Report::fromMap(const QString &id, const QVariantMap &data, const QDateTime &now)
{
    Report r;
    r.id = id;
    r.type = reportTypeFromId(text(data, QStringLiteral("type")));
    r.title = text(data, QStringLiteral("title")).value_or(QString());
    r.status = reportStatusFromId(text(data, QStringLiteral("status")));
    // The same `now` fills all three dates, so a document without period dates gets a period that
    // starts and ends on one day.
    r.generatedAt = timestamp(data, QStringLiteral("generatedAt")).value_or(now);
    r.periodStart = timestamp(data, QStringLiteral("periodStart")).value_or(now);
    r.periodEnd = timestamp(data, QStringLiteral("periodEnd")).value_or(now);
    r.platforms = texts(data, QStringLiteral("platforms")).value_or(QStringList());
    r.content = text(data, QStringLiteral("content")).value_or(QString());
    const QVariant metrics = data.value(QStringLiteral("metrics"));
    if (!isAbsent(metrics)) {
        if (!isMap(metrics))
            throw ReportReadError(QStringLiteral("The report's \"metrics\" is not a map."));
        r.metrics = metrics.toMap();
    }
    r.scopeSummary = text(data, QStringLiteral("scopeSummary"));
    const QVariant scope = data.value(QStringLiteral("scope"));
    // A scope that is no map is ignored, yet a scope map holding a non-list under one of its keys
    // still throws from ReportScope::fromMap.
    if (isMap(scope))
        r.scope = ReportScope::fromMap(scope.toMap());
    r.metricsPack = ReportMetricsPack::fromMap(data.value(QStringLiteral("metricsPack")));
    const QVariant knowledge = data.value(QStringLiteral("knowledgeApplied"));
    if (isMap(knowledge))
        r.knowledgeApplied = ReportKnowledgeApplied::fromMap(knowledge.toMap());
    const QVariant edited = data.value(QStringLiteral("manuallyEdited"));
    r.manuallyEdited = edited.typeId() == QMetaType::Bool && edited.toBool();
    r.editedAt = timestamp(data, QStringLiteral("editedAt"));
    r.originalContent = text(data, QStringLiteral("originalContent"));
    const QVariant originalMetrics = data.value(QStringLiteral("originalMetrics"));
    if (isMap(originalMetrics))
        r.originalMetrics = originalMetrics.toMap();
    r.error = text(data, QStringLiteral("error"));
    // Called only for its check, like the counts in ReportKnowledgeApplied::fromMap: the number is
    // not kept, but another kind throws.
    number(data, QStringLiteral("actionCount"));
    return r;
}

Report Report::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

std::optional<QString> Report::scopeText() const
{
    if (scopeSummary)
        return scopeSummary;
    if (scope)
        return scope->summary();
    return std::nullopt;
}

QString reportPeriodLabel(const Report &report)
{
    const QLocale locale;
    const QDate start = report.periodStart.date();
    const QDate end = report.periodEnd.date();
    // The year is compared as well, so March 3 of one year to March 9 of the next reads "Mar 3 –
    // Mar 9" and not "Mar 3 – 9".
    const bool sameMonth = start.year() == end.year() && start.month() == end.month();
    return locale.toString(start, QStringLiteral("MMM d")) + QStringLiteral(" – ")
        + locale.toString(end, sameMonth ? QStringLiteral("d") : QStringLiteral("MMM d"));
}
