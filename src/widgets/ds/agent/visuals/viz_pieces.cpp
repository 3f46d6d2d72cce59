/*
 * Measures and paints the small parts of a chart view with QPainter: panels, bars, date labels,
 * badges, chips, logos and wrapped text. Measuring and painting share one path: the badge and chip
 * take their box from their own size(), plain text goes through wrapLines, and styled spans go
 * through layoutSpans. A caller that reserves a height therefore gets the same height painted, as
 * long as it passes the same style, text, width and line limit to both. Apart from the logo caches
 * in paintLogo, nothing is kept between calls, so text is laid out again on each paint.
 */
#include "src/widgets/ds/agent/visuals/viz_pieces.h"

#include "src/core/ads/ad_platform.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/ds_paint.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace viz {

void paintPanel(QPainter &painter, const QRectF &box, const VizPalette &palette, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surface);
    // A pen is centred on its path, so the half-pixel inset keeps the 1-pixel border inside the
    // box: for a box from 0 to 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and
    // 99 to 100.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

// ---- Bar ----

qreal Bar::fraction(std::optional<double> value)
{
    // An infinite value counts as 0 here, not as a full bar; only finite values reach the clamp,
    // where 1.2 becomes 1.
    if (!value || !std::isfinite(*value))
        return 0;
    return std::clamp(*value, 0.0, 1.0);
}

// With a track starting at 10 and 200 wide, a pace of 0.25 lands at x = 60. The clamp does not
// turn NaN into a number, so a caller checks for a finite pace first, as paint() does.
qreal Bar::paceX(const QRectF &track, double pace)
{
    return track.left() + std::clamp(pace, 0.0, 1.0) * track.width();
}

void Bar::paint(QPainter &painter, const QRectF &track, qreal fraction, const QColor &color, std::optional<double> pace,
                const VizPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal r = track.height() / 2;
    painter.setBrush(palette.surfaceMuted);
    painter.drawRoundedRect(track, r, r);
    // Clamped again because the fraction is a plain argument that need not come from fraction():
    // 1.4 fills the track and does not run past it.
    const qreal f = std::clamp<qreal>(std::isfinite(fraction) ? fraction : 0, 0, 1);
    if (f > 0) {
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(f * track.width(), track.height())), r, r);
    }
    // Drawn last so that the marker lies over both the track and the fill; without a finite pace
    // there is no marker.
    if (pace && std::isfinite(*pace)) {
        const qreal x = paceX(track, *pace);
        painter.setPen(QPen(palette.textFaint, 1.5));
        painter.drawLine(QPointF(x, track.top() - 3), QPointF(x, track.bottom() + 3));
    }
    painter.restore();
}

// ---- XLabels ----

QList<int> XLabels::indices(qsizetype n)
{
    QList<int> out;
    if (n <= 0)
        return out;
    // With n = 8, k is 5 and the exact positions 0, 1.75, 3.5, 5.25 and 7 give the indices 0, 2,
    // 4, 5 and 7. Five dates or fewer are all shown.
    const qsizetype k = std::min<qsizetype>(n, 5);
    // A single date must leave here, since the step below divides by k - 1.
    if (k == 1)
        return {0};
    for (qsizetype i = 0; i < k; ++i) {
        const double exact = double(n - 1) * double(i) / double(k - 1);
        const int index = int(std::floor(exact + 0.5)); // halves away from zero (never negative here)
        if (!out.contains(index))
            out << index;
    }
    return out;
}

namespace {

TextStyle labelStyle(const VizPalette &palette) { return VizFormat::mono(palette.textFaint, 10, 400); }

} // namespace

// The colour has no part in the height, so black stands in for the palette's. The font must stay
// the one labelStyle() gives, or the reserved row no longer matches the painted labels.
qreal XLabels::height() { return ds::lineBoxHeight(VizFormat::mono(Qt::black, 10, 400)); }

void XLabels::paint(QPainter &painter, const QRectF &row, const QStringList &dates, const VizPalette &palette)
{
    const QList<int> shown = indices(dates.size());
    if (shown.isEmpty())
        return;
    const TextStyle style = labelStyle(palette);
    const qsizetype k = shown.size();
    QList<QString> texts;
    QList<qreal> widths;
    qreal total = 0;
    // All labels are measured before any is painted, because the gap depends on their total width.
    // In a row 300 wide, three labels of 40 leave 180, so the gap is 90 and they start at 0, 130
    // and 260. The spacing follows the label widths, not the dates' places on the axis. When the
    // labels are wider than the row the gap is 0 and they run on past its right edge.
    for (int i : shown) {
        texts << VizFormat::day(dates[i]);
        widths << textWidth(style, texts.constLast());
        total += widths.constLast();
    }
    // First at the left edge, last at the right, equal space between them.
    const qreal gap = k > 1 ? std::max<qreal>(0, (row.width() - total) / qreal(k - 1)) : 0;
    qreal x = row.left();
    for (qsizetype i = 0; i < k; ++i) {
        ds::drawLine(painter, QRectF(x, row.top(), widths[i] + 1, row.height()), style, palette.textFaint, texts[i]);
        x += widths[i] + gap;
    }
}

// ---- DeltaBadge ----

namespace {

TextStyle badgeStyle(const QColor &c) { return VizFormat::mono(c, 11, 600); }

} // namespace

// Adds 5 pixels on the left and right and 1 above and below; the insets paint() uses for the text
// must change together with these sums.
QSizeF DeltaBadge::size(const QString &text)
{
    const TextStyle style = badgeStyle(Qt::black);
    return QSizeF(textWidth(style, text) + 10, ds::lineBoxHeight(style) + 2);
}

void DeltaBadge::paint(QPainter &painter, const QPointF &topLeft, const QString &text, const QString &tone,
                       const VizPalette &palette)
{
    // Neutral colours are set first, so an empty or unknown tone keeps them. The match is exact,
    // case included.
    QColor fg = palette.textMuted;
    QColor bg = palette.surfaceMuted;
    if (tone == QLatin1String("good")) {
        fg = palette.good;
        bg = palette.goodSoft;
    } else if (tone == QLatin1String("bad")) {
        fg = palette.bad;
        bg = palette.badSoft;
    }
    const QRectF box(topLeft, size(text));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bg);
    painter.drawRoundedRect(box, 4, 4);
    painter.restore();
    // The insets take 9 of the 10 pixels size() added, which leaves the text one pixel more than
    // its measured width.
    ds::drawLine(painter, box.adjusted(5, 1, -4, -1), badgeStyle(fg), fg, text);
}

// ---- StatusChip ----

namespace {

TextStyle chipStyle(const QColor &c) { return BriskoType::sans(600, 11, {.color = c}); }

} // namespace

QSizeF StatusChip::size(const QString &statusId)
{
    const TextStyle style = chipStyle(Qt::black);
    // The width is that of the label, not of the id, so paint() has to draw the same statusLabel()
    // text.
    return QSizeF(textWidth(style, statusLabel(statusId)) + 14, ds::lineBoxHeight(style) + 4);
}

void StatusChip::paint(QPainter &painter, const QPointF &topLeft, const QString &statusId, const VizPalette &palette)
{
    const VizPalette::StatusColors colors = palette.status(statusId);
    const QRectF box(topLeft, size(statusId));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill);
    painter.drawRoundedRect(box, 5, 5);
    painter.restore();
    // As in the badge, 13 of the 14 added pixels are taken off, leaving one spare pixel for the
    // text.
    ds::drawLine(painter, box.adjusted(7, 2, -6, -2), chipStyle(colors.foreground), colors.foreground, statusLabel(statusId));
}

// ---- Logos ----

void paintLogo(QPainter &painter, const QRectF &square, const QString &platformKey)
{
    const std::optional<AdPlatform> platform = adPlatformTryFromId(platformKey);
    if (!platform)
        return;
    const qreal dpr = ds::paintRatio(painter);
    // Only the width sets the logo's size, rounded to a whole number: 15.6 asks for 16. The height
    // of the square is not read.
    const int side = int(std::lround(square.width()));
    // Logos repeat in every chart row: each platform's is rendered once per size and ratio, as a
    // pixmap on the window's thread and as an image on a worker painting a saved picture.
    const QString key = QStringLiteral("%1:%2:%3").arg(int(*platform)).arg(side).arg(dpr);
    if (ds::onGuiThread()) {
        // Needs no lock because only the GUI thread gets here, which is also where QPixmap
        // belongs. Entries are never dropped, so the cache grows with each new platform, size and
        // ratio.
        static QHash<QString, QPixmap> cache;
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, PlatformVisuals::logo(*platform, side, dpr));
        painter.drawPixmap(square.topLeft(), *it);
        return;
    }
    // Each worker thread has its own cache, so no lock is needed; the cost is that every thread
    // renders its logos once for itself.
    thread_local QHash<QString, QImage> images;
    auto it = images.find(key);
    if (it == images.end())
        it = images.insert(key, PlatformVisuals::logoImage(*platform, side, dpr));
    painter.drawImage(square.topLeft(), *it);
}

QString platformLabel(const QString &platformKey)
{
    if (const std::optional<AdPlatform> platform = adPlatformTryFromId(platformKey))
        return label(*platform);
    return platformKey;
}

// ---- Text ----

qreal textWidth(const TextStyle &style, const QString &text)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

// Empty text gives no lines, and so a height of 0 in wrappedHeight() and paintWrapped(). A word
// wider than the line is broken inside the word.
QStringList wrapLines(const TextStyle &style, const QString &text, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    const QFont font = style.font();
    const QFontMetricsF fm(font);
    width = std::max<qreal>(1, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's length is read, since it decides how much text
        // the line takes.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what was wrapped into it,
        // so that elidedText() can tell whether something is cut: a rest that fits gets no
        // ellipsis. With maxLines = 2 the first line is wrapped as usual and the second is handled
        // here.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << fm.elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        // A space at the break belongs to the line before it; trimming removes it.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

qreal wrappedHeight(const TextStyle &style, const QString &text, qreal width, int maxLines)
{
    return qreal(wrapLines(style, text, width, maxLines).size()) * ds::lineBoxHeight(style);
}

qreal paintWrapped(QPainter &painter, const QPointF &topLeft, qreal width, const TextStyle &style, const QColor &color,
                   const QString &text, int maxLines)
{
    const qreal line = ds::lineBoxHeight(style);
    qreal y = topLeft.y();
    for (const QString &piece : wrapLines(style, text, width, maxLines)) {
        ds::drawLine(painter, QRectF(topLeft.x(), y, width + 1, line), style, color, piece);
        y += line;
    }
    return y - topLeft.y();
}

namespace {

// Lays the spans out at a width; the first span's style sets the line height.
qreal layoutSpans(QTextLayout &layout, const QList<Span> &spans, qreal width)
{
    QString all;
    QList<QTextLayout::FormatRange> formats;
    for (const Span &span : spans) {
        QTextLayout::FormatRange range;
        // Each range starts where the text so far ends: spans of 6 and 3 characters give the
        // ranges 0 to 6 and 6 to 9. Nothing is put between spans, so they must carry their own
        // spaces.
        range.start = int(all.size());
        range.length = int(span.text.size());
        range.format.setFont(span.style.font());
        range.format.setForeground(span.color);
        formats << range;
        all += span.text;
    }
    layout.setText(all);
    if (!spans.isEmpty())
        layout.setFont(spans.first().style.font());
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineH = spans.isEmpty() ? 0 : ds::lineBoxHeight(spans.first().style);
    qreal y = 0;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y + (lineH - line.height()) / 2));
        y += std::max(lineH, line.height());
    }
    layout.endLayout();
    return y;
}

} // namespace

qreal spansHeight(const QList<Span> &spans, qreal width)
{
    QTextLayout layout;
    return layoutSpans(layout, spans, width);
}

qreal paintSpans(QPainter &painter, const QPointF &topLeft, qreal width, const QList<Span> &spans)
{
    QTextLayout layout;
    const qreal h = layoutSpans(layout, spans, width);
    // The layout's positions start at 0, 0, so the draw call moves the whole block to topLeft.
    layout.draw(&painter, topLeft);
    return h;
}

} // namespace viz
