#pragma once

#include <QString>

// The studio's drawing on one page: the 13 overlay families, the text painter over a sample
// image at the six ratios with each backdrop, and a composite with a logo as the renderer makes it.
namespace studio_gallery {

// Writes the page to a PNG file; returns the process exit code.
int render(const QString &file);

} // namespace studio_gallery
