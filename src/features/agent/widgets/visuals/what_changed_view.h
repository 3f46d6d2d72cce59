#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"

#include <QRectF>

// The drawing of "what_changed" (see WhatChangedView).
class WhatChangedDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    // 1.05 × the largest absolute change (0 without changes).
    double scale() const;
    // A row's bar inside its half, or an empty rect when it has none.
    QRectF barRect(int row) const;
    QString valueText(int row) const;
    QColor valueColor(int row, const VizPalette &palette) const;
    QString netText() const;
    QColor netColor(const VizPalette &palette) const;

protected:
    struct Row {
        QString name;
        bool hasPlatform = false;
        QString platform;
        std::optional<double> delta;
    };
    qreal rowHeight() const { return 18; }
    QRectF halves(int row, bool increase) const;
    bool neutral() const { return m_metric == QLatin1String("spend"); }

    QList<Row> m_rows;
    QString m_metric;
    QString m_unit;
    QString m_currency;
    std::optional<double> m_net;
};

// "what_changed": the drivers of one metric's change as bars either side of a zero axis, in the
// agent's order, and the net change.
class WhatChangedView : public ChartViewOf<WhatChangedDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
    QColor valueColor(int row) const;
    QColor netColor() const;
};
