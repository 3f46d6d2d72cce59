#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

// Where a popover goes next to its anchor, in the window's coordinates: 12 from the window's
// edges where there is room, 6 from the anchor, on the side with more room (above on a tie).
struct PopoverPlacement {
    static constexpr int windowMargin = 12;
    static constexpr int anchorGap = 6;

    int left = windowMargin;
    bool above = false;
    int heightLimit = 0;
    // Opening below: the top edge. Opening above: the bottom edge (6 above the anchor).
    qreal edge = 0;

    // The popover's rectangle for content of the given height (cut to the height limit).
    QRectF rect(int width, int contentHeight) const;

    static PopoverPlacement compute(const QRectF &anchor, const QSize &overlay, int width,
                                    bool alignRight, int maxHeight);
};
