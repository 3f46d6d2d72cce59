#pragma once

#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/widgets/dash_host.h"
#include "src/widgets/ds/ds_animation.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class DashButton;
class DashSparkline;
class DeltaPill;
class QGridLayout;
class QVBoxLayout;
class RollingText;

// One metric of the key-metrics strip: its label, its total over the range (rolling to each new
// value), the change against the previous period and a sparkline. Charted, it has the faint
// border, a chart mark and an accent sparkline. A tap makes it the chart's metric.
class KpiTile : public QWidget {
    Q_OBJECT
public:
    KpiTile(DashMetric metric, const HomeSeries &series, int days, bool charted, std::function<void()> onTap,
            QWidget *parent = nullptr);
    void refresh(const HomeSeries &series, int days, bool charted);

    DashMetric metric() const { return m_metric; }
    bool isCharted() const { return m_charted; }
    bool isHovered() const { return m_hovered; }
    QString valueText() const;
    RollingText *value() const { return m_value; }
    DeltaPill *pill() const { return m_pill; }
    DashSparkline *sparkline() const { return m_spark; }
    QColor borderTarget() const { return m_border.target(); }
    void tap();

    // The tile's value: the compact total in the series' currency, "—" when not reported.
    static QString valueOf(DashMetric metric, const HomeSeries &series, int days);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void restyle(bool animate);

    DashMetric m_metric;
    bool m_charted = false;
    bool m_hovered = false;
    bool m_styledDark = false;
    std::function<void()> m_onTap;
    RollingText *m_value;
    DeltaPill *m_pill;
    DashSparkline *m_spark;
    Animated<QColor> m_border{this, ds::hoverMs};
};

// The key-metrics tile: "KEY METRICS · LAST N DAYS" with "Customise metrics", then the configured
// key metrics in rows of at most `columns` tiles (placeholders while the series is loading, "—"
// when it failed). Tiles keep their place (and their rolling digits) across updates.
class KpiStrip : public QWidget {
    Q_OBJECT
public:
    KpiStrip(DashData data, std::function<void()> onCustomise, int columns, QWidget *parent = nullptr);
    void setData(DashData data);
    void setColumns(int columns);

    DashButton *customiseButton() const { return m_customise; }
    QList<KpiTile *> tiles() const;
    KpiTile *tileFor(DashMetric metric) const;
    int perRow() const;
    // Columns for a cell width: 2 below 560 pixels, 3 below 860, else 6.
    static int columnsFor(int cellWidth);

private:
    void rebuild();

    DashData m_data;
    int m_columns;
    std::function<void()> m_onCustomise;
    QVBoxLayout *m_column;
    QWidget *m_header = nullptr;
    DashButton *m_customise = nullptr;
    QWidget *m_grid = nullptr;
    QHash<int, QPointer<KpiTile>> m_tiles;
    bool m_editing = false;
    int m_days = 0;
};

// The drop-down checklist of the key metrics: the twelve metrics with a tick for each key metric,
// suggestions from the campaign objectives, "n / 6" and the note that the choice is shared.
// Ticking adds at the end (up to six), unticking removes (never the last). Follows the
// controller and stores each change at once.
class MetricsChecklist : public QWidget {
    Q_OBJECT
public:
    MetricsChecklist(DashData data, QList<DashMetric> suggested, DashHost host, QWidget *parent = nullptr);

    QString counterText() const;
    // The rows, in the fixed metric order.
    QList<QWidget *> rows() const { return m_rows; }
    QWidget *rowFor(DashMetric metric) const;
    // The value a row shows for a metric: "n/a" when the series does not report it, else the
    // compact total ("—" while the series is missing).
    static QString valueText(DashMetric metric, const std::optional<HomeSeries> &series, int days);
    // The suggestion note, or empty without suggestions.
    QString suggestionText() const;

    // The key metrics after a tap on a metric's row; none when the row is inert.
    static std::optional<QList<DashMetric>> toggled(const QList<DashMetric> &keys, DashMetric metric);

private:
    void rebuild();
    void toggle(DashMetric metric);

    DashData m_data;
    QList<DashMetric> m_suggested;
    DashHost m_host;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_header = nullptr;
    QList<QWidget *> m_rows;
};

// A single metric's tile body: the total with its change pill and the daily sparkline (110 high
// for the series tile, 44 for the single-metric tile).
class MetricBody : public QWidget {
    Q_OBJECT
public:
    MetricBody(DashData data, DashMetric metric, bool tall, QWidget *parent = nullptr);
    void setData(DashData data);
    DashSparkline *sparkline() const;

private:
    void rebuild();
    DashData m_data;
    DashMetric m_metric;
    bool m_tall;
};
