#pragma once

#include "src/widgets/ds/campaign_palette.h"

#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// The look of the campaign screens' switch and check box, shared by their widgets and by the
// painted cells of the campaign table (which draws them without a widget per row).
namespace CampaignControlPaint {

// The 26 × 15 switch, its top-left corner at `topLeft`. `on` runs from 0 (off: a neutral track,
// the knob left) to 1 (on: the ink track, the knob right), so a widget can animate it.
void toggle(QPainter &painter, QPointF topLeft, const CampaignPalette &palette, qreal on, bool enabled,
            bool focused = false);

// "check" when ticked, or when filled without `mixed`; "minus" when only `mixed`; empty when
// neither is set.
QString checkGlyph(bool value, bool mixed);
// The 14 × 14 box in `box`: `filled` runs from 0 (a muted border) to 1 (filled with the ink and
// showing the glyph named by checkGlyph).
void check(QPainter &painter, const QRectF &box, const CampaignPalette &palette, qreal filled, const QString &glyph,
           bool focused = false);

} // namespace CampaignControlPaint
