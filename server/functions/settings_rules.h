#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

// The rights of the settings' direct writes:
// - `feedback/{id}`: a signed-in user creates one document per message and never changes it:
//   `uid` is the writer, `createdAt` the server's time, `status` "new", the kind one of "bug",
//   "feature", "feedback", the message a text of 1 to 5000 characters, and nothing else but the
//   optional texts of where it was sent from.
// - `organisations/{id}`: only the owner may change the organisation's `name` (a text of 1 to 80
//   characters). The organisation's other fields are not this rule's business.
// Throws cloud::Error ("permission-denied", "invalid-argument") to refuse.
void checkSettingsWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

} // namespace server
