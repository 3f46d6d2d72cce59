#pragma once

class ServiceTree;
class ShellRegistry;

// Puts the client's home dashboard into the home section: a fresh page and controller for every
// client, with the tree's dashboard, campaign and connection services and the shell's notices,
// dock and sections.
void installHomeSection(ShellRegistry &registry, ServiceTree &tree);
