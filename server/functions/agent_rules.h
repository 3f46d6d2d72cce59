#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

// The rights of the agent's direct writes: a research card dismissed on a reply. The write is a
// merging set of an existing message (projects/{p}/chats/{c}/messages/{m}) holding
// `dismissedResearchIds` alone, whose ids (texts, at most 50) join the list through an array
// union; only a signed-in member of the project's organisation may make it. Other writes are not
// this rule's business. Throws cloud::Error ("permission-denied", "invalid-argument") to refuse.
void checkAgentWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

// Whether a write is a research dismissal as above, in shape only (the rule checks the rest).
bool isResearchDismissal(const cloud::Write &write);

} // namespace server
