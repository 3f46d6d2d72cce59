#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"

#include <QRectF>

class AdThumb;
class QPainter;

// "creative_gallery": ranked creative tiles with their ROAS, CTR and CPA.
class CreativeGalleryView : public ChartView {
    Q_OBJECT
public:
    explicit CreativeGalleryView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    // 2 below 520; else 4 with four items or more, else the item count (at least 1).
    static int columnsFor(qreal width, qsizetype count);
    // The metric lines a tile shows ("ROAS", "CTR", "CPA" in that order) and which is bold.
    struct MetricLine {
        QString label;
        QString value;
        bool bold = false;
    };
    QList<MetricLine> metricLines(int item) const;
    QList<QRectF> tileRects() const { return m_tiles; }
    QList<AdThumb *> thumbs() const { return m_thumbs; }

protected:
    qreal measure(qreal width) const override;
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Item {
        QString rank;
        QString imageUrl;
        bool isVideo = false;
        QString platform;
        QString name;
        QVariantMap metrics;
    };
    QList<QRectF> tilesFor(qreal width) const;
    qreal tileHeight(int item, qreal tileWidth) const;
    void paintBadges(QPainter &painter) const;

    QList<Item> m_items;
    QString m_metric;
    QString m_currency;
    QList<QRectF> m_tiles;
    QList<AdThumb *> m_thumbs;
    QWidget *m_badges;
};

// "creative_fatigue": creatives with frequency, a daily CTR spark line, its change and a
// fatigue status.
class CreativeFatigueView : public ChartView {
    Q_OBJECT
public:
    explicit CreativeFatigueView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    QString detailText(int item) const;
    // "Daily CTR, May 1 – May 14" ("" without dates).
    QString sparkHoverText() const;
    QString footerText() const;
    QList<AdThumb *> thumbs() const { return m_thumbs; }
    // Empty when the view is too narrow for it (the dock): the sparkline gives way to the name.
    QRectF sparkRect(int item) const;
    // The width the item's name and detail line get.
    qreal textWidth() const;

protected:
    qreal measure(qreal width) const override;
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Item {
        QString name;
        QString imageUrl;
        bool isVideo = false;
        QString campaignName;
        std::optional<double> frequency;
        VizValues ctrDaily;
        std::optional<double> ctrDeltaPct;
        QString status;
    };
    static constexpr qreal kRowHeight = 8 + 44 + 8;

    QList<Item> m_items;
    QStringList m_dates;
    QString m_rule;
    QString m_windowLabel;
    QList<AdThumb *> m_thumbs;
};

// "creative_spotlight": one creative large with a grid of its key figures and its CTR against
// the account's.
class CreativeSpotlightView : public ChartView {
    Q_OBJECT
public:
    explicit CreativeSpotlightView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;

    QString detailText() const;
    // The change line of a KPI tile.
    QString changeText(int kpi) const;
    // The comparison sentence ("" when either rate is missing).
    QString comparison() const;
    AdThumb *thumb() const { return m_thumb; }
    QList<QRectF> kpiRects() const { return kpisFor(width()); }

protected:
    qreal measure(qreal width) const override;
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Kpi {
        QString metric;
        QString label;
        std::optional<double> value;
        QString unit;
        bool hasDelta = false;
        std::optional<double> deltaPct;
        QString tone;
    };
    std::optional<double> ctrFigure() const;
    qreal columnWidth(qreal width) const { return std::max<qreal>(0, width - 24 - 120 - 14); }
    QList<QRectF> kpisFor(qreal width) const;
    qreal columnHeight(qreal width) const;

    QString m_imageUrl;
    bool m_isVideo = false;
    QString m_name;
    QString m_campaignName;
    QString m_status;
    QList<Kpi> m_kpis;
    std::optional<double> m_accountCtr;
    QString m_windowLabel;
    QString m_windowDays;
    QString m_currency;
    AdThumb *m_thumb;
};
