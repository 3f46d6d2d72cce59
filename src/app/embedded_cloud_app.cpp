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
#include <QThread>

#include <exception>
#include <thread>
#include <utility>

namespace {

QString databaseFolder(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("db"));
}

// A database being opened on a worker, for the main thread.
struct Preparation {
    QString folder;
    std::unique_ptr<cloud::Firestore> firestore;
    std::exception_ptr failure;
    std::jthread thread; // last: a process that ends before taking it over joins it first
};

Preparation &preparation()
{
    static Preparation p;
    return p;
}

// The database prepared for `folder` (waited for), or a newly opened one.
std::unique_ptr<cloud::Firestore> openDatabase(const QString &folder)
{
    Preparation &p = preparation();
    if (!p.folder.isEmpty() && p.folder == folder) {
        if (p.thread.joinable())
            p.thread.join();
        p.folder.clear();
        if (const std::exception_ptr failure = std::exchange(p.failure, nullptr))
            std::rethrow_exception(failure);
        if (p.firestore)
            return std::move(p.firestore);
    }
    return cloud::openEmbeddedWorkspace(databaseFolder(folder), server::workspaceOpenOptions());
}

class EmbeddedWorkspaceApp final : public EmbeddedCloudApp {
public:
    explicit EmbeddedWorkspaceApp(const QString &folder)
        : m_firestore(openDatabase(folder))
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
        // Only members' calls draw on the server's request budget; anyone else's share a small one.
        m_server->setMemberCheck([db = m_firestore.get()](const server::Caller &caller) {
            return server::isOrganisationMember(*db, caller.uid);
        });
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

void prepareEmbeddedCloudApp(const QString &folder)
{
    Preparation &p = preparation();
    if (!p.folder.isEmpty() || folder.isEmpty())
        return;
    // The thread that takes the workspace over is the one its listeners hear on.
    QThread *const mainThread = QThread::currentThread();
    p.folder = folder;
    p.thread = std::jthread([&p, folder, mainThread] {
        try {
            if (!QDir().mkpath(folder))
                return; // openEmbeddedCloudApp() says why
            cloud::EmbeddedWorkspaceOptions options = server::workspaceOpenOptions();
            options.deliveryThread = mainThread;
            p.firestore = cloud::openEmbeddedWorkspace(databaseFolder(folder), std::move(options));
        } catch (...) {
            p.failure = std::current_exception();
            return;
        }
        // A new workspace's keys are made here too; a failure is met again, and reported, when
        // the main thread reads them.
        try {
            cloud::EmbeddedAuth::prepareKey(folder);
            cloud::EmbeddedAppCheck::prepareKey(folder);
        } catch (const cloud::Error &) {
        }
    });
}

std::unique_ptr<EmbeddedCloudApp> openEmbeddedCloudApp(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw cloud::Error(QStringLiteral("unavailable"),
                           QStringLiteral("The workspace folder cannot be created: ") + folder);
    return std::make_unique<EmbeddedWorkspaceApp>(folder);
}
