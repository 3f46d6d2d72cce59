/*
 * Paints an icon button from its state: an optional rounded fill, a focus ring, then the icon on
 * top. Colours are looked up in the active theme at each paint, and colour overrides are functions
 * of the theme, so they follow a theme change. Pointer events only record hovering and ask for a
 * repaint; the fill is worked out while painting.
 */
#include "src/widgets/ds/ds_icon_button.h"

#include "src/design/button_keys.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QPainter>

DsIconButton::DsIconButton(const QString &iconName, int iconSize, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName), m_iconSize(iconSize)
{
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    button_keys::pressOnReturn(this); // Return and Enter press it as Space does
    setFixedSize(m_boxSize);
    ds::repaintOnThemeChange(this);
}

void DsIconButton::setIconName(const QString &name)
{
    m_iconName = name;
    update();
}

void DsIconButton::setIconColor(ColorFn color)
{
    m_color = std::move(color);
    update();
}

void DsIconButton::setHoverFill(ColorFn fill)
{
    m_hoverFill = std::move(fill);
    update();
}

void DsIconButton::setPlain(bool plain)
{
    m_plain = plain;
    update();
}

void DsIconButton::setBoxSize(const QSize &size)
{
    m_boxSize = size;
    // The icon keeps its own size; only the box around it changes.
    setFixedSize(size);
}

QColor DsIconButton::currentFill() const
{
    const Theme &t = AppTheme::of(this);
    // Comes first, so a plain or disabled button has no fill even while hovered or with a custom
    // hover fill.
    if (m_plain || !isEnabled())
        return Qt::transparent;
    // A custom hover fill replaces the theme's pressed fill too: pressing the button does not
    // change its colour.
    if (m_hoverFill)
        return m_hovered ? m_hoverFill(t) : QColor(Qt::transparent);
    if (isDown())
        return t.iconButton.pressedFill;
    if (m_hovered)
        return t.iconButton.hoverFill;
    return Qt::transparent;
}

void DsIconButton::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = currentFill();
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), t.iconButton.radius, t.iconButton.radius);
    }
    // The ring's rectangle is inset by 1 px on each side, so a box 32 px wide gives one of 30.
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), t.iconButton.radius, this);
    QColor color = m_color ? m_color(t) : t.iconButton.foreground;
    // Fading comes after the colour is chosen, so a custom icon colour is dimmed as well.
    if (!isEnabled())
        color = ThemeTokens::fade(color, 0.45);
    ds::drawIcon(p, QRectF(rect()), m_iconName, m_iconSize, color);
}

void DsIconButton::enterEvent(QEnterEvent *event)
{
    // The base class handles the event first; the flag set here is what the fill reads at the next
    // paint.
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void DsIconButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}
