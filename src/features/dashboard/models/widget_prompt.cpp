/*
 * Supports adding tiles and editing goals on the dashboard. Free text is matched against metric
 * labels and a few day ranges to preset a tile, and the catalogue lists the tiles on offer with
 * their icons. Identifiers for new tiles are drawn at random and checked against those in use.
 * Goal fields are read in two steps: one function turns the text into a number, and the two public
 * readers judge that number and decide whether a bad text may still become a good one.
 */
#include "src/features/dashboard/models/widget_prompt.h"

#include "cloud/value_limits.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <optional>

// Starts from defaultDays and ROAS and replaces each only on a match, so text that names neither
// still gives a usable result. If several metrics are named, the first in allDashMetrics() order
// wins, not the first in the text.
WidgetPrompt parseWidgetPrompt(const QString &prompt, int defaultDays)
{
    const QString text = prompt.toLower();
    WidgetPrompt out{defaultDays, DashMetric::roas};
    for (DashMetric m : allDashMetrics()) {
        // The label is lowercased to fit the lowercased prompt, and escaped so that its characters
        // are not read as pattern syntax. The word boundaries keep a short label from matching
        // inside a longer word.
        const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(label(m).toLower()) + QStringLiteral("\\b"));
        if (word.match(text).hasMatch()) {
            out.metric = m;
            break;
        }
    }
    // A number counts only whole: "37 days" and "130 days" name no range.
    static const QRegularExpression unit(QStringLiteral("(?<!\\d)(7|30|90)\\s*(d\\b|days?)"));
    // Covers a range with no unit, such as "last 90"; the lookahead stops "last 300" from reading
    // as 30. It is tried second, so in "last 7 vs 30 days" the number with a unit wins and gives
    // 30.
    static const QRegularExpression last(QStringLiteral("last\\s*(7|30|90)(?!\\d)"));
    QRegularExpressionMatch match = unit.match(text);
    if (!match.hasMatch())
        match = last.match(text);
    if (match.hasMatch())
        out.days = match.captured(1).toInt();
    return out;
}

// Built on the first call and shared by reference afterwards. It has no breakdown entry, although
// that type has an icon and may be repeated.
const QList<CatalogEntry> &widgetCatalog()
{
    using T = DashWidgetType;
    static const QList<CatalogEntry> entries{
        {T::metric, QStringLiteral("Number metric"), widgetIcon(T::metric), QStringLiteral("A single KPI with % change and a sparkline."), 4},
        {T::series, QStringLiteral("Time series"), widgetIcon(T::series), QStringLiteral("Plot any metric over the dashboard range."), 6},
        {T::changes, QStringLiteral("Change history"), widgetIcon(T::changes), QStringLiteral("Edits across every connected ad account."), 4},
        {T::platforms, QStringLiteral("Platform breakdown"), widgetIcon(T::platforms), QStringLiteral("Spend share and ROAS by platform."), 4},
        {T::pacing, QStringLiteral("Budget pacing"), widgetIcon(T::pacing), QStringLiteral("Month-to-date spend against budget."), 4},
        {T::insights, QStringLiteral("Agent insights"), widgetIcon(T::insights), QStringLiteral("Anomalies and opportunities the agent found."), 4},
        {T::approvals, QStringLiteral("Pending approvals"), widgetIcon(T::approvals), QStringLiteral("Agent proposals waiting for a decision."), 4},
        {T::goals, QStringLiteral("Goal progress"), widgetIcon(T::goals), QStringLiteral("Targets for ROAS, CPA, revenue and more."), 4},
        {T::creatives, QStringLiteral("Top creatives"), widgetIcon(T::creatives), QStringLiteral("Best-performing ads, including Studio output."), 8},
        {T::chart, QStringLiteral("Main chart"), widgetIcon(T::chart), QStringLiteral("Key metric over time with events."), 12},
        {T::kpis, QStringLiteral("Key metrics"), widgetIcon(T::kpis), QStringLiteral("Up to six headline numbers."), 12},
    };
    return entries;
}

// Names the repeatable types and treats the rest as single, so a type added to the enum is single
// until it is listed here.
bool isSingleInstance(DashWidgetType type)
{
    return type != DashWidgetType::metric && type != DashWidgetType::series && type != DashWidgetType::breakdown;
}

QString widgetIcon(DashWidgetType type)
{
    switch (type) {
    case DashWidgetType::kpis: return QStringLiteral("layout-grid");
    case DashWidgetType::chart: return QStringLiteral("chart-line");
    case DashWidgetType::insights: return QStringLiteral("sparkles");
    case DashWidgetType::approvals: return QStringLiteral("check-check");
    case DashWidgetType::changes: return QStringLiteral("history");
    case DashWidgetType::platforms: return QStringLiteral("layers");
    case DashWidgetType::pacing: return QStringLiteral("gauge");
    case DashWidgetType::goals: return QStringLiteral("target");
    case DashWidgetType::creatives: return QStringLiteral("image");
    case DashWidgetType::metric: return QStringLiteral("hash");
    case DashWidgetType::series: return QStringLiteral("chart-line");
    case DashWidgetType::breakdown: return QStringLiteral("chart-bar");
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return QStringLiteral("hash");
}

// Joins the time in milliseconds, widened by three random digits and written in base 36, to a
// second random number. Collisions are unlikely but possible, which is why newWidgetId compares
// the result with the ids in use.
QString randomWidgetId()
{
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000 + QRandomGenerator::system()->bounded(1000);
    return QStringLiteral("w") + QString::number(micros, 36) + QString::number(QRandomGenerator::system()->bounded(999));
}

// The candidate function must sooner or later return an id outside `taken`, because the loop has
// no other way out.
QString newWidgetId(const QSet<QString> &taken, const std::function<QString()> &candidate)
{
    for (;;) {
        const QString id = candidate();
        if (!taken.contains(id))
            return id;
    }
}

// `taken` is a copy, so adding each new id keeps the batch free of repeats without changing the
// caller's set. A count of 0 or less gives an empty list.
QStringList newWidgetIds(int count, QSet<QString> taken, const std::function<QString()> &candidate)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out.append(newWidgetId(taken, candidate));
        taken.insert(out.last());
    }
    return out;
}

QSet<QString> idsOf(const QList<DashWidget> &widgets)
{
    QSet<QString> ids;
    for (const DashWidget &w : widgets)
        ids.insert(w.id);
    return ids;
}

namespace {

// A goal field's text without what carries no meaning: spaces and a currency symbol.
QString goalDigits(const QString &text)
{
    // Symbols are removed wherever they stand, so "$ 1 200" and "1200 €" both become "1200".
    static const QRegularExpression symbols(QStringLiteral("[\\s$€£¥₹]"));
    return QString(text).remove(symbols);
}

// The number a goal field's text reads as, whatever its size or sign; none when it is no number.
std::optional<double> goalNumber(const QString &text)
{
    // Anything else that is not a digit or a separator makes the field unreadable. A point with
    // no digits after it ("5.") reads as the whole number.
    const QString rest = goalDigits(text);
    static const QRegularExpression plainDecimal(QStringLiteral("^\\d+(\\.\\d*)?$|^\\.\\d+$"));
    // The digits after a single comma decide its meaning: one or two make it a decimal comma, so
    // "1,25" is 1.25, while three make it a thousands separator, so "1,250" is 1250. A point is
    // always decimal, so "1.250" is 1.25.
    static const QRegularExpression commaDecimal(QStringLiteral("^\\d*,\\d{1,2}$"));
    static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    QString number;
    if (plainDecimal.match(rest).hasMatch())
        number = rest;
    else if (commaDecimal.match(rest).hasMatch())
        number = QString(rest).replace(QLatin1Char(','), QLatin1Char('.'));
    else if (grouped.match(rest).hasMatch())
        number = QString(rest).remove(QLatin1Char(','));
    else
        return std::nullopt;
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    bool ok = false;
    const double value = number.toDouble(&ok);
    // A digit string too long for a double is refused here instead of becoming infinity.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Blank text returns the default field, which is kept apart from invalid. A lone "$" is not blank:
// it holds no number and so is invalid.
GoalField readGoalField(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    // Past the budgets' ceiling an amount is a typing slip, whichever goal it is for.
    const std::optional<double> value = goalNumber(text);
    if (!value || *value <= 0 || *value > cloud::limits::kMaxBudget)
        return {GoalField::State::invalid, 0};
    return {GoalField::State::number, *value};
}

// Tells a field that is still being typed from one that is wrong. "0" is invalid as a goal but can
// grow into "0.5", so it is unfinished; "abc" is not. Blank and valid fields return false at the
// first check.
bool goalFieldUnfinished(const QString &text)
{
    if (readGoalField(text).state != GoalField::State::invalid)
        return false;
    // Past the ceiling, more typing only goes further past it.
    if (const std::optional<double> value = goalNumber(text); value && *value > cloud::limits::kMaxBudget)
        return false;
    // What an amount starts with: digits with a point ("0.", "."), a comma that may still become
    // a decimal comma or a thousands group ("1,", "1,25"), groups with a point ("1,250.").
    static const QRegularExpression start(QStringLiteral("^\\d*(\\.\\d*)?$|^\\d*,\\d{0,2}$|^\\d{1,3}(,\\d{3})*,\\d{0,3}$"
                                                         "|^\\d{1,3}(,\\d{3})+\\.\\d*$"));
    // Uses the same stripping as goalNumber, so "$1," is judged as "1,", and a lone "$" as empty
    // text, which the first pattern accepts.
    return start.match(goalDigits(text)).hasMatch();
}

// Whole values are written without a decimal part, so 1200.0 shows as "1200". The finite and size
// checks come before the cast because qint64 cannot hold every double. No thousands separators are
// added, so 1250.5 becomes "1250.5", which readGoalField takes as a plain decimal.
QString goalFieldText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    // Plain digits, never an exponent: the field reads back what it shows.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}
