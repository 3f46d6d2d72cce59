#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

class FunctionRegistry;

// The home dashboard's figures functions "getHomeDashboard", "getHomeTopCreatives" and
// "getHomeChangeHistory" need the ad platforms, which only the hosted service reaches. Here they
// check the caller first (signed in: "unauthenticated"; a member of the project's organisation:
// "permission-denied") and then answer "failed-precondition" with a sentence for the user.
void registerDashboardFunctions(FunctionRegistry &registry);

struct CallContext;

namespace dashboard_functions {
const char *hostedOnlyMessage();
// The checks every figures function makes before anything else: a signed-in caller
// ("unauthenticated") who is a member of the organisation of the client named by `projectId`
// ("permission-denied", also for a client that does not exist). Returns the project id.
QString requireFiguresAccess(const CallContext &call);
// The names of the three functions.
const char *const *names(int *count);
} // namespace dashboard_functions

// The rights of direct writes to a project's `dashboard` layout: only as an update of that one
// field (no other field in the same update, never through a set or a merge), only by a signed-in
// member of the project's organisation, and only as a map of the layout's keys of bounded size.
// Other writes are not this rule's business. Throws cloud::Error ("permission-denied",
// "invalid-argument") to refuse.
void checkDashboardWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

} // namespace server
