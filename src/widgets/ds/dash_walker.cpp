/*
 * Cuts the outline of a path into separate polylines, one per dash, and strokes them one by one.
 * Each subpath is flattened to a polygon and given a running table of distances at its vertices;
 * the cutting helper turns a start and end distance into points by looking them up in that table.
 * The dash phase starts afresh on each subpath.
 */
#include "src/widgets/ds/dash_walker.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace dash_walker {

namespace {

// The part of a polyline between the distances `from` and `to` along it; `lengths` holds the
// distance at each vertex.
QPolygonF piece(const QPolygonF &line, const QList<qreal> &lengths, qreal from, qreal to)
{
    QPolygonF out;
    const qsizetype n = line.size();
    auto pointAt = [&](qreal d, qsizetype &segment) {
        // Stops at the last segment at most, so segment + 1 stays a valid vertex even when
        // rounding puts d past the end.
        while (segment + 1 < n - 1 && lengths[segment + 1] < d)
            ++segment;
        const qreal span = lengths[segment + 1] - lengths[segment];
        // Repeated points give a segment of length 0; t = 0 avoids dividing by it.
        const qreal t = span > 0 ? (d - lengths[segment]) / span : 0;
        return QLineF(line[segment], line[segment + 1]).pointAt(std::clamp<qreal>(t, 0, 1));
    };
    qsizetype segment = 0;
    out << pointAt(from, segment);
    // Keeps the corners inside the dash: on a square of side 10, a dash from 8 to 14 gets the
    // vertex at 10 between its two ends.
    for (qsizetype i = segment + 1; i < n - 1 && lengths[i] < to; ++i)
        out << line[i];
    qsizetype end = segment;
    out << pointAt(to, end);
    return out;
}

} // namespace

QList<QPolygonF> dashes(const QPainterPath &path, qreal dash, qreal gap)
{
    QList<QPolygonF> out;
    if (dash <= 0)
        return out;
    // A negative gap counts as 0, so the period is at least dash, which is above 0 here, and the
    // loop over k ends.
    const qreal period = dash + std::max<qreal>(0, gap);
    for (const QPolygonF &contour : path.toSubpathPolygons()) {
        if (contour.size() < 2)
            continue;
        QList<qreal> lengths;
        lengths.reserve(contour.size());
        lengths << 0;
        for (qsizetype i = 1; i < contour.size(); ++i)
            lengths << lengths.constLast() + QLineF(contour[i - 1], contour[i]).length();
        const qreal total = lengths.constLast();
        for (int k = 0;; ++k) {
            const qreal d = k * period;
            if (d >= total)
                break;
            // With length 25, dash 6 and gap 4 the dashes are 0–6, 10–16 and 20–25, the last one
            // cut.
            out << piece(contour, lengths, d, std::min(d + dash, total));
        }
    }
    return out;
}

void stroke(QPainter &painter, const QPainterPath &path, const QPen &pen, qreal dash, qreal gap)
{
    QPen solid = pen;
    // A patterned pen would break each dash up again.
    solid.setStyle(Qt::SolidLine);
    painter.save();
    painter.setPen(solid);
    painter.setBrush(Qt::NoBrush);
    for (const QPolygonF &piece : dashes(path, dash, gap))
        painter.drawPolyline(piece);
    painter.restore();
}

} // namespace dash_walker
