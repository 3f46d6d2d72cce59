/*
 * Picks the side, left edge and height limit from the anchor and the window size, then turns them
 * into a rectangle for a given content height; the edge beside the anchor stays fixed, so the
 * popover grows away from it.
 */
#include "src/widgets/ds/popover_geometry.h"

#include <algorithm>

PopoverPlacement PopoverPlacement::compute(const QRectF &anchor, const QSize &overlay, int width,
                                           bool alignRight, int maxHeight)
{
    PopoverPlacement p;
    const qreal preferred = alignRight ? anchor.right() - width : anchor.left();
    const int maxLeft = overlay.width() - width - windowMargin;
    // std::clamp needs its low bound no higher than its high one: a width of 300 in 400 gives
    // maxLeft 88, but in 310 it gives -2 and left stays 12.
    p.left = maxLeft > windowMargin ? int(std::clamp<qreal>(preferred, windowMargin, maxLeft)) : windowMargin;

    const qreal roomAbove = anchor.top() - anchorGap - windowMargin;
    const qreal roomBelow = overlay.height() - anchor.bottom() - anchorGap - windowMargin;
    p.above = roomAbove >= roomBelow;
    const qreal room = p.above ? roomAbove : roomBelow;
    p.heightLimit = int(std::clamp<qreal>(room, 0, std::max(0, maxHeight)));
    p.edge = p.above ? anchor.top() - anchorGap : anchor.bottom() + anchorGap;
    return p;
}

QRectF PopoverPlacement::rect(int width, int contentHeight) const
{
    const int height = std::clamp(contentHeight, 0, heightLimit);
    const qreal top = above ? edge - height : edge;
    return QRectF(left, top, width, height);
}
