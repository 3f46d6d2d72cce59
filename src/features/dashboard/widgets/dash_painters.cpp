#include "src/features/dashboard/widgets/dash_painters.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QList<QPointF> sparkPoints(const QList<std::optional<double>> &values, const QSizeF &box)
{
    QList<QPointF> points;
    std::optional<double> lo;
    std::optional<double> hi;
    int present = 0;
    for (const auto &v : values) {
        if (!v || !std::isfinite(*v))
            continue;
        ++present;
        lo = lo ? std::min(*lo, *v) : *v;
        hi = hi ? std::max(*hi, *v) : *v;
    }
    if (present < 2)
        return points;
    const double range = *hi == *lo ? 1.0 : *hi - *lo;
    const qsizetype n = values.size();
    const qreal w = box.width();
    const qreal h = box.height();
    for (qsizetype i = 0; i < n; ++i) {
        const auto &v = values.at(i);
        if (!v || !std::isfinite(*v))
            continue;
        points.append(QPointF(qreal(i) / qreal(n - 1) * w, h - 2 - (*v - *lo) / range * (h - 4)));
    }
    return points;
}

void paintSparkline(QPainter &painter, const QSizeF &box, const QList<std::optional<double>> &values, const QColor &line,
                    const std::optional<QColor> &fill)
{
    const QList<QPointF> points = sparkPoints(values, box);
    if (points.size() < 2)
        return;
    QPainterPath path(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill) {
        QPainterPath area = path;
        area.lineTo(points.last().x(), box.height());
        area.lineTo(points.first().x(), box.height());
        area.closeSubpath();
        painter.fillPath(area, *fill);
    }
    painter.setPen(QPen(line, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

QList<QLineF> dashHatchLines(const QSizeF &box)
{
    QList<QLineF> lines;
    const qreal w = box.width();
    const qreal h = box.height();
    for (qreal x0 = -h; x0 < w + h; x0 += 16)
        lines.append(QLineF(x0, h, x0 + h, 0));
    return lines;
}

void paintDashHatch(QPainter &painter, const QRectF &box, const QColor &background, const QColor &stripe)
{
    painter.save();
    painter.fillRect(box, background);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.setPen(QPen(stripe, 8 / 1.414, Qt::SolidLine, Qt::FlatCap));
    for (const QLineF &line : dashHatchLines(box.size()))
        painter.drawLine(line);
    painter.restore();
}

QList<QPainterPath> dashesAlong(const QPainterPath &path, qreal dash, qreal gap)
{
    QList<QPainterPath> dashes;
    if (dash <= 0 || dash + gap <= 0)
        return dashes;
    // Walk each contour (a subpath begins at a move) on its own.
    QList<QPainterPath> contours;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            contours.append(QPainterPath(QPointF(e.x, e.y)));
        } else if (e.isLineTo()) {
            contours.last().lineTo(e.x, e.y);
        } else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            contours.last().cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            i += 2;
        }
    }
    for (const QPainterPath &contour : std::as_const(contours)) {
        const qreal length = contour.length();
        if (length <= 0)
            continue;
        for (qreal d = 0; d < length; d += dash + gap) {
            const qreal end = std::min(d + dash, length);
            // Sample the piece finely enough to follow the corners.
            QPainterPath piece(contour.pointAtPercent(contour.percentAtLength(d)));
            const int steps = std::max(1, int(std::ceil((end - d) / 1.0)));
            for (int s = 1; s <= steps; ++s)
                piece.lineTo(contour.pointAtPercent(contour.percentAtLength(d + (end - d) * s / steps)));
            dashes.append(piece);
        }
    }
    return dashes;
}

QPainterPath dashedBorderOutline(const QSizeF &box)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), box), 12, 12);
    return outline;
}

void paintDashedBorder(QPainter &painter, const QSizeF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath &dash : dashesAlong(dashedBorderOutline(box), 5, 4))
        painter.drawPath(dash);
    painter.restore();
}

PaceGeometry paceGeometry(const QSizeF &box, qreal filledShare, qreal markPosition, qreal thickness)
{
    const qreal w = box.width();
    const qreal top = (box.height() - thickness) / 2;
    PaceGeometry g;
    g.track = QRectF(0, top, w, thickness);
    if (filledShare > 0)
        g.filled = QRectF(0, top, filledShare * w, thickness);
    g.mark = QRectF(markPosition * w - 1, 0, 2, box.height());
    return g;
}

void paintPace(QPainter &painter, const QSizeF &box, qreal filledShare, qreal markPosition, qreal thickness,
               const QColor &fill, const QColor &track, const QColor &mark)
{
    const PaceGeometry g = paceGeometry(box, filledShare, markPosition, thickness);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(g.track, thickness / 2, thickness / 2);
    if (g.filled) {
        painter.setBrush(fill);
        painter.drawRoundedRect(*g.filled, thickness / 2, thickness / 2);
    }
    painter.setBrush(mark);
    painter.drawRoundedRect(g.mark, 1, 1);
    painter.restore();
}
