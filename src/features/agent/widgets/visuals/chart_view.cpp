/*
 * Gives chart views their shared sizing, relayout and picture capture, and turns a format id into
 * a concrete view. A new visual enters through setVisual, which in ChartViewOf reads it and then
 * calls changed(); a resize only reaches relayout(). Heights come from the subclass's measure(),
 * and picture() gathers the subclass's drawing, thumbnails and overlay into one callable. The card
 * asks isChartFormat before makeChartView, so the two must agree on the ids. The chart_keys
 * readers and labels serve code that takes values out of a payload.
 */
#include "src/features/agent/widgets/visuals/chart_view.h"

#include "src/features/agent/widgets/visuals/creative_views.h"
#include "src/features/agent/widgets/visuals/funnel_views.h"
#include "src/features/agent/widgets/visuals/metric_views.h"
#include "src/features/agent/widgets/visuals/ranking_views.h"
#include "src/features/agent/widgets/visuals/trend_views.h"
#include "src/features/agent/widgets/visuals/what_changed_view.h"
#include "src/features/agent/models/wire_value.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/ds_paint.h"

#include <QHash>

#include <cmath>

ChartView::ChartView(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ds::repaintOnThemeChange(this);
}

// Rounded up so a fractional height never cuts off the last row: a measure of 200.2 gives 201.
int ChartView::heightForWidth(int width) const { return int(std::ceil(measure(width))); }

QSize ChartView::sizeHint() const { return {480, heightForWidth(480)}; }

QSize ChartView::minimumSizeHint() const { return {120, 0}; }

// Stops short of changed(): the parent has just set this size, and asking it for new geometry here
// would start another layout pass.
void ChartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ChartView::changed()
{
    // Pieces are placed before the repaint is queued. The explicit update() matters when the new
    // visual has the same height, since no resize event follows then.
    relayout();
    updateGeometry();
    update();
}

// Call this on the window's thread, as it reads live child widgets; the returned callable holds
// only the layers.
ChartPicture ChartView::picture() const
{
    struct Layer {
        QPointF at;
        ChartPicture paint;
    };
    // List order is paint order: chart, thumbnails, then overlay. The chart's layer is painted
    // without a check, so drawing() must return a callable picture.
    QList<Layer> layers{{QPointF(), drawing()}};
    for (const QObject *child : children()) {
        const auto *thumb = qobject_cast<const AdThumb *>(child);
        // Visibility relative to this view keeps thumbnails in the picture even while the view
        // itself is off screen, and leaves out those hidden explicitly.
        if (thumb && thumb->isVisibleTo(this))
            layers.append({QPointF(thumb->pos()), thumb->picture()});
    }
    if (ChartPicture over = overlay())
        layers.append({QPointF(), std::move(over)});
    return [layers = std::move(layers)](QPainter &p) {
        for (const Layer &layer : layers) {
            // Without save and restore the offsets would add up: after a thumbnail at (10, 40),
            // one at (70, 40) would land at (80, 80).
            p.save();
            p.translate(layer.at);
            layer.paint(p);
            p.restore();
        }
    };
}

bool isChartFormat(const QString &format)
{
    // Each id here needs a branch in makeChartView: the card adds the returned view to its layout
    // without testing for null.
    static const QStringList formats = {
        QStringLiteral("trend"),          QStringLiteral("trend_by_platform"), QStringLiteral("trend_multiples"),
        QStringLiteral("scorecard"),      QStringLiteral("goal_progress"),     QStringLiteral("single_metric"),
        QStringLiteral("ranking"),        QStringLiteral("head_to_head"),      QStringLiteral("what_changed"),
        QStringLiteral("funnel"),         QStringLiteral("funnel_by_platform"), QStringLiteral("creative_gallery"),
        QStringLiteral("creative_fatigue"), QStringLiteral("creative_spotlight"),
    };
    return formats.contains(format);
}

ChartView *makeChartView(const AgentVisual &visual, PrefillFn prefill, QWidget *parent)
{
    const QString &f = visual.format;
    ChartView *view = nullptr;
    if (f == QLatin1String("trend"))
        view = new TrendView(parent);
    else if (f == QLatin1String("trend_by_platform"))
        view = new TrendByPlatformView(parent);
    else if (f == QLatin1String("trend_multiples"))
        view = new TrendMultiplesView(parent);
    else if (f == QLatin1String("scorecard"))
        view = new ScorecardView(parent);
    else if (f == QLatin1String("goal_progress"))
        view = new GoalsView(parent);
    else if (f == QLatin1String("single_metric"))
        view = new SingleMetricView(parent);
    else if (f == QLatin1String("ranking"))
        view = new RankingView(parent);
    else if (f == QLatin1String("head_to_head"))
        view = new HeadToHeadView(std::move(prefill), parent);
    else if (f == QLatin1String("what_changed"))
        view = new WhatChangedView(parent);
    else if (f == QLatin1String("funnel"))
        view = new FunnelView(parent);
    else if (f == QLatin1String("funnel_by_platform"))
        view = new FunnelByPlatformView(parent);
    else if (f == QLatin1String("creative_gallery"))
        view = new CreativeGalleryView(parent);
    else if (f == QLatin1String("creative_fatigue"))
        view = new CreativeFatigueView(parent);
    else if (f == QLatin1String("creative_spotlight"))
        view = new CreativeSpotlightView(parent);
    if (view)
        view->setVisual(visual);
    return view;
}

namespace chart_keys {

QString text(const QVariantMap &m, const QString &key) { return agent_wire::text(m.value(key)); }
// The optional keeps a real zero apart from no number.
std::optional<double> num(const QVariantMap &m, const QString &key) { return AgentVisual::num(m.value(key)); }
QVariantMap map(const QVariantMap &m, const QString &key) { return AgentVisual::map(m.value(key)); }
QList<QVariantMap> maps(const QVariantMap &m, const QString &key) { return AgentVisual::maps(m.value(key)); }
QList<std::optional<double>> nums(const QVariantMap &m, const QString &key) { return AgentVisual::nums(m.value(key)); }
QStringList strings(const QVariantMap &m, const QString &key) { return AgentVisual::strings(m.value(key)); }

QString metricLabel(const QString &metric)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("spend"), QStringLiteral("Spend")},
        {QStringLiteral("impressions"), QStringLiteral("Impressions")},
        {QStringLiteral("clicks"), QStringLiteral("Clicks")},
        {QStringLiteral("conversions"), QStringLiteral("Conversions")},
        {QStringLiteral("revenue"), QStringLiteral("Revenue (platform-reported)")},
        {QStringLiteral("ctr"), QStringLiteral("CTR")},
        {QStringLiteral("cpc"), QStringLiteral("CPC")},
        {QStringLiteral("cpm"), QStringLiteral("CPM")},
        {QStringLiteral("cvr"), QStringLiteral("Conversion rate")},
        {QStringLiteral("cpa"), QStringLiteral("CPA")},
        {QStringLiteral("roas"), QStringLiteral("ROAS (platform-reported)")},
        {QStringLiteral("store_revenue"), QStringLiteral("Store revenue")},
        {QStringLiteral("orders"), QStringLiteral("Orders")},
        {QStringLiteral("blended_roas"), QStringLiteral("Blended ROAS")},
    };
    // Lookup is case-sensitive: "roas" gains its platform-reported label, while "ROAS" comes back
    // as it is.
    return labels.value(metric, metric);
}

} // namespace chart_keys
