/*
 * Paints a switch and a check box from the fraction and flags passed in, keeping no state between
 * calls, so a caller animates them by repainting with a changing fraction. Colours come from the
 * given palette and are blended or faded by that fraction. Both painting functions save the
 * painter first and restore it last, so a painter shared with other drawing keeps its pen, font
 * and origin.
 */
#include "src/widgets/ds/campaign_control_paint.h"

#include "src/design/icon_font.h"
#include "src/widgets/ds/ds_animation.h"

#include <QPainter>

namespace CampaignControlPaint {

namespace {
// Scales the alpha the colour already has instead of replacing it: 0.5 faded by 0.5 gives 0.25.
QColor withAlpha(QColor color, qreal factor)
{
    color.setAlphaF(color.alphaF() * factor);
    return color;
}

// The inverse of the ink fill: white on the light theme, the dark surface on the dark one.
QColor onInk(const CampaignPalette &palette)
{
    return palette.dark ? palette.surface() : QColor(Qt::white);
}
} // namespace

void toggle(QPainter &painter, QPointF topLeft, const CampaignPalette &palette, qreal on, bool enabled, bool focused)
{
    // [ 2 | knob 11 | … | 2 ] on a 26 × 15 track with fully rounded ends.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    // The half-pixel inset lets the 1-pixel focus ring cover whole pixels within 26 × 15.
    const QRectF track(0.5, 0.5, 25, 14);
    // Off is a neutral that still reads on a card's surface; on is the ink.
    QColor trackColor = ds::blend(withAlpha(palette.faint(), 0.55), palette.ink(), on);
    if (!enabled)
        trackColor = withAlpha(trackColor, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 7, 7);
    if (focused) {
        painter.setPen(QPen(palette.accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, 7, 7);
    }
    // Runs from 2 to 26 - 2 - 11 = 13; there the knob ends at 24, leaving 2 on the right.
    const qreal knobX = ds::blend(2, 26 - 2 - 11, on);
    painter.setPen(Qt::NoPen);
    // The shadow sits half a pixel lower and is drawn first, so the knob hides all but its lower
    // edge.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(knobX, 2.5, 11, 11));
    painter.setBrush(palette.dark ? ds::blend(QColor(Qt::white), palette.surface(), on) : QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, 2, 11, 11));
    painter.restore();
}

QString checkGlyph(bool value, bool mixed)
{
    if (!value && !mixed)
        return {};
    return value || !mixed ? QStringLiteral("check") : QStringLiteral("minus");
}

void check(QPainter &painter, const QRectF &box, const CampaignPalette &palette, qreal filled, const QString &glyph,
           bool focused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = focused ? palette.accent() : ds::blend(palette.muted(), palette.ink(), filled);
    painter.setPen(QPen(border, 1.5));
    painter.setBrush(withAlpha(palette.ink(), filled));
    // Half the 1.5 pen width, so the stroke's outer edge meets the box.
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    if (!glyph.isEmpty() && filled > 0) {
        painter.setPen(withAlpha(onInk(palette), filled));
        painter.setFont(IconFont::font(10));
        painter.drawText(box, Qt::AlignCenter, IconFont::glyph(glyph));
    }
    painter.restore();
}

} // namespace CampaignControlPaint
