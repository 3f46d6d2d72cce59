#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

// One value a day, oldest first; a missing day is a gap.
using SparkValues = QList<std::optional<double>>;

// A line chart without axes. Pure geometry, so tests can check the points.
//
// Points spread evenly across the width by their index among all days (missing ones counted),
// scaled between the smallest and largest present value with 2 pixels kept clear at the top and
// the bottom. A missing day leaves its place empty and the line runs straight across it.
class SparklinePainter {
public:
    // The points of the present days; none when fewer than two days are present.
    static QPolygonF points(const SparkValues &values, const QSizeF &box);
    // Draws nothing for fewer than two present days. A fill colour fills the area under the line
    // first, down to the bottom edge between the first and the last point.
    static void paint(QPainter &painter, const QSizeF &box, const SparkValues &values, const QColor &line,
                      const std::optional<QColor> &fill, qreal strokeWidth);

    // Without gaps. Fewer than two values give the flat line at H − 2 (a trend with nothing to
    // show still draws its baseline).
    static QPolygonF points(const QList<double> &values, const QSizeF &box);
    static void paint(QPainter &painter, const QSizeF &box, const QList<double> &values, const QColor &line,
                      const std::optional<QColor> &fill, qreal strokeWidth);
};

class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(const SparkValues &values, const QColor &line, std::optional<QColor> fill = std::nullopt,
              qreal strokeWidth = 1.5, QWidget *parent = nullptr);

    void setValues(const SparkValues &values);
    void setColors(const QColor &line, std::optional<QColor> fill);
    const SparkValues &values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SparkValues m_values;
    QColor m_line;
    std::optional<QColor> m_fill;
    qreal m_strokeWidth;
};
