/*
 * Supplies the dashboard's colours for light and dark. A token set holds just the brightness flag,
 * read from the theme around a widget, and each accessor works out its colour from that flag when
 * called. A set that is kept therefore does not follow a later theme change; painting code takes a
 * new one each time.
 */
#include "src/features/dashboard/widgets/dash_tokens.h"

#include "src/design/theme/app_theme.h"

namespace {
// The light value comes first. Alpha is read from the top byte, so opaque colours must spell out
// 0xFF; without it they would be fully transparent.
QColor pick(bool dark, QRgb light, QRgb darkValue)
{
    return QColor::fromRgba(dark ? darkValue : light);
}
} // namespace

DashTokens DashTokens::of(const QWidget *context)
{
    return DashTokens{AppTheme::of(context).isDark()};
}

QColor DashTokens::s1() const { return pick(dark, 0xFF2B5EF6, 0xFF4D78FF); }
QColor DashTokens::s1Fill() const
{
    QColor c = s1();
    c.setAlphaF(dark ? 0.10f : 0.08f);
    return c;
}
QColor DashTokens::secondary() const { return QColor::fromRgb(0xFF12B5A6); }
QColor DashTokens::muted() const { return pick(dark, 0xFF8B95B2, 0xFF7A7975); }
QColor DashTokens::grid() const { return pick(dark, 0xFFE9EDF5, 0xFF2A2A27); }
QColor DashTokens::eventLine() const { return pick(dark, 0xFFB4BCD1, 0xFF4A4A46); }
QColor DashTokens::surface() const { return pick(dark, 0xFFFFFFFF, 0xFF1A1A19); }
QColor DashTokens::anomaly() const { return pick(dark, 0xFF1F4AD1, 0xFF7C9BFF); }
QColor DashTokens::strongInk() const { return pick(dark, 0xFF0F1B3D, 0xFFECEBE8); }
QColor DashTokens::softInk() const { return pick(dark, 0xFF55618A, 0xFFA2A19C); }
QColor DashTokens::idlePinBorder() const { return pick(dark, 0xFFD7DDE9, 0xFF31312E); }

// Only the accent changes with the brightness. The third colour repeats the value of secondary(),
// so changing one does not change the other.
QList<QColor> DashTokens::platformSeries() const
{
    return {s1(), QColor::fromRgb(0xFF6B93F9), QColor::fromRgb(0xFF12B5A6), QColor::fromRgb(0xFFF5A623),
            QColor::fromRgb(0xFF8B5CF6), QColor::fromRgb(0xFFEC5B8A)};
}

QColor DashTokens::hoverFill() const { return pick(dark, 0xFFF1F3F9, 0xFF242422); }
// In the dark theme this equals hoverFill(), so fill alone does not tell the two states apart
// there.
QColor DashTokens::activeFill() const { return pick(dark, 0xFFE9EDF5, 0xFF242422); }
QColor DashTokens::primaryHoverFill() const { return pick(dark, 0xFF1D2A52, 0xFFFFFFFF); }
QColor DashTokens::onPrimary() const { return pick(dark, 0xFFFFFFFF, 0xFF131313); }
QColor DashTokens::tileBorder() const { return pick(dark, 0xFFE4E8F2, 0xFF31312E); }
QColor DashTokens::good() const { return pick(dark, 0xFF0B7A56, 0xFF2BC79A); }
QColor DashTokens::bad() const { return pick(dark, 0xFFB02A38, 0xFFFF6B7A); }
QColor DashTokens::track() const { return pick(dark, 0xFFE9EDF5, 0xFF131313); }

// The dark good and bad tones have alpha 0x1A, 26 of 255 or about 10%, and tint what lies beneath;
// the light ones are opaque. Neutral and none share a background and differ only in their text
// colour.
QColor DashTokens::toneBackground(Tone tone) const
{
    switch (tone) {
    case Tone::good: return pick(dark, 0xFFE7F7F1, 0x1A2BC79A);
    case Tone::bad: return pick(dark, 0xFFFDECEE, 0x1AFF6B7A);
    case Tone::neutral:
    case Tone::none: break;
    }
    return pick(dark, 0xFFF1F3F9, 0xFF242422);
}

QColor DashTokens::toneForeground(Tone tone) const
{
    switch (tone) {
    case Tone::good: return good();
    case Tone::bad: return bad();
    case Tone::neutral: return softInk();
    case Tone::none: break;
    }
    return muted();
}

QColor DashTokens::hatchBackground() const { return pick(dark, 0xFFE2E6EE, 0xFF222220); }
QColor DashTokens::hatchStripe() const { return pick(dark, 0xFFDAE0E9, 0xFF292927); }
QColor DashTokens::shimmerBase() const { return pick(dark, 0xFFEEF1F6, 0xFF222220); }
// Translucent white, about 5% in dark and 70% in light, meant to be blended over shimmerBase() as
// the shimmer block does.
QColor DashTokens::shimmerHighlight() const { return dark ? QColor(255, 255, 255, 0x0D) : QColor(255, 255, 255, qRound(0.7 * 255)); }
