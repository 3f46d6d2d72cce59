#pragma once

#include "src/features/dashboard/widgets/dash_chart_geometry.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_tokens.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;
class QVariantAnimation;

// Paints the chart's series into a plot (gridlines, event lines, the area and line of the primary
// metric, the dashed previous period, the second metric); a plain class so the chart can cache
// what it paints and tests can paint it into an image.
//
//   ┌──────────────── plot W × H ────────────────┐  five gridlines at H × i ÷ 4
//   │      ┆ (event lines, dashed)                │
//   │   ╱‾‾‾╲___╱‾‾ primary (area under it)       │  runs break at missing days
//   │  - - - - - - previous period (dashes 4/4)   │
//   └─────────────────────────────────────────────┘
struct DashChartSeries {
    DashValues values;
    std::optional<DashValues> compare;
    std::optional<DashValues> secondaryValues;
    double top = 4;
    std::optional<double> secondaryTop;
    bool dark = false;
    QList<int> eventIndexes;

    bool operator==(const DashChartSeries &) const = default;
};
void paintDashChartSeries(QPainter &painter, const QSizeF &plot, const DashChartSeries &series);

// What the chart shows for the hovered day.
struct DashChartHover {
    int index = 0;
    QPointF point;                      // the primary value's point in plot coordinates
    std::optional<QPointF> secondaryPoint;
    const DashChartData *data = nullptr;
    std::optional<ChartEvent> event;    // the event of that day, if any
};

// The chart's overlay: the hover dots, the tooltip and the annotation of a selected pin. The
// chart draws them through this hook, so a page can give them a look of its own; the base draws
// the standard ones. Overlays paint over the cached series and never repaint it.
class DashChartOverlay {
public:
    virtual ~DashChartOverlay() = default;
    // A circle 9 across in the surface colour with a 2-pixel ring in the series colour.
    virtual void paintDot(QPainter &painter, const QPointF &centre, const QColor &series, const DashTokens &tokens) const;
    virtual QSizeF tooltipSize(const DashChartHover &hover) const;
    virtual void paintTooltip(QPainter &painter, const QRectF &box, const DashChartHover &hover, const DashTokens &tokens) const;
    // The card for a selected event; `close` clears the selection, `act` clears it and runs the
    // chart's event action.
    virtual QWidget *createAnnotation(const ChartEvent &event, const DashChartData &data, std::function<void()> close,
                                      std::function<void()> act, QWidget *parent) const;
};

// A pin under the plot for one event: an anomaly (filled in the anomaly accent with the sparkles
// glyph) or a change (the platform's logo, or a flag). Hovering grows it to 1.1 and shows its
// label; a tap toggles the selection.
class DashChartPin : public DashControl {
    Q_OBJECT
public:
    DashChartPin(const ChartEvent &event, bool selected, Action onTap, QWidget *parent = nullptr);
    const ChartEvent &event() const { return m_event; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal growth() const { return m_growth; }
    QSize naturalSize() const override { return QSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChartEvent m_event;
    bool m_selected;
    qreal m_growth = 1.0;
    QVariantAnimation *m_grow;
};

// The home dashboard's time-series chart: the primary metric as a filled line, optionally the
// previous period dashed and a second metric on the shared axis or an axis of its own, pins for
// events under the plot, a crosshair with dots and a tooltip on hover and an annotation card for
// a selected pin. The series are painted once into a cache and repainted only when the values,
// the scales, the brightness, the event count or the size change; the pointer only moves the
// overlay, and a move within the same day changes nothing.
class DashChart : public QWidget {
    Q_OBJECT
public:
    explicit DashChart(DashChartData data, QWidget *parent = nullptr);
    ~DashChart() override;

    // New input; another metric or another number of days clears the hover and the selection.
    void setData(DashChartData data);
    const DashChartData &data() const { return m_data; }
    const dash_chart::Scales &scales() const { return m_scales; }

    void setOverlay(std::shared_ptr<const DashChartOverlay> overlay);

    std::optional<int> hovered() const { return m_hover; }
    const std::optional<ChartEvent> &selected() const { return m_selected; }
    // Moves the hover to a pointer x in the plot (what a mouse move does); none clears it.
    void hoverAt(std::optional<qreal> plotX);
    // Selects the event or, when it is the selected one, clears the selection.
    void toggle(const ChartEvent &event);
    void clearSelection();

    QRectF plotRect() const;
    QList<DashChartPin *> pins() const { return m_pins; }
    QWidget *annotation() const { return m_annotation; }
    // How often the series were painted into the cache (for tests and benchmarks).
    int seriesPaints() const { return m_seriesPaints; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildPins();
    void placePins();
    void showAnnotation();
    void ensureSeriesCache();
    DashChartSeries seriesInputs() const;
    std::optional<DashChartHover> hoverState() const;
    QRectF tooltipRect(const DashChartHover &hover) const;
    QRect overlayRect(int index) const;

    DashChartData m_data;
    dash_chart::Scales m_scales;
    std::shared_ptr<const DashChartOverlay> m_overlay;
    std::optional<int> m_hover;
    std::optional<ChartEvent> m_selected;
    QList<DashChartPin *> m_pins;
    QPointer<QWidget> m_annotation;

    QPixmap m_cache;
    std::optional<DashChartSeries> m_cachedSeries;
    QSize m_cachedSize;
    int m_seriesPaints = 0;
};

bool sameEvent(const ChartEvent &a, const ChartEvent &b);
