#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"

#include <QRectF>

// The drawing of "funnel" (see FunnelView).
class FunnelDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    struct Columns {
        qreal label;
        qreal value;
    };
    // 120 and 72 from 420 pixels on, else 92 and 56.
    static Columns columnsFor(qreal width);
    // The bar's share of its area: max(0.06, (value ÷ top)^0.28), 0.06 without a top.
    static qreal widthFactor(std::optional<double> value, std::optional<double> top);
    // 1 − 0.11 × step, never below 0.25.
    static qreal opacity(int step);
    QString connectorText(int step) const;
    bool isBiggestDrop(int step) const;
    QString caption() const;
    QRectF barRect(int step) const;

protected:
    struct Step {
        QString label;
        std::optional<double> value;
        std::optional<double> rate;
    };
    qreal stepTop(int step) const;
    qreal captionHeight() const;

    QList<Step> m_steps;
    std::optional<int> m_biggestDrop;
    std::optional<QString> m_scope;
};

// "funnel": one funnel as centred bars narrowing step by step, the share that continues between
// two steps and a mark on the biggest drop.
class FunnelView : public ChartViewOf<FunnelDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
};

// The drawing of "funnel_by_platform" (see FunnelByPlatformView).
class FunnelByPlatformDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    // value ÷ (row maximum × 1.15), 0 without a value or a maximum.
    qreal fraction(int row, int platform) const;
    QString cellText(int row, int platform) const;
    bool isWorst(int row, int platform) const;
    QString headerLabel(int platform) const;

protected:
    struct Row {
        QString label;
        QString unit;
        QVariantMap values;
        QString worst;
    };
    qreal headerHeight() const;
    qreal rowHeight() const;

    QStringList m_platforms;
    QList<Row> m_rows;
    QString m_currency;
};

// "funnel_by_platform": the funnel's stages across platforms; the weakest platform of each stage
// in the warning colour.
class FunnelByPlatformView : public ChartViewOf<FunnelByPlatformDrawing> {
    Q_OBJECT
public:
    using ChartViewOf::ChartViewOf;
};
