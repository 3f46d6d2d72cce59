#include "src/app/embedded_cloud_app.h"

#include "src/core/net/safe_url.h"

// The only place in the application that knows the backend.
#include "cloud/cloud_error.h"
#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/workspace_functions.h"
#include "server/functions/workspace_rules.h"
#include "server/workspace_server.h"
#include "src/features/accounts/services/auth_service.h"
#include "server/functions/ai_usage_counters.h"

#include <QDir>

namespace {

class EmbeddedWorkspaceApp final : public EmbeddedCloudApp {
public:
    explicit EmbeddedWorkspaceApp(const QString &folder)
        : m_firestore(cloud::openEmbeddedWorkspace(QDir(folder).filePath(QStringLiteral("db")), server::workspaceOpenOptions()))
        , m_auth(std::make_unique<cloud::EmbeddedAuth>(folder))
        , m_appCheck(cloud::openEmbeddedAppCheck(folder))
        , m_server(std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck))
    {
        // No mail leaves this workspace: password-reset messages are written to its outbox.
        m_auth->setProperty(AuthService::mailOutboxProperty, m_auth->outboxFolder());
        m_server->setFirestore(m_firestore.get());
        m_server->setFileFolder(QDir(folder).filePath(QStringLiteral("files")));
        // The application reads and writes through the workspace's rules; the server's functions do not.
        m_clientFirestore = std::make_unique<cloud::Firestore>(server::rulesCheckedBackend(*m_firestore, *m_auth));
        server::registerWorkspaceFunctions(m_server->registry());
        m_region = m_server->start();
        // The workspace's own files are fetched from this origin, and from no other loopback one.
        safe_url::setWorkspaceOrigin(QUrl(m_region));
    }

    ~EmbeddedWorkspaceApp() override
    {
        safe_url::setWorkspaceOrigin(QUrl());
        // The server first: no request may reach a closed database.
        m_server.reset();
        m_clientFirestore.reset();
    }

    cloud::Auth &auth() override { return *m_auth; }
    cloud::Firestore &firestore() override { return *m_clientFirestore; }
    cloud::AppCheck &appCheck() override { return *m_appCheck; }
    QString functionsRegion() const override { return m_region; }
    cloud::Firestore &serverFirestore() override { return *m_firestore; }

private:
    std::unique_ptr<cloud::Firestore> m_firestore;
    std::unique_ptr<cloud::EmbeddedAuth> m_auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> m_appCheck;
    std::unique_ptr<server::WorkspaceServer> m_server;
    std::unique_ptr<cloud::Firestore> m_clientFirestore;
    QString m_region;
};

} // namespace

std::unique_ptr<EmbeddedCloudApp> openEmbeddedCloudApp(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The workspace folder cannot be created: ") + folder);
    return std::make_unique<EmbeddedWorkspaceApp>(folder);
}
