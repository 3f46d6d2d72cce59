/*
 * Works out, from the shown widths of the rails, the horizontal positions the chrome bar and the
 * resize handle line up with.
 */
#include "src/app/shell/chrome_geometry.h"

#include <algorithm>

namespace shell_geometry {

ChromeGeometry chromeGeometryFor(qreal clientRailShownWidth, qreal sectionRailShownWidth, qreal subRailWidth)
{
    ChromeGeometry g;
    g.railWidth = clientRailShownWidth;
    g.workAreaLeft = clientRailShownWidth + sectionRailShownWidth;
    g.contentLeft = g.workAreaLeft + subRailWidth;
    g.railShown = clientRailShownWidth >= kLeadingReserve;
    // 6 reserved + 28 for the window's own mark + 10 of air.
    constexpr qreal minimumInset = kLeadingReserve + 28 + 10;
    // A rail of 248 gives 258. One of 30 would give 40 and is raised to the minimum of 44, as is a
    // hidden one.
    g.leadingInset = std::max(minimumInset, g.railShown ? clientRailShownWidth + 10 : 10);
    return g;
}

qreal railEdge(bool railVisible, qreal railWidth)
{
    return railVisible ? railWidth : 48;
}

qreal railHandleLeft(qreal railEdge)
{
    return std::max<qreal>(0, railEdge - kResizeHandleWidth / 2);
}

qreal subRailWidthFor(qreal availableWidth, qreal railWidth)
{
    if (availableWidth >= 640)
        return railWidth;
    // 250 becomes 180, while 220 would become 158.4 and is held at 160.
    return std::clamp(railWidth * 0.72, 160.0, 200.0);
}

} // namespace shell_geometry
