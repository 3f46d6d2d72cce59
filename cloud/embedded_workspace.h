#pragma once

// The embedded workspace: the document database kept in a LevelDB database inside one folder
// of the application-support directory. Only the application's start-up code and the local
// server include this.

#include "cloud/derived_writes.h"
#include "cloud/firestore.h"

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace cloud {

// Opens (creating when needed) the workspace database in `folder` and returns the document
// database on it. Throws cloud::Error:
//   "workspace-in-use"  another process has the workspace open (message "workspace in use: ...")
//   "data-loss"         the database is corrupt or unreadable
//   "unavailable"       the folder cannot be created or opened, or the disk is too full to open it
//                       (nothing is damaged: it opens once there is room)
// Destroying the Firestore closes the workspace: its listeners stop and references still held
// afterwards throw "unavailable".
struct EmbeddedWorkspaceOptions {
    // The query shapes to keep indexes for: the program's (cloud/declared_indexes.h) unless set.
    std::optional<QList<QuerySpec>> indexes;
    // Runs on the index worker before each batch it writes (tests hold the worker there).
    std::function<void()> onIndexBatch;
    // Runs on the index worker for each document its pass reads (tests count them, or hold it).
    std::function<void()> onIndexRead;
    // Runs on the sync thread before each group of deferred commits is synced (tests hold it there).
    std::function<void()> onSync;
    // Runs in a query that reads its whole collection, after its first document (tests hold the
    // reader there).
    std::function<void()> onCollectionRead;
    // Writes each commit brings with it, in the same batch (the server's usage counters).
    DerivedWrites derive;
    // The thread whose event loop delivers changes to listeners: the opening thread's unless set
    // (a workspace opened on a worker for the main thread).
    QThread *deliveryThread = nullptr;
};
// The workspace stays locked to this process until the Firestore is destroyed, even while its
// database is closed and reopened after a failed write.
std::unique_ptr<Firestore> openEmbeddedWorkspace(const QString &folder, EmbeddedWorkspaceOptions options = {});

// Whether the embedded workspace behind `firestore` still fills, drops or checks query indexes
// (on a worker; queries answer meanwhile).
bool embeddedIndexesBuilding(const Firestore &firestore);

} // namespace cloud
