#pragma once

#include "cloud/firestore.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

// Finished studio runs as the hosted generation leaves them: drawn pictures stored in the
// workspace's files and run documents that name them. The seeding tool writes them so the
// library picker and the versions have something to show offline; the hosted fixture draws its
// outputs with the same painter.
namespace hosted_studio {

// The seeded library's video (data/vertical_clip.mp4): six seconds of 540 × 960 H.264 with a
// quiet AAC track, 124 KB, so it clears every platform's floor for a video ad (TikTok's 540 pixels
// and five seconds, LinkedIn's 75 KB).
inline constexpr QSize kVerticalClipSize{540, 960};

// A JPEG of `size`: a diagonal wash of `colour` (lighter for higher indexes) under a pale disc.
QByteArray sampleJpeg(QSize size, QColor colour, int index);

// Writes `runs` finished image runs of four outputs each into the project (newest first by
// creation time, in lineages of three: the oldest run and its two "Generate again"), storing the pictures
// in `filesFolder` under addresses of `origin`. Returns the run ids.
QStringList writeFinishedRuns(cloud::Firestore &db, const QString &filesFolder, const QString &origin,
                              const QString &organisationId, const QString &projectId, int runs);

// Writes `runs` runs (at most 1 000) as a team's library looks after a year of work: three made
// today (the second still running), two yesterday, four earlier this week and the rest spread
// over the 14 months before `now`; image, edit, video and animate runs, mostly finished, some
// failed, blocked or partial (3 of 4); every sixth finished one saved with its text, some used in
// ads on one to five platforms, in lineages of three. Each output has a picture of its own, at the
// size the catalogue delivers its ratio (1080 × 1080, 1080 × 1350), so a cut of it clears each
// platform's pixel floor; a video's is `clip`, recorded as kVerticalClipSize. Returns the run ids,
// newest first.
QStringList writeLibraryRuns(cloud::Firestore &db, const QString &filesFolder, const QString &origin,
                             const QString &organisationId, const QString &projectId, int runs, const QDateTime &now,
                             const QByteArray &clip);

} // namespace hosted_studio
