#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"

#include <QPixmap>
#include <QRectF>
#include <QSet>

// "trend": one metric this period against the previous one, with a hover read-out and event
// markers.
class TrendView : public ChartView {
    Q_OBJECT
public:
    explicit TrendView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    std::optional<int> hoveredIndex() const { return m_hovered; }
    // Sets the hovered point as a pointer at x over the plot would (none clears it).
    void hoverAt(std::optional<qreal> plotX);
    QString caption() const;
    // The plot's box in the view, the tooltip's box for the hovered point, and its two lines.
    QRectF plotRect() const { return m_plot; }
    QRectF tooltipRect() const;
    QStringList tooltipLines() const;
    // x of each drawn event marker, in plot coordinates.
    QList<qreal> markerXs() const;

    static constexpr qreal plotHeight = 160;

protected:
    qreal measure(qreal width) const override;
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Event {
        QString date;
        QString label;
    };
    qreal headerHeight(qreal contentWidth) const;
    void paintHeader(QPainter &p, const QRectF &box) const;
    void paintTooltip(QPainter &p) const;
    TrendLinePainter painter() const;

    QString m_label;
    QString m_windowLabel;
    bool m_cumulative = false;
    std::optional<double> m_total;
    std::optional<double> m_deltaPct;
    QString m_tone;
    QString m_unit;
    QString m_currency;
    QStringList m_dates;
    VizValues m_current;
    VizValues m_prior;
    QList<Event> m_events;

    std::optional<int> m_hovered;
    QRectF m_plot;
    QPixmap m_series; // the painted series, reused while only the hover moves
    QString m_seriesKey;
};

// "trend_by_platform": one metric as stacked platform areas; a chip per platform hides and
// shows its area without changing the scale.
class TrendByPlatformView : public ChartView {
    Q_OBJECT
public:
    explicit TrendByPlatformView(QWidget *parent = nullptr);
    ~TrendByPlatformView() override;
    void setVisual(const AgentVisual &visual) override;

    // Hides the platform's area, or shows it again.
    void toggle(const QString &platform);
    const QSet<QString> &hidden() const { return m_hidden; }
    QList<QRectF> chipRects() const { return m_chips; }
    StackedAreaPainter painter() const;
    QRectF plotRect() const { return m_plot; }
    // The shown opacity of a series' chip (0.4 hidden, 1 shown, moving in between).
    qreal chipOpacity(int index) const;

protected:
    qreal measure(qreal width) const override;
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Series {
        QString platform;
        VizValues values;
        std::optional<double> total;
    };
    QList<QRectF> layoutChips(qreal width) const;
    QString chipTotal(const Series &s) const;

    QList<Series> m_series;
    QStringList m_dates;
    QString m_unit;
    QString m_currency;
    QSet<QString> m_hidden;
    QList<QRectF> m_chips;
    QRectF m_plot;
    QList<qreal> m_opacityFrom;
    QList<qreal> m_opacityTo;
    class QVariantAnimation *m_fade;
    qreal m_fadeT = 1;
    // The stacked areas as last painted: filling them is the costly part of a frame, and a
    // scroll repaints the view many times over without a change.
    QPixmap m_plotCache;
    StackedAreaPainter m_plotCacheOf;
    QSizeF m_plotCacheSize;
};

// "trend_multiples": small tiles, one metric each, with a spark line.
class TrendMultiplesView : public ChartView {
    Q_OBJECT
public:
    explicit TrendMultiplesView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    static int columnsFor(qreal width) { return width >= 380 ? 2 : 1; }
    QList<QRectF> tileRects() const;

protected:
    qreal measure(qreal width) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Panel {
        QString label;
        std::optional<double> value;
        QString unit;
        std::optional<double> deltaPct;
        QString tone;
        VizValues values;
    };
    qreal tileHeight() const;
    QList<QRectF> tilesFor(qreal width) const;

    QList<Panel> m_panels;
    QString m_currency;
};
