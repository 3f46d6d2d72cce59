/*
 * Paints a text layer over a stage frame and lets the user drag its block. sync() lays out the
 * controller's layer, caches the block in m_block and puts an invisible handle over it. The handle
 * turns mouse gestures into beginDrag(), dragBy() and endDrag(); dragBy() sends a new anchor to
 * the controller and does not move the block itself, so the view follows only when sync() runs
 * again. m_dragOrigin doubles as the sign that a drag is under way.
 */
#include "src/features/studio/stage/studio_text_layer_view.h"

#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/ds_paint.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Shared by placeHandle() and paintEvent() so the drag area matches the outline drawn: a block of
// 100 by 40 gets a handle of 112 by 52.
constexpr qreal kHandleGrow = 6;

// The invisible drag area over the text block; the view paints its outline and tag.
class TextHandle : public QWidget {
public:
    TextHandle(StudioTextLayerView *view, QWidget *parent) : QWidget(parent), m_view(view)
    {
        setObjectName(QStringLiteral("studio-text-handle"));
        setCursor(Qt::SizeAllCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(QString());
    }

protected:
    void enterEvent(QEnterEvent *) override { if (m_view) m_view->setHovering(true); }
    void leaveEvent(QEvent *) override { if (m_view) m_view->setHovering(false); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_view)
            return;
        // Positions are global because the handle moves along with the block during the drag,
        // which would distort positions measured within it.
        m_last = event->globalPosition();
        m_view->beginDrag();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A change of ratio or interactivity ends the drag in the view while the button may still
        // be down; further moves are then ignored until the next press.
        if (!m_view || !m_view->dragging())
            return;
        const QPointF delta = event->globalPosition() - m_last;
        m_last = event->globalPosition();
        if (!delta.isNull())
            m_view->dragBy(delta);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_view)
            m_view->endDrag();
    }

private:
    // The handle belongs to the view's parent and not to the view, so the pointer is guarded and
    // checked before use.
    QPointer<StudioTextLayerView> m_view;
    QPointF m_last;
};

} // namespace

StudioTextLayerView::StudioTextLayerView(StudioComposerController &controller, StudioRatio ratio, bool interactive,
                                         QColor resting, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_ratio(ratio)
    , m_interactive(interactive)
    , m_resting(resting)
{
    setObjectName(QStringLiteral("studio-text-layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    ds::repaintOnThemeChange(this);
    sync();
}

StudioTextLayerView::~StudioTextLayerView()
{
    // The handle is a sibling, so deleting the view would not remove it. If the parent has already
    // deleted it, the guarded pointer is null and this does nothing.
    delete m_handle.data();
}

QWidget *StudioTextLayerView::handle() const
{
    // Asks about visibility relative to the parent, so a handle that is in place is returned even
    // while the frame itself is not on screen.
    return m_handle && m_handle->isVisibleTo(m_handle->parentWidget()) ? m_handle.data() : nullptr;
}

void StudioTextLayerView::setRatio(StudioRatio ratio)
{
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    // The origin is a position on the old ratio's layout and means nothing on the new one, so the
    // drag ends here.
    m_dragOrigin.reset();
    sync();
}

void StudioTextLayerView::setInteractive(bool interactive)
{
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    m_dragOrigin.reset();
    sync();
}

std::optional<QRectF> StudioTextLayerView::blockOf(const StudioTextLayer &layer, StudioRatio ratio, QSizeF size)
{
    if (size.isEmpty())
        return std::nullopt;
    StudioTextPainter painter(layer, ratio, size, placeholder());
    return painter.block();
}

std::optional<QPointF> StudioTextLayerView::dragAnchor(const StudioTextLayer &layer, StudioRatio ratio, QSizeF size,
                                                       QPointF origin, QPointF travel)
{
    if (size.isEmpty())
        return std::nullopt;
    // Where the block would be if it followed the pointer freely, as an anchor of this layer...
    StudioTextPainter current(layer, ratio, size, placeholder());
    // Say the block began at x 100 and the pointer has travelled -90: this is the anchor for x 10.
    // If the layout below holds the block at x 30, the anchor returned is the one for 30, so the
    // stored anchor matches what is drawn.
    const QPointF free = current.anchorForBlockAt(origin + travel);
    // ...then laid out there, which keeps it inside the margins, and the anchor of that place.
    const StudioTextLayer moved = layer.movedTo(ratio, free);
    StudioTextPainter placed(moved, ratio, size, placeholder());
    const std::optional<QRectF> clamped = placed.block();
    if (!clamped)
        return std::nullopt;
    return placed.anchorForBlockAt(clamped->topLeft());
}

void StudioTextLayerView::sync()
{
    m_block = blockOf(m_controller.layer(), m_ratio, QSizeF(size()));
    placeHandle();
    update();
}

// Needs m_block to be current. The handle is made on first need and afterwards hidden or reused.
void StudioTextLayerView::placeHandle()
{
    const bool wanted = m_interactive && m_block && parentWidget();
    if (!wanted) {
        if (m_handle)
            m_handle->hide();
        // Hover is cleared along with the handle, so the outline does not come back highlighted
        // when the handle is shown again.
        if (m_hovering) {
            m_hovering = false;
        }
        return;
    }
    if (!m_handle)
        m_handle = new TextHandle(this, parentWidget());
    // The block is in the view's coordinates and the handle in the parent's, hence the shift by
    // pos(). toAlignedRect() rounds outwards, so the handle covers all of the fractional
    // rectangle.
    const QRectF grown = m_block->adjusted(-kHandleGrow, -kHandleGrow, kHandleGrow, kHandleGrow).translated(pos());
    m_handle->setGeometry(grown.toAlignedRect());
    m_handle->show();
    m_handle->raise();
}

void StudioTextLayerView::beginDrag()
{
    if (!m_block)
        return;
    m_dragOrigin = m_block->topLeft();
    m_dragDelta = {};
    update();
}

void StudioTextLayerView::dragBy(QPointF delta)
{
    if (!m_dragOrigin)
        return;
    // Travel adds up from the drag's origin and not from the block's held position. After going 30
    // past a margin, the pointer has to come back 30 before the block moves, so the two stay
    // together.
    m_dragDelta += delta;
    const std::optional<QPointF> anchor = dragAnchor(m_controller.layer(), m_ratio, QSizeF(size()), *m_dragOrigin, m_dragDelta);
    if (anchor)
        m_controller.moveText(m_ratio, *anchor); // its notification moves the block and the handle
}

void StudioTextLayerView::endDrag()
{
    m_dragOrigin.reset();
    update();
}

void StudioTextLayerView::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void StudioTextLayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sync();
}

void StudioTextLayerView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move leaves the block unchanged within the view, so only the handle has to follow; a
    // resize needs the full sync().
    placeHandle();
}

QRectF StudioTextLayerView::tagRect(const QRectF &handle, QSizeF tag, QSizeF canvas)
{
    // With a handle from 10 to 90 on a canvas 100 high and a tag 15 high, the tag starts at -10,
    // moves to 94, would end at 109, and so lands inside the handle at 14.
    QRectF box(QPointF(handle.left(), handle.top() - 20), tag);
    if (box.top() < 0)
        box.moveTop(handle.bottom() + 4);
    if (box.bottom() > canvas.height()) // no room below either: inside the handle's top
        box.moveTop(std::max(0.0, handle.top() + 4));
    // The inner max keeps the upper bound from going below 0 when the tag is wider than the
    // canvas; std::clamp needs its bounds in order.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, canvas.width() - box.width())));
    return box;
}

void StudioTextLayerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The text is painted from the controller's current layer, but the outline and tag from the
    // cached m_block, so a layer change without a sync() would draw them apart.
    StudioTextLayerPainter(m_controller.layer(), m_ratio, placeholder()).paint(p, QSizeF(size()));
    if (!m_interactive || !m_block)
        return;
    const StudioPalette &palette = StudioPalette::of(this);
    //   TEXT · DRAG            tag: 20 above the handle's top, at its left edge (tagRect)
    //   ┌ ─ ─ ─ ─ ─ ─ ─ ─ ┐    the block grown by 6, dashed 4 on 4
    //   │  block            │
    //   └ ─ ─ ─ ─ ─ ─ ─ ─ ┘
    const QRectF handle = m_block->adjusted(-kHandleGrow, -kHandleGrow, kHandleGrow, kHandleGrow);
    const QColor outline = m_hovering || m_dragOrigin ? palette.accent : m_resting;
    QPen pen(outline, 1);
    pen.setDashPattern({4, 4});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(handle.adjusted(0.5, 0.5, -0.5, -0.5));
    const TextStyle tag = studioMono(palette.onInverse, 9, {.w = 600});
    const QSizeF text = ds::textSize(tag, QStringLiteral("TEXT \u00B7 DRAG"));
    // The box adds 6 at each side and 2 above and below the text, the same insets taken off again
    // when the text is drawn.
    const QRectF box = tagRect(handle, QSizeF(text.width() + 12, text.height() + 4), QSizeF(size()));
    p.setPen(Qt::NoPen);
    p.setBrush(palette.inverse);
    p.drawRoundedRect(box, 4, 4);
    ds::drawLine(p, box.adjusted(6, 2, -6, -2), tag, palette.onInverse, QStringLiteral("TEXT \u00B7 DRAG"));
}
