#pragma once

class ServiceTree;
class ShellRegistry;

// Puts the reports into the shell: the reports section of the selected client (and the phone's
// Reports tab), following the shell's selected report, and the palette's REPORTS group.
void installReportsSection(ShellRegistry &registry, ServiceTree &tree);
