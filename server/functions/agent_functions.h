#pragma once

namespace server {

class FunctionRegistry;

// The agent's server functions:
// - "deleteChat": a member deletes a chat with everything under it.
// - "executeAgentAction": a member rejects an action of a reply that waits for approval, once;
//   approving changes the ad platform and is refused here with a sentence for the user.
// - "reviseAgentAction": a member changes the editable arguments of a waiting action.
// - "agentChat" and "draftAudienceApply" need the hosted agent and answer "failed-precondition".
void registerAgentFunctions(FunctionRegistry &registry);

} // namespace server
