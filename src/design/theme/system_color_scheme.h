#pragma once

#include <QPalette>

// Whether the platform prefers a dark appearance. Qt 6.4 has no colour-scheme query: on Windows
// the "AppsUseLightTheme" value of the user's personalisation settings answers; elsewhere the
// lightness of the platform palette's window colour, read before the application installs its
// own palette (ActiveTheme calls `capture()` first thing).
namespace SystemColorScheme {

bool prefersDark();
// Records the platform palette's brightness; call before the application palette is replaced.
void capture();
// True when a palette's window is darker than its text (a dark palette).
bool isDarkPalette(const QPalette &palette);

} // namespace SystemColorScheme
