#pragma once

#include <QString>

namespace cloud {
class Firestore;
}

namespace server {

class FunctionRegistry;

// Whether the account is a member of at least one of the workspace's organisations: a member's
// calls draw on the server's request budget (WorkspaceServer::setMemberCheck).
bool isOrganisationMember(cloud::Firestore &db, const QString &uid);

// Registers every server function the local workspace answers.
void registerWorkspaceFunctions(FunctionRegistry &registry);

} // namespace server
