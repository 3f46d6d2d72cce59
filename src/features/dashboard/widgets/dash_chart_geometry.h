#pragma once

#include "src/features/dashboard/controllers/home_dashboard_controller.h"
#include "src/features/dashboard/models/dash_metric.h"

#include <QDate>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

using DashValues = QList<std::optional<double>>;

// What the dashboard chart shows: the primary metric over the range, optionally the previous
// period, a second metric and the event pins. A new value replaces the chart's whole input.
struct DashChartData {
    DashMetric metric = DashMetric::revenue;
    DashValues values;          // one a day, oldest first
    QList<QDate> dates;
    QString currency;
    std::optional<DashValues> compare{};
    std::optional<QList<QDate>> compareDates{};
    std::optional<DashMetric> secondary{};
    std::optional<DashValues> secondaryValues{};
    QList<ChartEvent> events{};
    qreal height = 260;
    std::function<void(const ChartEvent &)> onEvent{};
};

// The chart's scales and its pure geometry, apart from any widget so that tests can check them.
namespace dash_chart {

inline constexpr qreal kAxisWidth = 52;
inline constexpr qreal kInsetLeft = 6;
inline constexpr qreal kInsetTop = 4;
inline constexpr qreal kInsetBottom = 12;
inline constexpr qreal kGap = 14;
inline constexpr qreal kDateStrip = 18;

struct Scales {
    AxisScale primary;
    std::optional<AxisScale> secondary; // none without a second metric and its values
    bool shared = false;                // the second metric shares the primary axis
    bool dual = false;                  // the second metric has an axis of its own, on the right
};
Scales scalesOf(const DashChartData &data);

// Five labels from the top: top − i × step in the metric's compact format.
QStringList axisLabels(const AxisScale &scale, DashMetric metric, const QString &currency);
// The top of axis label i on a plot of `height`.
qreal axisLabelTop(int index, qreal height);

// The day indexes the date strip labels: six for more than seven days, else every day; none
// for fewer than two.
QList<int> dateLabelIndices(int n);
// Where a label stands across the strip: its day's share of the range (0 for fewer than 2 days).
qreal dateLabelFraction(int index, int n);

qreal xAt(int index, int n, qreal width);
qreal yAt(double value, double top, qreal height);
// The day under a pointer x on a plot of `width`: the nearest, clamped; none without days.
std::optional<int> hoverIndex(qreal x, qreal width, int n);

// The maximal runs of present values, as (first, last) day indexes.
QList<std::pair<int, int>> runsOf(const DashValues &values);

// The right inset of the layout: 4 when there is a right axis, else 14.
qreal rightInset(bool dual);
// The plot's box in a chart of `size`.
QRectF plotRect(const QSizeF &size, bool dual, qreal plotHeight);

// A pin's box in plot coordinates: centred on its day, its bottom 11 below the plot's bottom.
QRectF pinRect(int index, int n, qreal width, qreal height);
// The tooltip's left edge for a hovered x: 12 to the right, or 12 to the left past 0.7 × width or
// where it would leave the plot on the right; never past the plot's edges while it fits.
qreal tooltipLeft(qreal x, qreal width, qreal tooltipWidth);
// The annotation's left edge in plot coordinates for an event at x: max(0, x − 140) up to
// 0.75 × width; further right its right edge stands max(0, width − x) from the plot's right.
qreal annotationLeft(qreal x, qreal width, qreal annotationWidth);

} // namespace dash_chart
