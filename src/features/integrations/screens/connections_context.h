#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class HttpFunctionsPlatform;
class IntegrationController;
class IntegrationService;
class OAuthServiceRegistry;
class QWidget;

// What the connections page and its dialogs use, handed down by whoever shows the page. The
// services outlive every view that holds this.
struct ConnectionsContext {
    IntegrationService &integrations;
    IntegrationController &controller;
    OAuthServiceRegistry &services;
    HttpFunctionsPlatform &functions;
    // Shows a transient notice over the anchor's window; none where the screen has no notice area.
    std::function<void(QWidget *anchor, const QString &text, int ms)> notice{};
    // The time now; the link code's expiry follows it. None: the system clock.
    std::function<QDateTime()> clock{};

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};
