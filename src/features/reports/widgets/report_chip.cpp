/*
 * Draws a selectable, pill-like button whose colours, padding and text styles come from the
 * theme's chip style. The selected and hovered flags feed paintEvent, and selection also feeds
 * sizeHint, because a multi-select chip grows to make room for a check mark. Selection is held in
 * m_selected, separate from the button's own checked state, and is changed through setSelected.
 */
#include "src/features/reports/widgets/report_chip.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPainter>

#include <cmath>

ReportChip::ReportChip(const QString &label, bool selected, bool multi, int maxWidth, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_multi(multi), m_maxWidth(maxWidth)
{
    setText(label);
    // The width is capped at m_maxWidth, so the tooltip gives access to the full label.
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click does not move the focus border onto the chip.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void ReportChip::setSelected(bool selected)
{
    m_selected = selected;
    // The size policy is fixed, so the layout must ask for the new size hint when the check mark
    // comes or goes.
    updateGeometry();
    update();
}

QSize ReportChip::sizeHint() const
{
    const ChipStyle &chip = AppTheme::of(this).chip;
    // Measured in the selected style in both states, so the text's share of the width stays
    // constant. With side paddings of 10 and text 52.3 wide, the chip is 10 + 53 + 10 + 2 = 75, or
    // 95 with the check, then capped.
    const QSizeF textSize = ds::textSize(chip.selectedLabel, text());
    const int check = (m_multi && m_selected) ? 14 + 6 : 0;
    const int width = chip.padding.left() + check + int(std::ceil(textSize.width())) + chip.padding.right() + 2;
    return QSize(std::min(width, m_maxWidth), std::max(16, int(textSize.height())) + chip.padding.top() + chip.padding.bottom() + 6);
}

void ReportChip::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const ChipStyle &chip = t.chip;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_selected ? chip.selectedBackground : chip.background;
    if (m_hovered && !m_selected)
        fill = ThemeTokens::lerp(fill, chip.selectedBackground, 0.35);
    // Focus takes precedence over the selected border.
    p.setPen(QPen(hasFocus() ? t.scheme.primary : (m_selected ? chip.selectedBorder : chip.border), 1));
    p.setBrush(fill);
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), chip.radius, chip.radius);
    const TextStyle style = m_selected ? chip.selectedLabel : chip.label;
    QRectF r = QRectF(rect()).adjusted(chip.padding.left(), 0, -chip.padding.right(), 0);
    if (m_multi && m_selected) {
        ds::drawIcon(p, QRectF(r.left(), r.top(), 14, r.height()), QStringLiteral("check"), 14, style.colorOr(t.scheme.onSurface));
        // These 20 pixels must match the check allowance in sizeHint, or the label loses its room.
        r.setLeft(r.left() + 14 + 6);
    }
    ds::drawLine(p, r, style, style.colorOr(t.scheme.onSurfaceVariant), text());
}

void ReportChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void ReportChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}
