/*
 * Supplies the campaign screens' colours and shadows as light and dark pairs. A palette holds
 * nothing but its brightness flag, and each token is worked out from that flag when called. The
 * flag is read from the theme once, in of(), so a palette kept across a theme change goes on
 * giving the old colours until it is fetched again.
 */
#include "src/widgets/ds/campaign_palette.h"

#include "src/design/theme/app_theme.h"

namespace {

QColor pick(bool dark, QRgb light, QRgb darkValue)
{
    return QColor::fromRgb(dark ? darkValue : light);
}

QColor at(QRgb rgb, qreal opacity)
{
    QColor c = QColor::fromRgb(rgb);
    // The literals carry no alpha and fromRgb makes them opaque, so the opacity must be set
    // afterwards.
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

CampaignPalette CampaignPalette::of(const QWidget *context)
{
    return CampaignPalette{AppTheme::of(context).isDark()};
}

QColor CampaignPalette::ink() const { return pick(dark, 0x0F1B3D, 0xECEBE8); }
QColor CampaignPalette::muted() const { return pick(dark, 0x55618A, 0xA2A19C); }
QColor CampaignPalette::faint() const { return pick(dark, 0x8B95B2, 0x7A7975); }
QColor CampaignPalette::hairline() const { return pick(dark, 0xE4E8F2, 0x31312E); }
QColor CampaignPalette::softDivider() const { return pick(dark, 0xEEF1F6, 0x262624); }
QColor CampaignPalette::surface() const { return pick(dark, 0xFFFFFF, 0x1A1A19); }
QColor CampaignPalette::softFill() const { return pick(dark, 0xF1F3F9, 0x242422); }
QColor CampaignPalette::track() const { return pick(dark, 0xEEF1F6, 0x222220); }
QColor CampaignPalette::hover() const { return pick(dark, 0xF4F6FA, 0x20201E); }
QColor CampaignPalette::selected() const { return pick(dark, 0xE9EDF5, 0x242422); }
QColor CampaignPalette::accent() const { return pick(dark, 0x2B5EF6, 0x4D78FF); }
QColor CampaignPalette::ok() const { return pick(dark, 0x0B7A56, 0x2BC79A); }
QColor CampaignPalette::warn() const { return pick(dark, 0x96590B, 0xE0A542); }
QColor CampaignPalette::err() const { return pick(dark, 0xB02A38, 0xFF6B7A); }

QColor CampaignPalette::warnBg() const
{
    // The dark value is warn()'s dark colour at 10%, so it shows whatever lies beneath it, while
    // the light value covers it.
    return dark ? at(0xE0A542, 0.10) : QColor::fromRgb(0xFFF6E6);
}

QColor CampaignPalette::agentBg() const
{
    return dark ? at(0x4D78FF, 0.08) : QColor::fromRgb(0xF1F5FE);
}

QList<BoxShadow> CampaignPalette::lift() const
{
    // Only the colour depends on the brightness; the shadow's geometry is the same in both.
    return {BoxShadow{dark ? at(0x000000, 0.70) : at(0x0F1B3D, 0.28), QPointF(0, 12), 32, -14}};
}

namespace WorkspaceTokens {

QColor okBg(const CampaignPalette &palette)
{
    return palette.dark ? at(0x2BC79A, 0.10) : QColor::fromRgb(0xE7F7F1);
}

QColor series1Fill(const CampaignPalette &palette)
{
    // Repeats both accent() values as literals, so a change to the accent has to be made here too.
    return palette.dark ? at(0x4D78FF, 0.12) : at(0x2B5EF6, 0.08);
}

QList<BoxShadow> pop(const CampaignPalette &palette)
{
    return {BoxShadow{palette.dark ? at(0x000000, 0.55) : at(0x0F1B3D, 0.12), QPointF(0, 6), 16, -4}};
}

QColor hoverBorder(const CampaignPalette &palette)
{
    return pick(palette.dark, 0xD7DDE9, 0x3A3A36);
}

} // namespace WorkspaceTokens
