#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"

#include <QRectF>

// "what_changed": the drivers of one metric's change as bars either side of a zero axis, in the
// agent's order, and the net change.
class WhatChangedView : public ChartView {
    Q_OBJECT
public:
    explicit WhatChangedView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    // 1.05 × the largest absolute change (0 without changes).
    double scale() const;
    // A row's bar inside its half, or an empty rect when it has none.
    QRectF barRect(int row) const;
    QString valueText(int row) const;
    QColor valueColor(int row) const;
    QString netText() const;
    QColor netColor() const;

protected:
    qreal measure(qreal width) const override;
    void paintEvent(QPaintEvent *event) override;

private:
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
