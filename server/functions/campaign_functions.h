#pragma once

namespace server {

class FunctionRegistry;

// The campaign functions of the local workspace:
// - "draftCampaignAction": a member of the project drafts a budget change or an ad-set copy
//   into the project's approval queue (`campaignActions`); only three tools are accepted and
//   their arguments are checked by type and range.
// - "executeCampaignAction": a member rejects an action awaiting approval, once; approving needs
//   the ad platform and is refused here.
// - The functions that need an ad platform ("getCampaignManagerMetrics",
//   "setCampaignStatusFromManager", "createCampaignFromManager", "copyCampaignAcrossPlatforms",
//   "searchCampaignTargeting", "uploadAdCreative", "publishAdFromManager",
//   "getCreativeDestinations") answer "failed-precondition" with a sentence for the user.
void registerCampaignFunctions(FunctionRegistry &registry);

namespace campaign_functions {
// The sentence of the functions that need the ad platforms.
const char *hostedOnlyMessage();
// The names of those functions.
const char *const *hostedOnlyFunctions(int *count);
} // namespace campaign_functions

} // namespace server
