/*
 * Copies a pending action field by field into the options of a proposal card, converting its
 * difference lines to the card's own type and looking up its platform from the id.
 */
#include "src/features/agent/widgets/action_proposal.h"

AgentProposalOptions proposalOptionsFor(const AgentAction &action)
{
    AgentProposalOptions o;
    o.title = action.title;
    o.confidenceLabel = action.confidenceLabel;
    for (const ActionDiffLine &line : action.diff)
        o.differences << AgentDiffLine{line.label, line.value, line.isAddition};
    o.body = action.estimateText;
    o.tool = action.tool;
    o.entityName = action.entityName;
    o.entityLevelLabel = action.entityLevelLabel();
    o.platform = adPlatformTryFromId(action.platform);
    o.platformLabel = action.platformLabel();
    o.reversible = action.reversible;
    return o;
}
