#pragma once

#include "server/functions/write_rules.h"

#include <memory>

namespace cloud {
class EmbeddedAuth;
class FirestoreBackend;
} // namespace cloud

namespace server {

// The chain of rule sets the program's own database handle is checked by: the table of the
// program's direct writes (direct_write_rules.h) and the rule sets of the features that keep
// their own. A write to a document no set answers for is refused.
//
// A new direct write: write its rule set in a *_rules.cpp beside this file (the documents it
// answers for, and a check that refuses what it does not allow), add it to workspaceWriteRules()
// in workspace_rules.cpp, and give it rows in tests/server/test_write_rules.cpp (allowed and
// refused). A rule set that only narrows writes another set answers for names no documents.
WriteRules workspaceWriteRules();

// The account signed in on `auth`, checked as the server checks its token: none when no one is
// signed in or the account is gone or disabled (asking for its token then ends the session, as
// with the hosted service).
std::optional<QString> verifiedCaller(cloud::EmbeddedAuth &auth);

// The database as the program reaches it: the server's storage behind workspaceWriteRules() and
// checkSecretReads(), the caller being the account signed in on `auth` as the server would check
// its token (gone or disabled: no caller). Refusals are logged.
std::shared_ptr<cloud::FirestoreBackend> rulesCheckedBackend(cloud::Firestore &serverDb, cloud::EmbeddedAuth &auth);

} // namespace server
