/*
 * Derives the text styles, control decoration and per-state box colours of the input fields from a
 * theme. Nothing is stored: each call computes its result from its arguments, and the overloads
 * taking a widget look up the theme in effect there and pass it on. The caption style feeds the
 * error style, and both go into the decoration. A result is a snapshot, so callers ask again after
 * the theme or the field's state changes.
 */
#include "src/widgets/ds/field_styles.h"

#include "src/design/theme/app_theme.h"

namespace {

QColor disabledColor(const Theme &theme)
{
    return ThemeTokens::withOpacity(theme.scheme.onSurface, 0.38);
}

// The border of a disabled box. In dark the hairline is the enabled border too, so a disabled
// box takes the softer divider and reads as switched off.
QColor disabledBorder(const Theme &theme)
{
    return theme.isDark() ? theme.colors.softDivider : theme.colors.hairline;
}

// The caption colour: muted in light, but faint (not muted) in dark.
QColor captionColor(const Theme &theme)
{
    return theme.isDark() ? theme.colors.faintText : theme.colors.mutedText;
}

// An opaque blend of `over` at `opacity` on `base`.
QColor over(const QColor &base, const QColor &over, qreal opacity)
{
    // The colour is rebuilt from red, green and blue alone, which drops its own alpha; `opacity`
    // alone sets how strongly it tints the base.
    return ThemeTokens::lerp(base, QColor(over.red(), over.green(), over.blue()), opacity);
}

} // namespace

TextStyle briskoControlTextStyle(const Theme &theme)
{
    return theme.text.bodyMedium.withSize(13).withHeight(1.25).withColor(theme.scheme.onSurface);
}

TextStyle briskoControlTextStyle(const QWidget *context)
{
    return briskoControlTextStyle(AppTheme::of(context));
}

TextStyle briskoFieldCaptionStyle(const Theme &theme)
{
    return theme.text.bodySmall.withSize(11.5).withHeight(1.35).withColor(captionColor(theme));
}

TextStyle briskoFieldCaptionStyle(const QWidget *context)
{
    return briskoFieldCaptionStyle(AppTheme::of(context));
}

TextStyle briskoFieldLabelStyle(const Theme &theme, bool enabled)
{
    // Disabled is tested first, so brightness matters only to an enabled label.
    const QColor color = !enabled ? disabledColor(theme)
        : theme.isDark()          ? theme.colors.mutedText
                                  : theme.scheme.tertiary;
    return theme.text.labelMedium.withSize(12).withWeight(600).withColor(color);
}

TextStyle briskoFieldLabelStyle(const QWidget *context, bool enabled)
{
    return briskoFieldLabelStyle(AppTheme::of(context), enabled);
}

TextStyle briskoFieldHintStyle(const Theme &theme)
{
    return theme.text.bodyMedium.withSize(13).withHeight(1.25).withColor(theme.colors.faintText);
}

TextStyle briskoFieldErrorStyle(const Theme &theme)
{
    return briskoFieldCaptionStyle(theme).withColor(theme.scheme.error);
}

ControlDecoration briskoControlDecoration(const Theme &theme, const QString &helperText)
{
    // Padding, radius, border width and the line limits keep the defaults of ControlDecoration.
    ControlDecoration d;
    d.fill = theme.scheme.surface;
    d.border = theme.colors.strongBorder;
    d.focusedBorder = theme.scheme.primary;
    d.errorBorder = theme.scheme.error;
    d.disabledBorder = disabledBorder(theme);
    d.hint = briskoFieldHintStyle(theme);
    d.helper = briskoFieldCaptionStyle(theme);
    d.error = briskoFieldErrorStyle(theme);
    d.helperText = helperText;
    return d;
}

ControlDecoration briskoControlDecoration(const QWidget *context, const QString &helperText)
{
    return briskoControlDecoration(AppTheme::of(context), helperText);
}

FieldLook briskoFieldLook(const Theme &theme, const FieldState &state)
{
    const bool dark = theme.isDark();
    const QColor accent = state.error ? theme.scheme.error : theme.scheme.primary;
    FieldLook look;
    // The label depends on `enabled` alone; error, focus and hover leave it as it is.
    look.label = briskoFieldLabelStyle(theme, state.enabled).color.value_or(theme.colors.mutedText);
    // Disabled outranks the other states: returning here keeps error, focus and hover from
    // colouring the box.
    if (!state.enabled) {
        look.border = disabledBorder(theme);
        look.fill = dark ? theme.colors.pageBackground : theme.colors.softFill;
        look.text = disabledColor(theme);
        return look;
    }
    look.text = theme.scheme.onSurface;
    // Focus is tested before error, but the accent already carries the error: focused in error in
    // light gives a full error border and a 4% error tint on the surface.
    if (state.focused) {
        look.border = accent;
        look.fill = over(theme.scheme.surface, accent, dark ? 0.10 : 0.04);
        return look;
    }
    look.fill = theme.scheme.surface;
    // Without focus the error only thins the border colour, to 0.55 in light, and it wins over
    // hover.
    if (state.error)
        look.border = ThemeTokens::withOpacity(theme.scheme.error, dark ? 0.75 : 0.55);
    else if (state.hovered)
        look.border = dark ? over(theme.colors.strongBorder, Qt::white, 0.1) : theme.colors.controlBorder;
    else
        look.border = theme.colors.strongBorder;
    return look;
}
