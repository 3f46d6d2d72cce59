#pragma once

#include <QDateTime>

#include <functional>

namespace server {

class FunctionRegistry;

// The settings' server functions:
//   "getAgentKeyStatus" {organisationId} -> {hasKey: false}: members of the organisation; this
//       workspace keeps no provider keys.
//   "removeAgentKey" {organisationId} -> {ok: true}: the owner only; with no key there is nothing
//       to remove, which succeeds.
//   "getAiUsageSummary" {organisationId} or {projectId} -> the usage summary of the organisation
//       (or the project's): limits from its `aiUsage`, counts of its user messages today and this
//       month, resets at the next midnight and the next month's start; no own-key mode.
//   "setAgentKey" (the owner) and "createSupportRequest" (members) need the hosted service and
//       answer "failed-precondition"; nothing is stored and the key is never written anywhere.
void registerSettingsFunctions(FunctionRegistry &registry);

// The clock the usage windows are cut by (local time); none restores the system clock.
void setUsageClockForTesting(std::function<QDateTime()> now);

} // namespace server
