/*
 * Fills a KitColors by value from one theme: tokens are copied over, and the colours fixed here
 * are picked by the theme's brightness.
 */
#include "src/widgets/ds/kit_colors.h"

#include "src/design/theme/app_theme.h"

KitColors KitColors::of(const Theme &theme)
{
    const bool dark = theme.isDark();
    KitColors k;
    k.panelBackground = theme.scheme.surface;
    k.hairline = theme.colors.hairline;
    k.softFill = theme.colors.softFill;
    k.selectedFill = dark ? QColor(0x24, 0x24, 0x22) : QColor(0xE9, 0xED, 0xF5);
    k.footerRule = k.selectedFill;
    k.faintText = theme.colors.faintText;
    k.ink = theme.colors.ink;
    k.inputBackground = theme.scheme.surfaceContainerLowest;
    k.controlBorder = theme.colors.hoverBorder;
    k.primary = theme.scheme.primary;
    // The alpha is 140 of 255 on dark themes and 31 on light ones; the geometry is shared.
    QColor shadow = dark ? QColor(0, 0, 0) : QColor(0x0F, 0x1B, 0x3D);
    shadow.setAlpha(dark ? 0x8C : 0x1F);
    k.smallPanelShadow = {BoxShadow{shadow, QPointF(0, 6), 16, -4}};
    return k;
}
