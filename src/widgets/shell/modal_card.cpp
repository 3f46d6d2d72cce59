/*
 * Paints a dialog's card in the current theme's colours and radius.
 */
#include "src/widgets/shell/modal_card.h"

#include "src/design/theme/app_theme.h"

#include <QPainter>

void ModalCard::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.colors.hairline, 1));
    p.setBrush(t.dialog.background);
    // The half-pixel inset keeps the hairline whole at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.dialog.radius, t.dialog.radius);
}
