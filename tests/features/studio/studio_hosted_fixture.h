#pragma once

#include <QColor>
#include <QSize>
#include <QString>

namespace server {
class FunctionRegistry;
}

// Plays the hosted studio generation on the real local server, for tests: "startStudioGeneration"
// writes a run (status "running", the request kept as its brief, one starting output per
// variant) for a member of the project's organisation, and "refreshStudioGeneration" finishes it
// the way `outcome` says, with images stored in the workspace's own files.
struct StudioHostedFixture {
    enum class Outcome { succeeded, partial, blocked };

    Outcome outcome = Outcome::succeeded;
    QSize imageSize{1080, 1080}; // the size of every generated image
    QColor colour{0x2F, 0x4A, 0x3A};
    int starts = 0;
    int refreshes = 0;

    // Replaces the two generation functions of the registry; the fixture must outlive it.
    void install(server::FunctionRegistry &registry);
};
