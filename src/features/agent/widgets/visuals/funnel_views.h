#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"

#include <QRectF>

// "funnel": one funnel as centred bars narrowing step by step, the share that continues between
// two steps and a mark on the biggest drop.
class FunnelView : public ChartView {
    Q_OBJECT
public:
    explicit FunnelView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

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
    qreal measure(qreal width) const override;
    void paintEvent(QPaintEvent *event) override;

private:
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

// "funnel_by_platform": the funnel's stages across platforms; the weakest platform of each stage
// in the warning colour.
class FunnelByPlatformView : public ChartView {
    Q_OBJECT
public:
    explicit FunnelByPlatformView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    // value ÷ (row maximum × 1.15), 0 without a value or a maximum.
    qreal fraction(int row, int platform) const;
    QString cellText(int row, int platform) const;
    bool isWorst(int row, int platform) const;
    QString headerLabel(int platform) const;

protected:
    qreal measure(qreal width) const override;
    void paintEvent(QPaintEvent *event) override;

private:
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
