#pragma once

namespace server {

class FunctionRegistry;

// Registers every server function the local workspace answers.
void registerWorkspaceFunctions(FunctionRegistry &registry);

} // namespace server
