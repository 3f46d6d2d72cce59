#pragma once

#include <QtGlobal>

// Where the rails lie under the chrome bar, so that it can line its content up with them.
struct ChromeGeometry {
    qreal railWidth = 0;    // shown width of the client rail, 0 when hidden
    qreal workAreaLeft = 0; // railWidth plus the section rail's shown width
    qreal contentLeft = 0;  // workAreaLeft plus the sub-rail width
    bool railShown = false; // the client rail is at least as wide as the leading reserve
    qreal leadingInset = 0; // where the chrome bar's own leading content may begin

    friend bool operator==(const ChromeGeometry &, const ChromeGeometry &) = default;
};

namespace shell_geometry {

inline constexpr qreal kLeadingReserve = 6;
inline constexpr qreal kResizeHandleWidth = 6;
inline constexpr qreal kPanelAnimationMs = 280;

ChromeGeometry chromeGeometryFor(qreal clientRailShownWidth, qreal sectionRailShownWidth, qreal subRailWidth);

// The left edge of the client rail's resize handle, centred on the rail's edge: the rail's shown
// width (plus the section rail's 48 while it is hidden) minus half the strip, never below 0.
qreal railHandleLeft(qreal railEdge);

// The rail's edge for the handle: the shown width, or the section rail's width when hidden.
qreal railEdge(bool railVisible, qreal railWidth);

// A secondary rail's width in a page of the given width: the full width from 640 pixels,
// else 72 % of it kept within 160..200.
qreal subRailWidthFor(qreal availableWidth, qreal railWidth);

} // namespace shell_geometry
