#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

// The rights of direct writes to a project's `knowledge` cards (projects/{p}/knowledge/{id}):
// only a signed-in member of the project's organisation (looked up from the project) may create a
// user card (whole, accepted, with the client's times), update the keys the knowledge screens
// change (title, category, summary, status "accepted" or "rejected", pinned, keywords, updatedAt)
// or delete a card. Other paths are not this rule's business. Throws cloud::Error
// ("permission-denied", "invalid-argument") to refuse.
void checkKnowledgeWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

} // namespace server
