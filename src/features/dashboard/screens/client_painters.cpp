/*
 * Paints a client as a card or a table row, along with the new-client tile, the list header and
 * the small parts they share. Card geometry is a top-down sum of paddings and measured line
 * heights; cardHeight, cardLogosOrigin and paintCard add up the same terms, so a changed gap must
 * change in all three. Row geometry comes from ListColumns::of, which the header, the row and
 * rowLogosOrigin call with their own width. Fixed-size parts such as pills and badges are measured
 * first, and the text gets the space they leave. Between calls it keeps only text styles and
 * rendered logos.
 */
#include "src/features/dashboard/screens/client_painters.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/theme_tokens.h"
#include "src/widgets/ds/box_shadow.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/sparkline.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace org_home {

namespace {

// Styles without colour: the colour is given where they are drawn.
const TextStyle &nameStyle() { static const TextStyle s = BriskoType::sans(700, 14); return s; }
// Each of these styles is a function-local static, built on the first call and shared by later
// ones, so a painter may ask for it on every frame.
const TextStyle &rowNameStyle() { static const TextStyle s = BriskoType::sans(600, 13); return s; }
const TextStyle &subtitleStyle() { static const TextStyle s = BriskoType::sans(400, 11.5); return s; }
const TextStyle &captionStyle() { static const TextStyle s = BriskoType::sans(400, 11); return s; }
const TextStyle &valueStyle() { static const TextStyle s = BriskoType::mono(16, {.weight = 600, .letterSpacing = -0.4}); return s; }
const TextStyle &rowValueStyle() { static const TextStyle s = BriskoType::mono(12.5); return s; }
const TextStyle &noteStyle() { static const TextStyle s = BriskoType::sans(400, 11.5); return s; }
const TextStyle &rowNoteStyle() { static const TextStyle s = BriskoType::sans(400, 12); return s; }
const TextStyle &headerStyle() { static const TextStyle s = BriskoType::sans(600, 11.5); return s; }
const TextStyle &badgeStyle() { static const TextStyle s = BriskoType::sans(600, 11); return s; }
const TextStyle &tileStyle() { static const TextStyle s = BriskoType::sans(500, 13); return s; }

// The card's side and top padding; list rows use 16 at their ends instead, set in ListColumns::of.
constexpr qreal kInset = 14;
constexpr qreal kAvatar = 34;
// This is also the least height of the figures band, so a card whose text is shorter still has
// room for its trend.
constexpr qreal kTrendHeight = 30;
// Both the painted size and the size the cached pixmaps are rendered at, so logoPixmap needs no
// size in its key.
constexpr qreal kLogo = 14;

// The trend stands beside the caption and value, not under them, so the band takes the taller of
// the two rather than their sum.
qreal figuresHeight()
{
    return std::max(kTrendHeight, ds::lineBoxHeight(captionStyle()) + ds::lineBoxHeight(valueStyle()));
}

// The footer's parts share one line, so the tallest sets its height. The count passed to badgeSize
// affects only the width, so 1 stands for any number of approvals, and a card without a badge
// keeps the same height as one with it.
qreal footerContentHeight()
{
    return std::max({kLogo, badgeSize(1).height(), ds::lineBoxHeight(noteStyle())});
}

// The error state is tested first, so a failing client's line is red even when its trend is flat.
QColor trendLine(const Client &client, const CampaignPalette &palette)
{
    if (client.health == Health::err)
        return palette.err();
    return client.trendIsFlat() ? WorkspaceTokens::hoverBorder(palette) : palette.accent();
}

void paintTrend(QPainter &p, const QRectF &box, const Client &client, const CampaignPalette &palette, bool filled,
                qreal stroke)
{
    // A flat trend is handed over as an empty list, in the quiet border colour and without a fill.
    // A client in error also goes unfilled, since the series tint would not match its red line.
    const bool flat = client.trendIsFlat();
    std::optional<QColor> fill;
    if (filled && !flat && client.health != Health::err)
        fill = WorkspaceTokens::series1Fill(palette);
    p.save();
    // SparklinePainter takes a size and no position, so the painter's origin is moved to the box
    // and put back by the restore.
    p.translate(box.topLeft());
    SparklinePainter::paint(p, box.size(), flat ? QList<double>{} : client.trend, trendLine(client, palette), fill, stroke);
    p.restore();
}

QPixmap logoPixmap(AdPlatform platform, qreal dpr)
{
    // Logos are drawn many times per frame; each platform's is rendered once per pixel ratio.
    static QHash<QPair<int, int>, QPixmap> cache;
    // The ratio is kept in hundredths to give an integer key: 1.25 becomes 125 and 2.0 becomes
    // 200, so screens of different density get separate pixmaps.
    const QPair<int, int> key{int(platform), int(dpr * 100)};
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, PlatformVisuals::logo(platform, int(kLogo), dpr));
    // Returned by value, so the result stays valid when a later insert makes the hash grow.
    return *it;
}

QColor badgeBackground(const CampaignPalette &palette)
{
    // The dark background is a tint at 8% opacity, so the card surface or a hovered row shows
    // through it; the light one is opaque.
    return palette.dark ? ThemeTokens::withOpacity(QColor(0x4D78FF), 0.08) : QColor(0xF1F5FE);
}

QColor badgeForeground(const CampaignPalette &palette)
{
    return palette.dark ? QColor(0x7C9BFF) : QColor(0x1F4AD1);
}

// Name over subtitle, centred as a pair on `centreY`.
void paintNameBlock(QPainter &p, qreal left, qreal right, qreal centreY, const Client &client, const TextStyle &name,
                    const CampaignPalette &palette)
{
    const qreal h1 = ds::lineBoxHeight(name);
    const qreal h2 = ds::lineBoxHeight(subtitleStyle());
    const qreal top = centreY - (h1 + h2) / 2;
    // A pill wider than the room beside the avatar would make this negative, so it stops at 0.
    const qreal width = std::max<qreal>(0, right - left);
    ds::drawLine(p, QRectF(left, top, width, h1), name, palette.ink(), client.project.name);
    ds::drawLine(p, QRectF(left, top + h1, width, h2), subtitleStyle(), palette.faint(), client.subtitle());
}

} // namespace

// With the figures band at its floor of 30 and the footer content at its floor of 14, this gives
// 14 + 34 + 10 + 30 + 12 + 1 + 9 + 14 + 9 = 133. Rounding up keeps rows of cards on whole pixels
// when line heights are fractional.
qreal cardHeight()
{
    // top (14 + avatar + 10), figures (+ 12 below), rule, footer (9 + content + 9), border
    return std::ceil(kInset + kAvatar + 10 + figuresHeight() + 12 + 1 + 9 + footerContentHeight() + 9);
}

QPointF cardLogosOrigin(const QRectF &box)
{
    // The same sum as in paintCard down to just below the rule, taken from the resting box. If the
    // two drift apart, tooltips no longer sit over the painted logos.
    const qreal footerTop = box.top() + kInset + kAvatar + 10 + figuresHeight() + 12 + 1;
    return QPointF(box.left() + kInset, footerTop + 9 + (footerContentHeight() - kLogo) / 2);
}

/*  The card, top to bottom:
 *  ┌──────────────────────────────────────────────┐
 *  │ [av] Name                        (● pill)    │  14 / 14 / 14 / 10
 *  │      subtitle                                │
 *  │ Spend · 30d   ROAS    ╱╲__╱‾‾╲_╱ trend (30)  │  14 / 0 / 14 / 12, bottom aligned
 *  │ $12.3k        2.10×                          │
 *  ├──────────────────────────────────────────────┤  soft divider
 *  │ [m][g]  note …                  [✓ 2 to approve] │  14 / 9
 *  └──────────────────────────────────────────────┘
 */
void paintCardShadow(QPainter &p, const QRectF &box, qreal lift, const CampaignPalette &palette)
{
    // At rest there is nothing to draw. Otherwise each shadow's opacity is scaled by the lift, so
    // 0.5 paints it at half strength and the shadow fades in step with the rise.
    if (lift <= 0)
        return;
    QList<BoxShadow> shadows = WorkspaceTokens::pop(palette);
    for (BoxShadow &shadow : shadows)
        shadow.color.setAlphaF(shadow.color.alphaF() * lift);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintBoxShadows(p, box.translated(0, -lift), kCardRadius, shadows);
    p.restore();
}

void paintCard(QPainter &p, const QRectF &box, const Client &client, const CardState &state,
               const CampaignPalette &palette)
{
    // The content below is placed from this raised rectangle, so the whole card moves together.
    const QRectF card = box.translated(0, -state.lift);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // This passes the resting box, because paintCardShadow applies the lift itself; passing the
    // raised card would shift the shadow twice.
    if (state.shadow)
        paintCardShadow(p, box, state.lift, palette);
    p.setPen(QPen(state.border.isValid() ? state.border : palette.hairline(), 1));
    p.setBrush(palette.surface());
    // A stroke 1 wide is centred on its path, so insetting by half a pixel keeps the border inside
    // the card and sharp on whole-pixel edges.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);

    // Top: avatar, name over subtitle, pill.
    const QRectF avatar(card.left() + kInset, card.top() + kInset, kAvatar, kAvatar);
    paintAvatar(p, avatar, client);
    // The pill is measured before the name is drawn because its left edge, less 8, is where the
    // name and subtitle must end.
    const QSizeF pill = pillSize(client.health);
    const QPointF pillAt(card.right() - kInset - pill.width(), avatar.center().y() - pill.height() / 2);
    paintPill(p, pillAt, client.health, palette);
    paintNameBlock(p, avatar.right() + 10, pillAt.x() - 8, avatar.center().y(), client, nameStyle(), palette);

    // Figures, aligned at the bottom of their band.
    const qreal bandTop = avatar.bottom() + 10;
    const qreal bandBottom = bandTop + figuresHeight();
    const qreal captionH = ds::lineBoxHeight(captionStyle());
    const qreal valueH = ds::lineBoxHeight(valueStyle());
    const QColor roasColor = client.health == Health::err ? palette.err() : palette.ink();
    // A running left edge: the figure lambda draws at x and then advances it, so the order of the
    // calls below is the order on screen, and what remains on the right goes to the trend.
    qreal x = card.left() + kInset;
    const auto figure = [&](const QString &caption, const QString &value, const QColor &color) {
        // The column is as wide as the wider of caption and value, so neither runs into the next
        // figure. Both are placed upwards from the band's bottom, which keeps the values level
        // with the foot of the trend.
        const qreal w = std::max(ds::textSize(captionStyle(), caption).width(), ds::textSize(valueStyle(), value).width());
        ds::drawLine(p, QRectF(x, bandBottom - valueH - captionH, w, captionH), captionStyle(), palette.faint(), caption);
        ds::drawLine(p, QRectF(x, bandBottom - valueH, w + 1, valueH), valueStyle(), color, value);
        x += w + 12;
    };
    figure(QStringLiteral("Spend · 30d"), client.spendLabel(), palette.ink());
    figure(QStringLiteral("ROAS"), client.roasLabel(), roasColor);
    const qreal trendRight = card.right() - kInset;
    // By now x includes the 12 gap after the last figure. A long spend label can use up the band,
    // so with 8 or less left the trend is dropped rather than squeezed; a loading client has none
    // either.
    if (!client.loading && trendRight - x > 8)
        paintTrend(p, QRectF(x, bandBottom - kTrendHeight, trendRight - x, kTrendHeight), client, palette, true, 1.5);

    // Footer: rule, logos, note, badge.
    const qreal ruleY = bandBottom + 12;
    // The rule stops 1 short of each side so that it does not paint over the card's border.
    p.fillRect(QRectF(card.left() + 1, ruleY, card.width() - 2, 1), palette.softDivider());
    const qreal contentTop = ruleY + 1 + 9;
    const qreal contentH = footerContentHeight();
    qreal left = card.left() + kInset;
    qreal right = card.right() - kInset;
    // Without this check, last() below would be called on an empty list. Only the x of those
    // rectangles matters, hence the 0 for y: two logos take 14 + 4 + 14 = 32, and the note starts
    // 8 further, at 40 from the padding.
    if (!client.platforms.isEmpty()) {
        paintLogos(p, QPointF(left, contentTop + (contentH - kLogo) / 2), client.platforms, 4);
        left = logoRects(QPointF(left, 0), int(client.platforms.size()), 4).last().right() + 8;
    }
    if (client.approvals > 0) {
        const QSizeF badge = badgeSize(client.approvals);
        paintBadge(p, QPointF(right - badge.width(), contentTop + (contentH - badge.height()) / 2), client.approvals, palette);
        right -= badge.width() + 8;
    }
    // The note comes last because logos and badge have moved left and right inwards; when they
    // meet or cross, it is left out.
    if (!client.note.isEmpty() && right > left)
        ds::drawLine(p, QRectF(left, contentTop, right - left, contentH), noteStyle(), palette.faint(), client.note);
    p.restore();
}

void paintNewTile(QPainter &p, const QRectF &box, qreal hover, const CampaignPalette &palette)
{
    // Both blends follow the same hover value: text and icon go from faint to muted while the
    // dashes go from the border colour to faint.
    const QColor ink = ThemeTokens::lerp(palette.faint(), palette.muted(), hover);
    const QColor dashes = ThemeTokens::lerp(WorkspaceTokens::hoverBorder(palette), palette.faint(), hover);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(dashes, 1);
    pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    const qreal textH = ds::lineBoxHeight(tileStyle());
    // Icon, gap and label (18 + 6 + text height) are centred as one block.
    const qreal top = box.center().y() - (18 + 6 + textH) / 2;
    ds::drawIcon(p, QRectF(box.center().x() - 9, top, 18, 18), QStringLiteral("plus"), 18, ink);
    ds::drawLine(p, QRectF(box.left(), top + 18 + 6, box.width(), textH), tileStyle(), ink, QStringLiteral("New client"),
                 Qt::AlignHCenter);
    p.restore();
}

// Fixed columns take 330, or 610 in a wide row, and 32 goes to the two margins of 16. The rest is
// split 14 to 10 between client and note. A wide row of 1122 leaves 480: the client gets 280 from
// x 16, health starts at 296, and the note's share of 200 ends at 1106, 16 short of the edge.
ListColumns ListColumns::of(qreal width)
{
    ListColumns c;
    c.wide = listIsWide(width);
    const qreal fixed = 130 + 110 + 90 + (c.wide ? 140 + 140 : 0);
    // A narrow row of 362 or less has nothing to share out, so the client column gets no width and
    // the columns after it run on at their fixed sizes.
    const qreal flex = std::max<qreal>(0, width - 32 - fixed);
    qreal x = 16;
    // Hands out the next slice and moves x past it, so columns must be taken in screen order. The
    // slices have no height; inRow or the row painter supplies one.
    const auto take = [&x](qreal w) {
        const QRectF r(x, 0, w, 0);
        x += w;
        return r;
    };
    c.client = take(flex * 14 / 24);
    c.health = take(130);
    c.spend = take(110);
    c.roas = take(90);
    // In a narrow row the trend and platforms rectangles stay null, so callers test wide before
    // using them.
    if (c.wide) {
        c.trend = take(140);
        c.platforms = take(140);
    }
    // The note keeps clear of the right-aligned ROAS before it.
    c.note = take(flex * 10 / 24).adjusted(16, 0, 0, 0);
    return c;
}

namespace {

QRectF inRow(const QRectF &column, const QRectF &row)
{
    return QRectF(row.left() + column.left(), row.top(), column.width(), row.height());
}

} // namespace

void paintListHeader(QPainter &p, const QRectF &box, const CampaignPalette &palette)
{
    // The columns are worked out from the header's own width, so the titles line up with the cells
    // only if header and rows are equally wide.
    const ListColumns c = ListColumns::of(box.width());
    const QColor faint = palette.faint();
    const QRectF row(box.left(), box.top(), box.width(), kListHeaderHeight);
    ds::drawLine(p, inRow(c.client, row), headerStyle(), faint, QStringLiteral("Client"));
    ds::drawLine(p, inRow(c.health, row), headerStyle(), faint, QStringLiteral("Health"));
    ds::drawLine(p, inRow(c.spend, row), headerStyle(), faint, QStringLiteral("Spend · 30d"), Qt::AlignRight);
    ds::drawLine(p, inRow(c.roas, row), headerStyle(), faint, QStringLiteral("ROAS"), Qt::AlignRight);
    if (c.wide) {
        ds::drawLine(p, inRow(c.trend, row).adjusted(16, 0, 0, 0), headerStyle(), faint, QStringLiteral("Trend"));
        ds::drawLine(p, inRow(c.platforms, row), headerStyle(), faint, QStringLiteral("Platforms"));
    }
    ds::drawLine(p, inRow(c.note, row), headerStyle(), faint, QStringLiteral("Needs you"));
    p.fillRect(QRectF(box.left(), box.top() + kListHeaderHeight - 1, box.width(), 1), palette.hairline());
}

QPointF rowLogosOrigin(const QRectF &box)
{
    // Meaningful for a wide row only: otherwise the platforms column is null and the result would
    // be the row's left edge.
    const ListColumns c = ListColumns::of(box.width());
    return QPointF(box.left() + c.platforms.left(), box.center().y() - kLogo / 2);
}

void paintListRow(QPainter &p, const QRectF &box, const Client &client, bool hovered, const CampaignPalette &palette)
{
    const ListColumns c = ListColumns::of(box.width());
    // The hover fill goes first, so that the divider and the content stay on top of it.
    if (hovered)
        p.fillRect(box, palette.hover());
    p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), palette.softDivider());

    const QRectF clientCol = inRow(c.client, box);
    const QRectF avatar(clientCol.left(), box.center().y() - 14, 28, 28);
    paintAvatar(p, avatar, client);
    paintNameBlock(p, avatar.right() + 10, clientCol.right() - 8, box.center().y(), client, rowNameStyle(), palette);

    const QSizeF pill = pillSize(client.health);
    paintPill(p, QPointF(box.left() + c.health.left(), box.center().y() - pill.height() / 2), client.health, palette);

    const qreal valueH = ds::lineBoxHeight(rowValueStyle());
    const auto valueRect = [&](const QRectF &column) {
        return QRectF(box.left() + column.left(), box.center().y() - valueH / 2, column.width(), valueH);
    };
    ds::drawLine(p, valueRect(c.spend), rowValueStyle(), palette.ink(), client.spendLabel(), Qt::AlignRight);
    ds::drawLine(p, valueRect(c.roas), rowValueStyle(), client.health == Health::err ? palette.err() : palette.ink(),
                 client.roasLabel(), Qt::AlignRight);

    if (c.wide) {
        if (!client.loading) {
            // The trend starts 16 into its column, under its title, and its width of 140 - 30 =
            // 110 leaves 14 free before the logos.
            const QRectF trend(box.left() + c.trend.left() + 16, box.center().y() - 11, c.trend.width() - 30, 22);
            paintTrend(p, trend, client, palette, false, 1.4);
        }
        paintLogos(p, rowLogosOrigin(box), client.platforms, 5);
    }

    const QRectF noteCol = inRow(c.note, box);
    qreal right = noteCol.right();
    if (client.approvals > 0) {
        const QSizeF badge = badgeSize(client.approvals);
        const qreal noteW = ds::textSize(rowNoteStyle(), client.note).width();
        // The badge follows the note by 8 but never passes the column's right edge. In a column
        // from 900 to 1100 with a badge 90 wide, a note of 60 puts it at 968; a note of 180 would
        // put it at 1088, so it stops at 1010 and the note is cut to end at 1002.
        const qreal badgeLeft = std::min(noteCol.left() + (client.note.isEmpty() ? 0 : noteW + 8), right - badge.width());
        // In a column narrower than the badge, badgeLeft falls before the column. The badge is
        // then drawn from the column's start, and right ends up left of it, which drops the note
        // below.
        paintBadge(p, QPointF(std::max(noteCol.left(), badgeLeft), box.center().y() - badge.height() / 2), client.approvals,
                   palette);
        right = badgeLeft - 8;
    }
    if (!client.note.isEmpty() && right > noteCol.left()) {
        ds::drawLine(p, QRectF(noteCol.left(), box.top(), right - noteCol.left(), box.height()), rowNoteStyle(),
                     palette.muted(), client.note);
    }
}

void paintAvatar(QPainter &p, const QRectF &square, const Client &client)
{
    // Tells the card's avatar of 34 from the row's of 28, and picks the corner radius and letter
    // size to match.
    const bool large = square.width() > 30;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(client.tint());
    p.drawRoundedRect(square, large ? 9 : 8, large ? 9 : 8);
    p.restore();
    ds::drawLine(p, square, BriskoType::sans(800, large ? 13 : 11.5), Qt::white, client.initial(), Qt::AlignHCenter);
}

QList<QRectF> logoRects(const QPointF &origin, int count, qreal gap)
{
    // Logo i starts at i × (14 + gap), so with a gap of 4 the third is 36 from the origin.
    // Painting and tooltip hit-testing both use these rectangles, and must pass the same gap.
    QList<QRectF> rects;
    for (int i = 0; i < count; ++i)
        rects.append(QRectF(origin.x() + i * (kLogo + gap), origin.y(), kLogo, kLogo));
    return rects;
}

void paintLogos(QPainter &p, const QPointF &origin, const QList<AdPlatform> &platforms, qreal gap)
{
    // A painter without a device counts as ratio 1, which also avoids dereferencing a null
    // pointer.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QList<QRectF> rects = logoRects(origin, int(platforms.size()), gap);
    for (int i = 0; i < platforms.size(); ++i)
        p.drawPixmap(rects.at(i).topLeft(), logoPixmap(platforms.at(i), dpr));
}

QSizeF pillSize(Health health)
{
    // The size depends on the label's text, so callers that right-align a pill ask for it before
    // choosing the corner to pass to paintPill.
    return StatusPill::sizeFor(label(health));
}

void paintPill(QPainter &p, const QPointF &topLeft, Health health, const CampaignPalette &palette)
{
    const auto [background, foreground] = healthColors(health, palette);
    StatusPill::paint(p, QRectF(topLeft, pillSize(health)), label(health), foreground, background);
}

QSizeF badgeSize(int approvals)
{
    const QSizeF text = ds::textSize(badgeStyle(), QString::number(approvals) + QStringLiteral(" to approve"));
    // Padding 7, icon 11, gap 4, text, padding 7: a text 70 wide gives a badge of 99. paintBadge
    // repeats these numbers.
    return QSizeF(7 + 11 + 4 + text.width() + 7, text.height() + 4);
}

void paintBadge(QPainter &p, const QPointF &topLeft, int approvals, const CampaignPalette &palette)
{
    const QRectF box(topLeft, badgeSize(approvals));
    const QColor ink = badgeForeground(palette);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(badgeBackground(palette));
    p.drawRoundedRect(box, 5, 5);
    p.restore();
    ds::drawIcon(p, QRectF(box.left() + 7, box.center().y() - 5.5, 11, 11), QStringLiteral("circle-check"), 11, ink);
    // Reserving 6 on the right rather than the 7 of badgeSize gives the text one pixel more than
    // it measured.
    ds::drawLine(p, QRectF(box.left() + 7 + 11 + 4, box.top(), box.width() - 7 - 11 - 4 - 6, box.height()), badgeStyle(),
                 ink, QString::number(approvals) + QStringLiteral(" to approve"));
}

} // namespace org_home
