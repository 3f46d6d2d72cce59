/*
 * Draws the agent's trend charts: one metric against its previous period, one metric stacked by
 * platform, and small tiles with spark lines. The drawing classes turn a visual's JSON into
 * fields, measure their height, fix their boxes and paint; the view classes add pointer, keyboard,
 * fading and cached pixmaps on top. Data goes through read(), then place() where a chart has one,
 * then painting, which relies on the boxes that place() stored. The height from measure() and the
 * boxes used for painting come from the same paddings and gaps, so a spacing changed in one has to
 * change in the other.
 */
#include "src/features/agent/widgets/visuals/trend_views.h"

#include "src/design/brisko_type.h"
#include "src/features/agent/models/wire_value.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/sparkline.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

using namespace chart_keys;

namespace {

// The trend panel's inner spacing: 14 left and right, 12 above, 10 below.
constexpr qreal kPadX = 14;
constexpr qreal kPadTop = 12;
constexpr qreal kPadBottom = 10;

TextStyle bigNumberStyle(const QColor &c) { return VizFormat::mono(c, 20, 600, -0.6); }
TextStyle legendStyle(const QColor &c) { return BriskoType::sans(400, 11.5, {.color = c}); }

// Adds up the legend as swatch 10, gap 6, text, 16 between the entries, then swatch 10, gap 6,
// text. paintHeader() starts this far from the right edge and advances x by the same steps, so
// both must change together.
qreal legendWidth()
{
    const TextStyle s = legendStyle(Qt::black);
    return 10 + 6 + viz::textWidth(s, QStringLiteral("This period")) + 16 + 10 + 6 + viz::textWidth(s, QStringLiteral("Previous"));
}

} // namespace

// ---- TrendView ----

TrendView::TrendView(QWidget *parent) : ChartViewOf(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover read-out
    // would not follow a free pointer.
    setMouseTracking(true);
}

void TrendView::setVisual(const AgentVisual &visual)
{
    read(visual);
    // The key holds only size, pixel ratio and theme, not the data. Clearing it makes the next
    // paint redraw the series even when the new visual has the same size.
    m_seriesKey.clear();
    changed();
}

void TrendDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    const QString metric = text(j, QStringLiteral("metric"));
    // A label that is present but empty still falls back to the metric's own label, provided a
    // metric is given. The second test below handles that case.
    m_label = j.contains(QStringLiteral("label")) ? text(j, QStringLiteral("label")) : metricLabel(metric);
    if (m_label.isEmpty() && !metric.isEmpty())
        m_label = metricLabel(metric);
    m_windowLabel = visual.windowLabel();
    m_cumulative = agent_wire::isTrue(j.value(QStringLiteral("cumulative")));
    m_total = num(j, QStringLiteral("total"));
    m_deltaPct = num(j, QStringLiteral("deltaPct"));
    m_tone = text(j, QStringLiteral("tone"));
    m_unit = text(j, QStringLiteral("unit"));
    m_currency = text(j, QStringLiteral("currency"));
    m_dates = strings(j, QStringLiteral("dates"));
    m_current = nums(j, QStringLiteral("current"));
    m_prior = nums(j, QStringLiteral("prior"));
    // Events are appended one by one, so the old ones must go first; the other fields are simply
    // assigned over.
    m_events.clear();
    for (const QVariantMap &e : maps(j, QStringLiteral("events")))
        m_events.append({text(e, QStringLiteral("date")), text(e, QStringLiteral("label"))});
}

// Joins label and window, and marks values that are not cumulative. "Spend" over "Last 7 days"
// gives "Spend · Last 7 days (period)", or the same without the suffix when cumulative.
QString TrendDrawing::caption() const
{
    return m_label + QStringLiteral(" · ") + m_windowLabel + (m_cumulative ? QString() : QStringLiteral(" (period)"));
}

// The left block gets what the legend and a gap of 12 leave, but at least 40. paintHeader()
// repeats these sums to place the block, so the two must agree or the header will not fit the
// height reserved for it.
qreal TrendDrawing::headerHeight(qreal contentWidth) const
{
    const qreal left = std::max<qreal>(40, contentWidth - legendWidth() - 12);
    const qreal captionH = viz::wrappedHeight(vizCaption(Qt::black), caption(), left, 2);
    const qreal bigH = ds::lineBoxHeight(bigNumberStyle(Qt::black));
    const QString big = VizFormat::value(m_total, m_unit, m_currency);
    qreal rowH = bigH;
    // This tests whether a delta is present, not its value, so a delta of 0 still takes up room
    // for its badge.
    if (m_deltaPct) {
        const QSizeF badge = viz::DeltaBadge::size(VizFormat::deltaPct(m_deltaPct));
        // The badge stays beside the number only if both and a gap of 8 fit. With 150 available, a
        // number 90 wide and a badge 60 wide need 158, so the badge drops below and the row is as
        // high as both together.
        const bool fits = viz::textWidth(bigNumberStyle(Qt::black), big) + 8 + badge.width() <= left;
        rowH = fits ? std::max(bigH, badge.height()) : bigH + badge.height();
    }
    return std::max(captionH + 1 + rowH, ds::lineBoxHeight(legendStyle(Qt::black)));
}

// Stacks padding 12, header, gap 10, plot 160, an optional date row with its own gap of 10, and
// padding 10. Without dates that is 192 plus the header. place() and paintOver() put the boxes at
// the same offsets.
qreal TrendDrawing::measure(qreal width) const
{
    const qreal content = width - 2 * kPadX;
    qreal h = kPadTop + headerHeight(content) + 10 + plotHeight;
    if (!m_dates.isEmpty())
        h += 10 + viz::XLabels::height();
    return h + kPadBottom;
}

void TrendView::relayout() { place(); }

void TrendDrawing::place()
{
    const qreal content = width() - 2 * kPadX;
    // A view narrower than the two side paddings, 28 together, gets a plot of width 0 instead of a
    // negative one.
    m_plot = QRectF(kPadX, kPadTop + headerHeight(content) + 10, std::max<qreal>(0, content), plotHeight);
    // New data may be shorter than the old, so a hovered index that no longer has a point is
    // dropped here.
    if (m_hovered && *m_hovered >= m_current.size())
        m_hovered.reset();
}

// paintSeries() and paintHover() both use a painter built here, so the lines and the hover marks
// work from the same data and colours.
TrendLinePainter TrendDrawing::painter(const VizPalette &palette) const
{
    return TrendLinePainter{m_current, m_prior, palette.accent, palette.primaryFill(), palette.textFaint,
                            palette.grid, m_hovered, palette.surface};
}

// Takes x measured from the plot's left edge, not the view's, and turns it into a point index for
// the current series.
void TrendView::hoverAt(std::optional<qreal> plotX)
{
    std::optional<int> next;
    if (plotX)
        next = viz::hoverIndex(*plotX, m_plot.width(), m_current.size());
    // Two empty optionals compare equal, so moving about outside the plot causes no repaint
    // either.
    if (next == m_hovered)
        return; // redraw only when the day changes
    m_hovered = next;
    update();
}

void TrendView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const bool over = m_plot.contains(at);
    setCursor(over ? Qt::CrossCursor : Qt::ArrowCursor);
    // Converts from view to plot coordinates: with the padding of 14, a pointer at x 100 becomes
    // 86.
    hoverAt(over ? std::optional<qreal>(at.x() - m_plot.left()) : std::nullopt);
}

void TrendView::leaveEvent(QEvent *event)
{
    ChartView::leaveEvent(event);
    // Once the pointer is outside the widget no further move event arrives, so the last point
    // would stay hovered if it were not cleared here.
    hoverAt(std::nullopt);
}

// Skips events whose date is not among the dates, so the result can be shorter than the event
// list. Positions are spaced by the number of current values, as in paintOver().
QList<qreal> TrendDrawing::markerXs() const
{
    QList<qreal> out;
    const qsizetype n = m_current.size();
    for (const Event &e : m_events) {
        const qsizetype i = m_dates.indexOf(e.date);
        if (i < 0)
            continue;
        out << viz::xAt(i, n, m_plot.width());
    }
    return out;
}

QStringList TrendDrawing::tooltipLines() const
{
    // An empty list means there is no tooltip. tooltipRect() and paintTooltip() rely on this: a
    // non-empty result proves that m_hovered is set and within m_current, so they can use the
    // index without a test of their own.
    if (!m_hovered || *m_hovered >= m_current.size())
        return {};
    const int i = *m_hovered;
    // A point past the end of the dates has no date.
    const QString date = i < m_dates.size() ? VizFormat::day(m_dates[i]).toUpper() : QString();
    QString line = VizFormat::value(m_current[i], m_unit, m_currency);
    // The previous series may be shorter than the current one; a point without a counterpart shows
    // its own value alone.
    if (i < m_prior.size())
        line += QStringLiteral("  vs ") + VizFormat::value(m_prior[i], m_unit, m_currency);
    return {date, line};
}

namespace {

TextStyle tipDateStyle(const QColor &c) { return VizFormat::mono(c, 10, 400); }
TextStyle tipValueStyle(const QColor &c) { return VizFormat::mono(c, 12, 600); }
TextStyle tipPriorStyle(const QColor &c) { return VizFormat::mono(c, 12, 400); }

} // namespace

QRectF TrendDrawing::tooltipRect() const
{
    const QStringList lines = tooltipLines();
    if (lines.isEmpty())
        return {};
    const int i = *m_hovered;
    const QString value = VizFormat::value(m_current[i], m_unit, m_currency);
    // The value and the "vs" part are painted in different weights, so each is measured in its own
    // style instead of measuring the joined line from tooltipLines().
    qreal lineW = viz::textWidth(tipValueStyle(Qt::black), value);
    if (i < m_prior.size())
        lineW += viz::textWidth(tipPriorStyle(Qt::black), QStringLiteral("  vs ") + VizFormat::value(m_prior[i], m_unit, m_currency));
    // The 18 is 9 of inner space on each side, and the 14 in the height is 7 above and below, with
    // 3 between the lines. paintTooltip() places its text by the same numbers.
    const qreal w = std::ceil(std::max(viz::textWidth(tipDateStyle(Qt::black), lines[0]), lineW)) + 18;
    const qreal h = ds::lineBoxHeight(tipDateStyle(Qt::black)) + 3 + ds::lineBoxHeight(tipValueStyle(Qt::black)) + 14;
    // In a plot 300 wide the side changes at 210. A point at 200 puts a box 100 wide at 210, right
    // of the guide; a point at 220 puts it at 110, so it ends 10 before the guide.
    const qreal x = viz::xAt(i, m_current.size(), m_plot.width());
    // Flips to the left of the guide in the right 30 % of the plot.
    const qreal left = x <= 0.7 * m_plot.width() ? x + 10 : x - 10 - w;
    return QRectF(m_plot.left() + left, m_plot.top() + 30, w, h);
}

void TrendDrawing::paintHeader(QPainter &p, const QRectF &box, const VizPalette &palette) const
{
    const qreal legendW = legendWidth();
    const qreal left = std::max<qreal>(40, box.width() - legendW - 12);
    // Left block, aligned at the bottom of the header.
    const TextStyle caption = vizCaption(palette.textFaint);
    const qreal captionH = viz::wrappedHeight(caption, this->caption(), left, 2);
    const TextStyle big = bigNumberStyle(palette.text);
    const qreal bigH = ds::lineBoxHeight(big);
    const QString bigText = VizFormat::value(m_total, m_unit, m_currency);
    const QString badgeText = VizFormat::deltaPct(m_deltaPct);
    const QSizeF badge = viz::DeltaBadge::size(badgeText);
    const qreal bigW = viz::textWidth(big, bigText);
    // Same test as in headerHeight(). Without a delta the row counts as one line and is as high as
    // the number alone.
    const bool oneLine = !m_deltaPct || bigW + 8 + badge.width() <= left;
    const qreal rowH = !m_deltaPct ? bigH : oneLine ? std::max(bigH, badge.height()) : bigH + badge.height();
    // Works upwards from the bottom edge, so when the legend's line is taller than the left block,
    // the spare room ends up above the caption.
    qreal y = box.bottom() - (captionH + 1 + rowH);
    viz::paintWrapped(p, QPointF(box.left(), y), left, caption, palette.textFaint, this->caption(), 2);
    y += captionH + 1;
    // On a shared line the number is centred in the row, since the badge may be taller; with the
    // badge below, the number starts at the top of the row.
    ds::drawLine(p, QRectF(box.left(), y + (oneLine ? (rowH - bigH) / 2 : 0), left, bigH), big, palette.text, bigText);
    if (m_deltaPct) {
        const QPointF at = oneLine ? QPointF(box.left() + std::ceil(bigW) + 8, y + (rowH - badge.height()) / 2)
                                   : QPointF(box.left(), y + bigH);
        viz::DeltaBadge::paint(p, at, badgeText, m_tone, palette);
    }
    // The legend at the right, on the bottom line.
    const TextStyle legend = legendStyle(palette.textMuted);
    const qreal lh = ds::lineBoxHeight(legend);
    const qreal ly = box.bottom() - lh;
    qreal x = box.right() - legendW;
    p.fillRect(QRectF(x, ly + lh / 2 - 1, 10, 2), palette.accent);
    x += 16;
    const qreal thisW = viz::textWidth(legend, QStringLiteral("This period"));
    ds::drawLine(p, QRectF(x, ly, thisW + 1, lh), legend, palette.textMuted, QStringLiteral("This period"));
    x += thisW + 16;
    // The dashed painter is given only a size and draws from the origin, so the origin is moved to
    // the swatch's place and then restored for the text.
    p.save();
    p.translate(x, ly + lh / 2 - 1);
    DashedLinePainter{palette.textFaint, false}.paint(p, QSizeF(10, 2));
    p.restore();
    x += 16;
    ds::drawLine(p, QRectF(x, ly, box.right() - x + 1, lh), legend, palette.textMuted, QStringLiteral("Previous"));
}

void TrendDrawing::paintTooltip(QPainter &p, const VizPalette &palette) const
{
    const QStringList lines = tooltipLines();
    if (lines.isEmpty())
        return;
    const QRectF box = tooltipRect();
    // The shadow is stronger on a dark theme: the alpha is cut to whole numbers, 140 for dark and
    // 30 for light.
    const BoxShadow shadow{QColor(0, 0, 0, int(255 * (palette.isDark ? 0.55 : 0.12))), QPointF(0, 6), 16, -4};
    paintBoxShadows(p, box, 8, {shadow});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(palette.surface);
    // Moving the outline in by half a pixel keeps the 1-pixel stroke wholly inside the box and on
    // whole pixels instead of blurred across two.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.restore();
    const TextStyle date = tipDateStyle(palette.textFaint);
    const qreal dateH = ds::lineBoxHeight(date);
    ds::drawLine(p, QRectF(box.left() + 9, box.top() + 7, box.width() - 18, dateH), date, palette.textFaint, lines[0]);
    const int i = *m_hovered;
    const QString value = VizFormat::value(m_current[i], m_unit, m_currency);
    const TextStyle valueStyle = tipValueStyle(palette.text);
    const qreal y = box.top() + 7 + dateH + 3;
    const qreal valueH = ds::lineBoxHeight(valueStyle);
    const qreal valueW = viz::textWidth(valueStyle, value);
    ds::drawLine(p, QRectF(box.left() + 9, y, valueW + 1, valueH), valueStyle, palette.text, value);
    // The two leading spaces in this text make the gap to the value, so it starts right where the
    // value's measured width ends.
    if (i < m_prior.size()) {
        const QString prior = QStringLiteral("  vs ") + VizFormat::value(m_prior[i], m_unit, m_currency);
        ds::drawLine(p, QRectF(box.left() + 9 + valueW, y, box.width(), valueH), tipPriorStyle(palette.textFaint),
                     palette.textFaint, prior);
    }
}

// Paints all layers directly, without a cache. The view's paintEvent() keeps the same order but
// takes the middle layer from a pixmap.
void TrendDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &) const
{
    paintUnder(p, palette);
    paintSeries(p, palette);
    paintOver(p, palette);
}

void TrendDrawing::paintUnder(QPainter &p, const VizPalette &palette) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    // Recovers the header's height from the plot's top by undoing the sum in place(), so place()
    // must have run for the current size.
    paintHeader(p, QRectF(kPadX, kPadTop, width() - 2 * kPadX, m_plot.top() - 10 - kPadTop), palette);
}

void TrendDrawing::paintSeries(QPainter &p, const VizPalette &palette) const
{
    p.save();
    p.translate(m_plot.topLeft());
    painter(palette).paintSeries(p, m_plot.size());
    p.restore();
}

void TrendView::paintEvent(QPaintEvent *)
{
    const VizPalette &palette = VizPalette::of(this);
    QPainter p(this);
    paintUnder(p, palette);
    // The series are painted once per size and theme; hovering redraws only the overlay.
    const qreal dpr = ds::paintRatio(p);
    // A plot of 300 by 160 at ratio 2 on a dark theme gives "300x160@2:1". Data is left out, which
    // is why setVisual() clears the key.
    const QString key = QStringLiteral("%1x%2@%3:%4").arg(m_plot.width()).arg(m_plot.height()).arg(dpr).arg(palette.isDark);
    if (key != m_seriesKey || m_series.isNull()) {
        // The pixmap has a margin of 4 on each side, so strokes and caps at the plot's edge are
        // not cut off. 300 by 160 at ratio 2 gives 616 by 336 device pixels.
        m_series = QPixmap((m_plot.size() * dpr).toSize() + QSize(8, 8) * dpr);
        // Set before the painter is opened, so that the margin and the plot size below can be
        // given in logical units.
        m_series.setDevicePixelRatio(dpr);
        m_series.fill(Qt::transparent);
        QPainter sp(&m_series);
        sp.translate(4, 4);
        TrendLinePainter series = painter(palette);
        series.paintSeries(sp, m_plot.size());
        m_seriesKey = key;
    }
    // Takes the margin back off, so the series lands exactly on the plot.
    p.drawPixmap(m_plot.topLeft() - QPointF(4, 4), m_series);
    paintOver(p, palette);
}

// The order decides what covers what: markers first, then the hover marks, the date row, and last
// the tooltip, which must stay readable over everything else.
void TrendDrawing::paintOver(QPainter &p, const VizPalette &palette) const
{
    // Event markers: a dashed line and a label box, not clipped to the plot.
    const qsizetype n = m_current.size();
    const TextStyle eventStyle = BriskoType::sans(400, 10.5, {.color = palette.textMuted});
    const qreal eventH = ds::lineBoxHeight(eventStyle);
    for (const Event &e : m_events) {
        const qsizetype i = m_dates.indexOf(e.date);
        if (i < 0)
            continue;
        const qreal x = m_plot.left() + viz::xAt(i, n, m_plot.width());
        p.save();
        // The marker line is 1 wide, so half a pixel to the left centres it on the event's x.
        p.translate(x - 0.5, m_plot.top());
        DashedLinePainter{palette.borderStrong, true}.paint(p, QSizeF(1, plotHeight));
        p.restore();
        const QRectF label(x + 6, m_plot.top() + 2, viz::textWidth(eventStyle, e.label) + 12, eventH + 2);
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.surface);
        p.drawRoundedRect(label.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        ds::drawLine(p, label.adjusted(6, 1, -5, -1), eventStyle, palette.textMuted, e.label);
    }

    p.save();
    p.translate(m_plot.topLeft());
    painter(palette).paintHover(p, m_plot.size());
    p.restore();

    if (!m_dates.isEmpty())
        viz::XLabels::paint(p, QRectF(m_plot.left(), m_plot.bottom() + 10, m_plot.width(), viz::XLabels::height()), m_dates,
                            palette);
    paintTooltip(p, palette);
}

// ---- TrendByPlatformView ----

namespace {

TextStyle chipLabelStyle(const QColor &c) { return BriskoType::sans(400, 11.5, {.color = c}); }
TextStyle chipTotalStyle(const QColor &c) { return VizFormat::mono(c, 11, 500); }

} // namespace

TrendByPlatformView::TrendByPlatformView(QWidget *parent) : ChartViewOf(parent)
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Platforms"));
    // The count takes the smaller list because read() replaces the series at once while the chips
    // are only laid out again in place(). Chips switch independently of each other, so none is
    // ever reported as the chosen one.
    m_keys = new item_keys::SegmentCursor(this, {.count = [this] { return int(std::min(m_chips.size(), m_series.size())); },
                                                 .chosen = [] { return -1; },
                                                 .choose = [this](int chip) { toggle(m_series[chip].platform); }});
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(120);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fadeT = v.toReal();
        update();
    });
}

TrendByPlatformView::~TrendByPlatformView() = default;

void TrendByPlatformView::setVisual(const AgentVisual &visual)
{
    read(visual);
    // Without series there are no chips to move over, so the view is left out of the Tab order.
    setFocusPolicy(m_series.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    changed();
}

int TrendByPlatformView::ringedChip() const { return m_keys->segment(); }

void TrendByPlatformDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    m_series.clear();
    for (const QVariantMap &s : maps(j, QStringLiteral("series")))
        m_series.append({text(s, QStringLiteral("platform")), nums(s, QStringLiteral("values")), num(s, QStringLiteral("total"))});
    m_dates = strings(j, QStringLiteral("dates"));
    m_unit = text(j, QStringLiteral("unit"));
    m_currency = text(j, QStringLiteral("currency"));
    m_opacityFrom.clear();
    m_opacityTo.clear();
    // m_hidden is not cleared by new data, so a platform hidden earlier stays hidden if it appears
    // again. Both opacities start out equal, so no fade shows, and both lists stay parallel to
    // m_series.
    for (const Series &s : std::as_const(m_series)) {
        const qreal o = m_hidden.contains(s.platform) ? 0.4 : 1.0;
        m_opacityFrom << o;
        m_opacityTo << o;
    }
    m_fadeT = 1;
}

QString TrendByPlatformDrawing::chipTotal(const Series &s) const
{
    return VizFormat::value(s.total, m_unit, m_currency, true);
}

QList<QRectF> TrendByPlatformDrawing::layoutChips(qreal width) const
{
    // A wrapping row, 4 apart both ways; each chip 24 high with 8 inside left and right.
    QList<QRectF> out;
    qreal x = 0;
    qreal y = 0;
    for (const Series &s : m_series) {
        // Inner space 8, swatch 8, gap 6, label, gap 6, total, inner space 8, and 1 spare.
        // paintChips() steps through the same widths.
        const qreal w = 8 + 8 + 6 + viz::textWidth(chipLabelStyle(Qt::black), viz::platformLabel(s.platform)) + 6
                        + viz::textWidth(chipTotalStyle(Qt::black), chipTotal(s)) + 8 + 1;
        // The test for x > 0 keeps a chip wider than the whole row on its own line instead of
        // leaving an empty line before it. In a width of 200, chips of 90, 90 and 80 start at 0,
        // 94, and then 0 on a second line at y 28.
        if (x > 0 && x + w > width) {
            x = 0;
            y += 24 + 4;
        }
        out << QRectF(x, y, std::ceil(w), 24);
        x += std::ceil(w) + 4;
    }
    return out;
}

qreal TrendByPlatformDrawing::measure(qreal width) const
{
    // Rows only go downwards, so the last chip's bottom is the height of all chips. Two rows end
    // at 52, which makes 12 + 52 + 10 + 160 + 10 = 244 without dates.
    const QList<QRectF> chips = layoutChips(width - 2 * kPadX);
    qreal h = kPadTop;
    if (!chips.isEmpty())
        h += chips.constLast().bottom() + 10;
    h += TrendView::plotHeight;
    if (!m_dates.isEmpty())
        h += 10 + viz::XLabels::height();
    return h + kPadBottom;
}

void TrendByPlatformView::relayout() { place(); }

void TrendByPlatformDrawing::place()
{
    // layoutChips() starts at 0,0, so the chips are moved in by the padding here. The plot's top
    // therefore needs no further kPadTop unless there are no chips.
    m_chips = layoutChips(width() - 2 * kPadX);
    for (QRectF &chip : m_chips)
        chip.translate(kPadX, kPadTop);
    const qreal top = m_chips.isEmpty() ? kPadTop : m_chips.constLast().bottom() + 10;
    m_plot = QRectF(kPadX, top, std::max<qreal>(0, width() - 2 * kPadX), TrendView::plotHeight);
}

StackedAreaPainter TrendByPlatformDrawing::painter(const VizPalette &palette) const
{
    StackedAreaPainter out;
    // Hidden series are passed on with a false flag instead of being left out, so the three lists
    // stay aligned and the painter still knows their values.
    for (const Series &s : m_series) {
        out.series << s.values;
        out.colors << palette.platform(s.platform);
        out.visible << !m_hidden.contains(s.platform);
    }
    out.grid = palette.grid;
    out.outline = palette.surface;
    return out;
}

qreal TrendByPlatformDrawing::chipOpacity(int index) const
{
    if (index < 0 || index >= m_opacityTo.size())
        return 1;
    return ds::blend(m_opacityFrom[index], m_opacityTo[index], m_fadeT);
}

void TrendByPlatformView::toggle(const QString &platform)
{
    if (m_hidden.contains(platform))
        m_hidden.remove(platform);
    else
        m_hidden.insert(platform);
    // The opacity showing now becomes the new start, so this must run before m_fadeT goes back to
    // 0; otherwise a click during a fade would make the chip jump. All chips are updated because
    // they share one m_fadeT. Only the chips fade; the areas switch at once.
    for (int i = 0; i < m_series.size(); ++i) {
        m_opacityFrom[i] = chipOpacity(i);
        m_opacityTo[i] = m_hidden.contains(m_series[i].platform) ? 0.4 : 1.0;
    }
    m_fadeT = 0;
    // Starting an animation that is already running does nothing in Qt, so it is stopped first to
    // run again from 0.
    m_fade->stop();
    // A view that is not visible has no fade to show, so it goes straight to the end state.
    if (isVisible())
        m_fade->start();
    else
        m_fadeT = 1;
    update();
}

void TrendByPlatformView::mouseMoveEvent(QMouseEvent *event)
{
    bool overChip = false;
    for (const QRectF &chip : std::as_const(m_chips))
        overChip = overChip || chip.contains(event->position());
    setCursor(overChip ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TrendByPlatformView::mousePressEvent(QMouseEvent *event)
{
    // Chips and series belong together by index. A press on no chip is passed on to the base
    // class.
    for (int i = 0; i < m_chips.size() && i < m_series.size(); ++i) {
        if (m_chips[i].contains(event->position())) {
            toggle(m_series[i].platform);
            return;
        }
    }
    ChartView::mousePressEvent(event);
}

void TrendByPlatformDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &) const
{
    paintChips(p, palette);
    if (!m_plot.isEmpty()) {
        p.save();
        p.translate(m_plot.topLeft());
        painter(palette).paint(p, m_plot.size());
        p.restore();
    }
    paintLabels(p, palette);
}

void TrendByPlatformView::paintEvent(QPaintEvent *)
{
    const VizPalette &palette = VizPalette::of(this);
    QPainter p(this);
    paintChips(p, palette);
    // Drawn at the ratio painted at (a saved image is twice the size), so it is as sharp there.
    const StackedAreaPainter areas = painter();
    const qreal ratio = ds::paintRatio(p);
    if (!m_plot.isEmpty()) {
        // Compares the whole painter the pixmap was made from, so new data or a toggled platform
        // replaces the cache without being cleared elsewhere. The fade is not part of the painter,
        // so its frames reuse the pixmap.
        if (m_plotCache.isNull() || m_plotCacheSize != m_plot.size() || m_plotCache.devicePixelRatioF() != ratio
            || !(m_plotCacheOf == areas)) {
            // A very small plot could round to 0 pixels, and a painter cannot open a null pixmap,
            // so each side is at least 1.
            m_plotCache = QPixmap((m_plot.size() * ratio).toSize().expandedTo(QSize(1, 1)));
            m_plotCache.setDevicePixelRatio(ratio);
            m_plotCache.fill(Qt::transparent);
            QPainter cache(&m_plotCache);
            cache.setRenderHint(QPainter::Antialiasing);
            areas.paint(cache, m_plot.size());
            m_plotCacheOf = areas;
            m_plotCacheSize = m_plot.size();
        }
        p.drawPixmap(m_plot.topLeft(), m_plotCache);
    }
    paintLabels(p, palette);
    // Painted last so nothing covers the ring, and checked against the chips because the cursor's
    // index may not match the current layout.
    if (const int chip = m_keys->segment(); chip >= 0 && chip < m_chips.size())
        item_keys::paintFocusRing(p, m_chips[chip].adjusted(1, 1, -1, -1), 5, this);
}

void TrendByPlatformDrawing::paintChips(QPainter &p, const VizPalette &palette) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    for (int i = 0; i < m_chips.size() && i < m_series.size(); ++i) {
        const Series &s = m_series[i];
        const QRectF chip = m_chips[i];
        p.save();
        // Applies to outline, swatch and both texts alike until the restore, so a hidden
        // platform's chip dims as a whole.
        p.setOpacity(chipOpacity(i));
        p.setPen(QPen(palette.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        qreal x = chip.left() + 8;
        p.setPen(Qt::NoPen);
        p.setBrush(palette.platform(s.platform));
        p.drawRoundedRect(QRectF(x, chip.center().y() - 4, 8, 8), 2, 2);
        x += 8 + 6;
        const QString label = viz::platformLabel(s.platform);
        const qreal labelW = viz::textWidth(chipLabelStyle(Qt::black), label);
        ds::drawLine(p, QRectF(x, chip.top(), labelW + 1, chip.height()), chipLabelStyle(palette.text), palette.text, label);
        x += labelW + 6;
        ds::drawLine(p, QRectF(x, chip.top(), chip.right() - x, chip.height()), chipTotalStyle(palette.textMuted),
                     palette.textMuted, chipTotal(s));
        p.restore();
    }
}

void TrendByPlatformDrawing::paintLabels(QPainter &p, const VizPalette &palette) const
{
    if (!m_dates.isEmpty())
        viz::XLabels::paint(p, QRectF(m_plot.left(), m_plot.bottom() + 10, m_plot.width(), viz::XLabels::height()), m_dates,
                            palette);
}

// ---- TrendMultiplesView ----

namespace {

TextStyle tileLabelStyle(const QColor &c) { return BriskoType::sans(400, 12, {.color = c}); }
TextStyle tileValueStyle(const QColor &c) { return VizFormat::mono(c, 14, 600); }
TextStyle tileDeltaStyle(const QColor &c) { return VizFormat::mono(c, 11, 600); }

} // namespace

void TrendMultiplesDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    m_panels.clear();
    for (const QVariantMap &m : maps(j, QStringLiteral("panels")))
        m_panels.append({text(m, QStringLiteral("label")), num(m, QStringLiteral("value")), text(m, QStringLiteral("unit")),
                         num(m, QStringLiteral("deltaPct")), text(m, QStringLiteral("tone")), nums(m, QStringLiteral("values"))});
    // One currency serves every tile, while the unit is read for each panel.
    m_currency = text(j, QStringLiteral("currency"));
}

qreal TrendMultiplesDrawing::tileHeight() const
{
    const qreal row = std::max({ds::lineBoxHeight(tileLabelStyle(Qt::black)), ds::lineBoxHeight(tileValueStyle(Qt::black)),
                                ds::lineBoxHeight(tileDeltaStyle(Qt::black))});
    return 10 + row + 6 + 36 + 10;
}

QList<QRectF> TrendMultiplesDrawing::tilesFor(qreal width) const
{
    // Tiles 1 pixel apart inside a 1-pixel frame, so the frame's colour draws the hairlines.
    QList<QRectF> out;
    const qreal inner = width - 2;
    const int columns = columnsFor(width); // two from a 380-pixel view on, its frame included
    // At a width of 380 the two tiles are (378 - 1) / 2 = 188.5 wide and the second starts at
    // 190.5, ending 1 before the edge. At 379 there is one tile of 377.
    const qreal tileW = (inner - (columns - 1)) / columns;
    const qreal h = tileHeight();
    for (int i = 0; i < m_panels.size(); ++i) {
        const int row = i / columns;
        const int col = i % columns;
        out << QRectF(1 + col * (tileW + 1), 1 + row * (h + 1), tileW, h);
    }
    return out;
}

QList<QRectF> TrendMultiplesDrawing::tileRects() const { return tilesFor(width()); }

qreal TrendMultiplesDrawing::measure(qreal width) const
{
    const QList<QRectF> tiles = tilesFor(width);
    // The extra 1 is the frame's lower edge. Three tiles of height 82 in two columns end at 166,
    // so the height is 167. With no panels only the upper and lower frame lines remain, 2 in all.
    return tiles.isEmpty() ? 2 : tiles.constLast().bottom() + 1;
}

void TrendMultiplesDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &) const
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(rect(), 12, 12);
    // Rounds the corners of everything painted below, and intersecting keeps a clip the painter
    // already had.
    p.setClipPath(frame, Qt::IntersectClip);
    p.fillRect(rect(), palette.border);
    const QList<QRectF> tiles = tileRects();
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const QRectF &tile = tiles[i];
        const Panel &panel = m_panels[i];
        p.fillRect(tile, palette.surface);
        const QRectF inner = tile.adjusted(12, 10, -12, -10);
        // Undoes the sum in tileHeight() to get the text row back, so the two lines must change
        // together.
        const qreal rowH = tileHeight() - 10 - 6 - 36 - 10;
        const QString value = VizFormat::value(panel.value, panel.unit, m_currency);
        const QString delta = VizFormat::deltaPct(panel.deltaPct);
        const QColor deltaColor = palette.tone(panel.tone, palette.textMuted);
        const qreal deltaW = viz::textWidth(tileDeltaStyle(Qt::black), delta);
        const qreal valueW = viz::textWidth(tileValueStyle(Qt::black), value);
        // The row is filled from the right and the label gets what is left. Inside 164, a delta of
        // 40 starts at 124, a value of 50 at 68, and the label has 62. The label's width stops at
        // 0 when there is no room.
        qreal x = inner.right() - deltaW;
        ds::drawLine(p, QRectF(x, inner.top(), deltaW + 1, rowH), tileDeltaStyle(deltaColor), deltaColor, delta);
        x -= 6 + valueW;
        ds::drawLine(p, QRectF(x, inner.top(), valueW + 1, rowH), tileValueStyle(palette.text), palette.text, value);
        ds::drawLine(p, QRectF(inner.left(), inner.top(), std::max<qreal>(0, x - inner.left() - 6), rowH),
                     tileLabelStyle(palette.textMuted), palette.textMuted, panel.label);
        // A missing or unknown tone keeps the muted colour; only "bad" also gets a fill under the
        // line.
        QColor line = palette.textMuted;
        if (panel.tone == QLatin1String("neutral"))
            line = palette.textFaint;
        else if (panel.tone == QLatin1String("good"))
            line = palette.good;
        else if (panel.tone == QLatin1String("bad"))
            line = palette.bad;
        const std::optional<QColor> fill = panel.tone == QLatin1String("bad") ? std::optional(palette.badSoft) : std::nullopt;
        p.save();
        p.translate(inner.left(), inner.top() + rowH + 6);
        SparklinePainter::paint(p, QSizeF(inner.width(), 36), panel.values, line, fill, 1.5);
        p.restore();
    }
}
