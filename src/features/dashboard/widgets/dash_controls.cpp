/*
 * Implements the dashboard's painted controls on one base, which turns mouse and keyboard input
 * into a tap and keeps the hover, press and scale state. Each control states its size at scale 1
 * through naturalSize(), the base derives the size hint from it, and paintEvent draws in those
 * same unscaled coordinates under a scaled painter. Measuring and painting therefore repeat the
 * same paddings and gaps, and must be changed together. Child views of a button are real widgets
 * that the painter's scale does not reach, so they are scaled and placed separately.
 */
#include "src/features/dashboard/widgets/dash_controls.h"

#include "src/design/brisko_type.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kBorder = 1;

// Rounds up so that the scaled content is not cut by a fraction of a pixel: 99 × 30 at 0.5 becomes
// 50 × 15.
QSize scaled(const QSize &size, qreal scale)
{
    return QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
}
} // namespace

DashControl::DashControl(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    // With a fixed policy a layout gives the control exactly its size hint, so whatever changes
    // the hint has to call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
}

void DashControl::setAction(Action action)
{
    m_action = std::move(action);
    // A control with an action is a Tab stop; Return or Space taps it.
    setFocusPolicy(m_action ? Qt::TabFocus : Qt::NoFocus);
    updateCursor();
}

bool DashControl::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Without an action the key falls through to QWidget, as for a widget that doesn't handle
        // it. With one, a held key taps only once, yet its repeats are still consumed.
        if (item_keys::actionOf(static_cast<QKeyEvent *>(event)) == item_keys::Action::open && m_action) {
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                tap();
            return true;
        }
        break;
    // The ring is drawn only during a paint event, so gaining or losing the focus has to ask for
    // one.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    // The base dispatches to the subclass's paintEvent, whose painter is gone once this returns;
    // only then can a second painter add the ring on top.
    const bool handled = QWidget::event(event);
    // Over whatever the control painted: the focus ring while it has the keyboard.
    if (event->type() == QEvent::Paint && hasFocus()) {
        QPainter p(this);
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 7, this);
    }
    return handled;
}

bool DashControl::tap()
{
    if (!m_action)
        return false;
    // The action may rebuild the view that owns this control: run a copy.
    const Action action = m_action;
    action();
    return true;
}

void DashControl::setScale(qreal scale)
{
    // The lower bound keeps the scale above zero, because the painting and label code divide by
    // it, and qFuzzyCompare is unsuited to comparing with zero. The upper bound means that
    // controls shrink but never grow.
    scale = std::clamp<qreal>(scale, 0.05, 1);
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    updateGeometry();
    update();
}

QSize DashControl::sizeHint() const
{
    return scaled(naturalSize(), m_scale);
}

void DashControl::setAlwaysClickCursor(bool always)
{
    m_alwaysClickCursor = always;
    updateCursor();
}

void DashControl::updateCursor()
{
    if (m_action || m_alwaysClickCursor)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void DashControl::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_hovered) {
        m_hovered = true;
        update();
        emit hoveredChanged(true);
    }
}

void DashControl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Forgets a pending press, so a release that comes after the pointer has left does not tap.
    m_pressed = false;
    if (m_hovered) {
        m_hovered = false;
        update();
        emit hoveredChanged(false);
    }
}

void DashControl::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a control with an action is taken. Anything else goes to QWidget, which
    // ignores it, so the parent gets a chance to handle it.
    if (event->button() == Qt::LeftButton && m_action) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DashControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        // Cleared before tap(), since the action may destroy this control; no member is touched
        // after the tap. A release outside the control is consumed without tapping, which lets the
        // user cancel by dragging away.
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- DashButton ----------------------------------------------------------------------------

DashButton::DashButton(const QString &label, Action action, const Options &options, QWidget *parent)
    : DashControl(parent), m_label(label), m_options(options)
{
    setAction(std::move(action));
    setAccessibleName(label);
}

void DashButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void DashButton::setIcon(const QString &icon)
{
    m_options.icon = icon;
    updateGeometry();
    update();
}

void DashButton::setActive(bool active)
{
    if (active == m_options.active)
        return;
    m_options.active = active;
    update();
}

namespace {
// A view's size: its hint, or the size it is fixed at when it gives none.
QSize viewSize(const QWidget *view)
{
    return view->sizeHint().expandedTo(view->minimumSize());
}
} // namespace

// A scalable view counts with its natural width in both cases, since it shrinks by the same factor
// as the painter. Another view 20 wide in a button at scale 0.5 counts as 40 when painting,
// because 40 painter units cover 20 real pixels.
qreal DashButton::viewWidth(const QWidget *view, bool painted) const
{
    if (const auto *scalable = dynamic_cast<const DashScalable *>(view))
        return scalable->naturalSize().width();
    // Under the scaled painter, a view that keeps its size covers more of the button.
    return viewSize(view).width() / (painted ? scale() : 1.0);
}

void DashButton::setLeading(QWidget *view)
{
    setView(m_leading, view);
}

void DashButton::setTrailing(QWidget *view)
{
    setView(m_trailing, view);
}

void DashButton::setView(QPointer<QWidget> &slot, QWidget *view)
{
    // Setting the same view again only measures it anew.
    if (view != slot)
        delete slot;
    // The slot is a QPointer, so a view destroyed elsewhere reads as null and drops out of the
    // measuring and placing.
    slot = view;
    if (view) {
        view->setParent(this);
        scaleView(view);
    }
    // Asks the layout for the new size, but a resize event follows only if the size really
    // changes. The direct placeViews() covers the case where it doesn't.
    updateGeometry();
    placeViews();
}

void DashButton::scaleView(QWidget *view)
{
    if (auto *scalable = dynamic_cast<DashScalable *>(view))
        scalable->setScale(scale());
}

void DashButton::setScale(qreal scale)
{
    // The base must store the clamped scale first, because scaleView() and placeViews() read it
    // through scale(). An empty slot is harmless here: the cast of a null pointer gives null.
    DashControl::setScale(scale);
    scaleView(m_leading);
    scaleView(m_trailing);
    placeViews();
}

TextStyle DashButton::labelStyle() const
{
    return BriskoType::sans(500, labelSizeFor(m_options.height));
}

// An outlined button with an icon and a label 60 wide takes 2 × 10 + 19 + 60 = 99. The 6 and 5 are
// the gaps after the leading parts and before the trailing view, and labelBox() subtracts the same
// ones.
QSize DashButton::naturalSize() const
{
    qreal w = 2 * padding();
    if (m_leading)
        w += viewWidth(m_leading, false) + 6;
    if (!m_options.icon.isEmpty())
        w += 13 + 6;
    w += ds::textSize(labelStyle(), m_label).width();
    if (m_trailing)
        w += 5 + viewWidth(m_trailing, false);
    return QSize(int(std::ceil(w)), int(std::ceil(m_options.height)));
}

// Works back from the real width to scale 1. The 99-wide outlined button above is 50 pixels wide
// at 0.5, so 50 / 0.5 = 100, less 29 on the left and 10 on the right, leaves 61 for a label of 60.
// The width stops at 0 when the other parts use up the room.
QRectF DashButton::labelBox() const
{
    const qreal s = scale();
    qreal x = padding();
    if (m_leading)
        x += viewWidth(m_leading, true) + 6;
    if (!m_options.icon.isEmpty())
        x += 13 + 6;
    const qreal trailing = m_trailing ? 5 + viewWidth(m_trailing, true) : 0;
    return QRectF(x, 0, std::max<qreal>(0, width() / s - x - padding() - trailing), height() / s);
}

// The order decides: primary comes first and so ignores the active flag, and an active button
// keeps its active fill while hovered.
QColor DashButton::currentFill() const
{
    const DashTokens t = DashTokens::of(this);
    if (m_options.primary)
        return isHovered() ? t.primaryHoverFill() : t.strongInk();
    if (m_options.active)
        return t.activeFill();
    if (isHovered())
        return t.hoverFill();
    return Qt::transparent;
}

void DashButton::resizeEvent(QResizeEvent *event)
{
    DashControl::resizeEvent(event);
    placeViews();
}

// Child geometry is in real pixels, so the padding is scaled here by hand. The views are centred
// vertically at their own size, and the trailing one is measured from the right edge.
void DashButton::placeViews()
{
    const qreal pad = padding() * scale();
    if (m_leading) {
        const QSize hint = viewSize(m_leading);
        m_leading->setGeometry(int(pad), (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    if (m_trailing) {
        const QSize hint = viewSize(m_trailing);
        m_trailing->setGeometry(width() - int(pad) - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

void DashButton::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale(), scale());
    const QRectF box(0, 0, width() / scale(), height() / scale());
    const qreal radius = radiusFor(m_options.height);
    const QColor fill = currentFill();
    if (!m_options.primary) {
        p.setPen(QPen(t.idlePinBorder(), kBorder));
        // A transparent fill has alpha 0 and becomes no brush, leaving just the outline. The
        // half-pixel inset below centres the 1-wide pen inside the box, so its outer half is not
        // clipped.
        p.setBrush(fill.alpha() ? QBrush(fill) : Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
    }
    const QRectF label = labelBox();
    const QColor iconColor = m_options.primary ? t.onPrimary() : t.softInk();
    // Steps back from the label over the 6 gap and the 13 icon, which places the icon after any
    // leading view without measuring that again.
    if (!m_options.icon.isEmpty())
        ds::drawIcon(p, QRectF(label.left() - 6 - 13, 0, 13, box.height()), m_options.icon, 13, iconColor);
    ds::drawLine(p, label, labelStyle(), m_options.primary ? t.onPrimary() : t.strongInk(), m_label);
}

// ---- DashIconButton ------------------------------------------------------------------------

DashIconButton::DashIconButton(const QString &icon, Action action, const Options &options, QWidget *parent)
    : DashControl(parent), m_icon(icon), m_options(options)
{
    setAction(std::move(action));
    setAlwaysClickCursor(true);
    if (!options.toolTip.isEmpty()) {
        setToolTip(options.toolTip);
        setAccessibleName(options.toolTip);
    }
}

QSize DashIconButton::naturalSize() const
{
    const int side = int(std::ceil(m_options.size));
    return QSize(side, side);
}

QColor DashIconButton::currentFill() const
{
    if (!isHovered())
        return Qt::transparent;
    const DashTokens t = DashTokens::of(this);
    // Danger is tested before the given hover fill and so overrides it; the icon colour in
    // paintEvent follows the same order.
    if (m_options.danger)
        return t.toneBackground(DashTokens::Tone::bad);
    return m_options.hoverFill.value_or(t.hoverFill());
}

void DashIconButton::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale(), scale());
    const QRectF box(0, 0, m_options.size, m_options.size);
    if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(currentFill());
        p.drawRoundedRect(box, 7, 7);
    }
    const QColor hoverIcon = m_options.danger ? t.bad() : m_options.hoverIconColor.value_or(t.strongInk());
    const QColor icon = isHovered() ? hoverIcon : t.softInk();
    ds::drawIcon(p, box, m_icon, 14, icon);
}

// ---- DashLink ------------------------------------------------------------------------------

DashLink::DashLink(const QString &label, Action action, QWidget *parent) : DashControl(parent), m_label(label)
{
    setAction(std::move(action));
    setAccessibleName(label);
}

TextStyle DashLink::style() const
{
    return BriskoType::sans(600, 12);
}

QSize DashLink::naturalSize() const
{
    const QSizeF text = ds::textSize(style(), m_label);
    // The 8 is 4 on either side of the text, taken off again when painting. The height is at least
    // 20 even for lower text.
    return QSize(int(std::ceil(text.width() + 8)), int(std::ceil(std::max<qreal>(text.height(), 20))));
}

QColor DashLink::currentColor() const
{
    const DashTokens t = DashTokens::of(this);
    return isHovered() ? t.strongInk() : t.softInk();
}

void DashLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale(), scale());
    const QRectF box(0, 0, width() / scale(), height() / scale());
    ds::drawLine(p, box.adjusted(4, 0, -4, 0), style(), currentColor(), m_label);
}

// ---- DashAgentLink -------------------------------------------------------------------------

DashAgentLink::DashAgentLink(const QString &label, Action action, QWidget *parent) : DashControl(parent), m_label(label)
{
    setAction(std::move(action));
    setAlwaysClickCursor(true);
    setAccessibleName(label);
}

TextStyle DashAgentLink::style() const
{
    return BriskoType::sans(600, 12);
}

QSize DashAgentLink::naturalSize() const
{
    // Padding 8, icon 12 and gap 6 put the label at 26, with 8 more after it. A label 70 wide
    // makes 104, and paintEvent gives it back 104 − 34 = 70.
    return QSize(int(std::ceil(8 + 12 + 6 + ds::textSize(style(), m_label).width() + 8)), 26);
}

QColor DashAgentLink::currentFill() const
{
    if (!isHovered())
        return Qt::transparent;
    // The dark tint is translucent (alpha 20 of 255) and lets the surface show through, while the
    // light one is opaque.
    return DashTokens::of(this).dark ? QColor(0x4D, 0x78, 0xFF, 20) : QColor(0xF1, 0xF5, 0xFE);
}

void DashAgentLink::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale(), scale());
    const QRectF box(0, 0, width() / scale(), 26);
    if (isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(currentFill());
        p.drawRoundedRect(box, 7, 7);
    }
    ds::drawIcon(p, QRectF(8, 0, 12, 26), QStringLiteral("sparkles"), 12, t.anomaly());
    ds::drawLine(p, QRectF(26, 0, box.width() - 34, 26), style(), t.anomaly(), m_label);
}
