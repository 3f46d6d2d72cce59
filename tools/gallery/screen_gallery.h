#pragma once

#include <QString>

// Renders every screen of the program to PNG files: each screen at the window's minimum size
// (940 × 620) and its default size (1280 × 820), light and dark, over a temporary embedded
// workspace with long names where names show and empty lists where lists show.
namespace screen_gallery {

// Writes "<dir>/<screen>-<width>x<height>-<light|dark>.png" for every screen; returns the
// process exit code (0 when every file was written).
int renderAll(const QString &dir);

} // namespace screen_gallery
