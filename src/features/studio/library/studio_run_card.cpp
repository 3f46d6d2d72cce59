/*
 * Derives from a studio run the words, rectangles and pixels of its card. Free functions turn the
 * run's status, prompt, model, time and campaign use into text, StudioRunCardGeometry::of cuts the
 * card into art, text lines, menu and bottom row, and the painter fills these in a fixed order:
 * surface, art, tags, used-in badge, text, border. usedInWidth measures the badge that paintUsedIn
 * draws, so both must add up the same parts. Apart from the logo pixmaps, nothing is kept between
 * paints: the result follows from the run, the look and the palette passed in.
 */
#include "src/features/studio/library/studio_run_card.h"

#include "src/design/platform_visuals.h"
#include "src/design/text_style.h"
#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/hatch_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kEdge = 8;
constexpr qreal kTagGap = 6;
// usedInWidth and paintUsedIn both step by these logo sizes, and studioChipCompact has their sum,
// 17, written out; a change here must reach that number too.
constexpr qreal kLogo = 13;
constexpr qreal kLogoGap = 4;
constexpr int kMaxLogos = 4;

TextStyle tagStyle(const QColor &color)
{
    return studioMono(color, 10, {.w = 600});
}

// A platform's logo at 13 pixels, made once per platform and pixel ratio.
const QPixmap &logoOf(AdPlatform platform, qreal dpr)
{
    // Lives as long as the program and is shared by all cards. The ratio is keyed in hundredths,
    // so 1.25 becomes 125 and tiny floating-point differences do not make a second pixmap.
    static QHash<QPair<int, int>, QPixmap> logos;
    const QPair<int, int> key(int(platform), qRound(dpr * 100));
    auto found = logos.find(key);
    if (found == logos.end())
        found = logos.insert(key, PlatformVisuals::logo(platform, int(kLogo), dpr));
    // The reference points into the hash, and a later insertion may move the entries, so callers
    // should use it up at once, as paintUsedIn does within a single draw call.
    return *found;
}

// The extra 14 and 6 are the padding of 7 and 3 on both sides that paintTag takes off again. Text
// measuring 41.3 by 12.2 gives a tag of 56 by 19. Black is only a placeholder here, since colour
// does not affect the size.
QSizeF tagSize(const QString &text)
{
    const QSizeF size = ds::textSize(tagStyle(Qt::black), text);
    return {std::ceil(size.width()) + 14, std::ceil(size.height()) + 6};
}

void paintTag(QPainter &p, const QRectF &box, const QString &text, const QColor &fill, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 5, 5);
    ds::drawLine(p, box.adjusted(7, 3, -7, -3), tagStyle(color), color, text);
}

} // namespace

std::optional<StudioRunTag> studioRunTag(const StudioJob &run)
{
    if (run.status == QLatin1String("running"))
        return StudioRunTag{QStringLiteral("RUNNING"), StudioRunTag::Tone::plain};
    if (run.status == QLatin1String("failed"))
        return StudioRunTag{QStringLiteral("FAILED"), StudioRunTag::Tone::bad};
    if (run.status == QLatin1String("blocked"))
        return StudioRunTag{QStringLiteral("BLOCKED"), StudioRunTag::Tone::bad};
    // Only a partial run puts numbers in its tag: landed variants out of those asked for, so three
    // of four reads "3 OF 4".
    if (run.status == QLatin1String("partial"))
        return StudioRunTag{QStringLiteral("%1 OF %2").arg(run.landed()).arg(run.variants), StudioRunTag::Tone::warn};
    return std::nullopt;
}

QString studioRunMeta(const StudioJob &run)
{
    QStringList items;
    // The catalogue name wins; a model the lookup does not find still shows by its raw id, and a
    // run with neither simply starts with the next item.
    if (const std::optional<StudioModel> model = run.model())
        items << model->name;
    else if (run.modelId && !run.modelId->isEmpty())
        items << *run.modelId;
    if (run.ratio)
        items << aspectLabel(*run.ratio);
    // A duration stored on a run that is not in a video mode is left out.
    if (run.mode && isVideoMode(*run.mode) && run.duration)
        items << QString::number(*run.duration) + u's';
    items << QStringLiteral("%1/%2").arg(run.landed()).arg(run.variants);
    // A blank name or ratio label would otherwise leave two separators in a row. The count added
    // just before is never blank, so the line has at least that.
    items.removeAll(QString());
    return items.join(QStringLiteral(" · "));
}

QString studioRunTime(const StudioJob &run)
{
    if (!run.createdAt || !run.createdAt->isValid())
        return {};
    // The order of day, month and time is fixed by the pattern; only the month's name follows the
    // default locale.
    return QLocale().toString(run.createdAt->toLocalTime(), QStringLiteral("d MMM · HH:mm"));
}

QString studioRunTitle(const StudioJob &run)
{
    // Trimming serves only the test for blankness; a prompt with real text is returned with its
    // spaces as they are.
    return run.prompt.trimmed().isEmpty() ? QStringLiteral("Untitled") : run.prompt;
}

bool studioChipCompact(qreal cardWidth, int usedPlatforms)
{
    // Each logo counts 17, its 13 pixels and the gap of 4, and logos past the fourth add nothing
    // because they are not drawn. Two platforms give 34 + 16 = 50, so the chip is compact on cards
    // narrower than 188.
    const qreal badge = usedPlatforms == 0 ? 0 : 17.0 * std::min(usedPlatforms, kMaxLogos) + 16;
    return cardWidth < 138 + badge;
}

QString studioUsedInLabel(int campaigns)
{
    return QStringLiteral("IN %1 CAMPAIGN%2").arg(campaigns).arg(campaigns == 1 ? QString() : QStringLiteral("S"));
}

QString studioUsedInTooltip(const StudioJob &run)
{
    const int n = run.campaignsUsedIn();
    QStringList labels;
    for (const AdPlatform platform : run.usedPlatforms())
        labels << label(platform);
    return QStringLiteral("In %1 campaign%2 on ").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")) +
           labels.join(QStringLiteral(", "));
}

QString studioRunAccessibleName(const StudioJob &run, bool selecting)
{
    return (selecting ? QStringLiteral("Select") : QStringLiteral("Open")) + QStringLiteral(" run: ") + run.prompt;
}

QString studioCoverAddress(const StudioJobOutput &cover)
{
    // Empty when the cover has neither address; StudioTileArt::image answers null for that without
    // requesting anything.
    return cover.compositeUrl.value_or(cover.url.value_or(QString()));
}

// ---- geometry ---------------------------------------------------------------------------------

StudioRunCardGeometry StudioRunCardGeometry::of(const QRectF &card)
{
    StudioRunCardGeometry g;
    g.card = card;
    // The text takes its usual 96 pixels, but never more than half of a low card, so the art keeps
    // at least the other half.
    const qreal textHeight = std::min(kTextHeight, card.height() / 2);
    g.art = QRectF(card.left(), card.top(), card.width(), card.height() - textHeight);
    const QRectF text(card.left() + 12, g.art.bottom() + 10, card.width() - 24, textHeight - 20);
    g.prompt = QRectF(text.left(), text.top(), text.width(), 36);
    g.meta = QRectF(text.left(), g.prompt.bottom() + 6, text.width(), 15);
    g.time = QRectF(text.left(), g.meta.bottom() + 2, text.width(), 15);
    // The button reaches 34 pixels in from the art's right edge, which lies inside the 44 that
    // paintTags keeps free.
    g.menu = QRectF(g.art.right() - 6 - kMenuSide, g.art.top() + 6, kMenuSide, kMenuSide);
    g.bottomRow = QRectF(g.art.left() + kEdge, g.art.bottom() - kEdge - kChipHeight, g.art.width() - 2 * kEdge, kChipHeight);
    return g;
}

QRectF StudioRunCardGeometry::chip(bool compact) const
{
    // The chip hangs on the row's right end and shrinks with a row narrower than 130; the badge
    // grows from the left end of the same row.
    const qreal width = compact ? kChipHeight : std::min<qreal>(bottomRow.width(), 130);
    return QRectF(bottomRow.right() - width, bottomRow.top(), width, kChipHeight);
}

// ---- painting ---------------------------------------------------------------------------------

void studioPaintFadingText(QPainter &p, const QRectF &box, const TextStyle &style, const QColor &color, const QString &text,
                           int maxLines, const QColor &fade)
{
    // Lays out at most one line more than may be shown. That extra line is never drawn; its
    // existence alone says that the text overflows and needs the fade.
    const QFont font = style.font();
    const qreal lineHeight = style.lineHeight();
    QTextLayout layout(text, font);
    QTextOption option;
    // A single line is not wrapped, so its end runs on under the fade instead of a whole word
    // dropping to a line that is not shown.
    option.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int lines = 0;
    bool overflows = false;
    qreal lastWidth = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Text is still left after the last allowed line. This line gets a width to complete it
        // but is not counted, so the drawing loop leaves it out.
        if (lines == maxLines) {
            overflows = true;
            line.setLineWidth(box.width());
            break;
        }
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, lines * lineHeight + (lineHeight - line.height()) / 2));
        lastWidth = line.naturalTextWidth();
        ++lines;
    }
    layout.endLayout();
    // Unwrapped text makes one line however long it is, so the loop above cannot notice the
    // overflow; only the natural width shows it.
    if (maxLines == 1 && lastWidth > box.width())
        overflows = true;
    p.save();
    p.setClipRect(box);
    p.setPen(color);
    p.setFont(font);
    for (int i = 0; i < lines; ++i)
        layout.lineAt(i).draw(&p, box.topLeft());
    if (overflows) {
        // The last line fades out over its last 35 % (28 to 64 pixels).
        const qreal width = std::clamp(box.width() * 0.35, 28.0, 64.0);
        // The band covers just the last drawn line. In a box 200 wide, 35 % would be 70, so the
        // upper bound makes it 64; in one 100 wide it is 35.
        const qreal top = box.top() + (lines - 1) * lineHeight;
        const QRectF band(box.right() - width, top, width, lineHeight);
        QLinearGradient gradient(band.topLeft(), band.topRight());
        // The gradient runs from the fade colour without alpha to the same colour in full, so
        // `fade` has to be the background the text stands on; paint passes the card's surface.
        QColor clear = fade;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, fade);
        p.fillRect(band, gradient);
    }
    p.restore();
}

// Follows paintUsedIn step by step: padding, logos with gaps between them, an optional "+n", an
// optional label, padding. Two platforms in compact form give 8 + 26 + 4 + 8 = 46. With six, four
// logos make 80, and the gap and the width of "+2" come on top.
qreal StudioRunCardPainter::usedInWidth(const StudioJob &run, bool compact, qreal available)
{
    const QList<AdPlatform> platforms = run.usedPlatforms();
    if (platforms.isEmpty())
        return 0;
    const int logos = std::min<int>(int(platforms.size()), kMaxLogos);
    qreal width = 8 + logos * kLogo + (logos - 1) * kLogoGap + 8;
    if (platforms.size() > kMaxLogos)
        width += kLogoGap + ds::textSize(tagStyle(Qt::black), QStringLiteral("+%1").arg(platforms.size() - kMaxLogos)).width();
    if (!compact)
        width += 6 + ds::textSize(studioMono(Qt::black, 10, {.w = 700}), studioUsedInLabel(run.campaignsUsedIn())).width();
    // A badge too wide for the row is cut to it, and paintUsedIn then clips its contents.
    return std::min(width, available);
}

void StudioRunCardPainter::paint(QPainter &p, const QRectF &card, const StudioJob &run, const StudioRunCardLook &look,
                                 const StudioPalette &palette) const
{
    const StudioRunCardGeometry g = StudioRunCardGeometry::of(card);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(card, StudioRunCardGeometry::kRadius, StudioRunCardGeometry::kRadius);
    p.fillPath(outline, palette.surface);

    // The rounded clip holds for the art and its veil only. It is dropped before the border is
    // stroked, which would otherwise lose part of its outer edge to it.
    p.save();
    p.setClipPath(outline);
    paintArt(p, g.art, run, look, palette);
    // Running runs cannot be selected, so they are dimmed here while paintTags leaves out their
    // selection circle.
    if (look.selecting && run.running()) {
        QColor veil = palette.surface;
        veil.setAlphaF(0.5);
        p.fillRect(g.art, veil);
    }
    p.restore();
    paintTags(p, g.art, run, look, palette);
    // The badge gives up its label while the chip is shown, because both share this row.
    paintUsedIn(p, g.bottomRow, run, look.chipShown, palette);

    // The text under the art.
    studioPaintFadingText(p, g.prompt, studioSans(600, palette.ink, 13, {.height = 1.35}), palette.ink, studioRunTitle(run), 2,
                          palette.surface);
    studioPaintFadingText(p, g.meta, studioMono(palette.muted, 10.5), palette.muted, studioRunMeta(run), 1, palette.surface);
    if (const QString time = studioRunTime(run); !time.isEmpty())
        ds::drawLine(p, g.time, studioSans(500, palette.muted, 11), palette.muted, time);

    // The border: 2 px of accent when picked, else a hairline.
    const qreal width = look.picked ? 2 : 1;
    // Picked wins over hovered, so a selected card keeps its accent under the pointer.
    const QColor border = look.picked ? palette.accent : look.hovered ? palette.lineActive : palette.line;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, width));
    // A pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside the card. For a picked card that is 1 pixel, and the radius drops from 12 to 11 to
    // stay concentric.
    const qreal inset = width / 2;
    p.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), StudioRunCardGeometry::kRadius - inset,
                      StudioRunCardGeometry::kRadius - inset);
    p.restore();
}

void StudioRunCardPainter::paintArt(QPainter &p, const QRectF &art, const StudioJob &run, const StudioRunCardLook &look,
                                    const StudioPalette &palette) const
{
    const std::optional<StudioJobOutput> cover = run.cover();
    if (cover) {
        if (look.art && !look.art->isNull()) {
            p.save();
            // Intersecting keeps the rounded outline that paint has set; replacing the clip would
            // let the picture fill the card's corners.
            p.setClipRect(art, Qt::IntersectClip);
            const qreal dpr = look.art->devicePixelRatio();
            const QSizeF natural(look.art->width() / dpr, look.art->height() / dpr);
            // The picture covers the art and its overhang is cut evenly. One of 300 by 200 in art
            // of 240 by 200 keeps its size and loses 30 on the left and on the right.
            QSizeF size = natural.scaled(art.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(art.center() - QPointF(size.width() / 2, size.height() / 2), size);
            p.drawImage(target, *look.art);
            p.restore();
            return;
        }
        if (cover->isVideo()) {
            // Until its first picture is there, a video is a dark frame with a play mark, in
            // either theme; a video whose picture could not be taken shows the video-off mark.
            p.fillRect(art, QColor(0x16, 0x18, 0x1D));
            ds::drawIcon(p, art, look.artFailed ? QStringLiteral("video-off") : QStringLiteral("play"), 22,
                         QColor(0xF4, 0xF4, 0xF2));
            return;
        }
        // Loading: the hatch; a picture that could not be loaded: a flat box with a broken-image mark.
        if (look.artFailed) {
            p.fillRect(art, palette.sunken);
            ds::drawIcon(p, art, QStringLiteral("image-off"), 18, palette.muted);
            return;
        }
        HatchPainter::evenlySpaced(palette.hatchBase, palette.hatchStripe, 10).paint(p, art);
        return;
    }
    if (run.running()) {
        HatchPainter::evenlySpaced(palette.hatchBase, palette.shimmerStripe, 10).paint(p, art);
        return;
    }
    // Reached by each run that has no cover and is not running; any status but "blocked" gets the
    // general alert mark.
    p.fillRect(art, palette.sunken);
    ds::drawIcon(p, art, run.status == QLatin1String("blocked") ? QStringLiteral("ban") : QStringLiteral("circle-alert"), 22,
                 palette.bad);
}

void StudioRunCardPainter::paintTags(QPainter &p, const QRectF &art, const StudioJob &run, const StudioRunCardLook &look,
                                     const StudioPalette &palette) const
{
    // A wrapping row, 8 from the edges, keeping 44 free on the right for the menu.
    const qreal left = art.left() + kEdge;
    const qreal right = art.right() - 44;
    qreal x = left;
    qreal y = art.top() + kEdge;
    qreal rowHeight = 0;
    // Hands out the next box and advances the row, so the order of the calls is the order on the
    // card. With the art from 0 to 240, tags may reach 196: after a 22 circle and a 60 tag, x is
    // 102, and a 100 wide tag would end at 202, so it moves down to y = 8 + 22 + 6 = 36.
    const auto place = [&](const QSizeF &size) {
        // The first test keeps a tag wider than the whole row where it is; without it, an empty
        // row would be left above.
        if (x > left && x + size.width() > right) {
            x = left;
            y += rowHeight + kTagGap;
            rowHeight = 0;
        }
        const QRectF box(QPointF(x, y), size);
        x += size.width() + kTagGap;
        rowHeight = std::max(rowHeight, size.height());
        return box;
    };
    if (look.selecting && !run.running()) {
        // The 0.75 is half the 1.5 pen, so the outlined circle stays within its 22 pixel cell.
        const QRectF box = place(QSizeF(22, 22)).adjusted(0.75, 0.75, -0.75, -0.75);
        QColor fill = look.picked ? palette.accent : palette.surface;
        if (!look.picked)
            fill.setAlphaF(0.9);
        p.setBrush(fill);
        p.setPen(QPen(look.picked ? palette.accent : palette.lineStrong, 1.5));
        p.drawEllipse(box);
        if (look.picked)
            ds::drawIcon(p, box, QStringLiteral("check"), 13, Qt::white);
    }
    if (const std::optional<StudioRunTag> tag = studioRunTag(run)) {
        QColor fill = palette.surface, color = palette.ink;
        if (tag->tone == StudioRunTag::Tone::bad) {
            fill = palette.badSoft;
            color = palette.bad;
        } else if (tag->tone == StudioRunTag::Tone::warn) {
            fill = palette.warnSoft;
            color = palette.warn;
        }
        paintTag(p, place(tagSize(tag->text)), tag->text, fill, color);
    }
    if (run.hasComposite()) {
        const QString text = QStringLiteral("WITH TEXT");
        paintTag(p, place(tagSize(text)), text, palette.inverse, palette.onInverse);
    }
}

void StudioRunCardPainter::paintUsedIn(QPainter &p, const QRectF &row, const StudioJob &run, bool compact,
                                       const StudioPalette &palette) const
{
    const QList<AdPlatform> platforms = run.usedPlatforms();
    if (platforms.isEmpty())
        return;
    const QRectF badge(row.left(), row.top(), usedInWidth(run, compact, row.width()), row.height());
    p.save();
    p.setBrush(palette.surface);
    p.setPen(QPen(palette.line, 1));
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The width may have been capped to the row, so logos or label could run past the badge; the
    // clip stops them inside its border.
    p.setClipRect(badge.adjusted(1, 1, -1, -1));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    qreal x = badge.left() + 8;
    const qreal logoTop = badge.center().y() - kLogo / 2;
    for (int i = 0; i < std::min<int>(int(platforms.size()), kMaxLogos); ++i) {
        // An empty source rectangle means the whole pixmap, which is drawn at 13 logical pixels
        // whatever its device pixel ratio.
        p.drawPixmap(QRectF(x, logoTop, kLogo, kLogo), logoOf(platforms[i], dpr), QRectF());
        x += kLogo + kLogoGap;
    }
    // The loop leaves a gap after the last logo. Taking it back puts x at that logo's end, from
    // where "+n" and the label each add their own spacing.
    x -= kLogoGap;
    if (platforms.size() > kMaxLogos) {
        const QString more = QStringLiteral("+%1").arg(platforms.size() - kMaxLogos);
        const qreal w = ds::textSize(tagStyle(Qt::black), more).width();
        ds::drawLine(p, QRectF(x + kLogoGap, badge.top(), w + 1, badge.height()), tagStyle(palette.inkSoft), palette.inkSoft, more);
        x += kLogoGap + w;
    }
    if (!compact) {
        const TextStyle style = studioMono(palette.ink, 10, {.w = 700});
        // usedInWidth leaves 8 after the label while this box ends 6 before the edge, so an
        // uncapped badge gives the text 2 pixels to spare.
        ds::drawLine(p, QRectF(x + 6, badge.top(), badge.right() - x - 6 - 6, badge.height()), style, palette.ink,
                     studioUsedInLabel(run.campaignsUsedIn()));
    }
    p.restore();
}
