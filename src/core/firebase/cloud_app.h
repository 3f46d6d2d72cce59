#pragma once

#include <QString>

#include <memory>

namespace cloud {
class AppCheck;
class Auth;
class Firestore;
} // namespace cloud

// The default cloud application of the process: the authentication client, the document
// database and the attestation source, plus the origin the server functions are reached at.
// The embedded form keeps everything in a workspace folder and answers the server functions
// from a local server on 127.0.0.1.
class CloudApp {
public:
    virtual ~CloudApp() = default;

    virtual cloud::Auth &auth() = 0;
    virtual cloud::Firestore &firestore() = 0;
    virtual cloud::AppCheck &appCheck() = 0;
    // Where the functions are called: an "http://127.0.0.1:PORT" origin in embedded mode.
    virtual QString functionsRegion() const = 0;

    // Opens the workspace in `folder` (created when missing) and starts the local server.
    // Throws cloud::Error when the workspace is in use, corrupt or cannot be opened.
    static std::unique_ptr<CloudApp> openEmbedded(const QString &folder);

    // The workspace folder inside the application-support folder.
    static QString defaultWorkspaceFolder();
};
