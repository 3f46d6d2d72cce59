#pragma once

#include <QString>

// The campaign table and the copy-across-platforms dialog, each at the window's minimum size
// (940 × 620) and its default size (1280 × 820), light and dark: long names, stale and ended
// rows, figures still loading, the empty and loading states, and the dialog's account states.
namespace campaign_table_gallery {

// Writes "<dir>/<scene>-<width>x<height>-<light|dark>.png"; returns the process exit code.
int renderAll(const QString &dir);

} // namespace campaign_table_gallery
