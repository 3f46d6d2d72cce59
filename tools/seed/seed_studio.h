#pragma once

#include <QString>

namespace cloud {
class Firestore;
}

struct SeededStudio {
    int runs = 0;
    int files = 0;
};

// Writes studio runs into a client as the hosted generation writes them, with their pictures in
// the workspace's stored files: a finished image run of four variants (a 4:5 cut framed by hand,
// a composite saved with the run's text), a finished video run, a run that failed and one the
// content filter blocked. The newest is the image run. `clip` names the video's resource; without
// it the video run is left out.
SeededStudio seedStudioRuns(cloud::Firestore &db, const QString &workspaceFolder, const QString &projectId,
                            const QString &organisationId, const QString &clip = QStringLiteral(":/seed/vertical_clip.mp4"));
