/*
 * Shifts a visible tooltip by the pointer's travel and hides it when the pointer leaves its owner.
 * eventFilter() records tooltip, anchor and owner on Show, then passes mouse moves to
 * pointerMoved(). It returns false throughout, so events still reach their targets.
 */
#include "src/design/tooltip_follower.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

namespace {

bool isToolTip(const QObject *object)
{
    // QTipLabel is private to Qt, hence the check by class name. The widget test makes the cast in
    // eventFilter() valid.
    return object->isWidgetType() && object->inherits("QTipLabel");
}

} // namespace

TooltipFollower::TooltipFollower(QObject *parent) : QObject(parent) {}

bool TooltipFollower::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (isToolTip(watched)) {
            m_tip = static_cast<QWidget *>(watched);
            m_anchor = QCursor::pos();
            // Null when the pointer is over none of the application's widgets; the next real move
            // then hides the tooltip.
            m_owner = QApplication::widgetAt(m_anchor);
        }
        break;
    case QEvent::MouseMove:
        // Moves without a button pressed reach the application's filters also for widgets
        // that do not track the mouse. The tooltip's own moves are not the pointer leaving.
        if (m_tip && watched != m_tip)
            pointerMoved(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    default:
        break;
    }
    return false;
}

void TooltipFollower::pointerMoved(const QPoint &globalPos)
{
    if (!m_tip->isVisible() || globalPos == m_anchor)
        return;
    const bool overOwner = m_owner && m_owner->isVisible()
                           && m_owner->rect().contains(m_owner->mapFromGlobal(globalPos));
    if (!overOwner) {
        // Later moves are ignored until another tooltip is shown.
        m_tip = nullptr;
        QToolTip::hideText();
        return;
    }
    QPoint to = m_tip->pos() + (globalPos - m_anchor);
    m_anchor = globalPos;
    if (const QScreen *screen = m_tip->screen()) {
        const QRect area = screen->availableGeometry();
        // With left 0, right 1919 and width 200, x stops at 1720. qMax keeps the bounds in order
        // when the tooltip is wider than the screen, pinning it to the left.
        to.setX(qBound(area.left(), to.x(), qMax(area.left(), area.right() + 1 - m_tip->width())));
        to.setY(qBound(area.top(), to.y(), qMax(area.top(), area.bottom() + 1 - m_tip->height())));
    }
    m_tip->move(to);
}
