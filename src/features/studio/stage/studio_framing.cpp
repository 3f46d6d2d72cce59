/*
 * Works out which part of a source picture stays in shot in a frame of another aspect, and turns
 * left-button drags over a preview into new focus points. The surface passes each pointer step
 * through drag(), which ends in clamp(), and hands the result to onChanged. The next step starts
 * from the focus in the props, so steps add up only when the owner returns the reported focus
 * through setProps().
 */
#include "src/features/studio/stage/studio_framing.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

double positiveOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? value : fallback;
}

// A coordinate kept within the window's half-size of both edges; the centre when it cannot move.
double keepInside(double value, double visible)
{
    if (visible >= 1)
        return 0.5;
    // std::clamp would let a NaN through, so a focus that is not finite becomes the centre first.
    const double v = std::isfinite(value) ? value : 0.5;
    return std::clamp(v, visible / 2, 1 - visible / 2);
}

// Maps the range keepInside() allows onto -1..1: with 0.5 visible, 0.25 gives -1, 0.5 gives 0 and
// 0.75 gives 1. The early return also avoids dividing by zero when exactly 1 is visible.
double alignOn(double value, double visible)
{
    if (visible >= 1)
        return 0;
    return ((value - visible / 2) / (1 - visible)) * 2 - 1;
}

} // namespace

StudioFraming::StudioFraming(double sourceAspect, double frameAspect)
    : m_source(positiveOr(sourceAspect, 1))
    , m_frame(positiveOr(frameAspect, 1))
{
}

double StudioFraming::visibleWidth() const
{
    // A 2:1 source in a square frame shows 1 / 2 = 0.5 of its width and all of its height.
    return m_source > m_frame ? m_frame / m_source : 1;
}

double StudioFraming::visibleHeight() const
{
    return m_source < m_frame ? m_source / m_frame : 1;
}

StudioFocus StudioFraming::clamp(StudioFocus focus) const
{
    return {keepInside(focus.x, visibleWidth()), keepInside(focus.y, visibleHeight())};
}

QPointF StudioFraming::alignment(StudioFocus focus) const
{
    const StudioFocus c = clamp(focus);
    return {alignOn(c.x, visibleWidth()), alignOn(c.y, visibleHeight())};
}

StudioFocus StudioFraming::drag(StudioFocus focus, QPointF delta, QSizeF size) const
{
    const double w = size.width() > 0 ? size.width() : 1;
    const double h = size.height() > 0 ? size.height() : 1;
    // The focus moves against the pointer: with 0.5 visible on a preview 400 wide, 40 pixels to
    // the right take 40 * 0.5 / 400 = 0.05 off x.
    return clamp({focus.x - delta.x() * visibleWidth() / w, focus.y - delta.y() * visibleHeight() / h});
}

StudioReframeSurface::StudioReframeSurface(QWidget *child, Props props, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_props(std::move(props))
{
    if (m_child)
        m_child->setParent(this);
    sync();
}

void StudioReframeSurface::setProps(Props props)
{
    m_props = std::move(props);
    if (m_dragging && !reacts())
        m_dragging = false; // switched off mid-drag (a save began): the drag ends without a commit
    sync();
}

bool StudioReframeSurface::reacts() const
{
    return m_props.enabled && (m_props.framing.movesX() || m_props.framing.movesY());
}

void StudioReframeSurface::sync()
{
    const bool on = reacts();
    // While it reacts, the whole area is the drag surface: the preview never sees the pointer.
    if (m_child)
        m_child->setAttribute(Qt::WA_TransparentForMouseEvents, on);
    if (on)
        setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void StudioReframeSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
}

void StudioReframeSurface::mousePressEvent(QMouseEvent *event)
{
    if (!reacts() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_last = event->position();
    sync();
    event->accept();
}

void StudioReframeSurface::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - m_last;
    // Moved on before the callback, so the next delta counts from this event and not from the
    // press.
    m_last = event->position();
    if (delta.isNull())
        return;
    const StudioFocus next = m_props.framing.drag(m_props.focus, delta, QSizeF(size()));
    if (m_props.onChanged) {
        const auto onChanged = m_props.onChanged; // the owner may rebuild the surface
        onChanged(next);
    }
}

void StudioReframeSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endDrag();
}

void StudioReframeSurface::endDrag()
{
    // Cleared before onEnd runs, so the owner's code already finds isDragging() false and the open
    // hand back.
    m_dragging = false;
    sync();
    if (m_props.onEnd) {
        const auto onEnd = m_props.onEnd;
        onEnd();
    }
}
