#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/widgets/ds/agent/agent_proposal.h"

// What a pending action shows on its proposal card: the change, its difference line by line, on
// which platform and entity, how sure the agent is and whether it can be undone. The owner adds
// the decision (callbacks, busy state, labels) and any choices of its own.
AgentProposalOptions proposalOptionsFor(const AgentAction &action);
