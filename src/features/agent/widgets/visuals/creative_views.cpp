/*
 * Turns the JSON of three agent visuals (a ranked gallery, a fatigue list and a spotlight on one
 * creative) into painted panels with live thumbnail widgets on top. Each visual has a drawing
 * class that reads the JSON into fields, measures and paints, and a view that inherits it through
 * ChartViewOf and owns the AdThumb children. Data goes from setVisual() to read(), then to the
 * thumbnails, then to changed(); relayout() puts the thumbnails where the drawing leaves room for
 * them. Measuring and painting add up the same paddings and line heights separately, so a spacing
 * changed in one must change in the other.
 */
#include "src/features/agent/widgets/visuals/creative_views.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/features/agent/models/wire_value.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/sparkline.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <cmath>

using namespace chart_keys;

namespace {

// Makes or reuses one thumbnail per item, in order; the extra ones go.
template <typename Props>
void syncThumbs(QList<AdThumb *> &thumbs, const QList<Props> &props, QWidget *parent)
{
    // Trimming from the tail keeps the surviving widgets at their indexes, so thumbnail i still
    // belongs to item i. Deleting a child widget also takes it out of its parent.
    while (thumbs.size() > props.size())
        delete thumbs.takeLast();
    for (qsizetype i = 0; i < props.size(); ++i) {
        if (i < thumbs.size()) {
            thumbs[i]->setProps(props[i]);
        } else {
            auto *thumb = new AdThumb(props[i], parent);
            // A child added to a parent that is already on screen stays hidden until it is shown,
            // and items can arrive after the view is visible.
            thumb->show();
            thumbs << thumb;
        }
    }
}

TextStyle nameStyle(const QColor &c, qreal size, int weight) { return BriskoType::sans(weight, size, {.color = c}); }

} // namespace

// ---- CreativeGalleryView ----

namespace {

// The key both finds the figure in an item's metrics and is compared with the visual's chosen
// metric; the unit goes to VizFormat::value().
struct GalleryMetric {
    const char *key;
    const char *label;
    const char *unit;
};
// The order here is the order of the lines in a tile.
constexpr GalleryMetric kGalleryMetrics[] = {{"roas", "ROAS", "x"}, {"ctr", "CTR", "pct"}, {"cpa", "CPA", "money"}};

TextStyle metricLabelStyle(const QColor &c) { return VizFormat::mono(c, 10.5, 400); }
TextStyle metricValueStyle(const QColor &c, bool bold) { return VizFormat::mono(c, 10.5, bold ? 700 : 400); }

} // namespace

// The rank badges over the thumbnails (child widgets paint over their parent, so the badges
// take a transparent layer of their own above them).
class GalleryBadgeLayer : public QWidget {
public:
    GalleryBadgeLayer(std::function<void(QPainter &)> paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        // The layer covers the whole view, so without this it would take the mouse events meant
        // for the thumbnails and the view below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

CreativeGalleryView::CreativeGalleryView(QWidget *parent) : ChartViewOf(parent)
{
    // The layer holds no data of its own: on each repaint it calls back into the view, which gives
    // the current tiles, items and palette. It is made before any thumbnail, so relayout() has to
    // raise it again.
    m_badges = new GalleryBadgeLayer([this](QPainter &p) { paintBadges(p, VizPalette::of(this)); }, this);
}

// Gives the badges as a picture that can be painted apart from the widget. The drawing part of the
// view is copied along with its tiles and takes the view's present size, and the palette is
// captured by value, so the picture holds no pointer to the view.
ChartPicture CreativeGalleryView::overlay() const
{
    CreativeGalleryDrawing copy(*this);
    copy.freeze(QSizeF(size()));
    return [copy = std::move(copy), palette = VizPalette::of(this)](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        copy.paintBadges(p, palette);
    };
}

void CreativeGalleryDrawing::paintBadges(QPainter &p, const VizPalette &palette) const
{
    const TextStyle style = VizFormat::mono(palette.text, 10, 700);
    // The tiles come from place() and the items from read(), so the two lists can differ in length
    // until the next layout; the shorter one sets the limit.
    for (int i = 0; i < m_tiles.size() && i < m_items.size(); ++i) {
        const QRectF badge(m_tiles[i].left() + 6, m_tiles[i].top() + 6, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surface);
        p.drawRoundedRect(badge, 4, 4);
        ds::drawLine(p, badge, style, palette.text, m_items[i].rank, Qt::AlignHCenter);
    }
}

void CreativeGalleryView::setVisual(const AgentVisual &visual)
{
    // read() must run first, as its result decides how many thumbnails there are; changed() comes
    // last, when items and thumbnails already agree.
    syncThumbs(m_thumbs, read(visual), this);
    changed();
}

// Replaces the items and returns one thumbnail description for each, in the same order: index i
// means the same creative in the items, thumbnails and tiles. The tiles are left alone here and
// stay as they were until place() runs.
QList<AdThumb::Props> CreativeGalleryDrawing::read(const AgentVisual &visual)
{
    m_items.clear();
    QList<AdThumb::Props> props;
    for (const QVariantMap &m : maps(visual.json, QStringLiteral("items"))) {
        Item item{text(m, QStringLiteral("rank")), text(m, QStringLiteral("imageUrl")),
                  agent_wire::isTrue(m.value(QStringLiteral("isVideo"))), text(m, QStringLiteral("platform")),
                  text(m, QStringLiteral("name")), map(m, QStringLiteral("metrics"))};
        // Square, inside the tile's 1-pixel outline: the tile's radius-10 corners clip its top.
        props.append({item.imageUrl, item.isVideo, 9, QColor(Qt::transparent), true});
        m_items << item;
    }
    m_metric = text(visual.json, QStringLiteral("metric"));
    m_currency = text(visual.json, QStringLiteral("currency"));
    return props;
}

// Three items give 3 columns at width 600 but 2 at width 500. A single item in a narrow view still
// gets 2 columns and so fills only half the width. The lower bound of 1 keeps tilesFor() from
// dividing by zero when there are no items.
int CreativeGalleryDrawing::columnsFor(qreal width, qsizetype count)
{
    if (width < 520)
        return 2;
    if (count >= 4)
        return 4;
    return int(std::max<qsizetype>(1, count));
}

QList<CreativeGalleryDrawing::MetricLine> CreativeGalleryDrawing::metricLines(int index) const
{
    QList<MetricLine> out;
    if (index < 0 || index >= m_items.size())
        return out;
    const Item &item = m_items[index];
    for (const GalleryMetric &m : kGalleryMetrics) {
        const QString key = QString::fromLatin1(m.key);
        const std::optional<double> value = num(item.metrics, key);
        const bool main = key == m_metric;
        // The chosen metric keeps its line even without a figure, while the others drop out. With
        // "cpa" chosen and only "roas" sent, the tile shows a plain ROAS line and a bold CPA line
        // formatted from an empty value. A chosen metric outside the table makes no line bold.
        if (!value && !main)
            continue;
        out.append({QString::fromLatin1(m.label), VizFormat::value(value, QString::fromLatin1(m.unit), m_currency), main});
    }
    return out;
}

// Adds up what paint() draws from top to bottom: a square thumbnail area as high as the tile is
// wide, 8, the name line, 4, the metric lines with 2 between them, and 8. With a 200 wide tile, a
// 15 high name and three 14 high lines that is 200 + 8 + 15 + 4 + 42 + 4 + 8 = 281.
qreal CreativeGalleryDrawing::tileHeight(int item, qreal tileWidth) const
{
    // The name line is at least as high as the 11 pixel logo beside it. The colour has no effect
    // on the height, so black stands in for it.
    const qreal nameH = std::max<qreal>(11, ds::lineBoxHeight(nameStyle(Qt::black, 11.5, 600)));
    const qreal lineH = ds::lineBoxHeight(metricLabelStyle(Qt::black));
    const qsizetype lines = metricLines(item).size();
    // The gaps number one fewer than the lines; the bound at 0 keeps a tile without lines from
    // losing 2.
    return tileWidth + 8 + nameH + 4 + lines * lineH + std::max<qsizetype>(0, lines - 1) * 2 + 8;
}

QList<QRectF> CreativeGalleryDrawing::tilesFor(qreal width) const
{
    QList<QRectF> out;
    const int columns = columnsFor(width, m_items.size());
    // The 10 pixel gaps lie only between columns. Four columns in 600 give (600 - 30) / 4 = 142.5
    // each, with left edges at 0, 152.5, 305 and 457.5, so the last tile ends exactly at 600.
    const qreal w = (width - (columns - 1) * 10) / columns;
    qreal y = 0;
    for (int start = 0; start < m_items.size(); start += columns) {
        // Two passes over the row: the first finds the tallest tile, the second gives that height
        // to the whole row, since tiles may show different numbers of metric lines.
        qreal rowH = 0;
        for (int i = start; i < std::min<int>(start + columns, int(m_items.size())); ++i)
            rowH = std::max(rowH, tileHeight(i, w));
        for (int i = start; i < std::min<int>(start + columns, int(m_items.size())); ++i)
            out << QRectF((i - start) * (w + 10), y, w, rowH);
        y += rowH + 10;
    }
    return out;
}

qreal CreativeGalleryDrawing::measure(qreal width) const
{
    const QList<QRectF> tiles = tilesFor(width);
    // Tiles in a row share one height, so the last tile's bottom is the bottom of the content,
    // without the gap added after its row.
    return tiles.isEmpty() ? 0 : tiles.constLast().bottom();
}

// Painting, the badges and the thumbnail positions all use this stored result, so it has to run
// again after the items or the width change.
void CreativeGalleryDrawing::place() { m_tiles = tilesFor(width()); }

void CreativeGalleryView::relayout()
{
    // The tiles must be fresh before the thumbnails are placed on them.
    place();
    for (int i = 0; i < m_thumbs.size() && i < m_tiles.size(); ++i) {
        const QRectF t = m_tiles[i];
        // One pixel in on each side leaves the tile's outline visible. Fractions are cut off: a
        // tile at 152.5 with width 142.5 gets a thumbnail at 153 that is 140 wide and, being
        // square, 140 high.
        m_thumbs[i]->setGeometry(QRect(int(t.left()) + 1, int(t.top()) + 1, int(t.width()) - 2, int(t.width()) - 2));
    }
    m_badges->setGeometry(rect());
    // Thumbnails made since the last layout were stacked above the badges, as new children go on
    // top.
    m_badges->raise();
}

void CreativeGalleryDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_tiles.size() && i < m_items.size(); ++i) {
        const QRectF t = m_tiles[i];
        if (!t.intersects(exposed))
            continue; // only the tiles in view
        const Item &item = m_items[i];
        viz::paintPanel(p, t, palette, 10);
        const qreal inset = 8;
        // The thumbnail widget fills the square above this point, so the painted text starts a
        // tile width down plus the inset.
        qreal y = t.top() + t.width() + inset;
        const TextStyle name = nameStyle(palette.text, 11.5, 600);
        const qreal nameH = std::max<qreal>(11, ds::lineBoxHeight(name));
        viz::paintLogo(p, QRectF(t.left() + inset, y + (nameH - 11) / 2, 11, 11), item.platform);
        ds::drawLine(p, QRectF(t.left() + inset + 16, y, t.width() - 2 * inset - 16, nameH), name, palette.text, item.name);
        y += nameH + 4;
        const qreal lineH = ds::lineBoxHeight(metricLabelStyle(Qt::black));
        for (const MetricLine &line : metricLines(i)) {
            const QRectF row(t.left() + inset, y, t.width() - 2 * inset, lineH);
            const qreal labelW = viz::textWidth(metricLabelStyle(Qt::black), line.label);
            ds::drawLine(p, row, metricLabelStyle(palette.textFaint), palette.textFaint, line.label);
            // The value's box starts 6 after the measured label and is aligned right, so label and
            // value share one row without sharing space.
            ds::drawLine(p, row.adjusted(labelW + 6, 0, 0, 0), metricValueStyle(palette.text, line.bold), palette.text, line.value,
                         Qt::AlignRight);
            y += lineH + 2;
        }
    }
}

// ---- CreativeFatigueView ----

namespace {

TextStyle detailStyle(const QColor &c) { return BriskoType::sans(400, 11, {.color = c}); }
TextStyle changeStyle(const QColor &c) { return VizFormat::mono(c, 11.5, 600); }
TextStyle footerStyle(const QColor &c) { return BriskoType::sans(400, 12, {.color = c, .height = 1.4}); }

} // namespace

CreativeFatigueView::CreativeFatigueView(QWidget *parent) : ChartViewOf(parent)
{
    setMouseTracking(true);
}

void CreativeFatigueView::setVisual(const AgentVisual &visual)
{
    syncThumbs(m_thumbs, read(visual), this);
    changed();
}

QList<AdThumb::Props> CreativeFatigueDrawing::read(const AgentVisual &visual)
{
    m_items.clear();
    QList<AdThumb::Props> props;
    for (const QVariantMap &m : maps(visual.json, QStringLiteral("items"))) {
        // The frequency sits in the nested metrics, whereas the daily CTR and its change are read
        // from the item itself.
        const QVariantMap metrics = map(m, QStringLiteral("metrics"));
        Item item{text(m, QStringLiteral("name")), text(m, QStringLiteral("imageUrl")),
                  agent_wire::isTrue(m.value(QStringLiteral("isVideo"))), text(m, QStringLiteral("campaignName")),
                  num(metrics, QStringLiteral("frequency")), nums(m, QStringLiteral("ctrDaily")),
                  num(m, QStringLiteral("ctrDeltaPct")), text(m, QStringLiteral("status"))};
        props.append({item.imageUrl, item.isVideo, 4, std::nullopt});
        m_items << item;
    }
    m_dates = strings(visual.json, QStringLiteral("dates"));
    m_rule = text(visual.json, QStringLiteral("rule"));
    m_windowLabel = visual.windowLabel();
    return props;
}

// Leaves out the parts that are missing, so no stray separator appears: a frequency of 3.24 in
// campaign "Spring" gives "freq 3.2 · Spring", and neither gives an empty text. The campaign name
// is isolated so that right-to-left text in it does not reorder its neighbours.
QString CreativeFatigueDrawing::detailText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    const Item &item = m_items[index];
    QStringList parts;
    if (item.frequency && std::isfinite(*item.frequency))
        parts << QStringLiteral("freq ") + QString::number(*item.frequency, 'f', 1);
    if (!item.campaignName.isEmpty())
        parts << bidi::isolate(item.campaignName);
    return parts.join(QStringLiteral(" · "));
}

QString CreativeFatigueDrawing::sparkHoverText() const
{
    if (m_dates.isEmpty())
        return {};
    // Takes the first and last dates as they were sent, without sorting, so the list has to arrive
    // in order of time.
    return QStringLiteral("Daily CTR, ") + VizFormat::day(m_dates.first()) + QStringLiteral(" – ") + VizFormat::day(m_dates.last());
}

QString CreativeFatigueDrawing::footerText() const
{
    return QStringLiteral("Trend shows daily CTR over ") + m_windowLabel + QStringLiteral(". ") + m_rule;
}

namespace {

// A line, left to right: 12 inset, the 36 thumbnail, 12, the name column, 12, the 90 sparkline,
// 12, the 60 change column, 12, the 72 status column, 12 inset.
constexpr qreal kTextLeft = 12 + 36 + 12;
// The distance from the view's right edge to the left edge of the change column, 156; the columns
// on the right are placed from that edge, so added width goes to the name.
constexpr qreal kChangeFromRight = 12 + 72 + 12 + 60;
constexpr qreal kSparkWidth = 90;
// Below this the name would be cut to a few letters; the sparkline goes first.
constexpr qreal kNameMinWidth = 110;

} // namespace

// Only the width decides whether the rectangle is empty; the index is not checked. The sparkline
// needs a width of 440: there it spans 182 to 272 and the name gets exactly 110. At 439 it is
// dropped and textWidth() rises to 211.
QRectF CreativeFatigueDrawing::sparkRect(int index) const
{
    const qreal right = width() - kChangeFromRight - 12;
    if (right - kSparkWidth - 12 - kTextLeft < kNameMinWidth)
        return {};
    return QRectF(right - kSparkWidth, index * kRowHeight + (kRowHeight - 24) / 2, kSparkWidth, 24);
}

qreal CreativeFatigueDrawing::textWidth() const
{
    // Row 0 stands for every row, as the horizontal position does not depend on the index.
    const QRectF spark = sparkRect(0);
    const qreal right = spark.isEmpty() ? width() - kChangeFromRight : spark.left();
    return std::max<qreal>(0, right - 12 - kTextLeft);
}

// Uses the width it is given, not the view's own, so a height can be asked for ahead of a resize.
// The 24 is the 12 inset on both sides, the same wrapping width that paint() uses for the footer.
qreal CreativeFatigueDrawing::measure(qreal width) const
{
    return m_items.size() * kRowHeight + 10 + viz::wrappedHeight(footerStyle(Qt::black), footerText(), width - 24) + 10;
}

void CreativeFatigueView::relayout()
{
    // The 44 high thumbnail with 8 above and below fills the 60 high row, so row 2 has its
    // thumbnail at 128.
    for (int i = 0; i < m_thumbs.size(); ++i)
        m_thumbs[i]->setGeometry(12, int(i * kRowHeight + 8), 36, 44);
}

bool CreativeFatigueView::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        for (int i = 0; i < m_items.size(); ++i) {
            // In a narrow view the sparkline rectangles are empty and contain no point, so the
            // loop falls through to hiding the tip.
            if (sparkRect(i).contains(help->pos()) && !sparkHoverText().isEmpty()) {
                // Passing the rectangle makes Qt take the tip away once the cursor leaves this
                // sparkline.
                QToolTip::showText(help->globalPos(), sparkHoverText(), this, sparkRect(i).toRect());
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return ChartView::event(e);
}

void CreativeFatigueDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    // Only the rows that meet the exposed area: a long list repaints a band at a time.
    const int first = std::clamp(int(std::floor(exposed.top() / kRowHeight)), 0, int(m_items.size()));
    const int last = std::clamp(int(std::ceil(exposed.bottom() / kRowHeight)) + 1, 0, int(m_items.size()));
    for (int i = first; i < last; ++i) {
        const Item &item = m_items[i];
        const qreal top = i * kRowHeight;
        // The first row has the panel's edge above it and needs no divider; the others stop 1
        // pixel short of each side to keep the outline whole.
        if (i > 0)
            p.fillRect(QRectF(1, top, width() - 2, 1), palette.grid);
        // One colour ties the row together: the sparkline and the change figure both take the
        // foreground of the status.
        const QColor status = palette.status(item.status).foreground;
        const QRectF spark = sparkRect(i);
        const qreal textLeft = kTextLeft;
        const qreal textW = textWidth();
        const TextStyle name = nameStyle(palette.text, 12.5, 600);
        const qreal nameH = ds::lineBoxHeight(name);
        const TextStyle detail = detailStyle(palette.textFaint);
        const qreal detailH = std::max<qreal>(11, ds::lineBoxHeight(detail));
        // Centres the name, a 1 pixel gap and the detail line as one block: heights of 16 and 14
        // make 31, which starts 14.5 below the row's top.
        const qreal y = top + (kRowHeight - (nameH + 1 + detailH)) / 2;
        ds::drawLine(p, QRectF(textLeft, y, textW, nameH), name, palette.text, item.name);
        viz::paintLogo(p, QRectF(textLeft, y + nameH + 1 + (detailH - 11) / 2, 11, 11), QStringLiteral("meta"));
        ds::drawLine(p, QRectF(textLeft + 16, y + nameH + 1, std::max<qreal>(0, textW - 16), detailH), detail, palette.textFaint,
                     detailText(i));
        if (!spark.isEmpty()) {
            // The sparkline painter gets only a size and draws from the origin, so the origin is
            // moved to the cell and then put back for the rest of the row.
            p.save();
            p.translate(spark.topLeft());
            SparklinePainter::paint(p, spark.size(), item.ctrDaily, status, std::nullopt, 1.5);
            p.restore();
        }
        const QRectF change(width() - kChangeFromRight, top, 60, kRowHeight);
        ds::drawLine(p, change, changeStyle(status), status, VizFormat::deltaPct(item.ctrDeltaPct), Qt::AlignRight);
        // The chip's size depends on its status, so it is measured first and then set back from
        // the right inset.
        const QSizeF chip = viz::StatusChip::size(item.status);
        viz::StatusChip::paint(p, QPointF(width() - 12 - chip.width(), top + (kRowHeight - chip.height()) / 2), item.status, palette);
    }
    const qreal footerTop = m_items.size() * kRowHeight;
    // Without items the footer starts at 0, where this divider would fall on the panel's own top
    // edge.
    if (!m_items.isEmpty())
        p.fillRect(QRectF(1, footerTop, width() - 2, 1), palette.grid);
    viz::paintWrapped(p, QPointF(12, footerTop + 10), width() - 24, footerStyle(palette.textMuted), palette.textMuted, footerText());
}

// ---- CreativeSpotlightView ----

namespace {

TextStyle kpiLabelStyle(const QColor &c) { return BriskoType::sans(400, 10.5, {.color = c}); }
TextStyle kpiValueStyle(const QColor &c) { return VizFormat::mono(c, 13, 600); }
TextStyle kpiChangeStyle(const QColor &c) { return VizFormat::mono(c, 10, 500); }
TextStyle spotDetailStyle(const QColor &c) { return BriskoType::sans(400, 11.5, {.color = c}); }
TextStyle sentenceStyle(const QColor &c) { return BriskoType::sans(400, 12.5, {.color = c, .height = 1.5}); }
TextStyle sentenceFigureStyle(const QColor &c) { return VizFormat::mono(c, 12.5, 500); }

// The change line is counted for every KPI, with or without a change, so all tiles of the grid are
// equally high. The paddings of 7 and gaps of 1 are the ones paint() steps through.
qreal kpiTileHeight()
{
    return 7 + ds::lineBoxHeight(kpiLabelStyle(Qt::black)) + 1 + ds::lineBoxHeight(kpiValueStyle(Qt::black)) + 1
           + ds::lineBoxHeight(kpiChangeStyle(Qt::black)) + 7;
}

} // namespace

CreativeSpotlightView::CreativeSpotlightView(QWidget *parent) : ChartViewOf(parent)
{
    // Made empty up front, so that relayout() and setVisual() can use the pointer without a check.
    m_thumb = new AdThumb({}, this);
}

void CreativeSpotlightView::setVisual(const AgentVisual &visual)
{
    // The thumbnail's properties come from the fields that this call fills.
    read(visual);
    m_thumb->setProps({m_imageUrl, m_isVideo, 8, std::nullopt});
    changed();
}

void CreativeSpotlightDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    const QVariantMap item = map(j, QStringLiteral("item"));
    m_imageUrl = text(item, QStringLiteral("imageUrl"));
    m_isVideo = agent_wire::isTrue(item.value(QStringLiteral("isVideo")));
    m_name = text(item, QStringLiteral("name"));
    m_campaignName = text(item, QStringLiteral("campaignName"));
    m_status = text(item, QStringLiteral("status"));
    m_kpis.clear();
    for (const QVariantMap &k : maps(j, QStringLiteral("kpis"))) {
        // Whether a change was sent is kept apart from its value: a change that was sent but does
        // not read as a number still counts as one, and changeText() formats it as an empty value
        // instead of taking the path for no change.
        m_kpis.append({text(k, QStringLiteral("metric")), text(k, QStringLiteral("label")), num(k, QStringLiteral("value")),
                       text(k, QStringLiteral("unit")), !agent_wire::isAbsent(k.value(QStringLiteral("deltaPct"))),
                       num(k, QStringLiteral("deltaPct")), text(k, QStringLiteral("tone"))});
    }
    m_accountCtr = num(j, QStringLiteral("accountCtr"));
    const QVariantMap window = map(j, QStringLiteral("window"));
    m_windowLabel = visual.windowLabel();
    m_windowDays = text(window, QStringLiteral("days"));
    m_currency = text(j, QStringLiteral("currency"));
}

QString CreativeSpotlightDrawing::detailText() const
{
    QStringList parts{QStringLiteral("Meta")};
    if (!m_campaignName.isEmpty())
        parts << bidi::isolate(m_campaignName);
    // Turns a wire status such as CAMPAIGN_PAUSED into "campaign paused" for running text.
    if (!m_status.isEmpty())
        parts << m_status.toLower().replace(u'_', u' ');
    parts << m_windowLabel;
    return parts.join(QStringLiteral(" · "));
}

QString CreativeSpotlightDrawing::changeText(int index) const
{
    if (index < 0 || index >= m_kpis.size())
        return {};
    const Kpi &k = m_kpis[index];
    // A KPI without a change still fills its line: spend shows the length of the window, for
    // example "30 days", and the others a single space.
    if (!k.hasDelta)
        return k.metric == QLatin1String("spend") ? m_windowDays + QStringLiteral(" days") : QStringLiteral(" ");
    return VizFormat::deltaPct(k.deltaPct);
}

// Stops at the first KPI whose metric is "ctr", even if its value is empty; a later one is not
// tried.
std::optional<double> CreativeSpotlightDrawing::ctrFigure() const
{
    for (const Kpi &k : m_kpis) {
        if (k.metric == QLatin1String("ctr"))
            return k.value;
    }
    return std::nullopt;
}

// columnHeight() measures this text, while paint() builds the same sentence from spans to give the
// figures their own style. Wording and condition must stay the same in both, or the height set
// aside no longer fits what is drawn.
QString CreativeSpotlightDrawing::comparison() const
{
    const std::optional<double> ctr = ctrFigure();
    if (!ctr || !m_accountCtr)
        return {};
    return QStringLiteral("CTR ") + VizFormat::value(ctr, QStringLiteral("pct")) + QStringLiteral(" against ")
           + VizFormat::value(m_accountCtr, QStringLiteral("pct"))
           + QStringLiteral(" across all Meta ads in this window. Changes compare with the previous period.");
}

// Three tiles to a row, 1 pixel apart, measured from the grid's own corner; paint() moves them
// into place. A column of 299 gives tiles 99 wide at 0, 100 and 200, and KPI 4 lands in the second
// row at 100.
QList<QRectF> CreativeSpotlightDrawing::kpisFor(qreal width) const
{
    QList<QRectF> out;
    const qreal column = columnWidth(width);
    const qreal tileW = (column - 2) / 3;
    const qreal h = kpiTileHeight();
    for (int i = 0; i < m_kpis.size(); ++i)
        out << QRectF((i % 3) * (tileW + 1), (i / 3) * (h + 1), tileW, h);
    return out;
}

qreal CreativeSpotlightDrawing::columnHeight(qreal width) const
{
    const qreal column = columnWidth(width);
    // The 17 is the 11 pixel logo and a 6 pixel gap, which narrow the detail text. The first term
    // is the name line with 2 below it.
    qreal h = ds::lineBoxHeight(nameStyle(Qt::black, 13.5, 700)) + 2
              + std::max<qreal>(11, viz::wrappedHeight(spotDetailStyle(Qt::black), detailText(), column - 17, 2));
    const QList<QRectF> tiles = kpisFor(width);
    // The gap of 10 counts even without KPIs, just as paint() moves down by 10 before it looks at
    // the tiles.
    h += 10 + (tiles.isEmpty() ? 0 : tiles.constLast().bottom());
    if (!comparison().isEmpty())
        h += 10 + viz::spansHeight({{comparison(), sentenceStyle(Qt::black), Qt::black}}, column);
    return h;
}

qreal CreativeSpotlightDrawing::measure(qreal width) const
{
    // The thumbnail is 150 high, so a shorter text column still gives a panel of 12 + 150 + 12 =
    // 174.
    return 12 + std::max<qreal>(150, columnHeight(width)) + 12;
}

void CreativeSpotlightView::relayout()
{
    // These numbers return in paint() and columnWidth(). At width 500 the text column starts at 12
    // + 120 + 14 = 146 and is 342 wide, ending 12 short of the right edge.
    m_thumb->setGeometry(12, 12, 120, 150);
}

void CreativeSpotlightDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    const qreal left = 12 + 120 + 14;
    const qreal column = columnWidth(width());
    qreal y = 12;
    const TextStyle name = nameStyle(palette.text, 13.5, 700);
    ds::drawLine(p, QRectF(left, y, column, ds::lineBoxHeight(name)), name, palette.text, m_name);
    y += ds::lineBoxHeight(name) + 2;
    const TextStyle detail = spotDetailStyle(palette.textFaint);
    viz::paintLogo(p, QRectF(left, y + (ds::lineBoxHeight(detail) - 11) / 2, 11, 11), QStringLiteral("meta"));
    // Moves down by the height the text really took, since a long campaign name can wrap.
    y += std::max<qreal>(11, viz::paintWrapped(p, QPointF(left + 17, y), column - 17, detail, palette.textFaint, detailText(), 2));
    y += 10;
    const QList<QRectF> tiles = kpisFor(width());
    if (!tiles.isEmpty()) {
        QPainterPath clip;
        const qreal gridH = tiles.constLast().bottom();
        clip.addRoundedRect(QRectF(left, y, column, gridH), 8, 8);
        p.save();
        p.setClipPath(clip);
        // The whole grid is filled with the line colour first and the tiles are painted over it,
        // so the 1 pixel gaps become the grid lines. The clip rounds the outer corners, and cells
        // without a KPI in the last row keep the line colour.
        p.fillRect(QRectF(left, y, column, gridH), palette.grid);
        for (int i = 0; i < tiles.size(); ++i) {
            const Kpi &k = m_kpis[i];
            const QRectF t = tiles[i].translated(left, y);
            p.fillRect(t, palette.surface);
            const QRectF inner = t.adjusted(9, 7, -9, -7);
            qreal ty = inner.top();
            const qreal lh = ds::lineBoxHeight(kpiLabelStyle(Qt::black));
            ds::drawLine(p, QRectF(inner.left(), ty, inner.width(), lh), kpiLabelStyle(palette.textFaint), palette.textFaint, k.label);
            ty += lh + 1;
            const qreal vh = ds::lineBoxHeight(kpiValueStyle(Qt::black));
            ds::drawLine(p, QRectF(inner.left(), ty, inner.width(), vh), kpiValueStyle(palette.text), palette.text,
                         VizFormat::value(k.value, k.unit, m_currency));
            ty += vh + 1;
            const QColor tone = k.hasDelta ? palette.tone(k.tone, palette.textMuted) : palette.textFaint;
            ds::drawLine(p, QRectF(inner.left(), ty, inner.width(), ds::lineBoxHeight(kpiChangeStyle(tone))), kpiChangeStyle(tone),
                         tone, changeText(i));
        }
        // Ends the clip, which would otherwise cut off the sentence below the grid.
        p.restore();
        y += gridH;
    }
    const std::optional<double> ctr = ctrFigure();
    // The same test as in comparison(): both rates have to be there, or neither the sentence nor
    // its gap is drawn.
    if (ctr && m_accountCtr) {
        y += 10;
        const QColor muted = palette.textMuted;
        viz::paintSpans(p, QPointF(left, y), column,
                        {{QStringLiteral("CTR "), sentenceStyle(muted), muted},
                         {VizFormat::value(ctr, QStringLiteral("pct")), sentenceFigureStyle(palette.text), palette.text},
                         {QStringLiteral(" against "), sentenceStyle(muted), muted},
                         {VizFormat::value(m_accountCtr, QStringLiteral("pct")), sentenceFigureStyle(palette.text), palette.text},
                         {QStringLiteral(" across all Meta ads in this window. Changes compare with the previous period."),
                          sentenceStyle(muted), muted}});
    }
}
