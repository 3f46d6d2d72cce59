#pragma once

namespace server {

class FunctionRegistry;

// The agent's server functions: "deleteChat" works on the workspace's own data; the functions
// that need an AI model or an ad platform ("agentChat", "executeAgentAction",
// "reviseAgentAction", "draftAudienceApply") answer "failed-precondition".
void registerAgentFunctions(FunctionRegistry &registry);

} // namespace server
