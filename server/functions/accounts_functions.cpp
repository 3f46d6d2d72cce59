/*
 * Fills one registry with the accounts functions by passing it to the project, member and privacy
 * groups in turn.
 */
#include "server/functions/accounts_functions.h"

#include "server/functions/accounts_store.h"

namespace server {

void registerAccountsFunctions(FunctionRegistry &registry)
{
    accounts_store::registerProjectFunctions(registry);
    accounts_store::registerOrgMembersFunctions(registry);
    accounts_store::registerPrivacyFunctions(registry);
}

} // namespace server
