/*
 * Keeps the process running when an event handler throws, once start-up has switched that on.
 * bootstrap() first asks for an attestation token, then sets a flag shared with notify(), then
 * awaits the remaining start-up. Before the flag is set notify() lets exceptions through;
 * afterwards it swallows them and logs those from build or paint events.
 */
#include "src/core/observability/observability.h"

#include "cloud/app_check.h"

#include <QEvent>

#include <exception>

namespace {
bool g_hooksInstalled = false;

QString describe(const std::exception_ptr &error)
{
    // The stored exception can only be examined by throwing it again and catching it by type.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

BriskoApplication::BriskoApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool BriskoApplication::isBuildOrPaintEvent(int eventType)
{
    switch (eventType) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::Show:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        return true;
    default:
        return false;
    }
}

bool BriskoApplication::notify(QObject *receiver, QEvent *event)
{
    // Read before delivery, so the catch block needs nothing from the event; a null event becomes
    // 0, which is no build or paint type.
    const int type = event ? int(event->type()) : 0;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!g_hooksInstalled)
            throw;
        if (isBuildOrPaintEvent(type)) {
            qCritical().noquote() << QStringLiteral("Exception while building or painting ")
                                         + QString::fromUtf8(receiver ? receiver->metaObject()->className() : "?")
                                         + QStringLiteral(": ") + describe(std::current_exception());
        }
        // Every other uncaught error counts as handled and is dropped without a log line.
        return false;
    }
}

namespace Observability {

bool hooksInstalled() { return g_hooksInstalled; }

QCoro::Task<> bootstrap(cloud::AppCheck *appCheck, std::function<QCoro::Task<>()> run)
{
    if (appCheck) {
        try {
            (void)co_await appCheck->token(false);
        } catch (...) {
            qWarning().noquote() << QStringLiteral("App Check activate failed (continuing): ")
                                        + describe(std::current_exception())
                                        + QStringLiteral("\n(no stack trace)");
        }
    }
    // Set even when the token failed. An exception from run() still reaches whoever awaits
    // bootstrap().
    g_hooksInstalled = true;
    co_await run();
}

} // namespace Observability
