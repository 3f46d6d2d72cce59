#pragma once

#include "src/core/firebase/cloud_app.h"

#include <QString>

#include <memory>

// The embedded cloud application: everything is kept in the workspace in `folder` (created when
// missing) and the server functions are answered by a local server on 127.0.0.1, started here.
// Its firestore() is checked by the workspace's rules (server/functions/workspace_rules.h).
// The server listens and answers from the start.
class EmbeddedCloudApp : public CloudApp {
public:
    // The workspace's unchecked handle, as the server functions and the hosted service write: for
    // developer tools that stage data the program itself never writes.
    virtual cloud::Firestore &serverFirestore() = 0;
};

// Throws cloud::Error when the workspace is in use, corrupt or cannot be opened.
std::unique_ptr<EmbeddedCloudApp> openEmbeddedCloudApp(const QString &folder);

// Starts opening the workspace's database in `folder` on a worker, so that its disk work runs
// beside the toolkit's own start; the next openEmbeddedCloudApp() on the same folder waits for it
// and takes it over (its failure included). Called on the main thread, before the application
// object or after it.
void prepareEmbeddedCloudApp(const QString &folder);
