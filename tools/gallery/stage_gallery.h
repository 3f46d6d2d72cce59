#pragma once

#include <QString>

// The studio stage, live: the real stage over a composer on a temporary workspace with the
// local server and the generation fixture, the way the studio tests set it up, with seeded runs
// (image, video, failed, blocked) and buttons that drive it through every status.
namespace stage_gallery {

// Shows the live page in a window; returns the exit code.
int runWindow();
// Writes the stage in each status and view at 940×620 and 1280×820 (the stage's own share of
// the composer at those window sizes), light and dark, to PNG files; returns the exit code.
int renderAll(const QString &folder);
// Writes the add-to-campaigns wizard opened from a seeded run over seeded campaigns (Where,
// picked, Ad, its blockers, Google's cut and the refused run) at both window sizes, light and
// dark; returns the exit code.
int renderPublish(const QString &folder);
// Writes the placement board of a seeded image run with every image placement (feed, story and
// display mock-ups, then Google's alone), of a video run and of a failed one, and campaign
// creation's studio picker before and after a pick, at both window sizes, light and dark;
// returns the exit code.
int renderBoard(const QString &folder);

} // namespace stage_gallery
