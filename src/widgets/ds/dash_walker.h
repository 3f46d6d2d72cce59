#pragma once

#include <QList>
#include <QPainterPath>
#include <QPolygonF>

class QPainter;
class QPen;

// Dashes measured along a path: each contour is walked from its start, and a dash covers the
// stretch from d to d + dash (cut at the contour's end) for d = 0, dash + gap, 2 × (dash + gap), …
// while d is less than the contour's length. Curves are walked along their flattened outline, so
// a rounded frame dashes round its corners.
namespace dash_walker {

QList<QPolygonF> dashes(const QPainterPath &path, qreal dash, qreal gap);
// Strokes the dashes of the path with the pen (its own dash pattern is ignored).
void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen, qreal dash, qreal gap);

} // namespace dash_walker
