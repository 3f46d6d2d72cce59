#pragma once

#include "src/widgets/ds/sparkline.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QSizeF>

#include <optional>
#include <utility>

class QPainter;
class QPen;

// The chart painters of the agent's visuals. Each draws into a box W × H (origin top left, y
// down), holds only the values and colours its view passes and reads no theme. Values are lists
// of optional numbers: a missing entry is a gap.
using VizValues = SparkValues;

namespace viz {

// The vertical scale of a line chart.
struct YRange {
    double lo = 0;
    double hi = 1;
    // y of a value in a box of height h: hi at the top, lo at the bottom.
    // Halves first: values near the largest double keep a finite span.
    qreal y(double v, qreal h) const
    {
        const double span = hi / 2 - lo / 2;
        return span > 0 ? h - (v / 2 - lo / 2) / span * h : h / 2;
    }
    bool operator==(const YRange &) const = default;
};

// From the present values: lo the minimum (0.85 × it when not negative), hi 1.05 × the maximum;
// 0 to 1 without values; a flat range is opened upwards.
YRange yRange(const VizValues &values);
// Horizontal position of point i among n: i / (n − 1) × w, or w / 2 for a single point.
qreal xAt(qsizetype i, qsizetype n, qreal w);
// The maximal runs of consecutive present values, as first and last index.
QList<std::pair<qsizetype, qsizetype>> runs(const VizValues &values);
// The line through the present values (positions among `count` points, default the values'
// own count); a gap starts a new sub-path. Straight segments.
QPainterPath linePath(const VizValues &values, const QSizeF &box, const YRange &range, std::optional<qsizetype> count = {});
// The four grid lines at y = f × (h − 1) + 0.5 for f = 0, 1/3, 2/3, 1.
void paintGrid(QPainter &painter, const QSizeF &box, const QColor &grid);
// Strokes the path as dashes (each contour walked from its start).
void dashed(QPainter &painter, const QPainterPath &path, const QPen &pen, qreal dash = 4, qreal gap = 4);
// The hovered index for a pointer x over a plot of width w with n points, or none without points.
std::optional<int> hoverIndex(qreal x, qreal w, qsizetype n);

} // namespace viz

// This period's line with its filled area over the previous period's dashed line, on a grid;
// the hover guide and dot are a separate overlay so a pointer move need not redraw the series.
struct TrendLinePainter {
    VizValues current;
    VizValues previous;
    QColor line;
    QColor fill;
    QColor previousColor;
    QColor grid;
    std::optional<int> hovered;
    QColor dot;

    // One scale for both periods.
    viz::YRange range() const;
    // The filled areas: one closed shape per run of present current values.
    QPainterPath area(const QSizeF &box) const;
    void paint(QPainter &painter, const QSizeF &box) const;
    void paintSeries(QPainter &painter, const QSizeF &box) const;
    void paintHover(QPainter &painter, const QSizeF &box) const;
};

// Stacked areas, one per series in order; hidden series add nothing but keep the scale.
struct StackedAreaPainter {
    QList<VizValues> series;
    QList<QColor> colors;
    QList<bool> visible;
    QColor grid;
    QColor outline;

    // The top of the scale: 1.08 × the largest stacked sum of all series (hidden ones included),
    // or 1 when that sum is 0. Positions past a short series count 0.
    double top() const;
    // Each series' closed area (top line forward, base backward) in a box.
    QList<QPolygonF> areas(const QSizeF &box) const;
    void paint(QPainter &painter, const QSizeF &box) const;

    bool operator==(const StackedAreaPainter &) const = default;
};

// One dashed line through the middle of the box: dashes 3, gaps 3, 1 wide.
struct DashedLinePainter {
    QColor color;
    bool vertical = false;
    void paint(QPainter &painter, const QSizeF &box) const;
};
