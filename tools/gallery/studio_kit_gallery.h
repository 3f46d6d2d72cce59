#pragma once

#include <QString>

// The studio's own kit on one page, light and dark side by side: buttons, switch, check, tags,
// eyebrows, the segmented track, ratio glyphs, hatches, the shimmer, the spinner, fading text,
// a popover card, the art of outputs in each state and the video player.
namespace studio_kit_gallery {

// Writes the page to a PNG file; returns the process exit code.
int render(const QString &file);

} // namespace studio_kit_gallery
