/*
 * Builds, blends and looks up themes. compose() derives the component settings from colour tokens
 * and text styles; build() feeds it one brightness's tokens, and lerp() feeds it blended ones, so
 * components follow a theme change without blending code of their own. Button styles are outside
 * compose(), and both callers add them afterwards. Lookup goes through a table of pinned widgets
 * shared by of(), pinBrightness() and unpinBrightness(), and falls back to ActiveTheme.
 */
#include "src/design/theme/app_theme.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"

#include <QHash>
#include <QWidget>

namespace {

// The subtrees with a pinned brightness. Every painted widget asks for its theme on each paint,
// so the usual case (nothing pinned) must not walk the parents, and a pinned subtree is found by
// pointer rather than through each ancestor's property lookup. Widgets live on the UI thread.
QHash<const QWidget *, Brightness> &pinnedSubtrees()
{
    static QHash<const QWidget *, Brightness> pinned;
    return pinned;
}

std::optional<QColor> lerpOptional(const std::optional<QColor> &a, const std::optional<QColor> &b,
                                   qreal t)
{
    // A colour missing on either side cannot be blended: the result is b's from the first frame,
    // be it a colour or unset.
    if (a && b)
        return ThemeTokens::lerp(*a, *b, t);
    return b;
}

BriskoButtonStyle lerpButton(const BriskoButtonStyle &a, const BriskoButtonStyle &b, qreal t)
{
    // Starts as a copy of b, so whatever is not blended below has its final value at once.
    BriskoButtonStyle s = b;
    s.background = ThemeTokens::lerp(a.background, b.background, t);
    s.foreground = ThemeTokens::lerp(a.foreground, b.foreground, t);
    s.hoverBackground = ThemeTokens::lerp(a.hoverBackground, b.hoverBackground, t);
    s.pressedBackground = ThemeTokens::lerp(a.pressedBackground, b.pressedBackground, t);
    s.activeForeground = lerpOptional(a.activeForeground, b.activeForeground, t);
    s.icon = lerpOptional(a.icon, b.icon, t);
    s.ring = lerpOptional(a.ring, b.ring, t);
    s.focusRing = ThemeTokens::lerp(a.focusRing, b.focusRing, t);
    // Plain linear blend: from 0.4 to 0.6 at t = 0.25 gives 0.45.
    s.disabledFactor = a.disabledFactor + (b.disabledFactor - a.disabledFactor) * t;
    return s;
}

} // namespace

const BriskoButtonStyle &Theme::Buttons::of(ButtonVariant variant) const
{
    switch (variant) {
    case ButtonVariant::Primary: return primary;
    case ButtonVariant::Secondary: return secondary;
    case ButtonVariant::Ghost: return ghost;
    case ButtonVariant::Danger: return danger;
    case ButtonVariant::Agent: return agent;
    }
    // Reached only by a value outside the enumerators.
    return primary;
}

Theme AppTheme::light() { return build(Brightness::Light); }
Theme AppTheme::dark() { return build(Brightness::Dark); }

Theme AppTheme::build(Brightness brightness)
{
    Theme t = compose(brightness, ThemeTokens::scheme(brightness), ThemeTokens::colors(brightness),
                      BriskoType::textTheme(brightness));
    // The order must match the declaration in Theme::Buttons. All five have the same type, so a
    // swap would still compile.
    t.buttons = {BriskoButtons::primary(brightness), BriskoButtons::secondary(brightness),
                 BriskoButtons::ghost(brightness), BriskoButtons::danger(brightness),
                 BriskoButtons::agent(brightness)};
    return t;
}

// Leaves `buttons` and `notice.insets` at their defaults for the caller to fill. Take colours from
// `s`, `c` or `text` here: during a change these are the blended ones, whereas a colour looked up
// by brightness would jump to the target's on the first frame.
Theme AppTheme::compose(Brightness brightness, const ColorScheme &s, const FixedColors &c,
                        const TextTheme &text)
{
    Theme t;
    t.brightness = brightness;
    t.scheme = s;
    t.colors = c;
    t.text = text;
    t.eyebrow = BriskoType::eyebrow(brightness).withColor(c.faintText);
    t.fontFamily = text.bodyLarge.family;
    t.iconSize = 16;

    t.divider = {.color = c.divider, .thickness = 1, .space = 1};

    t.topBar.background = s.surface;
    t.topBar.foreground = s.onSurface;
    t.topBar.title = text.titleLarge;

    t.card.background = s.surface;
    t.card.border = c.hairline;

    t.iconButton.foreground = s.onSurfaceVariant;
    t.iconButton.hoverFill = c.softFill;
    t.iconButton.pressedFill = c.pressedFill;

    t.listTile.iconColor = s.onSurfaceVariant;

    t.input.label = text.bodySmall.withWeight(600);
    // The with...() helpers return changed copies, so the shared type scale in `text` keeps its
    // own values.
    t.input.hint = text.bodyLarge.withColor(s.onSurfaceVariant).withHeight(1.0);
    t.input.fill = s.surface;
    t.input.border = c.strongBorder;
    t.input.focusedBorder = s.primary;
    t.input.errorBorder = s.error;

    t.switchStyle = {.thumb = c.switchThumb, .trackOn = s.primary, .trackOff = c.strongBorder};

    t.checkbox.fillSelected = s.primary;
    t.checkbox.check = s.onPrimary;
    t.checkbox.border = c.controlBorder;

    t.radio = {.selected = s.primary, .unselected = c.controlBorder};

    t.slider.activeTrack = s.primary;
    t.slider.inactiveTrack = c.divider;
    t.slider.thumb = s.surface;
    t.slider.overlay = ThemeTokens::withOpacity(s.primary, 0.12);

    t.chip.background = c.softFill;
    t.chip.selectedBackground = c.strongBorder;
    t.chip.border = c.strongBorder;
    t.chip.selectedBorder = c.faintText;
    // The selected and unselected labels differ only in colour, so selecting a chip does not
    // change the width of its text.
    t.chip.label = text.labelMedium.withWeight(600).withColor(s.onSurfaceVariant);
    t.chip.selectedLabel = text.labelMedium.withWeight(600).withColor(s.onSurface);
    t.chip.secondaryLabel = text.labelMedium.withWeight(700).withColor(s.onSurface);

    t.dialog.background = s.surface;
    t.dialog.title = text.headlineSmall;
    t.dialog.content = text.bodyLarge;

    t.popupMenu = {.background = s.surface, .radius = 12, .border = c.divider, .borderWidth = 1,
                   .elevation = 6, .text = text.bodyMedium};
    t.menu = {.background = s.surface, .radius = 12, .border = c.divider, .borderWidth = 1,
              .elevation = 0, .text = text.bodyMedium};

    t.tooltip.background = c.tooltip;
    t.tooltip.text = BriskoType::sans(500, 12, {.color = c.onTooltip});

    t.tabBar.indicator = s.primary;
    t.tabBar.selectedLabel = text.titleMedium.withColor(s.onSurface);
    t.tabBar.unselectedLabel = text.bodyMedium.withWeight(600).withColor(s.onSurfaceVariant);

    t.notice.background = c.noticeBackground;
    t.notice.action = s.primary;
    t.notice.content = text.bodyMedium.withColor(s.onSurface).withHeight(1.4);
    t.notice.border = c.divider;
    t.notice.closeIcon = s.onSurfaceVariant;
    return t;
}

Theme AppTheme::lerp(const Theme &from, const Theme &to, qreal t)
{
    // Returns `to` itself, so the end of a change is exact and includes settings that compose()
    // does not fill.
    if (t >= 1)
        return to;
    // The brightness is the target's from the first frame, so isDark() switches at the start while
    // the colours still move. `::lerp` needs its qualifier because this method's name hides the
    // global function.
    Theme out = compose(to.brightness, ThemeTokens::lerp(from.scheme, to.scheme, t),
                        ThemeTokens::lerp(from.colors, to.colors, t), ::lerp(from.text, to.text, t));
    out.buttons = {lerpButton(from.buttons.primary, to.buttons.primary, t),
                   lerpButton(from.buttons.secondary, to.buttons.secondary, t),
                   lerpButton(from.buttons.ghost, to.buttons.ghost, t),
                   lerpButton(from.buttons.danger, to.buttons.danger, t),
                   lerpButton(from.buttons.agent, to.buttons.agent, t)};
    // compose() starts from default insets; without this copy a notice would lose its
    // window-specific margins during the change.
    out.notice.insets = to.notice.insets;
    return out;
}

const Theme &AppTheme::of(const QWidget *context)
{
    const QHash<const QWidget *, Brightness> &pinned = pinnedSubtrees();
    if (!pinned.isEmpty()) {
        // Walks from the widget itself upwards, so the nearest pin wins. parentWidget() also
        // crosses window borders: a dialog whose parent is in a pinned subtree is pinned too. A
        // null context skips the loop.
        for (const QWidget *w = context; w; w = w->parentWidget()) {
            const auto found = pinned.constFind(w);
            if (found != pinned.cend()) {
                // Built once, at the first lookup that meets a pin. Pinned widgets get these fixed
                // themes and never a blend.
                static const Theme lightTheme = light();
                static const Theme darkTheme = dark();
                return *found == Brightness::Dark ? darkTheme : lightTheme;
            }
        }
    }
    // This reference is to the live theme, whose contents are overwritten on each frame of a
    // change; copy it to keep a snapshot.
    return ActiveTheme::theme();
}

void AppTheme::pinBrightness(QWidget *subtree, Brightness brightness)
{
    QHash<const QWidget *, Brightness> &pinned = pinnedSubtrees();
    // Pinning again only replaces the brightness, so no second connection is made. The entry must
    // go with the widget, or a new widget at the same address would inherit the pin. The pointer
    // serves only as a key here and is not dereferenced.
    if (!pinned.contains(subtree))
        QObject::connect(subtree, &QObject::destroyed, [subtree] { pinnedSubtrees().remove(subtree); });
    // Inserted before of() is asked below, which then finds this pin and returns the right theme
    // for the palette.
    pinned.insert(subtree, brightness);
    // Stock Qt widgets inside read the palette.
    subtree->setPalette(ActiveTheme::paletteFor(of(subtree)));
    subtree->update();
}

void AppTheme::unpinBrightness(QWidget *subtree)
{
    // From here of() answers with the pin of an ancestor if there is one, else with the
    // application's theme.
    pinnedSubtrees().remove(subtree);
    subtree->setPalette(QPalette()); // inherit the application's again
    subtree->update();
}

QMargins AppTheme::toastInset(int windowWidth)
{
    if (windowWidth < 600)
        return {16, 0, 16, 16};
    // Leaves a notice 380 wide, 20 from the right edge: a window of 1000 gives a left inset of
    // 600, and 1000 - 600 - 20 = 380. Below 600 it spans the window less 16 on each side.
    return {windowWidth - 380 - 20, 0, 20, 20};
}

Theme AppTheme::withToastInset(const Theme &theme, int windowWidth)
{
    Theme t = theme;
    t.notice.insets = toastInset(windowWidth);
    return t;
}
