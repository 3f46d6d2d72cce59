#pragma once

#include <QString>

namespace cloud {
class AppCheck;
class Auth;
class Firestore;
} // namespace cloud

// The default cloud application of the process: the authentication client, the document
// database and the attestation source, plus the origin the server functions are reached at.
// The composition root chooses the backend (see src/app/embedded_cloud_app.h).
class CloudApp {
public:
    virtual ~CloudApp() = default;

    virtual cloud::Auth &auth() = 0;
    virtual cloud::Firestore &firestore() = 0;
    virtual cloud::AppCheck &appCheck() = 0;
    // Where the functions are called: an "http://127.0.0.1:PORT" origin in embedded mode.
    virtual QString functionsRegion() const = 0;

    // The workspace folder inside the application-support folder.
    static QString defaultWorkspaceFolder();
};
