#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"

#include <QPixmap>
#include <QRectF>
#include <QSet>

namespace item_keys { class SegmentCursor; }

// The drawing of "trend" (see TrendView).
class TrendDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    // The plot's box for the drawing's size.
    void place();
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    std::optional<int> hoveredIndex() const { return m_hovered; }
    QString caption() const;
    // The plot's box in the view, the tooltip's box for the hovered point, and its two lines.
    QRectF plotRect() const { return m_plot; }
    QRectF tooltipRect() const;
    QStringList tooltipLines() const;
    // x of each drawn event marker, in plot coordinates.
    QList<qreal> markerXs() const;

    static constexpr qreal plotHeight = 160;

protected:
    struct Event {
        QString date;
        QString label;
    };
    void settle() override { m_hovered.reset(); }
    qreal headerHeight(qreal contentWidth) const;
    // The panel and header under the series, then the series, then what lies over them.
    void paintUnder(QPainter &p, const VizPalette &palette) const;
    void paintSeries(QPainter &p, const VizPalette &palette) const;
    void paintOver(QPainter &p, const VizPalette &palette) const;
    void paintHeader(QPainter &p, const QRectF &box, const VizPalette &palette) const;
    void paintTooltip(QPainter &p, const VizPalette &palette) const;
    TrendLinePainter painter(const VizPalette &palette) const;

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
};

// "trend": one metric this period against the previous one, with a hover read-out and event
// markers.
class TrendView : public ChartViewOf<TrendDrawing> {
    Q_OBJECT
public:
    explicit TrendView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    // Sets the hovered point as a pointer at x over the plot would (none clears it).
    void hoverAt(std::optional<qreal> plotX);

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPixmap m_series; // the painted series, reused while only the hover moves
    QString m_seriesKey;
};

// The drawing of "trend_by_platform" (see TrendByPlatformView).
class TrendByPlatformDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    // The chips and the plot for the drawing's size.
    void place();
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    const QSet<QString> &hidden() const { return m_hidden; }
    QList<QRectF> chipRects() const { return m_chips; }
    StackedAreaPainter painter(const VizPalette &palette) const;
    QRectF plotRect() const { return m_plot; }
    // The shown opacity of a series' chip (0.4 hidden, 1 shown, moving in between).
    qreal chipOpacity(int index) const;

protected:
    struct Series {
        QString platform;
        VizValues values;
        std::optional<double> total;
    };
    void settle() override { m_fadeT = 1; }
    QList<QRectF> layoutChips(qreal width) const;
    QString chipTotal(const Series &s) const;
    // The chips and axis labels; the areas between them are painted by the caller.
    void paintChips(QPainter &p, const VizPalette &palette) const;
    void paintLabels(QPainter &p, const VizPalette &palette) const;

    QList<Series> m_series;
    QStringList m_dates;
    QString m_unit;
    QString m_currency;
    QSet<QString> m_hidden;
    QList<QRectF> m_chips;
    QRectF m_plot;
    QList<qreal> m_opacityFrom;
    QList<qreal> m_opacityTo;
    qreal m_fadeT = 1;
};

// "trend_by_platform": one metric as stacked platform areas; a chip per platform hides and
// shows its area without changing the scale. The chips are one Tab stop: Left and Right move the
// ring over them, Return or Space hides or shows the platform under it.
class TrendByPlatformView : public ChartViewOf<TrendByPlatformDrawing> {
    Q_OBJECT
public:
    explicit TrendByPlatformView(QWidget *parent = nullptr);
    ~TrendByPlatformView() override;
    void setVisual(const AgentVisual &visual) override;

    // Hides the platform's area, or shows it again.
    void toggle(const QString &platform);
    StackedAreaPainter painter() const { return TrendByPlatformDrawing::painter(VizPalette::of(this)); }
    // The chip under the keyboard's ring (-1 while the view has not the keyboard).
    int ringedChip() const;

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class QVariantAnimation *m_fade;
    item_keys::SegmentCursor *m_keys;
    // The stacked areas as last painted: filling them is the costly part of a frame, and a
    // scroll repaints the view many times over without a change.
    QPixmap m_plotCache;
    StackedAreaPainter m_plotCacheOf;
    QSizeF m_plotCacheSize;
};

// The drawing of "trend_multiples" (see TrendMultiplesView).
class TrendMultiplesDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    static int columnsFor(qreal width) { return width >= 380 ? 2 : 1; }
    QList<QRectF> tileRects() const;

protected:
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

// "trend_multiples": small tiles, one metric each, with a spark line.
class TrendMultiplesView : public ChartViewOf<TrendMultiplesDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
};
