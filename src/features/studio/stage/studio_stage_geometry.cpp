/*
 * Turns the composer's state and the stage's size into frame sizes, overlay rectangles and short
 * texts, without a widget at hand. The main path runs from freeSize, which takes the fixed bars
 * off the stage, to StageLayout::of, which fits or zooms a frame into what is left. Aspects are
 * width over height throughout, so a height is a width divided by the aspect. No result is
 * remembered between calls, so a caller has to ask again after a change.
 */
#include "src/features/studio/stage/studio_stage_geometry.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace studio_stage {

// Compare is tried first and, when it applies, leaves zoom and mockup unread; a zoom then works
// from the master's pixels and ignores the free size; otherwise the frame is fitted. Both sides
// are floored, so rounding does not push a fitted frame past its room.
StageLayout StageLayout::of(const Input &input, QSizeF free)
{
    // freeSize can go below zero on a small stage; the floor keeps the sums below on positive
    // room.
    const double w = std::max<double>(free.width(), minFree);
    const double h = std::max<double>(free.height(), minFree);
    const double a = ratioValue(input.shown);
    StageLayout layout;
    if (input.compare && input.completed && input.variants >= 2) {
        // Each frame gets half of the width beside the gap, or less if the height runs out first:
        // 1016 × 600 free and a square ratio give min(500, 600), so two frames of 500 × 500.
        const double m = std::min((w - compareGap) / 2, h * a);
        layout.frameSize = QSize(int(std::floor(m)), int(std::floor(m / a)));
        layout.compare = true;
        return layout;
    }
    layout.chrome = input.mockup && input.completed && input.shown != StudioRatio::vertical;
    // With the mockup on, a square frame in 800 × 600 gets min(800, 600 - 121) = 479 a side.
    if (!input.zoom) {
        // The chrome may take more than a short stage's floor: the frame then shrinks to nothing,
        // never below.
        const double m = std::max(0.0, std::min(w, (h - (layout.chrome ? chromeHeight : 0)) * a));
        layout.frameSize = QSize(int(std::floor(m)), int(std::floor(m / a)));
        return layout;
    }
    // A zoom of 0.5 on 1080 × 1920 gives 540 × 960, which may be larger than the free area. The
    // chrome flag set above still holds.
    const QSize px = masterPixels(input.shown);
    layout.frameSize = QSize(int(std::floor(px.width() * *input.zoom)), int(std::floor(px.height() * *input.zoom)));
    return layout;
}

StageLayout StageLayout::of(const StudioComposerController &controller, QSizeF free)
{
    return of(Input{.shown = controller.shownRatio(),
                    .completed = controller.status() == StudioJobStatus::completed,
                    .variants = controller.variants(),
                    .compare = controller.compare(),
                    .mockup = controller.mockup(),
                    .zoom = controller.zoom()},
              free);
}

// Takes 32 off the width and 44 + 84 + 32 = 160 off the height: 1000 × 700 leaves 968 × 540.
QSizeF freeSize(QSizeF stage)
{
    return {stage.width() - 2 * inset, stage.height() - toolbarHeight - stripHeight - 2 * inset};
}

QSize masterPixels(StudioRatio ratio)
{
    const QStringList parts = StudioCatalog::masterPx(ratio).split(QChar(0x00D7));
    // A catalog text that does not split in two at the × sign falls back to 1080 wide, with the
    // height from the ratio. A part that is not a number becomes 0, which zoomPercent guards
    // against.
    if (parts.size() != 2)
        return {1080, int(std::lround(1080 / ratioValue(ratio)))};
    return {parts[0].toInt(), parts[1].toInt()};
}

int zoomPercent(int frameWidth, StudioRatio ratio)
{
    const int pw = masterPixels(ratio).width();
    return pw > 0 ? int(std::lround(double(frameWidth) / pw * 100)) : 100;
}

QList<StudioRatio> ratioTabs(StudioRatio master, StudioRatio shown, bool completed, const QList<StudioRendition> &renditions)
{
    QList<StudioRatio> tabs{master};
    if (completed)
        for (const StudioRendition &r : renditions)
            if (!tabs.contains(r.ratio))
                tabs << r.ratio;
    // Added last and whether or not the run is completed, so the ratio on screen has a tab in
    // every state.
    if (!tabs.contains(shown))
        tabs << shown;
    return tabs;
}

QString toggleLabel(StageToggle toggle)
{
    switch (toggle) {
    case StageToggle::compare: return QStringLiteral("Compare");
    case StageToggle::mockup: return QStringLiteral("Mockup");
    case StageToggle::safeZones: return QStringLiteral("Safe zones");
    }
    return {};
}

// The finished run is checked first: Compare on a draft with one variant explains the missing run,
// not the missing variant.
ToggleState toggleState(StageToggle toggle, bool completed, int variants)
{
    const QString label = toggleLabel(toggle);
    if (!completed)
        return {false, label + QStringLiteral(" \u2014 available once a run finishes")};
    if (toggle == StageToggle::compare && variants < 2)
        return {false, QStringLiteral("Compare needs two or more variants")};
    QString hint;
    switch (toggle) {
    case StageToggle::compare: hint = QStringLiteral("Two variants side by side"); break;
    case StageToggle::mockup: hint = QStringLiteral("See it inside a feed post"); break;
    case StageToggle::safeZones: hint = QStringLiteral("Where Stories and Reels UI covers a 9:16 frame"); break;
    }
    return {true, label + QStringLiteral(" \u2014 ") + hint};
}

// A video of 8 seconds counts as 8 * 3 + 25 = 49 in total, so at 50 percent 24.5 rounds to 25.
int secondsLeft(double progress, StudioMode mode, int duration)
{
    const double total = isVideoMode(mode) ? duration * 3 + 25 : 20;
    const double left = (100 - progress) / 100 * total;
    return std::max(1, int(std::lround(left)));
}

QRectF extendOutline(QSizeF frame, StudioRatio master, StudioRatio shown)
{
    const double am = ratioValue(master);
    const double ar = ratioValue(shown);
    const double w = frame.width();
    const double h = frame.height();
    // A master narrower than the frame fills its height and is centred across: a square one in 160
    // × 90 sits at x 35, 90 wide. Otherwise it fills the width and is centred down; equal ratios
    // give the whole frame.
    if (am < ar)
        return {(w - am * h) / 2, 0, am * h, h};
    return {0, (h - w / am) / 2, w, w / am};
}

SafeZones safeZones(QSizeF frame)
{
    const double w = frame.width();
    const double h = frame.height();
    const double top = 0.14 * h;
    const double bottom = 0.35 * h;
    const double side = 0.06 * w;
    // The side bands run only between the top and bottom ones, so no corner is covered twice: 100
    // × 200 gives bands of 28 and 70, with sides 102 high.
    const double middle = std::max(0.0, h - top - bottom);
    return {QRectF(0, 0, w, top), QRectF(0, h - bottom, w, bottom), QRectF(0, top, side, middle),
            QRectF(w - side, top, side, middle)};
}

QString feedInitial(const QString &brandName)
{
    if (brandName.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane is two UTF-16 units: take both.
    const int n = brandName.at(0).isHighSurrogate() && brandName.size() > 1 ? 2 : 1;
    return brandName.left(n).toUpper();
}

// Other characters are dropped, not replaced, so "Café 21" gives "caf21" and a name without Latin
// letters or digits gives an empty handle.
QString feedHandle(const QString &brandName)
{
    QString handle;
    for (const QChar c : brandName.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            handle += c;
    return handle;
}

QSize thumbnailSize(StudioRatio master)
{
    const double a = ratioValue(master);
    // An aspect of 0.8 gives 44.8, rounded to 45 × 56.
    if (a >= 1)
        return {56, int(std::lround(56 / a))};
    return {int(std::lround(56 * a)), 56};
}

bool compactStrip(qreal width, const QStringList &labels, int thumbnailWidth)
{
    const QFontMetricsF label(studioSans(600, Qt::black, 13).font());
    double buttons = 0;
    for (const QString &text : labels)
        buttons += label.horizontalAdvance(text) + 50; // inset 24, glyph 14, gap 6, spacing 6
    const QFontMetricsF eyebrow(studioMono(Qt::black, 10.5, {.w = 600, .letterSpacing = 1.05}).font());
    // The tenth on top is slack, so labels go before they touch. With an eyebrow of 62, thumbnails
    // of 56 and one label of 60, the sum is 260 and the strip turns compact below 286.
    const double needed = (eyebrow.horizontalAdvance(QStringLiteral("VARIANTS")) + 10 + thumbnailWidth + 12 + 10 + buttons) * 1.1;
    return width < needed;
}

QRectF logoRect(QSizeF canvas, std::optional<qint64> width, std::optional<qint64> height)
{
    // Each side falls back by itself: a stored width of 300 without a height gives 300 × 200.
    const double w = width && *width > 0 ? double(*width) : 400;
    const double h = height && *height > 0 ? double(*height) : 200;
    return StudioCompositeRenderer::logoRect(canvas, QSizeF(w, h));
}

double sourceAspect(const StudioJobOutput &output, StudioRatio master)
{
    if (output.width && output.height && *output.width > 0 && *output.height > 0)
        return double(*output.width) / double(*output.height);
    return ratioValue(master);
}

QString placeholderText(qint64 index, StudioMode mode, int duration, StudioRatio ratio)
{
    static const QStringList hints{QStringLiteral("hero shot, morning light"), QStringLiteral("top-down, natural props"),
                                   QStringLiteral("in hand, soft shadow"), QStringLiteral("on mirror, tonal backdrop")};
    const QString lead = isVideoMode(mode) ? QStringLiteral("video \u00B7 %1s \u00B7 ").arg(duration)
                                           : QStringLiteral("product shot \u00B7 ");
    // The remainder of a negative index is negative in C++; adding 4 brings it back into the list:
    // -1 becomes 3, and 4 starts over at 0.
    const qint64 at = ((index % 4) + 4) % 4;
    return lead + hints[int(at)] + QLatin1Char('\n') + aspectLabel(ratio);
}

QString draftLine(StudioRatio master, int variants)
{
    return aspectLabel(master) + QStringLiteral(" \u00B7 ") + StudioCatalog::masterPx(master) + QStringLiteral(" master \u00B7 ")
        + QString::number(variants) + QStringLiteral(" variant") + (variants >= 2 ? QStringLiteral("s") : QString());
}

} // namespace studio_stage
