#pragma once

#include <windows.h>

#include <optional>

namespace brisko_win32 {

// The user's app mode: true for light, false for dark, none when the setting cannot be read
// ("AppsUseLightTheme" under HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize).
std::optional<bool> appsUseLightTheme();

// Gives the window's title bar the dark or light look of the app mode (DWM's immersive dark
// mode attribute). Returns the dark flag it set, or none when the mode could not be read and
// nothing changed.
std::optional<bool> applySystemTheme(HWND window);

// From now on every top-level window this thread creates follows the app mode: at creation,
// and again whenever the setting changes (WM_SETTINGCHANGE "ImmersiveColorSet", or the
// colourisation change message). Once per thread; the hook ends with the thread.
void followSystemTheme();

// How many times a window's title bar has been set by the follower (tests).
int themeApplicationsForTesting();

} // namespace brisko_win32
