#pragma once

namespace server {

class FunctionRegistry;

// Team management, project deletion and the user's own data:
//   "deleteProject", "listOrgMembers", "createOrgInvite", "revokeOrgInvite", "removeOrgMember",
//   "listMyPendingInvites", "acceptOrgInvite", "deleteAccount", "exportMyData".
// Every function needs a signed-in caller and checks the caller's rights on the workspace's own
// data; a refusal is FunctionError("permission-denied") with a sentence.
void registerAccountsFunctions(FunctionRegistry &registry);

} // namespace server
