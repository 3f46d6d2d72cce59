#pragma once

#include "src/app/routes/app_route.h"

#include <QObject>
#include <QString>

#include <optional>

class ShellController;

// Ties the application's location to the shell controller: a new location is applied to the
// controller, and the controller's route becomes the location whenever it changes by value
// (a dock toggle or a rail resize leaves the location alone; nothing is reported while booting).
class AppRouterDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppRouterDelegate(ShellController &shell, QObject *parent = nullptr);
    ~AppRouterDelegate() override;

    // The controller's route; none while booting.
    std::optional<AppRoute> currentConfiguration() const;
    // The location last reported (empty until the first report).
    const QString &location() const { return m_location; }

    // A route from the platform or the parser (the initial location at start-up goes this way).
    void setNewRoutePath(const AppRoute &route);
    // Parses the location and applies it.
    void setInitialLocation(const QString &location);

    // Stops following the shell controller.
    void dispose();

signals:
    // The controller's route changed; `location` is its path.
    void locationChanged(const QString &location);

private:
    void onShellChanged();

    ShellController &m_shell;
    std::optional<AppRoute> m_lastReported;
    QString m_location;
    QMetaObject::Connection m_connection;
};
