#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"

#include <QRectF>

// The drawing of "scorecard" (see ScorecardView).
class ScorecardDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;
    // 2 below 420, 3 below 560, else the KPI count within 1..6.
    static int columnsFor(qreal width, qsizetype count);
    QList<QRectF> tileRects() const { return tilesFor(width()); }

protected:
    struct Kpi {
        QString label;
        std::optional<double> value;
        QString unit;
        std::optional<double> deltaPct;
        QString tone;
    };
    qreal tileHeight() const;
    QList<QRectF> tilesFor(qreal width) const;
    QList<Kpi> m_kpis;
    QString m_currency;
};

// "scorecard": a row of KPI tiles with their change.
class ScorecardView : public ChartViewOf<ScorecardDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
};

// The drawing of "goal_progress" (see GoalsView).
class GoalsDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    struct Columns {
        qreal pad;
        qreal label;
        qreal gap;
        qreal values;
        qreal status;
    };
    // The narrow layout below 480: 10, 76, 8, 104, 66; else 14, 110, 12, 132, 80.
    static Columns columnsFor(qreal width);
    // The value text of a goal row at a width ("value / target").
    QString valueText(int row, qreal width) const;

protected:
    struct Goal {
        QString label;
        std::optional<double> progress;
        std::optional<double> pace;
        QString status;
        std::optional<double> value;
        std::optional<double> target;
        QString unit;
    };
    qreal rowHeight() const;
    QList<Goal> m_goals;
    QString m_currency;
};

// "goal_progress": one row per goal with its bar, pace marker, value against target and status.
class GoalsView : public ChartViewOf<GoalsDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
};

// The drawing of "single_metric" (see SingleMetricView).
class SingleMetricDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;
    // The change line ("" without `deltaAbs`).
    QString changeLine() const;

protected:
    struct Entry {
        QString platform;
        std::optional<double> value;
    };
    qreal topHeight() const;
    QList<QRectF> breakdownRects(qreal width) const;
    QString entryValue(const Entry &e) const;

    QString m_label;
    QString m_windowLabel;
    std::optional<double> m_value;
    QString m_unit;
    QString m_currency;
    std::optional<double> m_deltaAbs;
    QString m_tone;
    QString m_priorLabel;
    VizValues m_values;
    QList<Entry> m_breakdown;
};

// "single_metric": one big number with its change, a spark line and a per-platform breakdown.
class SingleMetricView : public ChartViewOf<SingleMetricDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
};
