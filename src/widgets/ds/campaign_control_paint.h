#pragma once

#include "src/widgets/ds/campaign_palette.h"

#include <QPointF>

class QPainter;

// The look of the campaign screens' switch and check box, shared by their widgets and by the
// painted cells of the campaign table (which draws them without a widget per row).
namespace CampaignControlPaint {

// The 26 × 15 switch with its 11-pixel knob, its top-left corner at `topLeft`. `knob` runs from
// 0 (off, left) to 1 (on, right) so a widget can animate it.
void toggle(QPainter &painter, QPointF topLeft, const CampaignPalette &palette, qreal knob, bool enabled,
            bool focused = false);

// The 14 × 14 box: filled with the ink colour and a check mark when `value`, a minus when only
// `mixed`; a muted border when neither.
void check(QPainter &painter, QPointF topLeft, const CampaignPalette &palette, bool value, bool mixed);

} // namespace CampaignControlPaint
