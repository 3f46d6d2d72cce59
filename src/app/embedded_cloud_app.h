#pragma once

#include "src/core/firebase/cloud_app.h"

#include <QString>

#include <memory>

// The embedded cloud application: everything is kept in the workspace in `folder` (created when
// missing) and the server functions are answered by a local server on 127.0.0.1, started here.
// Throws cloud::Error when the workspace is in use, corrupt or cannot be opened.
std::unique_ptr<CloudApp> openEmbeddedCloudApp(const QString &folder);
