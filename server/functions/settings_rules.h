#pragma once

#include "cloud/firestore.h"

#include <optional>

namespace server {

// The rights of the settings' direct writes to `feedback/{id}`: a signed-in user creates one
// document per message and never changes it: `uid` is the writer, `createdAt` the server's time,
// `status` "new", the kind one of "bug", "feature", "feedback", the message a text of 1 to 5000
// characters, and nothing else but the optional texts of where it was sent from. (The
// organisation's rename is a row of the direct writes' table.)
// Throws cloud::Error ("permission-denied", "invalid-argument") to refuse.
void checkSettingsWrites(cloud::Firestore &db, const std::optional<QString> &uid, const QList<cloud::Write> &writes);

} // namespace server
