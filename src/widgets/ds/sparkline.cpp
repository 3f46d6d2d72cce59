#include "src/widgets/ds/sparkline.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QPolygonF SparklinePainter::points(const QList<double> &values, const QSizeF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    if (values.size() < 2)
        return QPolygonF({QPointF(0, h - 2), QPointF(w, h - 2)});
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    double range = *hi - *lo;
    if (range < 1e-9)
        range = 1;
    const qsizetype n = values.size();
    QPolygonF polygon;
    for (qsizetype i = 0; i < n; ++i) {
        const qreal x = qreal(i) / qreal(n - 1) * w;
        const qreal y = h - 2 - (values[i] - *lo) / range * (h - 4);
        polygon << QPointF(x, y);
    }
    return polygon;
}

void SparklinePainter::paint(QPainter &painter, const QSizeF &box, const QList<double> &values, const QColor &line,
                             const std::optional<QColor> &fill, qreal strokeWidth)
{
    const QPolygonF polyline = points(values, box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (values.size() >= 2 && fill) {
        QPolygonF area = polyline;
        area << QPointF(box.width(), box.height()) << QPointF(0, box.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawPolygon(area);
    }
    painter.setPen(QPen(line, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(polyline);
    painter.restore();
}

Sparkline::Sparkline(const QList<double> &values, const QColor &line, std::optional<QColor> fill, qreal strokeWidth,
                     QWidget *parent)
    : QWidget(parent), m_values(values), m_line(line), m_fill(fill), m_strokeWidth(strokeWidth)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Sparkline::setValues(const QList<double> &values)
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
