#include "src/app/embedded_cloud_app.h"

#include "src/core/net/safe_url.h"

// The only place in the application that knows the backend.
#include "cloud/cloud_error.h"
#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "cloud/write_rules_backend.h"
#include "server/functions/dashboard_functions.h"
#include "server/functions/knowledge_rules.h"
#include "server/functions/report_rules.h"
#include "server/functions/settings_rules.h"
#include "server/functions/workspace_functions.h"
#include "server/workspace_server.h"

#include <QDir>

namespace {

class EmbeddedCloudApp final : public CloudApp {
public:
    explicit EmbeddedCloudApp(const QString &folder)
        : m_firestore(cloud::openEmbeddedWorkspace(QDir(folder).filePath(QStringLiteral("db"))))
        , m_auth(std::make_unique<cloud::EmbeddedAuth>(folder))
        , m_appCheck(cloud::openEmbeddedAppCheck(folder))
        , m_server(std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck))
    {
        m_server->setFirestore(m_firestore.get());
        m_server->setFileFolder(QDir(folder).filePath(QStringLiteral("files")));
        // The application writes through the workspace's rules; the server's functions do not.
        cloud::Firestore &serverDb = *m_firestore;
        cloud::EmbeddedAuth &auth = *m_auth;
        m_clientFirestore = std::make_unique<cloud::Firestore>(std::make_shared<cloud::WriteRulesBackend>(
            m_firestore->backend(), [&serverDb, &auth](const QList<cloud::Write> &writes) {
                const std::optional<cloud::User> user = auth.currentUser();
                const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
                server::checkKnowledgeWrites(serverDb, uid, writes);
                server::checkReportWrites(serverDb, uid, writes);
                server::checkDashboardWrites(serverDb, uid, writes);
                server::checkSettingsWrites(serverDb, uid, writes);
            }));
        server::registerWorkspaceFunctions(m_server->registry());
        m_region = m_server->start();
        // The workspace's own files are fetched from this origin, and from no other loopback one.
        safe_url::setWorkspaceOrigin(QUrl(m_region));
    }

    ~EmbeddedCloudApp() override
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

private:
    std::unique_ptr<cloud::Firestore> m_firestore;
    std::unique_ptr<cloud::EmbeddedAuth> m_auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> m_appCheck;
    std::unique_ptr<server::WorkspaceServer> m_server;
    std::unique_ptr<cloud::Firestore> m_clientFirestore;
    QString m_region;
};

} // namespace

std::unique_ptr<CloudApp> openEmbeddedCloudApp(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The workspace folder cannot be created: ") + folder);
    return std::make_unique<EmbeddedCloudApp>(folder);
}
