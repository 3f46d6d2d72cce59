#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

// The kit's sparkline, hatch and dash walker as the dashboard uses them.
// Sparkline: one point per present day, x spread over the whole list (absent days keep their
// place), y between the smallest and largest present value with 2 pixels clear at top and
// bottom (a flat series lies 2 pixels above the bottom). Fewer than two present values: none.
QList<QPointF> sparkPoints(const QList<std::optional<double>> &values, const QSizeF &box);
// The line 1.5 wide with round joins and ends; with a fill, the area under it first.
void paintSparkline(QPainter &painter, const QSizeF &box, const QList<std::optional<double>> &values,
                    const QColor &line, const std::optional<QColor> &fill);

// The dashboard's hatch: 45° stripes rising to the right, 16 pixels apart along x, as wide as
// the gaps between them, clipped to the box. The stripe centre lines of a box.
QList<QLineF> dashHatchLines(const QSizeF &box);
void paintDashHatch(QPainter &painter, const QRectF &box, const QColor &background, const QColor &stripe);

// Dashes walked along a path from its start: a dash of `dash` at every `dash + gap`, the last
// one cut at the path's end. Each subpath (contour) is walked from its own start.
QList<QPainterPath> dashesAlong(const QPainterPath &path, qreal dash, qreal gap);
// The add tile's outline: the box rounded 12, dashes 5 long every 9, stroked 1.5 wide.
QPainterPath dashedBorderOutline(const QSizeF &box);
void paintDashedBorder(QPainter &painter, const QSizeF &box, const QColor &color);

// The pacing bar of every pacing and goal row: the track and the filled share, `thickness` high and
// centred, and, when a position is given, a mark 2 wide over the full height there (centred on
// the edge at 0 or 1, half of it outside).
struct PaceGeometry {
    QRectF track;
    std::optional<QRectF> filled;
    std::optional<QRectF> mark;
};
PaceGeometry paceGeometry(const QSizeF &box, qreal filledShare, std::optional<qreal> markPosition, qreal thickness);
void paintPace(QPainter &painter, const QSizeF &box, qreal filledShare, std::optional<qreal> markPosition, qreal thickness,
               const QColor &fill, const QColor &track, const QColor &mark);
