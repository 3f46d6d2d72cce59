/*
 * Defines the colours of the five button variants and the rules that turn a style plus interaction
 * states into what gets painted. A variant builder starts from base(), which sets what does not
 * depend on the variant, and then fills in its light or dark colours. The getters that take a
 * widget do not call the builders: they read the styles held by the theme AppTheme::of returns.
 * resolve() turns a style and states into a ButtonAppearance, and lerp() mixes two of those for a
 * state change in progress. These functions keep no state between calls.
 */
#include "src/design/brisko_buttons.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/app_theme.h"

namespace BriskoButtons {
namespace {

using ThemeTokens::rgb;
using ThemeTokens::rgba;

// Padding, sizes, ring widths and the animation time are not set here, so they keep the defaults
// declared in BriskoButtonStyle.
BriskoButtonStyle base(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    BriskoButtonStyle s;
    s.disabledFactor = light ? 0.45 : 0.40;
    s.focusRing = rgb(light ? 0x2B5EF6 : 0x4D78FF);
    s.label = BriskoType::sans(500, 13, {.letterSpacing = -0.1});
    return s;
}

} // namespace

BriskoButtonStyle primary(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    BriskoButtonStyle s = base(brightness);
    s.background = rgb(light ? 0x0F1B3D : 0xECEBE8);
    s.foreground = rgb(light ? 0xFFFFFF : 0x131313);
    s.hoverBackground = rgb(light ? 0x1D2A52 : 0xFFFFFF);
    s.pressedBackground = rgb(light ? 0x26345F : 0xD6D5D1);
    return s;
}

BriskoButtonStyle secondary(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    BriskoButtonStyle s = base(brightness);
    s.background = rgb(light ? 0xFFFFFF : 0x1A1A19);
    s.foreground = rgb(light ? 0x0F1B3D : 0xECEBE8);
    s.hoverBackground = rgb(light ? 0xF1F3F9 : 0x242422);
    s.pressedBackground = rgb(light ? 0xE9EDF5 : 0x2C2C29);
    s.icon = rgb(light ? 0x55618A : 0xA2A19C);
    s.ring = rgb(light ? 0xD7DDE9 : 0x31312E);
    return s;
}

BriskoButtonStyle ghost(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    BriskoButtonStyle s = base(brightness);
    // Ghost sets no ring, so at rest resolve() gives it neither a fill nor a border.
    s.background = Qt::transparent;
    s.foreground = rgb(light ? 0x55618A : 0xA2A19C);
    s.hoverBackground = rgb(light ? 0xF1F3F9 : 0x242422);
    s.pressedBackground = rgb(light ? 0xE9EDF5 : 0x2C2C29);
    s.activeForeground = rgb(light ? 0x0F1B3D : 0xECEBE8);
    return s;
}

BriskoButtonStyle danger(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    BriskoButtonStyle s = base(brightness);
    s.background = Qt::transparent;
    s.foreground = rgb(light ? 0xB02A38 : 0xFF6B7A);
    s.hoverBackground = light ? rgb(0xFDECEE) : rgba(0xFF6B7A, 0x1A);
    // Hover and press share one fill, so pressing a hovered danger button changes nothing on
    // screen.
    s.pressedBackground = s.hoverBackground;
    s.ring = light ? rgb(0xF3C5CB) : rgba(0xFF6B7A, 0x52);
    return s;
}

BriskoButtonStyle agent(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    BriskoButtonStyle s = base(brightness);
    s.background = light ? rgb(0xF1F5FE) : rgba(0x4D78FF, 0x1F);
    s.foreground = rgb(light ? 0x1F4AD1 : 0xA9BFFF);
    s.hoverBackground = light ? rgb(0xE2EBFE) : rgba(0x4D78FF, 0x2E);
    s.pressedBackground = light ? rgb(0xC3D4FD) : rgba(0x4D78FF, 0x3D);
    s.icon = rgb(light ? 0x2B5EF6 : 0xA9BFFF);
    s.ring = light ? rgb(0xC3D4FD) : rgba(0x4D78FF, 0x4D);
    return s;
}

BriskoButtonStyle of(ButtonVariant variant, Brightness brightness)
{
    switch (variant) {
    case ButtonVariant::Primary: return primary(brightness);
    case ButtonVariant::Secondary: return secondary(brightness);
    case ButtonVariant::Ghost: return ghost(brightness);
    case ButtonVariant::Danger: return danger(brightness);
    case ButtonVariant::Agent: return agent(brightness);
    }
    // Reached only by a value outside the enumeration, since the switch handles all five variants.
    return primary(brightness);
}

BriskoButtonStyle primaryOf(const QWidget *context) { return AppTheme::of(context).buttons.primary; }
BriskoButtonStyle secondaryOf(const QWidget *context) { return AppTheme::of(context).buttons.secondary; }
BriskoButtonStyle ghostOf(const QWidget *context) { return AppTheme::of(context).buttons.ghost; }
BriskoButtonStyle dangerOf(const QWidget *context) { return AppTheme::of(context).buttons.danger; }
BriskoButtonStyle agentOf(const QWidget *context) { return AppTheme::of(context).buttons.agent; }

// Fill, ink and border are decided separately, so states can combine: a hovered button with focus
// gets the hover fill and the focus ring together.
ButtonAppearance resolve(const BriskoButtonStyle &style, const ButtonStates &states)
{
    ButtonAppearance a;
    const qreal factor = style.disabledFactor;

    // Disabled is tested first, so a button disabled under the pointer fades its resting fill, not
    // its hover fill.
    if (states.disabled)
        a.background = ThemeTokens::fade(style.background, factor);
    else if (states.pressed)
        a.background = style.pressedBackground;
    else if (states.hovered)
        a.background = style.hoverBackground;
    else
        a.background = style.background;

    // Of the builders above only ghost() sets activeForeground; the other variants keep their
    // resting ink while hovered or pressed.
    const bool active = (states.hovered || states.pressed) && style.activeForeground;
    const auto ink = [&](const QColor &resting) {
        if (states.disabled)
            return ThemeTokens::withOpacity(resting, factor);
        return active ? *style.activeForeground : resting;
    };
    a.label = ink(style.foreground);
    a.icon = ink(style.icon.value_or(style.foreground));

    // The focus ring replaces the variant's own ring and does not add to it. A disabled button
    // falls through to its faded ring, if it has one.
    if (states.focused && !states.disabled) {
        a.border = style.focusRing;
        a.borderInner = 0;
        a.borderOuter = style.focusRingWidth;
    } else if (style.ring) {
        a.border = states.disabled ? ThemeTokens::fade(*style.ring, factor) : *style.ring;
        a.borderInner = -style.ringWidth;
        a.borderOuter = 0;
    } else {
        // Both band edges stay at 0 here, so hasBorder() is false and lerp() treats this side as
        // having no border.
        a.border = Qt::transparent;
    }
    return a;
}

// With a border on both sides the band itself moves: from a 1 px ring [-1, 0] to the focus ring
// [0, 2], t = 0.5 gives [-0.5, 1].
ButtonAppearance lerp(const ButtonAppearance &a, const ButtonAppearance &b, qreal t)
{
    ButtonAppearance out;
    out.background = ThemeTokens::lerp(a.background, b.background, t);
    out.label = ThemeTokens::lerp(a.label, b.label, t);
    out.icon = ThemeTokens::lerp(a.icon, b.icon, t);
    // A border appearing or disappearing fades in place rather than growing from nothing.
    const ButtonAppearance &from = a.hasBorder() ? a : b;
    const ButtonAppearance &to = b.hasBorder() ? b : a;
    // A side without a border borrows the other side's colour at opacity 0. When a ghost button
    // gains focus, the band stays at [0, 2] and only the ring's opacity rises. If neither side has
    // a border, both colours are at opacity 0 and the band does not show.
    QColor fromColor = a.border, toColor = b.border;
    if (!a.hasBorder())
        fromColor = ThemeTokens::withOpacity(to.border, 0);
    if (!b.hasBorder())
        toColor = ThemeTokens::withOpacity(from.border, 0);
    out.border = ThemeTokens::lerp(fromColor, toColor, t);
    out.borderInner = from.borderInner + (to.borderInner - from.borderInner) * t;
    out.borderOuter = from.borderOuter + (to.borderOuter - from.borderOuter) * t;
    return out;
}

} // namespace BriskoButtons
