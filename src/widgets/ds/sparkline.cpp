/*
 * Turns a list of numbers into a line scaled to a box and strokes it, with an optional filled area
 * below. Both kinds of list share one drawing helper and, from two values on, one point
 * calculation; a shorter gap-free list gets a flat line instead. The widget only holds values,
 * colours and stroke width, and its points are worked out from the current size at each paint, so
 * a resize leaves nothing stale.
 */
#include "src/widgets/ds/sparkline.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

SparkValues withoutGaps(const QList<double> &values)
{
    SparkValues out;
    out.reserve(values.size());
    for (double v : values)
        out << v;
    return out;
}

void strokeAndFill(QPainter &painter, const QSizeF &box, const QPolygonF &line, const QColor &lineColor,
                   const std::optional<QColor> &fill, qreal strokeWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The size check matters for a gap-free list too: when its values are not finite it arrives
    // here without points, and constLast() needs at least one.
    if (fill && line.size() >= 2) {
        QPolygonF area = line;
        // The two bottom corners go in last point first, so the outline runs back to its start
        // without crossing itself.
        area << QPointF(line.constLast().x(), box.height()) << QPointF(line.constFirst().x(), box.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawPolygon(area);
    }
    painter.setPen(QPen(lineColor, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.restore();
}

} // namespace

QPolygonF SparklinePainter::points(const SparkValues &values, const QSizeF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    double lo = 0;
    double hi = 0;
    int present = 0;
    for (const std::optional<double> &v : values) {
        // NaN and infinity count as gaps, since either would spoil the range for every other
        // point.
        if (!v || !std::isfinite(*v))
            continue;
        lo = present ? std::min(lo, *v) : *v;
        hi = present ? std::max(hi, *v) : *v;
        ++present;
    }
    QPolygonF polygon;
    if (present < 2)
        return polygon;
    // Halves: values near the largest double keep a finite range.
    double range = hi / 2 - lo / 2;
    // Equal values leave a range of 0, which would divide 0 by 0 below; with 0.5 they all land at
    // h - 2.
    if (!(range > 0))
        range = 0.5;
    const qsizetype n = values.size();
    polygon.reserve(present);
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<double> &v = values[i];
        if (!v || !std::isfinite(*v))
            continue;
        // Two present values mean n is at least 2, so n - 1 is never 0. For 10, gap, 20 in a box
        // of 100 by 24, lo / 2 and range are both 5, and the points are (0, 22) and (100, 2).
        const qreal x = qreal(i) / qreal(n - 1) * w;
        const qreal y = h - 2 - (*v / 2 - lo / 2) / range * (h - 4);
        polygon << QPointF(x, y);
    }
    return polygon;
}

void SparklinePainter::paint(QPainter &painter, const QSizeF &box, const SparkValues &values, const QColor &line,
                             const std::optional<QColor> &fill, qreal strokeWidth)
{
    const QPolygonF polyline = points(values, box);
    if (polyline.size() < 2)
        return;
    strokeAndFill(painter, box, polyline, line, fill, strokeWidth);
}

QPolygonF SparklinePainter::points(const QList<double> &values, const QSizeF &box)
{
    if (values.size() < 2)
        return QPolygonF({QPointF(0, box.height() - 2), QPointF(box.width(), box.height() - 2)});
    return points(withoutGaps(values), box);
}

void SparklinePainter::paint(QPainter &painter, const QSizeF &box, const QList<double> &values, const QColor &line,
                             const std::optional<QColor> &fill, qreal strokeWidth)
{
    // The flat baseline of a short list is drawn without its fill.
    strokeAndFill(painter, box, points(values, box), line, values.size() >= 2 ? fill : std::nullopt, strokeWidth);
}

Sparkline::Sparkline(const SparkValues &values, const QColor &line, std::optional<QColor> fill, qreal strokeWidth,
                     QWidget *parent)
    : QWidget(parent), m_values(values), m_line(line), m_fill(fill), m_strokeWidth(strokeWidth)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Sparkline::setValues(const SparkValues &values)
{
    if (values == m_values)
        return;
    m_values = values;
    update();
}

void Sparkline::setColors(const QColor &line, std::optional<QColor> fill)
{
    m_line = line;
    m_fill = fill;
    update();
}

void Sparkline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    SparklinePainter::paint(p, size(), m_values, m_line, m_fill, m_strokeWidth);
}
