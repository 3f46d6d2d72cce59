#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

// A line chart without axes. Pure geometry, so tests can check the points.
class SparklinePainter {
public:
    // The polyline for the values in a box: x spread evenly from 0 to W, y from H − 2 (lowest)
    // to 2 (highest). Fewer than two values give the flat line at H − 2.
    static QPolygonF points(const QList<double> &values, const QSizeF &box);
    static void paint(QPainter &painter, const QSizeF &box, const QList<double> &values, const QColor &line,
                      const std::optional<QColor> &fill, qreal strokeWidth);
};

class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(const QList<double> &values, const QColor &line, std::optional<QColor> fill = std::nullopt,
              qreal strokeWidth = 1.5, QWidget *parent = nullptr);

    void setValues(const QList<double> &values);
    void setColors(const QColor &line, std::optional<QColor> fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
    QColor m_line;
    std::optional<QColor> m_fill;
    qreal m_strokeWidth;
};
