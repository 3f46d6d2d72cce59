#pragma once

namespace server {

class FunctionRegistry;

// The report functions of the local workspace:
// - "generateReport": writing a report needs the hosted service's AI and the ad platforms; a
//   member of the project's organisation is told so ("failed-precondition"), anyone else is
//   refused first.
// - "executeReportAction": a member rejects an action of a report that still awaits approval,
//   once; approving changes the ad platform and is refused here. An action of a report that no
//   longer exists is "not-found".
void registerReportFunctions(FunctionRegistry &registry);

namespace report_functions {
// The sentence "generateReport" answers on this workspace.
const char *hostedOnlyMessage();
} // namespace report_functions

} // namespace server
