#pragma once

#include "src/app/routes/app_route.h"

#include <QString>

// Turns the application's location into a route and back.
class AppRouteParser {
public:
    static AppRoute parseRouteInformation(const QString &location) { return AppRoute::parse(location); }
    static QString restoreRouteInformation(const AppRoute &route) { return route.toUri(); }
};
