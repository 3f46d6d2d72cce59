#pragma once

// The embedded workspace: the document database kept in a LevelDB database inside one folder
// of the application-support directory. Only the application's start-up code and the local
// server include this.

#include "cloud/firestore.h"

#include <memory>

namespace cloud {

// Opens (creating when needed) the workspace database in `folder` and returns the document
// database on it. Throws cloud::Error:
//   "workspace-in-use"  another process has the workspace open (message "workspace in use: ...")
//   "data-loss"         the database is corrupt or unreadable
//   "unavailable"       the folder cannot be created or opened, or the disk is too full to open it
//                       (nothing is damaged: it opens once there is room)
// Destroying the Firestore closes the workspace: its listeners stop and references still held
// afterwards throw "unavailable".
std::unique_ptr<Firestore> openEmbeddedWorkspace(const QString &folder);

} // namespace cloud
