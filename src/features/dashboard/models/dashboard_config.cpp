/*
 * Converts the dashboard layout between its stored map form and typed values. Reading is lenient:
 * DashboardConfig::fromMap() hands each list entry to the parser for its kind and drops what
 * cannot be read, so one bad entry does not cost the user the rest. The toMap() methods write the
 * same keys and wire names, which must stay in step with the readers. copyWith() produces a
 * changed copy and leaves the original untouched.
 */
#include "src/features/dashboard/models/dashboard_config.h"

#include "src/features/dashboard/models/dash_wire.h"

#include <cmath>

namespace {

// The position of a name is the integer value of its DashWidgetType: toWire() indexes with it and
// dashWidgetTypeTryParse() casts the index back. Reordering one without the other would turn
// stored widgets into other types.
constexpr const char *kTypeNames[] = {"kpis",   "chart", "insights",  "approvals", "changes", "platforms",
                                      "pacing", "goals", "creatives", "metric",    "series",  "breakdown"};

bool needsMetric(DashWidgetType type)
{
    return type == DashWidgetType::metric || type == DashWidgetType::series || type == DashWidgetType::breakdown;
}

std::optional<double> positiveNumber(const QVariant &value)
{
    if (!dash_wire::isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // The negated comparison also refuses NaN, for which > is false, along with 0 and negative
    // numbers; infinity needs the second test.
    if (!(number > 0) || !std::isfinite(number))
        return std::nullopt;
    return number;
}

QVariantList listOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

} // namespace

QString toWire(DashWidgetType type)
{
    return QString::fromLatin1(kTypeNames[int(type)]);
}

std::optional<DashWidgetType> dashWidgetTypeTryParse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (int i = 0; i < int(std::size(kTypeNames)); ++i) {
        if (*text == QLatin1String(kTypeNames[i]))
            return DashWidgetType(i);
    }
    return std::nullopt;
}

std::optional<DashWidget> DashWidget::fromMap(const QVariant &raw)
{
    if (raw.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = raw.toMap();
    const std::optional<DashWidgetType> type = dashWidgetTypeTryParse(dash_wire::textOf(map.value(QStringLiteral("type"))));
    if (!type)
        return std::nullopt;
    const std::optional<DashMetric> metric = dashMetricTryParse(dash_wire::textOf(map.value(QStringLiteral("metric"))));
    // Widget types that show a chosen metric are dropped without one; for the others a missing or
    // unknown metric is simply left out.
    if (needsMetric(*type) && !metric)
        return std::nullopt;
    const QVariant rawSpan = map.value(QStringLiteral("span"));
    int span = 4;
    if (dash_wire::isNumber(rawSpan)) {
        // The fraction is cut first, so 6.9 gives 6, while 5 or 100 gives 4. Comparing as double
        // before the cast keeps NaN and numbers too large for an int away from the conversion.
        const double truncated = std::trunc(rawSpan.toDouble());
        span = (truncated == 4 || truncated == 6 || truncated == 8 || truncated == 12) ? int(truncated) : 4;
    }
    DashWidget widget;
    // A widget stored without an id takes its type's wire name, the same id the default widgets
    // carry.
    widget.id = dash_wire::textOf(map.value(QStringLiteral("id"))).value_or(toWire(*type));
    widget.type = *type;
    widget.span = span;
    widget.metric = metric;
    return widget;
}

QVariantMap DashWidget::toMap() const
{
    QVariantMap map{{QStringLiteral("id"), id}, {QStringLiteral("type"), toWire(type)}, {QStringLiteral("span"), span}};
    if (metric)
        map.insert(QStringLiteral("metric"), toWire(*metric));
    return map;
}

std::optional<DashGoal> DashGoal::fromMap(const QVariant &raw)
{
    if (raw.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = raw.toMap();
    const std::optional<DashMetric> metric = dashMetricTryParse(dash_wire::textOf(map.value(QStringLiteral("metric"))));
    const std::optional<double> target = positiveNumber(map.value(QStringLiteral("target")));
    if (!metric || !target)
        return std::nullopt;
    return DashGoal{*metric, *target};
}

QVariantMap DashGoal::toMap() const
{
    return {{QStringLiteral("metric"), toWire(metric)}, {QStringLiteral("target"), double(target)}};
}

const QList<DashWidget> &DashboardConfig::defaultWidgets()
{
    static const QList<DashWidget> widgets = [] {
        // In this order the spans fill groups of 12: 12, 12, 4+4+4, 6+6 and 4+8. Changing one span
        // or moving a tile breaks those sums.
        const std::pair<DashWidgetType, int> tiles[] = {
            {DashWidgetType::kpis, 12},     {DashWidgetType::chart, 12},    {DashWidgetType::insights, 4},
            {DashWidgetType::approvals, 4}, {DashWidgetType::pacing, 4},    {DashWidgetType::changes, 6},
            {DashWidgetType::platforms, 6}, {DashWidgetType::goals, 4},     {DashWidgetType::creatives, 8},
        };
        QList<DashWidget> list;
        for (const auto &[type, span] : tiles)
            list.append(DashWidget{toWire(type), type, span, std::nullopt});
        return list;
    }();
    return widgets;
}

const QList<DashMetric> &DashboardConfig::defaultKpis()
{
    static const QList<DashMetric> kpis{DashMetric::spend, DashMetric::revenue, DashMetric::roas,
                                        DashMetric::conversions, DashMetric::cpa, DashMetric::ctr};
    return kpis;
}

DashboardConfig DashboardConfig::defaults()
{
    return DashboardConfig{defaultWidgets(), defaultKpis(), {}, std::nullopt};
}

DashboardConfig DashboardConfig::fromMap(const QVariant &raw)
{
    if (raw.typeId() != QMetaType::QVariantMap)
        return defaults();
    const QVariantMap map = raw.toMap();
    DashboardConfig config;

    const QVariant rawWidgets = map.value(QStringLiteral("widgets"));
    // A stored list is taken as it is, even when it is empty or no entry could be read; the
    // default widgets are used only if the value is not a list.
    if (rawWidgets.typeId() == QMetaType::QVariantList) {
        const QVariantList items = rawWidgets.toList();
        for (const QVariant &item : items) {
            if (std::optional<DashWidget> widget = DashWidget::fromMap(item))
                config.widgets.append(std::move(*widget));
        }
    } else {
        config.widgets = defaultWidgets();
    }

    const QVariantList kpis = listOf(map.value(QStringLiteral("kpis")));
    for (const QVariant &item : kpis) {
        const std::optional<DashMetric> metric = dashMetricTryParse(dash_wire::textOf(item));
        // The first mention of a metric keeps its place; repeats and unknown names are skipped
        // without using up one of the kMaxKpis places.
        if (metric && !config.kpis.contains(*metric) && config.kpis.size() < kMaxKpis)
            config.kpis.append(*metric);
    }
    // Unlike the widgets, an empty result is replaced, so a config read here has at least one key
    // metric.
    if (config.kpis.isEmpty())
        config.kpis = defaultKpis();

    const QVariantList goals = listOf(map.value(QStringLiteral("goals")));
    for (const QVariant &item : goals) {
        if (std::optional<DashGoal> goal = DashGoal::fromMap(item))
            config.goals.append(*goal);
    }

    config.monthlyBudget = positiveNumber(map.value(QStringLiteral("monthlyBudget")));
    return config;
}

QVariantMap DashboardConfig::toMap() const
{
    QVariantList widgetMaps;
    for (const DashWidget &w : widgets)
        widgetMaps.append(w.toMap());
    QVariantList kpiNames;
    for (DashMetric m : kpis)
        kpiNames.append(toWire(m));
    QVariantList goalMaps;
    for (const DashGoal &g : goals)
        goalMaps.append(g.toMap());
    // The budget key is written even without a budget, as an explicit null, which positiveNumber()
    // reads back as none.
    return {{QStringLiteral("widgets"), widgetMaps},
            {QStringLiteral("kpis"), kpiNames},
            {QStringLiteral("goals"), goalMaps},
            {QStringLiteral("monthlyBudget"), monthlyBudget ? QVariant(double(*monthlyBudget)) : QVariant::fromValue(nullptr)}};
}

DashboardConfig DashboardConfig::copyWith(const Changes &changes) const
{
    DashboardConfig next = *this;
    if (changes.widgets)
        next.widgets = *changes.widgets;
    if (changes.kpis)
        next.kpis = *changes.kpis;
    if (changes.goals)
        next.goals = *changes.goals;
    // None here means that the budget is left alone, so removing it takes the separate clearBudget
    // flag. That flag is applied last and wins when a change carries both.
    if (changes.monthlyBudget)
        next.monthlyBudget = changes.monthlyBudget;
    if (changes.clearBudget)
        next.monthlyBudget.reset();
    return next;
}
