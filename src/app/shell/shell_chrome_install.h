#pragma once

#include "src/app/shell/pending_count.h"
#include "src/app/shell/shell_registry.h"

class ServiceTree;

// What the shell's own chrome reads of the shared services.
struct ShellChromeServices {
    // A project's pending actions, for the chrome bar's bell and the dock's Approvals badge.
    PendingCountWatch pending;
    // The project's campaigns for the palette's CAMPAIGNS group.
    ShellRegistry::PaletteSource campaigns;
};

// The services above, from the root's service tree.
ShellChromeServices shellChromeServices(ServiceTree &services);

// Puts the shell's own chrome into the registry: the chrome bar, the agent dock, the command
// palette (with its campaigns group) and the phone layout.
void installShellChrome(ShellRegistry &registry, ShellChromeServices services);
