/*
 * Passes one registry to each feature's registration in turn, and looks in the membership
 * documents to tell whether an account belongs to any organisation.
 */
#include "server/functions/workspace_functions.h"

#include "cloud/firestore.h"

#include "server/function_registry.h"
#include "server/functions/accounts_functions.h"
#include "server/functions/agent_functions.h"
#include "server/functions/analytics_functions.h"
#include "server/functions/integration_functions.h"
#include "server/functions/campaign_functions.h"
#include "server/functions/dashboard_functions.h"
#include "server/functions/knowledge_functions.h"
#include "server/functions/report_functions.h"
#include "server/functions/settings_functions.h"
#include "server/functions/studio_functions.h"

namespace server {

bool isOrganisationMember(cloud::Firestore &db, const QString &uid)
{
    // Returns before the query, so an empty id can never match a membership document whose
    // `userId` is empty.
    if (uid.isEmpty())
        return false;
    // One document is enough to answer, so the query stops at the first match however many
    // organisations the account is in.
    return !db.collection(QStringLiteral("organisation_members")).where(QStringLiteral("userId"), uid).limit(1).getNow().empty();
}

void registerWorkspaceFunctions(FunctionRegistry &registry)
{
    registerAccountsFunctions(registry);
    registerAgentFunctions(registry);
    registerAnalyticsFunctions(registry);
    registerIntegrationFunctions(registry);
    registerCampaignFunctions(registry);
    registerDashboardFunctions(registry);
    registerKnowledgeFunctions(registry);
    registerReportFunctions(registry);
    registerStudioFunctions(registry);
    registerSettingsFunctions(registry);
}

} // namespace server
