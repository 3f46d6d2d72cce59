#pragma once

#include <QApplication>
#include <QCoroTask>

#include <functional>

namespace cloud {
class AppCheck;
}

// The application object. An exception that escapes an event handler never ends the process:
// one raised while laying out or painting is printed to the console, any other is dropped.
class BriskoApplication : public QApplication {
public:
    BriskoApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // True for the events during which a view builds, lays out or paints itself.
    static bool isBuildOrPaintEvent(int eventType);
};

namespace Observability {

// Activates attestation (a failure is logged once and start-up continues), installs the error
// hooks, then runs and awaits the remaining start-up steps.
QCoro::Task<> bootstrap(cloud::AppCheck *appCheck, std::function<QCoro::Task<>()> run);

// Whether the error hooks are in place (set by bootstrap).
bool hooksInstalled();

} // namespace Observability
