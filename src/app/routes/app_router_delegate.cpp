/*
 * Carries routes both ways between a location string and the shell controller. An incoming
 * location is parsed and applied; each change signal of the shell is held against the route last
 * reported before a new location goes out.
 */
#include "src/app/routes/app_router_delegate.h"

#include "src/app/routes/app_route_parser.h"
#include "src/app/shell/shell_controller.h"

AppRouterDelegate::AppRouterDelegate(ShellController &shell, QObject *parent)
    : QObject(parent)
    , m_shell(shell)
{
    m_connection = connect(&m_shell, &ShellController::changed, this, &AppRouterDelegate::onShellChanged);
}

AppRouterDelegate::~AppRouterDelegate()
{
    dispose();
}

std::optional<AppRoute> AppRouterDelegate::currentConfiguration() const
{
    return m_shell.route();
}

void AppRouterDelegate::setNewRoutePath(const AppRoute &route)
{
    m_shell.applyRoute(route);
}

void AppRouterDelegate::setInitialLocation(const QString &location)
{
    setNewRoutePath(AppRouteParser::parseRouteInformation(location));
}

void AppRouterDelegate::dispose()
{
    disconnect(m_connection);
}

void AppRouterDelegate::onShellChanged()
{
    const std::optional<AppRoute> route = currentConfiguration();
    // Having no route leaves m_lastReported as it was, so returning to the same route afterwards
    // reports nothing.
    if (!route || route == m_lastReported)
        return;
    m_lastReported = route;
    m_location = AppRouteParser::restoreRouteInformation(*route);
    emit locationChanged(m_location);
}
