#pragma once

#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"

#include <QRectF>

class QPainter;

// The drawing of "creative_gallery" (see CreativeGalleryView); the thumbnails are the view's.
class CreativeGalleryDrawing : public ChartDrawing {
public:
    // Reads the items; the thumbnails they want, in order.
    QList<AdThumb::Props> read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    // The tiles for the drawing's size.
    void place();
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;
    // The rank badges, over the thumbnails.
    void paintBadges(QPainter &p, const VizPalette &palette) const;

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

protected:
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

    QList<Item> m_items;
    QString m_metric;
    QString m_currency;
    QList<QRectF> m_tiles;
};

// "creative_gallery": ranked creative tiles with their ROAS, CTR and CPA.
class CreativeGalleryView : public ChartViewOf<CreativeGalleryDrawing> {
    Q_OBJECT
public:
    explicit CreativeGalleryView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;
    QList<AdThumb *> thumbs() const { return m_thumbs; }

protected:
    void relayout() override;
    ChartPicture overlay() const override;

private:
    QList<AdThumb *> m_thumbs;
    QWidget *m_badges;
};

// The drawing of "creative_fatigue" (see CreativeFatigueView); the thumbnails are the view's.
class CreativeFatigueDrawing : public ChartDrawing {
public:
    // Reads the items; the thumbnails they want, in order.
    QList<AdThumb::Props> read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    QString detailText(int item) const;
    // "Daily CTR, May 1 – May 14" ("" without dates).
    QString sparkHoverText() const;
    QString footerText() const;
    // Empty when the view is too narrow for it (the dock): the sparkline gives way to the name.
    QRectF sparkRect(int item) const;
    // The width the item's name and detail line get.
    qreal textWidth() const;

protected:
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
};

// "creative_fatigue": creatives with frequency, a daily CTR spark line, its change and a
// fatigue status.
class CreativeFatigueView : public ChartViewOf<CreativeFatigueDrawing> {
    Q_OBJECT
public:
    explicit CreativeFatigueView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;
    QList<AdThumb *> thumbs() const { return m_thumbs; }

protected:
    void relayout() override;
    bool event(QEvent *event) override;

private:
    QList<AdThumb *> m_thumbs;
};

// The drawing of "creative_spotlight" (see CreativeSpotlightView); the thumbnail is the view's.
class CreativeSpotlightDrawing : public ChartDrawing {
public:
    void read(const AgentVisual &visual);
    qreal measure(qreal width) const;
    void paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const;

    QString detailText() const;
    // The change line of a KPI tile.
    QString changeText(int kpi) const;
    // The comparison sentence ("" when either rate is missing).
    QString comparison() const;
    QList<QRectF> kpiRects() const { return kpisFor(width()); }

protected:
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
};

// "creative_spotlight": one creative large with a grid of its key figures and its CTR against
// the account's.
class CreativeSpotlightView : public ChartViewOf<CreativeSpotlightDrawing> {
    Q_OBJECT
public:
    explicit CreativeSpotlightView(QWidget *parent = nullptr);
    void setVisual(const AgentVisual &visual) override;
    AdThumb *thumb() const { return m_thumb; }

protected:
    void relayout() override;

private:
    AdThumb *m_thumb;
};
