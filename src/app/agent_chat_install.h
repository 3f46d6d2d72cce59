#pragma once

class ServiceTree;
class ShellRegistry;

// Puts the agent chat screen into the shell: the full-page session section, the agent dock's
// Agent tab and the phone's Session tab (both compact, one screen per project).
void installAgentChat(ShellRegistry &registry, ServiceTree &tree);
