/*
 * Draws a signed bar chart from a JSON visual: a name, a bar left or right of a central axis and a
 * value per row, then a net line. read() fills the rows and texts that everything else works from,
 * so it has to run before measuring or painting. scale(), halves() and barRect() turn a delta into
 * geometry, and paint() asks them again for each row rather than keeping results. measure() and
 * paint() do the same height sums separately, so a change to the spacing in one must be made in
 * the other.
 */
#include "src/features/agent/widgets/visuals/what_changed_view.h"

#include "src/design/brisko_type.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace chart_keys;

namespace {

// The width is split into padding, label column, two equal bar halves, value column and padding.
// At a width of 500 the halves share 500 - 28 - 164 - 64 = 244, so each gets 122.
constexpr qreal kPadX = 14;
constexpr qreal kPadY = 12;
constexpr qreal kLabel = 164;
constexpr qreal kValue = 64;

TextStyle nameStyle(const QColor &c) { return BriskoType::sans(400, 12.5, {.color = c}); }
TextStyle valueStyle(const QColor &c) { return VizFormat::mono(c, 12, 600); }
TextStyle netLabelStyle(const QColor &c) { return BriskoType::sans(400, 12, {.color = c}); }
TextStyle netValueStyle(const QColor &c) { return VizFormat::mono(c, 12, 700); }

// A bar with its two outer corners rounded by 3.
QPainterPath outerRounded(const QRectF &bar, bool roundLeft)
{
    // The radius is capped at half the width so that the curves fit a very short bar: one 4 wide
    // is rounded by 2, not 3.
    const qreal r = std::min<qreal>(3, bar.width() / 2);
    QPainterPath path;
    if (roundLeft) {
        path.moveTo(bar.right(), bar.top());
        path.lineTo(bar.left() + r, bar.top());
        path.quadTo(bar.left(), bar.top(), bar.left(), bar.top() + r);
        path.lineTo(bar.left(), bar.bottom() - r);
        path.quadTo(bar.left(), bar.bottom(), bar.left() + r, bar.bottom());
        path.lineTo(bar.right(), bar.bottom());
    } else {
        path.moveTo(bar.left(), bar.top());
        path.lineTo(bar.right() - r, bar.top());
        path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
        path.lineTo(bar.right(), bar.bottom() - r);
        path.quadTo(bar.right(), bar.bottom(), bar.right() - r, bar.bottom());
        path.lineTo(bar.left(), bar.bottom());
    }
    path.closeSubpath();
    return path;
}

} // namespace

void WhatChangedDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    // Clearing first lets a second read replace the rows instead of adding to them.
    m_rows.clear();
    // hasPlatform records that the key is present, whatever its value, because paint() chooses the
    // logo, indent and name colour by it. A delta that num() can't give stays none, and the row is
    // still listed.
    for (const QVariantMap &r : maps(j, QStringLiteral("rows")))
        m_rows.append({text(r, QStringLiteral("name")), r.contains(QStringLiteral("platform")), text(r, QStringLiteral("platform")),
                       num(r, QStringLiteral("delta"))});
    m_metric = text(j, QStringLiteral("metric"));
    m_unit = text(j, QStringLiteral("unit"));
    m_currency = text(j, QStringLiteral("currency"));
    m_net = num(j, QStringLiteral("net"));
}

double WhatChangedDrawing::scale() const
{
    // Non-finite deltas are skipped, since one infinity would make the scale infinite and shrink
    // the other bars to nothing. The factor leaves a gap at the outer end: a largest change of 200
    // gives 210, so its bar fills about 95% of its half.
    double top = 0;
    for (const Row &r : m_rows) {
        if (r.delta && std::isfinite(*r.delta))
            top = std::max(top, std::abs(*r.delta));
    }
    return 1.05 * top;
}

QRectF WhatChangedDrawing::halves(int row, bool increase) const
{
    // Clamped at 0 because a widget narrower than the fixed columns would give a negative width.
    // Both halves have the same width, so the right edge of the decrease half is the left edge of
    // the increase half: the zero axis.
    const qreal half = std::max<qreal>(0, (width() - 2 * kPadX - kLabel - kValue) / 2);
    const qreal top = kPadY + row * (rowHeight() + 7);
    return QRectF(kPadX + kLabel + (increase ? half : 0), top, half, rowHeight());
}

QRectF WhatChangedDrawing::barRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const std::optional<double> &d = m_rows[row].delta;
    const double s = scale();
    // A missing, non-finite or zero delta has no bar, and the scale must be positive because it is
    // the divisor below.
    if (!d || !std::isfinite(*d) || *d == 0 || !(s > 0))
        return {};
    const QRectF half = halves(row, *d > 0);
    // With a scale of 210 and a half of 122, a delta of -50 gives 50 / 210 * 122, about 29.
    // Increases grow right from the axis and decreases grow left, so one of the bar's edges stays
    // on it.
    const qreal w = std::abs(*d) / s * half.width();
    const qreal y = half.top() + (half.height() - 14) / 2;
    return *d > 0 ? QRectF(half.left(), y, w, 14) : QRectF(half.right() - w, y, w, 14);
}

QString WhatChangedDrawing::valueText(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return VizFormat::deltaAbs(m_rows[row].delta, m_unit, m_currency);
}

QColor WhatChangedView::valueColor(int row) const { return WhatChangedDrawing::valueColor(row, VizPalette::of(this)); }

QColor WhatChangedView::netColor() const { return WhatChangedDrawing::netColor(VizPalette::of(this)); }

QColor WhatChangedDrawing::valueColor(int row, const VizPalette &palette) const
{
    // For the neutral metric neither direction counts as good or bad, so the sign is ignored.
    if (neutral())
        return palette.textMuted;
    // The range is checked before indexing; a row outside it is treated like a missing delta and
    // so ends up with the good colour, as zero does.
    const std::optional<double> d = row >= 0 && row < m_rows.size() ? m_rows[row].delta : std::nullopt;
    const double v = d && std::isfinite(*d) ? *d : 0; // a missing change takes the colour of none
    return v >= 0 ? palette.good : palette.bad;
}

QString WhatChangedDrawing::netText() const { return VizFormat::deltaAbs(m_net.value_or(0), m_unit, m_currency); }

QColor WhatChangedDrawing::netColor(const VizPalette &palette) const
{
    if (neutral())
        return palette.textMuted;
    return m_net.value_or(0) >= 0 ? palette.good : palette.bad;
}

qreal WhatChangedDrawing::measure(qreal) const
{
    // The width plays no part, as each row has a fixed height. Three rows take 3 * 18 + 2 * 7 =
    // 68, to which come the net block and both paddings. The count is signed, so with no rows n -
    // 1 is -1 and the maximum makes the gaps 0. Black is passed only because the style functions
    // need a colour.
    const qsizetype n = m_rows.size();
    const qreal rows = n * rowHeight() + std::max<qsizetype>(0, n - 1) * 7;
    const qreal net = (n ? 3 : 0) + 1 + 6 + std::max(ds::lineBoxHeight(netLabelStyle(Qt::black)), ds::lineBoxHeight(netValueStyle(Qt::black)));
    return kPadY + rows + net + kPadY;
}

void WhatChangedDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, rect(), palette);
    // Only the rows that meet the exposed area: a long list repaints a band at a time.
    const qreal pitch = rowHeight() + 7;
    // Rows repeat every 18 + 7 = 25. An exposed band from 100 to 150 gives first = floor(88 / 25)
    // = 3 and last = ceil(138 / 25) + 1 = 7, so rows 3 to 6 are painted, the last one to spare.
    // The clamps keep both ends inside the list when the band lies above or below it.
    const int first = std::clamp(int(std::floor((exposed.top() - kPadY) / pitch)), 0, int(m_rows.size()));
    const int last = std::clamp(int(std::ceil((exposed.bottom() - kPadY) / pitch)) + 1, 0, int(m_rows.size()));
    for (int i = first; i < last; ++i) {
        const Row &r = m_rows[i];
        const qreal top = kPadY + i * (rowHeight() + 7);
        qreal x = kPadX;
        if (r.hasPlatform) {
            viz::paintLogo(p, QRectF(x, top + (rowHeight() - 13) / 2, 13, 13), r.platform);
            x += 13 + 7;
        }
        const QColor nameColor = r.hasPlatform ? palette.text : palette.textMuted;
        // The width is reckoned from x, so the name ends 12 before the bars whether or not a logo
        // has pushed its start to the right.
        ds::drawLine(p, QRectF(x, top, kPadX + kLabel - 12 - x, rowHeight()), nameStyle(nameColor), nameColor, r.name);
        // The axis is painted row by row, in the last pixel column of the decrease half. It comes
        // before the bar, so a decrease bar is laid over it.
        const QRectF decrease = halves(i, false);
        p.fillRect(QRectF(decrease.right() - 1, decrease.top(), 1, decrease.height()), palette.borderStrong);
        const QRectF bar = barRect(i);
        if (!bar.isEmpty()) {
            // A non-empty bar means that barRect() found a finite, non-zero delta, so there is a
            // value to dereference.
            const bool up = *r.delta > 0;
            QColor c = neutral() ? palette.textMuted : up ? palette.good : palette.bad;
            // Scales the palette colour's own alpha, so a colour that is already translucent stays
            // proportionally so.
            c.setAlphaF(c.alphaF() * 0.85f);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            // The rounded end is the one away from the axis: left for a decrease, right for an
            // increase.
            p.drawPath(outerRounded(bar, !up));
        }
        const QColor value = valueColor(i, palette);
        ds::drawLine(p, QRectF(width() - kPadX - kValue, top, kValue, rowHeight()), valueStyle(value), value, valueText(i),
                     Qt::AlignRight);
    }
    // Matches the sums in measure(). The net block is painted whatever area is exposed; only the
    // rows are limited to it.
    qreal y = kPadY + m_rows.size() * rowHeight() + std::max<qsizetype>(0, m_rows.size() - 1) * 7 + (m_rows.isEmpty() ? 0 : 3);
    p.fillRect(QRectF(kPadX, y, width() - 2 * kPadX, 1), palette.grid);
    y += 1 + 6;
    const qreal lh = std::max(ds::lineBoxHeight(netLabelStyle(Qt::black)), ds::lineBoxHeight(netValueStyle(Qt::black)));
    // The label and the value share this rect, which starts at the bar column; the value is set
    // against its right edge.
    const QRectF line(kPadX + kLabel, y, width() - 2 * kPadX - kLabel, lh);
    ds::drawLine(p, line, netLabelStyle(palette.textMuted), palette.textMuted, QStringLiteral("Net change"));
    const QColor net = netColor(palette);
    ds::drawLine(p, line, netValueStyle(net), net, netText(), Qt::AlignRight);
}
