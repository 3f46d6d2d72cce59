#pragma once

#include <QCoroTask>
#include <QWidget>

#include <memory>

namespace cloud {
class Auth;
class Firestore;
} // namespace cloud
class AppRouterDelegate;
class AuthGate;
class ForcedUpdateGate;
class HttpFunctionsPlatform;
class ServiceTree;
class ShellPreferences;
class ShellRegistry;
struct SettingsContext;
struct ShellContext;

// The application's root view and window content. It declares every shared service and
// controller once (the service tree) and keeps them for the life of the process; below it the
// router shows the gates' page. The theme in effect follows the theme controller.
class BriskoApp : public QWidget {
    Q_OBJECT
public:
    BriskoApp(cloud::Auth &auth, cloud::Firestore &firestore, HttpFunctionsPlatform &functions,
              QWidget *parent = nullptr);
    ~BriskoApp() override;

    ServiceTree &services() { return *m_services; }
    ShellRegistry &registry() { return *m_registry; }
    AppRouterDelegate *routerDelegate() const { return m_router.get(); }
    AuthGate *gate() const { return m_gate; }
    // The innermost wrapper of every page: blocks the window while a required update is pending.
    ForcedUpdateGate *updateGate() const { return m_updateGate; }

    // Builds the root page (the gates) with the router's initial location.
    void start(const QString &initialLocation = QStringLiteral("/"));

    // Carries out what must not be lost when the program ends (chat deletes still in their
    // undo window) while the workspace is still open; completes when each has been answered.
    QCoro::Task<> finishBeforeQuit();

private:
    std::unique_ptr<ServiceTree> m_services;
    std::unique_ptr<ShellRegistry> m_registry;
    std::unique_ptr<ShellContext> m_context;
    std::unique_ptr<SettingsContext> m_settings;
    std::unique_ptr<ShellPreferences> m_preferences;
    std::unique_ptr<AppRouterDelegate> m_router;
    AuthGate *m_gate = nullptr;
    ForcedUpdateGate *m_updateGate = nullptr;
};
