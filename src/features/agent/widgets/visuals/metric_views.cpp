/*
 * Draws three metric charts: a grid of KPI tiles, a list of goals with progress bars, and one
 * large number with a spark line and a breakdown by platform. Each `read` fills the members from
 * the visual, then `measure` gives the height for a width and `paint` draws at the final size. The
 * two agree because they share helpers such as `tilesFor`, `rowHeight`, `topHeight` and
 * `breakdownRects`; a spacing changed in one place alone would cut off or misplace content.
 * Missing numbers are stored as empty optionals and are mostly handed to the formatters that way.
 */
#include "src/features/agent/widgets/visuals/metric_views.h"

#include "src/design/brisko_type.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/sparkline.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace chart_keys;

// ---- ScorecardView ----

namespace {

TextStyle kpiValueStyle(const QColor &c) { return VizFormat::mono(c, 16, 600, -0.4); }
TextStyle kpiDeltaStyle(const QColor &c) { return VizFormat::mono(c, 11, 600); }

} // namespace

void ScorecardDrawing::read(const AgentVisual &visual)
{
    m_kpis.clear();
    for (const QVariantMap &k : maps(visual.json, QStringLiteral("kpis")))
        m_kpis.append({text(k, QStringLiteral("label")), num(k, QStringLiteral("value")), text(k, QStringLiteral("unit")),
                       num(k, QStringLiteral("deltaPct")), text(k, QStringLiteral("tone"))});
    m_currency = text(visual.json, QStringLiteral("currency"));
}

int ScorecardDrawing::columnsFor(qreal width, qsizetype count)
{
    if (width < 420)
        return 2;
    if (width < 560)
        return 3;
    // The lower bound of 1 protects `tilesFor`, which divides by this number, when there are no
    // KPIs. Eight KPIs at a width of 600 give six columns and a second row of two. Below 560 the
    // count is ignored, so a single KPI does not fill the width there.
    return int(std::clamp<qsizetype>(count, 1, 6));
}

qreal ScorecardDrawing::tileHeight() const
{
    // The sum of what `paint` walks through from top to bottom: padding, caption, 3, value, 3,
    // change, padding. It is the same for all tiles, so the rows of the grid line up.
    return 10 + ds::lineBoxHeight(vizCaption(Qt::black)) + 3 + ds::lineBoxHeight(kpiValueStyle(Qt::black)) + 3
           + ds::lineBoxHeight(kpiDeltaStyle(Qt::black)) + 10;
}

QList<QRectF> ScorecardDrawing::tilesFor(qreal width) const
{
    QList<QRectF> out;
    const int columns = columnsFor(width, m_kpis.size());
    const qreal w = width / columns;
    const qreal h = tileHeight();
    // Fills row by row. With seven KPIs at a width of 600 a tile is 100 wide, and index 6 lands in
    // column 0 of row 1. The rectangles keep the order of `m_kpis`, and `paint` relies on that to
    // pair them by index.
    for (int i = 0; i < m_kpis.size(); ++i)
        out << QRectF((i % columns) * w, (i / columns) * h, w, h);
    return out;
}

qreal ScorecardDrawing::measure(qreal width) const
{
    const QList<QRectF> tiles = tilesFor(width);
    // The last tile is in the lowest row, so its bottom is the height of the whole grid. An empty
    // scorecard still gets 24 pixels.
    return tiles.isEmpty() ? 24 : tiles.constLast().bottom();
}

void ScorecardDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    const QList<QRectF> tiles = tileRects();
    // Has to use the width and count that `tileRects` used, or the separators would appear beside
    // the wrong tiles.
    const int columns = columnsFor(width(), m_kpis.size());
    for (int i = 0; i < tiles.size(); ++i) {
        const Kpi &k = m_kpis[i];
        const QRectF tile = tiles[i];
        if (!tile.intersects(exposed))
            continue; // a long scorecard paints only the tiles in view
        // The separator belongs to the left edge of a tile, so the first tile of each row has
        // none. It stops one pixel short at both ends.
        if (i % columns != 0)
            p.fillRect(QRectF(tile.left(), tile.top() + 1, 1, tile.height() - 2), palette.grid);
        const QRectF inner = tile.adjusted(12, 10, -12, -10);
        const TextStyle caption = vizCaption(palette.textFaint);
        qreal y = inner.top();
        const qreal ch = ds::lineBoxHeight(caption);
        ds::drawLine(p, QRectF(inner.left(), y, inner.width(), ch), caption, palette.textFaint, k.label);
        y += ch + 3;
        const TextStyle value = kpiValueStyle(palette.text);
        ds::drawLine(p, QRectF(inner.left(), y, inner.width(), ds::lineBoxHeight(value)), value, palette.text,
                     VizFormat::value(k.value, k.unit, m_currency));
        y += ds::lineBoxHeight(value) + 3;
        const QColor tone = palette.tone(k.tone, palette.textMuted);
        ds::drawLine(p, QRectF(inner.left(), y, inner.width(), ds::lineBoxHeight(kpiDeltaStyle(tone))), kpiDeltaStyle(tone), tone,
                     VizFormat::deltaPct(k.deltaPct));
    }
}

// ---- GoalsView ----

namespace {

TextStyle goalLabelStyle(const QColor &c) { return BriskoType::sans(600, 13, {.color = c}); }
TextStyle goalValueStyle(const QColor &c) { return VizFormat::mono(c, 12, 500); }

} // namespace

void GoalsDrawing::read(const AgentVisual &visual)
{
    m_goals.clear();
    for (const QVariantMap &g : maps(visual.json, QStringLiteral("goals")))
        m_goals.append({text(g, QStringLiteral("label")), num(g, QStringLiteral("progress")), num(g, QStringLiteral("pace")),
                        text(g, QStringLiteral("status")), num(g, QStringLiteral("value")), num(g, QStringLiteral("target")),
                        text(g, QStringLiteral("unit"))});
    m_currency = text(visual.json, QStringLiteral("currency"));
}

GoalsDrawing::Columns GoalsDrawing::columnsFor(qreal width)
{
    // Takes the full drawing width, and the padding is part of the result. The bar has no column
    // of its own because it gets what is left: at 600 that is 600 - 28 - 110 - 3 × 12 - 132 - 80 =
    // 214.
    if (width < 480)
        return {10, 76, 8, 104, 66};
    return {14, 110, 12, 132, 80};
}

QString GoalsDrawing::valueText(int row, qreal width) const
{
    if (row < 0 || row >= m_goals.size())
        return {};
    const Goal &g = m_goals[row];
    // The same limit as in `columnsFor` and `paint`. Below it the value is formatted with the flag
    // that the target gets at any width, to fit the smaller column. `paint` builds the two halves
    // itself to colour them separately, so a change of wording belongs in both places.
    const bool narrow = width < 480;
    return VizFormat::value(g.value, g.unit, m_currency, narrow) + QStringLiteral(" / ")
           + VizFormat::value(g.target, g.unit, m_currency, true);
}

qreal GoalsDrawing::rowHeight() const
{
    // The row fits the tallest of label, value and status chip. The chip is measured with a sample
    // letter, which relies on its height not depending on the status text.
    return 10 + std::max({ds::lineBoxHeight(goalLabelStyle(Qt::black)), ds::lineBoxHeight(goalValueStyle(Qt::black)),
                          viz::StatusChip::size(QStringLiteral("x")).height()})
           + 10;
}

// An empty list keeps a height of 24. The separators lie inside the rows' padding and add nothing.
qreal GoalsDrawing::measure(qreal) const { return std::max<qreal>(24, m_goals.size() * rowHeight()); }

void GoalsDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    const Columns c = columnsFor(width());
    const bool narrow = width() < 480;
    const qreal h = rowHeight();
    // Only the rows that meet the exposed area: a long list repaints a band at a time.
    const int first = std::clamp(int(std::floor(exposed.top() / h)), 0, int(m_goals.size()));
    // Rounds up and adds one, so a row that is partly exposed is never left out. With rows of 40
    // and an exposed band from 50 to 90 the range is rows 1 to 3; row 3 starts at 120 and is drawn
    // without need.
    const int last = std::clamp(int(std::ceil(exposed.bottom() / h)) + 1, 0, int(m_goals.size()));
    for (int i = first; i < last; ++i) {
        const Goal &g = m_goals[i];
        const qreal top = i * h;
        if (i > 0)
            p.fillRect(QRectF(1, top, width() - 2, 1), palette.grid);
        const QRectF row(c.pad, top + 10, width() - 2 * c.pad, h - 20);
        qreal x = row.left();
        ds::drawLine(p, QRectF(x, row.top(), c.label, row.height()), goalLabelStyle(palette.text), palette.text, g.label);
        x += c.label + c.gap;
        // The bar takes what the fixed columns leave. At a width of 300 that is 10 pixels; below
        // 290 the result would be negative and is held at 0.
        const qreal barW = std::max<qreal>(0, row.right() - c.status - c.gap - c.values - c.gap - x);
        // A goal without progress shows an empty bar. The pace goes on as an optional, so a
        // missing pace stays different from a pace of 0.
        viz::Bar::paint(p, QRectF(x, row.center().y() - 3, barW, 6), viz::Bar::fraction(g.progress.value_or(0)),
                        palette.status(g.status).foreground, g.pace, palette);
        x += barW + c.gap;
        // The value in `text`, " / " and the target in `textFaint`, right-aligned, cut on the left side.
        const QString value = VizFormat::value(g.value, g.unit, m_currency, narrow);
        const QString target = QStringLiteral(" / ") + VizFormat::value(g.target, g.unit, m_currency, true);
        // The target is given its room first and the value gets the rest. With 132 pixels and a
        // target of 50, the value has at most 82, so a long value is what gets cut.
        const qreal targetW = std::min(c.values, viz::textWidth(goalValueStyle(Qt::black), target));
        const qreal valueW = std::min(c.values - targetW, viz::textWidth(goalValueStyle(Qt::black), value) + 1);
        // Both parts are placed from the right edge of the values column, the value ending where
        // the target begins, so they read as one right-aligned text.
        ds::drawLine(p, QRectF(x + c.values - targetW, row.top(), targetW + 1, row.height()), goalValueStyle(palette.textFaint),
                     palette.textFaint, target);
        ds::drawLine(p, QRectF(x + c.values - targetW - valueW, row.top(), valueW, row.height()),
                     goalValueStyle(palette.text), palette.text, value, Qt::AlignRight);
        x += c.values + c.gap;
        const QSizeF chip = viz::StatusChip::size(g.status);
        // The chip ends at the right edge of the status column, so chips of different widths line
        // up on that side.
        viz::StatusChip::paint(p, QPointF(x + c.status - chip.width(), row.center().y() - chip.height() / 2), g.status, palette);
    }
}

// ---- SingleMetricView ----

namespace {

// `topHeight` and `paint` both measure the big number through this style, so the tighter line
// height applies to the reserved space and to the drawing alike.
TextStyle bigStyle(const QColor &c)
{
    TextStyle s = VizFormat::mono(c, 32, 600, -1.2);
    s.height = 1.1;
    return s;
}
TextStyle changeStyle(const QColor &c) { return VizFormat::mono(c, 12, 600); }
TextStyle changeLabelStyle(const QColor &c) { return BriskoType::sans(600, 12, {.color = c}); }
TextStyle breakdownLabelStyle(const QColor &c) { return BriskoType::sans(400, 12, {.color = c}); }
TextStyle breakdownValueStyle(const QColor &c) { return VizFormat::mono(c, 12, 600); }

} // namespace

void SingleMetricDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    m_label = text(j, QStringLiteral("label"));
    m_windowLabel = visual.windowLabel();
    m_value = num(j, QStringLiteral("value"));
    m_unit = text(j, QStringLiteral("unit"));
    m_currency = text(j, QStringLiteral("currency"));
    m_deltaAbs = num(j, QStringLiteral("deltaAbs"));
    m_tone = text(j, QStringLiteral("tone"));
    m_priorLabel = visual.priorLabel();
    m_values = nums(j, QStringLiteral("values"));
    // The list has to be emptied before appending, or a second `read` would add to the old
    // entries; the other members are simply overwritten.
    m_breakdown.clear();
    for (const QVariantMap &b : maps(j, QStringLiteral("breakdown")))
        m_breakdown.append({text(b, QStringLiteral("platform")), num(b, QStringLiteral("value"))});
}

QString SingleMetricDrawing::changeLine() const
{
    if (!m_deltaAbs)
        return {};
    // `paint` uses this whole line just to measure the left block. It draws the change and the "
    // vs " part separately in two fonts, so wording changed here has to be changed there too.
    return VizFormat::deltaAbs(m_deltaAbs, m_unit, m_currency) + QStringLiteral(" vs ") + m_priorLabel;
}

// Breakdown entries have no unit of their own and are formatted with that of the main metric.
QString SingleMetricDrawing::entryValue(const Entry &e) const { return VizFormat::value(e.value, m_unit, m_currency); }

qreal SingleMetricDrawing::topHeight() const
{
    qreal h = ds::lineBoxHeight(vizCaption(Qt::black)) + 2 + ds::lineBoxHeight(bigStyle(Qt::black));
    if (m_deltaAbs)
        h += 2 + ds::lineBoxHeight(changeStyle(Qt::black));
    // 56 is the height of the spark line beside the text, which has to fit even when the text
    // block is lower.
    return std::max<qreal>(h, 56);
}

QList<QRectF> SingleMetricDrawing::breakdownRects(qreal width) const
{
    QList<QRectF> out;
    const qreal lineH = std::max(ds::lineBoxHeight(breakdownLabelStyle(Qt::black)), qreal(12));
    qreal x = 0;
    qreal y = 0;
    for (const Entry &e : m_breakdown) {
        // Logo 12, gap 5, label, gap 5, value and one spare pixel; `paint` places the parts with
        // the same numbers.
        const qreal w = 12 + 5 + viz::textWidth(breakdownLabelStyle(Qt::black), viz::platformLabel(e.platform)) + 5
                        + viz::textWidth(breakdownValueStyle(Qt::black), entryValue(e)) + 1;
        // An entry moves to the next line when it would cross the right edge, except at the start
        // of a line. Without the `x > 0` test an entry wider than the whole line would leave an
        // empty line above it. With entries of 100 and a width of 300, the first two start at 0
        // and 114; the third would end at 328 and wraps.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineH + 6;
        }
        out << QRectF(x, y, w, lineH);
        x += w + 14;
    }
    return out;
}

qreal SingleMetricDrawing::measure(qreal width) const
{
    qreal h = 14 + topHeight();
    // The 32 is the left and right padding. `paint` passes its content width, also the width less
    // 32, so both get the same line breaks.
    const QList<QRectF> entries = breakdownRects(width - 32);
    if (!entries.isEmpty())
        h += 12 + entries.constLast().bottom();
    return h + 14;
}

void SingleMetricDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    const QRectF content(16, 14, width() - 32, height() - 28);
    const qreal topH = topHeight();
    const TextStyle caption = vizCaption(palette.textFaint);
    const TextStyle big = bigStyle(palette.text);
    const QString bigText = VizFormat::value(m_value, m_unit, m_currency);
    // The left block is as wide as the widest of caption, number and change line, so the spark
    // line starts clear of all three.
    qreal leftW = std::max({viz::textWidth(caption, m_label + QStringLiteral(" · ") + m_windowLabel),
                            viz::textWidth(big, bigText), m_deltaAbs ? viz::textWidth(changeStyle(Qt::black), changeLine()) : 0.0});
    // The cap leaves the spark line some room beside a long text. With 400 pixels of content the
    // text gets at most 240, and after the 18-pixel gap 142 remain for the line.
    leftW = std::min(std::ceil(leftW) + 1, content.width() * 0.6);
    // This is the height of the text without the minimum of 56 that `topHeight` applies, so a low
    // block can be centred in the row.
    qreal blockH = ds::lineBoxHeight(caption) + 2 + ds::lineBoxHeight(big) + (m_deltaAbs ? 2 + ds::lineBoxHeight(changeStyle(Qt::black)) : 0);
    qreal y = content.top() + (topH - blockH) / 2;
    ds::drawLine(p, QRectF(content.left(), y, leftW, ds::lineBoxHeight(caption)), caption, palette.textFaint,
                 m_label + QStringLiteral(" · ") + m_windowLabel);
    y += ds::lineBoxHeight(caption) + 2;
    ds::drawLine(p, QRectF(content.left(), y, leftW, ds::lineBoxHeight(big)), big, palette.text, bigText);
    y += ds::lineBoxHeight(big) + 2;
    if (m_deltaAbs) {
        const QColor tone = palette.tone(m_tone, palette.textMuted);
        const QString delta = VizFormat::deltaAbs(m_deltaAbs, m_unit, m_currency);
        const qreal deltaW = viz::textWidth(changeStyle(tone), delta);
        const qreal lh = ds::lineBoxHeight(changeStyle(tone));
        ds::drawLine(p, QRectF(content.left(), y, deltaW + 1, lh), changeStyle(tone), tone, delta);
        // Starts where the measured change ends; the space at the start of " vs " is the gap
        // between them. A change wider than the block leaves it a width of 0.
        ds::drawLine(p, QRectF(content.left() + deltaW, y, std::max<qreal>(0, leftW - deltaW), lh), changeLabelStyle(tone), tone,
                     QStringLiteral(" vs ") + m_priorLabel);
    }
    // The spark line takes the rest of the row, 56 high; fewer than two values keep the space empty.
    const qreal sparkX = content.left() + leftW + 18;
    p.save();
    // The spark line is given a size but no position, so the origin is moved to its place. The
    // restore afterwards is needed because the breakdown below uses panel coordinates again.
    p.translate(sparkX, content.top() + (topH - 56) / 2);
    SparklinePainter::paint(p, QSizeF(std::max<qreal>(0, content.right() - sparkX), 56), m_values, palette.accent,
                            palette.primaryFill(), 1.75);
    p.restore();
    const QList<QRectF> entries = breakdownRects(content.width());
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &e = m_breakdown[i];
        // The rectangles start at 0, 0 and are moved below the top row, with the same 12-pixel gap
        // that `measure` adds.
        const QRectF r = entries[i].translated(content.left(), content.top() + topH + 12);
        viz::paintLogo(p, QRectF(r.left(), r.center().y() - 6, 12, 12), e.platform);
        const QString label = viz::platformLabel(e.platform);
        const qreal labelW = viz::textWidth(breakdownLabelStyle(Qt::black), label);
        qreal x = r.left() + 12 + 5;
        ds::drawLine(p, QRectF(x, r.top(), labelW + 1, r.height()), breakdownLabelStyle(palette.textMuted), palette.textMuted, label);
        x += labelW + 5;
        ds::drawLine(p, QRectF(x, r.top(), r.right() - x + 1, r.height()), breakdownValueStyle(palette.text), palette.text,
                     entryValue(e));
    }
}
