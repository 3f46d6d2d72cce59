/*
 * Draws two funnel charts: one funnel as centred bars with the continuing share between steps, and
 * a table of funnel stages with one column per platform. In both, `read` replaces the stored rows
 * with those of the visual, `measure` derives the height from the row count, and `paint` places
 * rows with the same height helpers. A changed padding or row height therefore has to reach
 * `measure` and `paint` together. Both `paint` methods work out from the exposed area which rows
 * to draw, so a partial repaint of a long chart stays cheap.
 */
#include "src/features/agent/widgets/visuals/funnel_views.h"

#include "src/design/brisko_type.h"
#include "src/features/agent/models/wire_value.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace chart_keys;

namespace {

// Panel padding, the height of the connector line above a step and the height of the step itself.
// One step further down is 22 + 20 = 42 pixels, a pitch that `stepTop`, `measure` and the row
// range in `paint` share.
constexpr qreal kPadX = 14;
constexpr qreal kPadY = 12;
constexpr qreal kConnector = 20;
constexpr qreal kStep = 22;

TextStyle stepLabelStyle(const QColor &c) { return BriskoType::sans(400, 12.5, {.color = c}); }
TextStyle stepValueStyle(const QColor &c) { return VizFormat::mono(c, 12, 600); }
TextStyle connectorStyle(const QColor &c, bool bold) { return VizFormat::mono(c, 10.5, bold ? 700 : 400); }
TextStyle dropBadgeStyle(const QColor &c) { return BriskoType::sans(700, 10, {.color = c}); }

} // namespace

// ---- FunnelView ----

void FunnelDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    m_steps.clear();
    for (const QVariantMap &s : maps(j, QStringLiteral("steps")))
        m_steps.append({text(s, QStringLiteral("label")), num(s, QStringLiteral("value")), num(s, QStringLiteral("rate"))});
    m_biggestDrop.reset();
    // The range is checked before the conversion because turning a NaN or an out-of-range double
    // into an int is undefined. The fraction is cut off, so 2.7 marks step 2.
    if (const std::optional<double> d = num(j, QStringLiteral("biggestDrop")); d && std::isfinite(*d) && std::abs(*d) < 1e9)
        m_biggestDrop = int(std::trunc(*d));
    m_scope.reset();
    // Whether `m_scope` is set, not what it says, decides if the caption line takes up height.
    if (j.contains(QStringLiteral("scope")) && !agent_wire::isAbsent(j.value(QStringLiteral("scope"))))
        m_scope = text(j, QStringLiteral("scope"));
}

FunnelDrawing::Columns FunnelDrawing::columnsFor(qreal width)
{
    // Callers pass the width inside the padding, so the wide columns start at a drawing width of
    // 448 (420 + 2 × 14).
    if (width >= 420)
        return {120, 72};
    return {92, 56};
}

qreal FunnelDrawing::widthFactor(std::optional<double> value, std::optional<double> top)
{
    // Without a usable first step there is nothing to compare with, and dividing by it would give
    // infinity or NaN, so the bar gets the minimum width.
    if (!top || !std::isfinite(*top) || !(*top > 0))
        return 0.06;
    // Negative values become 0 first, since `pow` of a negative base with a fractional exponent is
    // NaN. The exponent 0.28 lifts small shares: 10 out of 1000 is 0.01, which becomes about 0.28
    // of the area instead of a sliver.
    const double v = value && std::isfinite(*value) ? std::max(0.0, *value) : 0.0;
    // A step larger than the first still fits its bar area.
    return std::clamp(std::pow(v / *top, 0.28), 0.06, 1.0);
}

// Step 6 gets 0.34; from step 7 on the formula drops below the floor and 0.25 holds.
qreal FunnelDrawing::opacity(int step) { return std::max(0.25, 1 - 0.11 * step); }

QString FunnelDrawing::connectorText(int step) const
{
    // The text belongs to the gap above a step, so step 0 has none. The rate is taken as a
    // percentage already: 42.5 reads "42.5% continue", and a missing rate reads "0.0% continue".
    if (step <= 0 || step >= m_steps.size())
        return {};
    return QString::number(m_steps[step].rate.value_or(0), 'f', 1) + QStringLiteral("% continue");
}

// The index names the lower step of the pair. An empty optional equals no int, so without a stored
// drop no step matches, and an index of 0 marks nothing because there is no connector above the
// first step.
bool FunnelDrawing::isBiggestDrop(int step) const { return step > 0 && m_biggestDrop == step; }

QString FunnelDrawing::caption() const { return m_scope ? QStringLiteral("Meta · ") + *m_scope : QString(); }

qreal FunnelDrawing::captionHeight() const
{
    return m_scope ? ds::lineBoxHeight(vizCaption(Qt::black)) + 6 : 0;
}

qreal FunnelDrawing::stepTop(int step) const
{
    // Gives the top of the bar, not of the connector, which lies in the 20 pixels above it.
    // Without a caption, step 0 starts at 12, step 1 at 54 and step 2 at 96.
    return kPadY + captionHeight() + step * kStep + std::max(0, step) * kConnector;
}

QRectF FunnelDrawing::barRect(int step) const
{
    if (step < 0 || step >= m_steps.size())
        return {};
    const Columns c = columnsFor(width() - 2 * kPadX);
    const qreal areaLeft = kPadX + c.label + 12;
    // The 24 is the 12-pixel gap on either side of the bar area. At a width of 448 the area is 448
    // - 28 - 120 - 72 - 24 = 204 wide and starts at 146; a bar of factor 0.5 is 102 wide and
    // starts at 197.
    const qreal areaW = std::max<qreal>(0, width() - 2 * kPadX - c.label - c.value - 24);
    // Bars are scaled to the first step, not to the largest or the previous one. The bounds check
    // above guarantees that there is a first step.
    const std::optional<double> top = m_steps.first().value;
    const qreal w = widthFactor(m_steps[step].value, top) * areaW;
    return QRectF(areaLeft + (areaW - w) / 2, stepTop(step), w, kStep);
}

qreal FunnelDrawing::measure(qreal) const
{
    if (m_steps.isEmpty())
        return kPadY + captionHeight() + kPadY;
    // The last step has no connector below it. Three steps without a caption give 96 + 22 + 12 =
    // 130. The width plays no part because no text wraps.
    return stepTop(int(m_steps.size()) - 1) + kStep + kPadY;
}

void FunnelDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    const Columns c = columnsFor(width() - 2 * kPadX);
    if (m_scope) {
        const TextStyle caption = vizCaption(palette.textFaint);
        ds::drawLine(p, QRectF(kPadX, kPadY, width() - 2 * kPadX, ds::lineBoxHeight(caption)), caption, palette.textFaint,
                     this->caption());
    }
    // Only the steps (each with the connector above it) that meet the exposed area.
    const qreal pitch = kStep + kConnector;
    const int count = int(m_steps.size());
    // A step covers its connector and its bar, from `stepTop` - 20 to `stepTop` + 22. With the
    // first step at 12 and an exposed top of 100, (100 - 12 - 22) / 42 rounds down to step 1. The
    // range may include a neighbour just outside the area, which costs little, and the clamp
    // leaves it empty when there are no steps.
    const int first = std::clamp(int(std::floor((exposed.top() - stepTop(0) - kStep) / pitch)), 0, count);
    const int last = std::clamp(int(std::ceil((exposed.bottom() - stepTop(0) + kConnector) / pitch)) + 1, 0, count);
    for (int i = first; i < last; ++i) {
        const qreal top = stepTop(i);
        if (i > 0) {
            const bool drop = isBiggestDrop(i);
            const QColor color = drop ? palette.warn : palette.textFaint;
            // The connector starts at the left edge of the bar area, not under the centred bar,
            // and may run across the value column up to the right padding.
            const QRectF line(kPadX + c.label + 12, top - kConnector, width() - 2 * kPadX - c.label - 12, kConnector);
            ds::drawIcon(p, QRectF(line.left(), line.top(), 11, line.height()), QStringLiteral("arrow-down"), 11, color);
            const TextStyle style = connectorStyle(color, drop);
            const QString text = connectorText(i);
            // The 19 pixels are the 11-pixel arrow and a gap of 8. The badge is placed from
            // `textW`, so the capped width is what positions it.
            const qreal textW = std::min(viz::textWidth(style, text) + 1, line.width() - 19);
            ds::drawLine(p, QRectF(line.left() + 19, line.top(), textW, line.height()), style, color, text);
            if (drop) {
                const TextStyle badge = dropBadgeStyle(palette.warn);
                const QString label = QStringLiteral("BIGGEST DROP");
                const QRectF box(line.left() + 19 + textW + 8, line.center().y() - (ds::lineBoxHeight(badge) + 2) / 2,
                                 viz::textWidth(badge, label) + 10, ds::lineBoxHeight(badge) + 2);
                p.setPen(Qt::NoPen);
                p.setBrush(palette.warnSoft);
                p.drawRoundedRect(box, 4, 4);
                // The box is the label plus 10 pixels; insets of 5 and 4 leave the text one pixel
                // more than its measured width.
                ds::drawLine(p, box.adjusted(5, 0, -4, 0), badge, palette.warn, label);
            }
        }
        const Step &s = m_steps[i];
        ds::drawLine(p, QRectF(kPadX, top, c.label, kStep), stepLabelStyle(palette.textMuted), palette.textMuted, s.label);
        QColor bar = palette.accent;
        bar.setAlphaF(float(opacity(i)));
        // The badge, icon and text calls above share this painter, so pen and brush are set again
        // for each bar.
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(barRect(i), 4, 4);
        // A missing value is shown as 0 here, while `cellText` of the platform table hands the
        // empty optional on to the formatter.
        ds::drawLine(p, QRectF(width() - kPadX - c.value, top, c.value, kStep), stepValueStyle(palette.text), palette.text,
                     VizFormat::value(s.value.value_or(0), QStringLiteral("count"), {}, true), Qt::AlignRight);
    }
}

// ---- FunnelByPlatformView ----

namespace {

TextStyle headStyle(const QColor &c) { return BriskoType::sans(600, 12, {.color = c}); }
TextStyle rowLabelStyle(const QColor &c) { return BriskoType::sans(400, 12, {.color = c}); }
TextStyle cellStyle(const QColor &c, bool worst) { return VizFormat::mono(c, 11.5, worst ? 700 : 500); }

} // namespace

void FunnelByPlatformDrawing::read(const AgentVisual &visual)
{
    // This list fixes the number and order of the columns. Row values are looked up by these ids,
    // so a value under an id that is not in the list is not shown.
    m_platforms = visual.platforms();
    m_rows.clear();
    for (const QVariantMap &r : maps(visual.json, QStringLiteral("rows")))
        m_rows.append({text(r, QStringLiteral("label")), text(r, QStringLiteral("unit")), map(r, QStringLiteral("values")),
                       text(r, QStringLiteral("worst"))});
    m_currency = text(visual.json, QStringLiteral("currency"));
}

qreal FunnelByPlatformDrawing::fraction(int row, int platform) const
{
    if (row < 0 || row >= m_rows.size() || platform < 0 || platform >= m_platforms.size())
        return 0;
    const Row &r = m_rows[row];
    double top = 0;
    // The maximum covers just the platforms shown and starts at 0, so a row without a positive
    // value gets no bars. With 40 and 100 in a row the scale is 115, and the fractions are about
    // 0.35 and 0.87: the best platform never quite fills its track.
    for (const QString &id : m_platforms) {
        const std::optional<double> v = num(r.values, id);
        if (v && std::isfinite(*v))
            top = std::max(top, *v);
    }
    const std::optional<double> mine = num(r.values, m_platforms[platform]);
    const double scale = top * 1.15;
    if (!mine || !std::isfinite(*mine) || !(scale > 0))
        return 0;
    return std::clamp(*mine / scale, 0.0, 1.0);
}

QString FunnelByPlatformDrawing::cellText(int row, int platform) const
{
    if (row < 0 || row >= m_rows.size() || platform < 0 || platform >= m_platforms.size())
        return {};
    return VizFormat::value(num(m_rows[row].values, m_platforms[platform]), m_rows[row].unit, m_currency);
}

bool FunnelByPlatformDrawing::isWorst(int row, int platform) const
{
    // `worst` holds a platform id, not a label. The check for an empty id keeps a row without a
    // worst platform from matching anything.
    return row >= 0 && row < m_rows.size() && platform >= 0 && platform < m_platforms.size()
           && !m_rows[row].worst.isEmpty() && m_rows[row].worst == m_platforms[platform];
}

QString FunnelByPlatformDrawing::headerLabel(int platform) const
{
    return platform >= 0 && platform < m_platforms.size() ? viz::platformLabel(m_platforms[platform]) : QString();
}

// The 13 is the height of the platform logo, so a smaller line of text cannot make the header too
// low for it.
qreal FunnelByPlatformDrawing::headerHeight() const { return 10 + std::max<qreal>(13, ds::lineBoxHeight(headStyle(Qt::black))) + 10; }

qreal FunnelByPlatformDrawing::rowHeight() const
{
    // Measured with the bold cell style, since the worst cell of a row is drawn bold.
    return 8 + std::max(ds::lineBoxHeight(rowLabelStyle(Qt::black)), ds::lineBoxHeight(cellStyle(Qt::black, true))) + 8;
}

// The extra pixel per row is the grid line that `paint` draws above it.
qreal FunnelByPlatformDrawing::measure(qreal) const { return headerHeight() + m_rows.size() * (rowHeight() + 1); }

void FunnelByPlatformDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    const qsizetype n = m_platforms.size();
    const qreal inner = width() - 2 * kPadX;
    // Each platform column is preceded by a 12-pixel gap, hence n × 12. With 600 pixels inside the
    // padding and four platforms a column is (600 - 120 - 48) / 4 = 108 wide, and column 1 starts
    // at 14 + 120 + 12 + 120 = 266. Without platforms the division is skipped.
    const qreal share = n ? std::max<qreal>(0, (inner - 120 - n * 12) / n) : 0;
    auto columnLeft = [&](int k) { return kPadX + 120 + 12 + k * (share + 12); };
    const qreal headH = headerHeight() - 20;
    for (int k = 0; k < n; ++k) {
        const qreal x = columnLeft(k);
        viz::paintLogo(p, QRectF(x, 10 + (headH - 13) / 2, 13, 13), m_platforms[k]);
        ds::drawLine(p, QRectF(x + 19, 10, std::max<qreal>(0, share - 19), headH), headStyle(palette.text), palette.text, headerLabel(k));
    }
    // Only the rows that meet the exposed area.
    const qreal pitch = rowHeight() + 1;
    const int count = int(m_rows.size());
    const int first = std::clamp(int(std::floor((exposed.top() - headerHeight()) / pitch)), 0, count);
    const int last = std::clamp(int(std::ceil((exposed.bottom() - headerHeight()) / pitch)) + 1, 0, count);
    // Starts at the first visible row and moves on by one pitch per row, so it has to advance by
    // the same rowHeight() + 1 that the range above divides by.
    qreal top = headerHeight() + first * pitch;
    for (int r = first; r < last; ++r) {
        p.fillRect(QRectF(1, top, width() - 2, 1), palette.grid);
        const QRectF line(kPadX, top + 1 + 8, inner, rowHeight() - 16);
        ds::drawLine(p, QRectF(line.left(), line.top(), 120, line.height()), rowLabelStyle(palette.textMuted), palette.textMuted,
                     m_rows[r].label);
        for (int k = 0; k < n; ++k) {
            const qreal x = columnLeft(k);
            const bool worst = isWorst(r, k);
            // The value takes 54 pixels at the right of the column, with 8 between it and the bar.
            // A column of 108 leaves a bar of 46; one narrower than 62 keeps the number and drops
            // the bar.
            const QRectF track(x, line.center().y() - 3, std::max<qreal>(0, share - 8 - 54), 6);
            viz::Bar::paint(p, track, fraction(r, k), worst ? palette.warn : palette.accent, std::nullopt, palette);
            const QColor c = worst ? palette.warn : palette.text;
            ds::drawLine(p, QRectF(x + share - 54, line.top(), 54, line.height()), cellStyle(c, worst), c, cellText(r, k), Qt::AlignRight);
        }
        top += rowHeight() + 1;
    }
}
