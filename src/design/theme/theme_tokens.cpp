/*
 * Builds the colour tables for a brightness and blends or fades colours. scheme() and colors()
 * choose each value through a local pick(light, dark), and rgb() makes it opaque. The struct
 * overloads of lerp() run the single-colour one over the same macro lists that declare the fields.
 * A token added to a list is therefore blended without more code here, but it needs its own line
 * in scheme() or colors() to get a value.
 */
#include "src/design/theme/theme_tokens.h"

namespace ThemeTokens {

QColor rgb(QRgb value)
{
    // Fills the top byte, so 0x2B5EF6 becomes 0xFF2B5EF6; any alpha bits already in the value are
    // lost.
    return QColor::fromRgb(value | 0xFF000000u);
}

QColor rgba(QRgb value, int alpha)
{
    QColor c = rgb(value);
    // Alpha runs from 0 to 255, so 0x1A (26) is about a tenth opaque.
    c.setAlpha(alpha);
    return c;
}

ColorScheme scheme(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    // Light comes first, dark second. Both are plain integers, so swapped arguments would still
    // compile.
    const auto pick = [light](QRgb l, QRgb d) { return rgb(light ? l : d); };
    // The fields start as invalid colours, and a token without a line below would stay invalid.
    ColorScheme s;
    s.primary = pick(0x2B5EF6, 0x4D78FF);
    s.onPrimary = pick(0xFFFFFF, 0xFFFFFF);
    s.primaryContainer = pick(0xE2EBFE, 0x242422);
    s.onPrimaryContainer = pick(0x1F4AD1, 0x4D78FF);
    s.secondary = pick(0x55618A, 0xA2A19C);
    s.onSecondary = pick(0xFFFFFF, 0x131313);
    s.secondaryContainer = pick(0xF1F3F9, 0x242422);
    s.onSecondaryContainer = pick(0x0F1B3D, 0xECEBE8);
    s.tertiary = pick(0x3A4874, 0xA2A19C);
    s.onTertiary = pick(0xFFFFFF, 0x131313);
    s.error = pick(0xDC3546, 0xFF6B7A);
    s.onError = pick(0xFFFFFF, 0x131313);
    s.errorContainer = pick(0xFDECEE, 0x242422);
    s.onErrorContainer = pick(0xB02A38, 0xFF6B7A);
    s.surface = pick(0xFFFFFF, 0x1A1A19);
    s.onSurface = pick(0x0F1B3D, 0xECEBE8);
    s.surfaceContainerLowest = pick(0xFFFFFF, 0x131313);
    s.surfaceContainerLow = pick(0xFBFCFE, 0x1A1A19);
    s.surfaceContainer = pick(0xF6F7FB, 0x1A1A19);
    s.surfaceContainerHigh = pick(0xF1F3F9, 0x242422);
    s.surfaceContainerHighest = pick(0xF1F3F9, 0x242422);
    s.onSurfaceVariant = pick(0x55618A, 0xA2A19C);
    s.outline = pick(0xD7DDE9, 0x31312E);
    s.outlineVariant = pick(0xE4E8F2, 0x31312E);
    s.shadow = pick(0x000000, 0x000000);
    s.scrim = pick(0x000000, 0x000000);
    s.inverseSurface = pick(0x0B1738, 0xE9EDF5);
    s.onInverseSurface = pick(0xFFFFFF, 0x0B1738);
    s.inversePrimary = pick(0x4D78FF, 0x2B5EF6);
    s.background = pick(0xFFFFFF, 0x121212);
    s.onBackground = pick(0x000000, 0xFFFFFF);
    return s;
}

FixedColors colors(Brightness brightness)
{
    const bool light = brightness == Brightness::Light;
    const auto pick = [light](QRgb l, QRgb d) { return rgb(light ? l : d); };
    FixedColors c;
    c.pageBackground = pick(0xF6F7FB, 0x131313);
    c.ink = pick(0x0F1B3D, 0xECEBE8);
    c.mutedText = pick(0x55618A, 0xA2A19C);
    c.faintText = pick(0x8B95B2, 0x7A7975);
    c.hairline = pick(0xE4E8F2, 0x31312E);
    c.divider = pick(0xE9EDF5, 0x31312E);
    c.strongBorder = pick(0xD7DDE9, 0x31312E);
    c.hoverBorder = pick(0xD7DDE9, 0x3A3A36);
    c.softDivider = pick(0xEEF1F6, 0x262624);
    c.softFill = pick(0xF1F3F9, 0x242422);
    c.pressedFill = pick(0xE9EDF5, 0x2C2C29);
    c.controlBorder = pick(0xB4BCD1, 0x31312E);
    c.success = pick(0x0B7A56, 0x2BC79A);
    c.danger = pick(0xB02A38, 0xFF6B7A);
    c.warning = pick(0x96590B, 0xE0A542);
    c.tooltip = pick(0x0B1738, 0xECEBE8);
    c.onTooltip = pick(0xFFFFFF, 0x131313);
    c.noticeBackground = pick(0xFFFFFF, 0x242422); // the surface in light, a raised grey in dark
    c.switchThumb = pick(0xFFFFFF, 0xFFFFFF);
    return c;
}

QColor lerp(const QColor &a, const QColor &b, qreal t)
{
    // Returning the inputs at the ends gives the exact end colours and clamps t, so 1.2 gives b
    // rather than a colour beyond it.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Each channel, alpha included, moves on its own: 0.2 to 0.6 at t = 0.25 gives 0.2 + 0.4 *
    // 0.25 = 0.3. Colour is not weighted by alpha, so blending towards transparent black also
    // darkens.
    const auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                            mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF()));
}

// Needs out, a, b and t in scope where a list expands it. The fields are QColor, so the call
// resolves to the single-colour overload.
#define BRISKO_LERP_COLOR(name) out.name = lerp(a.name, b.name, t);

ColorScheme lerp(const ColorScheme &a, const ColorScheme &b, qreal t)
{
    ColorScheme out;
    BRISKO_SCHEME_COLORS(BRISKO_LERP_COLOR)
    return out;
}

FixedColors lerp(const FixedColors &a, const FixedColors &b, qreal t)
{
    FixedColors out;
    BRISKO_FIXED_COLORS(BRISKO_LERP_COLOR)
    return out;
}

#undef BRISKO_LERP_COLOR

QColor fade(const QColor &color, qreal factor)
{
    QColor out = color;
    // Alpha 0.5 with factor 0.5 becomes 0.25. The product has to stay within 0 to 1, the range
    // setAlphaF() takes.
    out.setAlphaF(float(color.alphaF() * factor));
    return out;
}

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor out = color;
    // Replaces the alpha instead of scaling it, so unlike fade() this can make a transparent
    // colour visible.
    out.setAlphaF(float(opacity));
    return out;
}

} // namespace ThemeTokens
