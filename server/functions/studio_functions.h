#pragma once

namespace server {

class FunctionRegistry;

// The studio's functions on the workspace's own data (uploads, brand kits, composites, cuts,
// usage, run deletion, imports of stored files) and plain refusals of those that need the hosted
// service (generation, AI extension, imports from the internet, Shopify).
void registerStudioFunctions(FunctionRegistry &registry);

} // namespace server
