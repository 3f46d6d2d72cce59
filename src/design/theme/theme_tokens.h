#pragma once

#include <QColor>

// The colour tokens of the two brightnesses. Every colour the application paints comes from
// here (directly or through a component style of the theme); light and dark give the same token
// names different values.

enum class Brightness { Light, Dark };

// The scheme roles every screen reads from the theme in effect.
#define BRISKO_SCHEME_COLORS(X)                                                                    \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer)                              \
    X(secondary) X(onSecondary) X(secondaryContainer) X(onSecondaryContainer)                      \
    X(tertiary) X(onTertiary)                                                                      \
    X(error) X(onError) X(errorContainer) X(onErrorContainer)                                      \
    X(surface) X(onSurface)                                                                        \
    X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer)                           \
    X(surfaceContainerHigh) X(surfaceContainerHighest)                                             \
    X(onSurfaceVariant) X(outline) X(outlineVariant) X(shadow) X(scrim)                            \
    X(inverseSurface) X(onInverseSurface) X(inversePrimary)                                        \
    X(background) X(onBackground)

// The fixed colours used beside the scheme by the theme's components, the buttons and the
// design-system kits. `noticeBackground` and `switchThumb` are the two component colours that
// are not a scheme role.
#define BRISKO_FIXED_COLORS(X)                                                                     \
    X(pageBackground) X(ink) X(mutedText) X(faintText)                                             \
    X(hairline) X(divider) X(strongBorder) X(hoverBorder) X(softDivider)                           \
    X(softFill) X(pressedFill) X(controlBorder)                                                    \
    X(success) X(danger) X(warning)                                                                \
    X(tooltip) X(onTooltip)                                                                        \
    X(noticeBackground) X(switchThumb)

#define BRISKO_DECLARE_COLOR(name) QColor name;

struct ColorScheme {
    BRISKO_SCHEME_COLORS(BRISKO_DECLARE_COLOR)
    bool operator==(const ColorScheme &) const = default;
};

struct FixedColors {
    BRISKO_FIXED_COLORS(BRISKO_DECLARE_COLOR)
    bool operator==(const FixedColors &) const = default;
};

#undef BRISKO_DECLARE_COLOR

namespace ThemeTokens {

ColorScheme scheme(Brightness brightness);
FixedColors colors(Brightness brightness);

// Linear blend in RGBA: t = 0 gives a, t = 1 gives b. Used by the theme change and the button
// state transitions.
QColor lerp(const QColor &a, const QColor &b, qreal t);
ColorScheme lerp(const ColorScheme &a, const ColorScheme &b, qreal t);
FixedColors lerp(const FixedColors &a, const FixedColors &b, qreal t);

// An opaque colour from 0xRRGGBB, and one with an alpha byte: rgba(0xFF6B7A, 0x1A).
QColor rgb(QRgb value);
QColor rgba(QRgb value, int alpha);

// `color` with its alpha multiplied by `factor` (a transparent colour stays transparent).
QColor fade(const QColor &color, qreal factor);
// `color` at exactly `opacity`.
QColor withOpacity(const QColor &color, qreal opacity);

} // namespace ThemeTokens
