#pragma once

#include <QString>

// The agent's chart cards: every format from its fixture at 720 and 360 pixels wide, light and
// dark, plus the interactive states (a hovered trend, a hidden platform, a switched ranking, an
// ad-level head-to-head) and every format with an empty payload.
namespace chart_gallery {

// Writes one PNG per card and state into the folder; returns the process exit code.
int renderAll(const QString &dir);

} // namespace chart_gallery
