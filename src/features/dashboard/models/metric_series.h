#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/dashboard/models/dash_metric.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

// One list of `days` values per base metric, oldest first, indexed by the metric; none when the
// series does not report the metric. Ratio metrics are never stored.
using MetricValues = std::array<std::optional<QList<double>>, kDashMetricCount>;

// The sums behind a ratio over a window of days: (numerator, denominator), each optional.
using RatioInputs = std::pair<std::optional<double>, std::optional<double>>;

// The daily numbers of one client or one of its ad platforms, with the window arithmetic every
// dashboard tile, insight and the organisation overview read: `total`, `daily` and `deltaPct`
// over "the last N days" (offset 0) or the N days before them (offset N). Immutable once built.
class MetricSeries {
public:
    MetricValues series;
    int days = 0;

    virtual ~MetricSeries() = default;

    // The list of a base metric, or null when the series does not report it.
    const QList<double> *values(DashMetric metric) const;

    // The metric over the `n` days ending `offset` days before the last date, clamped to the
    // data: base metrics summed, ratios from summed inputs, reach from the whole-window figures.
    // None when the metric is not reported, the window is empty or a denominator is 0.
    std::optional<double> total(DashMetric metric, int n, int offset = 0) const;
    // One value per day of that window, oldest first (each day's own ratio for a ratio metric);
    // all none when the metric is not reported.
    QList<std::optional<double>> daily(DashMetric metric, int n, int offset = 0) const;
    // (current − previous) ÷ |previous| × 100 of the totals over the last `n` days and the `n`
    // days before them; none when either is none or the previous total is 0.
    std::optional<double> deltaPct(DashMetric metric, int n) const;

    // Whether the series carries what the metric needs: a base metric its list, a ratio both
    // of its inputs' lists.
    virtual bool reports(DashMetric metric) const;
    // The numerator and denominator sums of a ratio metric over the day indexes [start, end).
    virtual RatioInputs ratioInputs(DashMetric metric, int start, int end) const;
    // The reach of a whole window of `n` days: offset 0 for the current window, `n` for the one
    // before it; none for any other offset or when the figure is missing.
    virtual std::optional<double> windowReach(int n, int offset) const = 0;
    // The sum of a base metric over the day indexes [start, end); none when not reported.
    virtual std::optional<double> sum(DashMetric metric, int start, int end) const;

    static std::optional<std::pair<DashMetric, DashMetric>> inputsOf(DashMetric metric) { return ::inputsOf(metric); }
    // Day-by-day sums of several series' base lists: a metric that none of them carries stays
    // unreported; a series without a carried list counts 0.
    static MetricValues add(int days, const QList<const MetricSeries *> &parts);
    // The base lists of a server reply's series object: for each base metric with a list under
    // its wire id, `days` numbers (non-numbers read 0, padded with 0, cut to `days`).
    static MetricValues parseBase(const QVariant &raw, int days);

    // The half-open day-index range of the window of `n` days ending `offset` days early.
    std::pair<int, int> range(int n, int offset) const;

protected:
    MetricSeries() = default;
    MetricSeries(MetricValues values, int dayCount) : series(std::move(values)), days(dayCount) {}
    MetricSeries(const MetricSeries &) = default;
    MetricSeries &operator=(const MetricSeries &) = default;

    // The metric over [start, end): a base metric's sum, or a ratio of its summed inputs.
    std::optional<double> value(DashMetric metric, int start, int end) const;
};

// One ad platform of a client as the dashboard reply carries it. A platform with an `error`
// failed to load: it is listed as failed and takes part in no sum, ratio, reach or report.
class PlatformSeries : public MetricSeries {
public:
    AdPlatform platform = AdPlatform::meta;
    std::optional<QString> error;
    std::optional<QString> warning;
    std::optional<QString> currency;
    // Unique reach of whole windows: "7", "30", "90" for the window ending on the last date,
    // "7p", "30p", "90p" for the one before it.
    std::optional<QHash<QString, double>> reachWindows;

    PlatformSeries() = default;
    PlatformSeries(MetricValues values, int dayCount, AdPlatform which) : MetricSeries(std::move(values), dayCount), platform(which) {}

    std::optional<double> windowReach(int n, int offset) const override;
};
