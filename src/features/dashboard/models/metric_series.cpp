/*
 * Does the window arithmetic on daily lists that the client-wide and per-platform series share. A
 * request for the last days is first turned into a clamped index range, then answered by summing a
 * stored list or by dividing two sums. The summing, ratio input and reach steps are virtual, so a
 * derived series can change where numbers come from while the window rules stay the same. The
 * static helpers build the lists with one slot per day, which is what makes the indexes
 * comparable.
 */
#include "src/features/dashboard/models/metric_series.h"

#include "src/features/dashboard/models/dash_wire.h"

#include <algorithm>

const QList<double> *MetricSeries::values(DashMetric metric) const
{
    const auto &list = series[int(metric)];
    return list ? &*list : nullptr;
}

// With 90 days, n = 7 and offset = 7 give [76, 83). With only 10 days the same request gives [0,
// 3), a shorter window, and an offset of 10 or more gives an empty one.
std::pair<int, int> MetricSeries::range(int n, int offset) const
{
    const int end = std::clamp(days - offset, 0, days);
    const int start = std::clamp(end - n, 0, end);
    return {start, end};
}

std::optional<double> MetricSeries::total(DashMetric metric, int n, int offset) const
{
    if (!reports(metric))
        return std::nullopt;
    const auto [start, end] = range(n, offset);
    if (start >= end)
        return std::nullopt;
    // Daily reach cannot be added up, because a person reached on two days would count twice. The
    // requested n is passed on, not the clamped length, as the figures are looked up by it.
    if (metric == DashMetric::reach)
        return windowReach(n, offset);
    return value(metric, start, end);
}

QList<std::optional<double>> MetricSeries::daily(DashMetric metric, int n, int offset) const
{
    const auto [start, end] = range(n, offset);
    QList<std::optional<double>> out;
    out.reserve(end - start);
    const bool reported = reports(metric);
    for (int i = start; i < end; ++i)
        out.append(reported ? value(metric, i, i + 1) : std::nullopt);
    return out;
}

std::optional<double> MetricSeries::deltaPct(DashMetric metric, int n) const
{
    const std::optional<double> current = total(metric, n);
    const std::optional<double> previous = total(metric, n, n);
    if (!current || !previous || *previous == 0)
        return std::nullopt;
    // Dividing by the absolute value keeps the sign meaning up or down: from -50 to 25 gives +150,
    // from 200 to 250 gives +25.
    return (*current - *previous) / std::abs(*previous) * 100;
}

bool MetricSeries::reports(DashMetric metric) const
{
    if (const auto inputs = inputsOf(metric))
        return values(inputs->first) && values(inputs->second);
    return values(metric) != nullptr;
}

RatioInputs MetricSeries::ratioInputs(DashMetric metric, int start, int end) const
{
    const auto inputs = inputsOf(metric);
    if (!inputs)
        return {};
    // Both calls are virtual, so a subclass's choice of revenue source reaches the ratio too.
    return {sum(inputs->first, start, end), sum(inputs->second, start, end)};
}

// A reported metric over an empty range sums to 0, not none; total() rules out empty windows
// before it gets here.
std::optional<double> MetricSeries::sum(DashMetric metric, int start, int end) const
{
    const QList<double> *list = values(metric);
    if (!list)
        return std::nullopt;
    double total = 0;
    for (int i = std::max(start, 0); i < end && i < list->size(); ++i)
        total += list->at(i);
    return total;
}

std::optional<double> MetricSeries::value(DashMetric metric, int start, int end) const
{
    if (isBase(metric))
        return sum(metric, start, end);
    const auto [numerator, denominator] = ratioInputs(metric, start, end);
    return ratio(metric, numerator, denominator);
}

// For three days, the lists [1, 2] and [3] add up to [4, 2, 0]. The `carried` flag separates a
// metric that is really 0 from one that no part reports.
MetricValues MetricSeries::add(int dayCount, const QList<const MetricSeries *> &parts)
{
    MetricValues out;
    for (DashMetric metric : baseDashMetrics()) {
        bool carried = false;
        QList<double> sums(dayCount, 0.0);
        for (const MetricSeries *part : parts) {
            const QList<double> *list = part->values(metric);
            if (!list)
                continue;
            carried = true;
            for (int i = 0; i < dayCount && i < list->size(); ++i)
                sums[i] += list->at(i);
        }
        if (carried)
            out[int(metric)] = std::move(sums);
    }
    return out;
}

MetricValues MetricSeries::parseBase(const QVariant &raw, int dayCount)
{
    MetricValues out;
    const QVariantMap map = raw.typeId() == QMetaType::QVariantMap ? raw.toMap() : QVariantMap();
    for (DashMetric metric : baseDashMetrics()) {
        const QVariant entry = map.value(toWire(metric));
        if (entry.typeId() != QMetaType::QVariantList)
            continue;
        const QVariantList items = entry.toList();
        QList<double> list(dayCount, 0.0);
        for (int i = 0; i < dayCount && i < items.size(); ++i) {
            // A bad item leaves its 0 in place, so later days keep their index. An empty list
            // still counts as reported, with 0 for each day.
            if (dash_wire::isNumber(items.at(i)))
                list[i] = items.at(i).toDouble();
        }
        out[int(metric)] = std::move(list);
    }
    return out;
}

// Builds the key from the length and the offset: n = 30 reads "30" at offset 0 and "30p" at offset
// 30. A length the reply has no figure for gives none, never an estimate from the daily values.
std::optional<double> PlatformSeries::windowReach(int n, int offset) const
{
    if (!reachWindows)
        return std::nullopt;
    QString key;
    if (offset == 0)
        key = QString::number(n);
    else if (offset == n)
        key = QString::number(n) + u'p';
    else
        return std::nullopt;
    const auto it = reachWindows->constFind(key);
    if (it == reachWindows->cend())
        return std::nullopt;
    return *it;
}
