#pragma once

#include <functional>

class ServiceTree;
class ShellRegistry;
struct ConnectionsContext;

// Puts the campaign manager into the campaigns section: a fresh page for every client, with the
// campaign services of the tree and the client's connections (linked accounts, the platforms'
// campaign syncs, the reconnect notice and the connections page).
void installCampaignsSection(ShellRegistry &registry, ServiceTree &tree, std::function<ConnectionsContext &()> connections);
