/*
 * Turns left-button mouse movement on a narrow strip into horizontal drag steps, reported through
 * callbacks. A press only arms the handle; the first sideways move starts the drag, and later
 * moves report the distance since the previous one. Release, loss of the pointer and hiding all
 * finish through endDrag(), while the destructor covers removal in mid-drag. Hover and drag state
 * together decide whether the grip shows.
 */
#include "src/app/shell/shell_resize_handle.h"

#include "src/design/theme/app_theme.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

ShellResizeHandle::ShellResizeHandle(QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(kWidth);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_Hover);
    m_tooltipTimer.setSingleShot(true);
    m_tooltipTimer.setInterval(800);
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] {
        if (!m_dragging && m_hovered && !m_tooltip.isEmpty())
            QToolTip::showText(QCursor::pos(), m_tooltip, this);
    });
    m_opacity.jumpTo(0);
    m_color.jumpTo(gripColor(AppTheme::of(this).isDark(), false));
}

// The queued call holds its own copy of the callback and uses qApp as context, so it still runs
// once this widget is gone.
ShellResizeHandle::~ShellResizeHandle()
{
    // Removed mid-drag: the drag still ends, after this turn, so no one stays in a drag.
    if (m_dragging && onDragEnd)
        QTimer::singleShot(0, qApp, onDragEnd);
}

void ShellResizeHandle::setTooltipText(const QString &text)
{
    m_tooltip = text;
}

QColor ShellResizeHandle::gripColor(bool dark, bool dragging)
{
    if (dark)
        return dragging ? QColor(0x7A, 0x79, 0x75) : QColor(0x4A, 0x4A, 0x46);
    return dragging ? QColor(0x8B, 0x95, 0xB2) : QColor(0xB4, 0xBC, 0xD1);
}

void ShellResizeHandle::refreshGrip()
{
    m_opacity.setTarget(m_hovered || m_dragging ? 1.0 : 0.0);
    m_color.setTarget(gripColor(AppTheme::of(this).isDark(), m_dragging));
}

void ShellResizeHandle::paintEvent(QPaintEvent *)
{
    const qreal opacity = m_opacity.value();
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.value());
    // Centres a 4 by 32 grip: in a handle 600 high it spans 284 to 316.
    const QRectF grip((width() - 4) / 2.0, (height() - 32) / 2.0, 4, 32);
    p.drawRoundedRect(grip, 2, 2);
}

void ShellResizeHandle::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    refreshGrip();
    if (!m_dragging)
        m_tooltipTimer.start();
}

void ShellResizeHandle::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_tooltipTimer.stop();
    // Hover is kept while dragging, as the pointer may run ahead of the handle; endDrag() clears
    // it.
    if (m_dragging)
        return;
    m_hovered = false;
    refreshGrip();
}

void ShellResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    // Global coordinates keep the steps right even if the handle itself moves during the drag.
    m_pressX = m_lastX = event->globalPosition().x();
    m_tooltipTimer.stop();
    QToolTip::hideText();
}

void ShellResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const qreal x = event->globalPosition().x();
    if (!m_dragging) {
        // A click without sideways movement never becomes a drag, so neither the start nor the end
        // callback runs.
        if (x == m_pressX)
            return;
        m_dragging = true;
        refreshGrip();
        if (onDragStart)
            onDragStart();
    }
    // The first step counts from the press: pressed at 500, then moved to 503 and 510, it reports
    // 3 and 7.
    const qreal dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0 && onDrag)
        onDrag(dx);
}

void ShellResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    endDrag();
}

void ShellResizeHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onDoubleTap)
        onDoubleTap();
}

bool ShellResizeHandle::event(QEvent *event)
{
    // The system took the pointer away (a grab by a popup, the window losing it).
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) {
        // Disarms the handle too, so later moves cannot begin a new drag without another press.
        m_pressed = false;
        endDrag();
    }
    return QWidget::event(event);
}

void ShellResizeHandle::endDrag()
{
    // Several events can end the same drag; the first clears the flag before calling back, so
    // onDragEnd runs once.
    if (!m_dragging)
        return;
    m_dragging = false;
    m_hovered = false;
    refreshGrip();
    if (onDragEnd)
        onDragEnd();
}
