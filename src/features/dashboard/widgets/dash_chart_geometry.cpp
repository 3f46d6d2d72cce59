/*
 * Turns the chart's day values into axis scales and places days, values, pins and cards in plot
 * coordinates, where x grows to the right and y grows downwards from the plot's top. scalesOf
 * comes first, since axisLabels takes the scale it builds and yAt a top value. xAt,
 * dateLabelFraction and hoverIndex share one spacing, n − 1 equal steps across the width, so a
 * change to one must reach the others. The functions keep no state.
 */
#include "src/features/dashboard/widgets/dash_chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace dash_chart {

namespace {
// Skips missing days and also NaN or infinity, which would otherwise enter the scale.
void addPresent(QList<double> &into, const DashValues &values)
{
    for (const auto &v : values) {
        if (v && std::isfinite(*v))
            into.append(*v);
    }
}
} // namespace

Scales scalesOf(const DashChartData &data)
{
    Scales s;
    const bool hasSecondary = data.secondary && data.secondaryValues;
    s.shared = hasSecondary && axisUnit(*data.secondary) == axisUnit(data.metric);
    s.dual = hasSecondary && !s.shared;
    QList<double> primary;
    addPresent(primary, data.values);
    if (data.compare)
        addPresent(primary, *data.compare);
    // A second metric in the same unit joins the pool, so the one axis is computed from both
    // series and any previous period.
    if (s.shared)
        addPresent(primary, *data.secondaryValues);
    s.primary = AxisScale::of(primary, data.metric);
    if (s.shared) {
        s.secondary = s.primary;
    } else if (s.dual) {
        QList<double> second;
        addPresent(second, *data.secondaryValues);
        s.secondary = AxisScale::of(second, *data.secondary);
    }
    return s;
}

QStringList axisLabels(const AxisScale &scale, DashMetric metric, const QString &currency)
{
    const bool whole = std::floor(scale.step) == scale.step;
    QStringList labels;
    for (int i = 0; i <= 4; ++i)
        labels << format(metric, scale.top - i * scale.step, {.currency = currency, .compact = true, .whole = whole});
    return labels;
}

qreal axisLabelTop(int index, qreal height)
{
    return index * height / 4 - 7;
}

QList<int> dateLabelIndices(int n)
{
    QList<int> indices;
    const int count = n > 7 ? 6 : n;
    if (count < 2)
        return indices;
    // For n = 30 the step is 29 / 5 = 5.8 days, which rounds to 0, 6, 12, 17, 23 and 29: the first
    // and last day are both labelled.
    for (int i = 0; i < count; ++i)
        indices << int(std::lround(double(i) / (count - 1) * (n - 1)));
    return indices;
}

qreal dateLabelFraction(int index, int n)
{
    return n < 2 ? 0 : qreal(index) / (n - 1);
}

qreal xAt(int index, int n, qreal width)
{
    return n < 2 ? 0 : qreal(index) / (n - 1) * width;
}

qreal yAt(double value, double top, qreal height)
{
    return top > 0 ? height - value / top * height : height;
}

std::optional<int> hoverIndex(qreal x, qreal width, int n)
{
    if (n < 1)
        return std::nullopt;
    if (width <= 0 || n < 2)
        return 0;
    // With 7 days on a width of 300 the days stand 50 apart, so x = 80 gives 1.6 and picks day 2.
    const int i = int(std::lround(x / width * (n - 1)));
    return std::clamp(i, 0, n - 1);
}

QList<std::pair<int, int>> runsOf(const DashValues &values)
{
    QList<std::pair<int, int>> runs;
    int start = -1;
    for (int i = 0; i < values.size(); ++i) {
        const bool present = values.at(i) && std::isfinite(*values.at(i));
        if (present && start < 0)
            start = i;
        if (!present && start >= 0) {
            runs.append({start, i - 1});
            start = -1;
        }
    }
    // A run that reaches the last day meets no missing value to close it. Values 5, none, 7, 8
    // give (0, 0) and (2, 3).
    if (start >= 0)
        runs.append({start, int(values.size()) - 1});
    return runs;
}

qreal rightInset(bool dual)
{
    return dual ? 4 : 14;
}

QRectF plotRect(const QSizeF &size, bool dual, qreal plotHeight)
{
    const qreal left = kInsetLeft + kAxisWidth;
    const qreal right = rightInset(dual) + (dual ? kAxisWidth : 0);
    return QRectF(left, kInsetTop, std::max<qreal>(0, size.width() - left - right), plotHeight);
}

QRectF pinRect(int index, int n, qreal width, qreal height)
{
    const qreal x = xAt(index, n, width);
    return QRectF(x - 10, height + 11 - 20, 20, 20);
}

qreal tooltipLeft(qreal x, qreal width, qreal tooltipWidth)
{
    const qreal right = x + 12;
    const qreal left = x - 12 - tooltipWidth;
    const bool fitsRight = right + tooltipWidth <= width;
    if (x <= 0.7 * width && fitsRight)
        return right;
    if (left >= 0)
        return left;
    if (fitsRight)
        return right;
    // Room on neither side: centred on the line, kept within the plot as far as it goes.
    return std::clamp(x - tooltipWidth / 2, 0.0, std::max(0.0, width - tooltipWidth));
}

qreal annotationLeft(qreal x, qreal width, qreal annotationWidth)
{
    // Width 600 and a card 280 wide: x = 300 gives 160, while x = 500 gives 600 − 100 − 280 = 220,
    // so the card ends at the event's x.
    if (width > 0 && x / width <= 0.75)
        return std::max<qreal>(0, x - 140);
    return width - std::max<qreal>(0, width - x) - annotationWidth;
}

} // namespace dash_chart
