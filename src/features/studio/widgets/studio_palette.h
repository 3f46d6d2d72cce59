#pragma once

#include "src/design/text_style.h"
#include "src/widgets/ds/box_shadow.h"

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The studio's own colours. The studio (composer, stage, panels, dialogs, library, publishing)
// draws with these instead of the general kit; there are exactly two sets, light and dark, and
// `of()` picks the one of the theme in effect, so a theme switch recolours the studio at once.
// Studio widgets read the palette when they paint and repaint on ActiveTheme::changed().
struct StudioPalette {
    bool dark = false;
    QColor surface;        // panels, cards, popovers, menus; default tag fill
    QColor sunken;         // quiet fill: tap hover, neutral tags, art of failed outputs
    QColor selectedFill;   // the selected menu row, tile or chip
    QColor line;           // hairlines of panels and boxes, the selected track segment
    QColor lineStrong;     // borders of controls, the off switch
    QColor divider;        // dividers inside panels and menus, popover card border
    QColor ink;            // primary text and strokes
    QColor inkSoft;        // secondary text and icons
    QColor muted;          // muted text, eyebrows, hints
    QColor accent;         // on switch, ticked check, focus and selection marks
    QColor trackFill;      // background of the segmented track
    QColor trackThumb;     // the selected track segment
    QColor lineActive;     // border of a hovered or chosen card or chip
    QColor faint;          // spinner track, empty check, inactive icons
    QColor stageFill;      // background of the stage and the library
    QColor stageDot;       // dots of the stage's grid
    QColor hatchBase;      // hatched placeholders
    QColor hatchStripe;
    QColor shimmerStripe;  // stripes of the generating shimmer
    QColor good;
    QColor goodSoft;
    QColor warn;
    QColor warnSoft;
    QColor warnLine;       // safe-zone outlines
    QColor bad;
    QColor badSoft;
    QColor info;
    QColor infoSoft;
    QColor inverse;        // ink buttons, Generate, toasts, video controls
    QColor onInverse;      // text and icons on `inverse`

    static const StudioPalette &light();
    static const StudioPalette &darkSet();
    // The set for the brightness of the theme in effect at `context` (its pinned brightness in
    // the gallery, else the application's).
    static const StudioPalette &of(const QWidget *context);

    // The shadow under popover cards.
    QList<BoxShadow> popoverShadow() const;
};

// The studio's motion: state changes over 120 ms on the cubic (0.2, 0, 0.4, 1).
namespace studio_motion {

inline constexpr int changeMs = 120;
QEasingCurve changeCurve();

// Whether the studio's decorative animations (the shimmer's sweep) are off. Follows the
// platform's "show animations" choice unless set here; the gallery and tests set it.
bool reduced();
void setReduced(std::optional<bool> reduced);

} // namespace studio_motion

// The shared sans style with that weight, size and colour; `height` is the line-height factor.
struct StudioSansOptions {
    std::optional<qreal> height{};
    std::optional<qreal> letterSpacing{};
};
TextStyle studioSans(int weight, const QColor &color, qreal size, const StudioSansOptions &options = {});

// The shared monospaced style (tabular figures).
struct StudioMonoOptions {
    int w = 400;
    std::optional<qreal> letterSpacing{};
};
TextStyle studioMono(const QColor &color, qreal size, const StudioMonoOptions &options = {});

// A number rounded to a whole number (halves away from zero) with thousands grouped by commas:
// 1234567 → "1,234,567", -1234.5 → "-1,235".
QString studioFmt(double value);

// The notice for a feature that needs the studio's back end: `feature` + " isn’t available yet."
QString studioNotYetText(const QString &feature);

// Shows a transient notice over the window of an anchor (the shell's notice area); screens
// receive it from their host. Empty where the screen has no notice area.
using StudioNoticeHost = std::function<void(QWidget *anchor, const QString &text, int ms)>;
inline constexpr int studioNoticeMs = 4000;

// Shows studioNotYetText(feature) through `host` (it replaces the notice shown); does nothing
// without a host.
void studioNotYet(QWidget *context, const StudioNoticeHost &host, const QString &feature);
