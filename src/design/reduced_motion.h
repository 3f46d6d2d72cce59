#pragma once

#include <optional>

// Whether the desktop asks applications to turn their animations off. Every animation that
// honours the setting (the agent's live loader, the studio's shimmer and spinner) asks here:
//
//   - Windows: "Show animations in Windows" (the client-area animation setting);
//   - GNOME and desktops that share its settings: "enable-animations" of the desktop interface;
//   - KDE Plasma: an animation speed of "instant" (AnimationDurationFactor 0 in kdeglobals);
//   - elsewhere nothing says so, and the application animates.
namespace reduced_motion {

bool active();

// Reads the desktop's setting once on a worker (loading GIO and its libraries and reading the
// settings schema took some 20 ms), so that the first animation to ask later finds the answer
// ready instead of holding the window. Screens that animate call it when they are made.
void readAhead();

// Tests fix the answer; none asks the desktop again.
void setForTesting(std::optional<bool> reduced);

} // namespace reduced_motion
