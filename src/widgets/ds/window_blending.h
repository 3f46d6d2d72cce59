#pragma once

#include <QMargins>

#include <functional>
#include <optional>

class QWidget;

// See-through windows (popups, hover cards) need a screen that blends them with what lies
// below: on X11 only a running compositing manager does, and without one the transparent parts
// of a window show black. Such windows ask here and fall back to masked corners.
namespace ds {

// Whether this screen blends see-through windows: false on X11 while no compositing manager
// runs, true elsewhere (Windows, Wayland, macOS, offscreen).
bool screenCanBlend();
// Tests fix the answer; none asks the screen again.
void setScreenCanBlendForTesting(std::optional<bool> blends);

// Makes `window` (a frameless top-level: popup, tool tip) see-through where the screen blends,
// so its rounded box and shadow stand on what lies below. Where the screen cannot blend the
// window stays opaque and a mask cuts it to its box (its rectangle less `shadowRoom`, with
// corners of `radius`): no black corners, no black frame where the shadow would be.
// Call before the window is first shown.
void prepareSeeThroughWindow(QWidget *window, qreal radius, std::function<QMargins()> shadowRoom = {});

} // namespace ds
