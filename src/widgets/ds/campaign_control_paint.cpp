#include "src/widgets/ds/campaign_control_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace CampaignControlPaint {

void toggle(QPainter &painter, QPointF topLeft, const CampaignPalette &palette, qreal knob, bool enabled, bool focused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    const QRectF track(0.5, 0.5, 25, 14);
    const bool on = knob >= 0.5;
    QColor trackColor = on ? palette.ink() : palette.track();
    if (!enabled)
        trackColor.setAlphaF(trackColor.alphaF() * 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, 7, 7);
    if (focused) {
        painter.setPen(QPen(palette.accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track, 7, 7);
    }
    const qreal knobX = 2 + knob * (26 - 2 - 11 - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(knobX, 2.5, 11, 11));
    painter.setBrush(palette.dark && on ? palette.surface() : QColor(Qt::white));
    painter.drawEllipse(QRectF(knobX, 2, 11, 11));
    painter.restore();
}

void check(QPainter &painter, QPointF topLeft, const CampaignPalette &palette, bool value, bool mixed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    const QRectF box(0.75, 0.75, 12.5, 12.5);
    const bool filled = value || mixed;
    painter.setPen(QPen(filled ? palette.ink() : palette.muted(), 1.5));
    painter.setBrush(filled ? QBrush(palette.ink()) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(box, 4, 4);
    if (filled) {
        // The 10-pixel glyph, centred: a check mark unless only `mixed` is set.
        QPen glyph(palette.dark ? palette.surface() : QColor(Qt::white), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(glyph);
        painter.setBrush(Qt::NoBrush);
        if (value) {
            QPainterPath mark;
            mark.moveTo(3.6, 7.2);
            mark.lineTo(5.9, 9.4);
            mark.lineTo(10.4, 4.6);
            painter.drawPath(mark);
        } else {
            painter.drawLine(QPointF(3.5, 7), QPointF(10.5, 7));
        }
    }
    painter.restore();
}

} // namespace CampaignControlPaint
