/*
 * Draws the dashboard's sparklines, hatching, dashed outline and pacing bars with the caller's
 * painter, keeping no state between calls. The dashed border and the pacing bar first compute
 * their shapes from the box size, with the origin at its top left, and then draw them. Curve
 * points, stripes and dash splitting come from the shared painters, with the dashboard's measures
 * fixed here.
 */
#include "src/features/dashboard/widgets/dash_painters.h"

#include "src/widgets/ds/dash_walker.h"
#include "src/widgets/ds/hatch_painter.h"
#include "src/widgets/ds/sparkline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QList<QPointF> sparkPoints(const QList<std::optional<double>> &values, const QSizeF &box)
{
    return SparklinePainter::points(values, box);
}

void paintSparkline(QPainter &painter, const QSizeF &box, const QList<std::optional<double>> &values, const QColor &line,
                    const std::optional<QColor> &fill)
{
    SparklinePainter::paint(painter, box, values, line, fill, 1.5);
}

// Each line climbs as far as it runs, which gives the 45° slope: a start of 16 in a box 40 high
// runs from (16, 40) to (56, 0).
QList<QLineF> dashHatchLines(const QSizeF &box)
{
    QList<QLineF> lines;
    for (qreal x0 : HatchPainter::stripeStarts(box, 16))
        lines.append(QLineF(x0, box.height(), x0 + box.height(), 0));
    return lines;
}

// The stripe width is measured across the stripe: 8 pixels along x at 45° is 8 / 1.414, about
// 5.66, half of the 16 pixel step.
void paintDashHatch(QPainter &painter, const QRectF &box, const QColor &background, const QColor &stripe)
{
    HatchPainter(background, stripe, 8 / 1.414, 16).paint(painter, box);
}

QList<QPainterPath> dashesAlong(const QPainterPath &path, qreal dash, qreal gap)
{
    QList<QPainterPath> out;
    for (const QPolygonF &piece : dash_walker::dashes(path, dash, gap)) {
        QPainterPath p;
        p.addPolygon(piece);
        out.append(p);
    }
    return out;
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
    // The dashes are already cut, so the pen is solid. Flat caps keep them 5 long; caps reaching
    // 0.75 past each end would narrow the gaps from 4 to 2.5.
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath &dash : dashesAlong(dashedBorderOutline(box), 5, 4))
        painter.drawPath(dash);
    painter.restore();
}

// A box 200 by 10 with thickness 4, share 0.5 and mark 0.25 gives a track at y 3, a fill 100 wide
// and a mark from x 49 to 51. Shares are not clamped, so one above 1 runs past the track.
PaceGeometry paceGeometry(const QSizeF &box, qreal filledShare, std::optional<qreal> markPosition, qreal thickness)
{
    const qreal w = box.width();
    const qreal top = (box.height() - thickness) / 2;
    PaceGeometry g;
    g.track = QRectF(0, top, w, thickness);
    if (filledShare > 0)
        g.filled = QRectF(0, top, filledShare * w, thickness);
    if (markPosition)
        g.mark = QRectF(*markPosition * w - 1, 0, 2, box.height());
    return g;
}

void paintPace(QPainter &painter, const QSizeF &box, qreal filledShare, std::optional<qreal> markPosition, qreal thickness,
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
    // The mark comes last so that it stays visible over both the fill and the track.
    if (g.mark) {
        painter.setBrush(mark);
        painter.drawRoundedRect(*g.mark, 1, 1);
    }
    painter.restore();
}
