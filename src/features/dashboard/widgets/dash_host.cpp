/*
 * Words failures for the user, saves a dashboard configuration in the background and picks the
 * placeholder for a tile without its series. dashSave() starts a coroutine, dashSaveTask(), which
 * waits for the controller and on failure passes the text from dashFailureMessage() to the host's
 * notice.
 */
#include "src/features/dashboard/widgets/dash_host.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"

#include "cloud/cloud_error.h"

#include <QPointer>
#include <QWidget>

QString dashFailureMessage(const std::exception_ptr &error)
{
    if (!error)
        return {};
    // Rethrowing brings back the type behind the pointer. Handlers are tried from the top, so the
    // specific ones stand before std::exception.
    try {
        std::rethrow_exception(error);
    } catch (const ServerFunctionError &e) {
        if (e.code() == QLatin1String("deadline-exceeded"))
            return QStringLiteral("The server did not answer in time, so this is not confirmed — the list shows whether it went through.");
        const QString message = e.message().trimmed();
        // With an empty message the code stands in: "internal" gives "Request failed (internal).".
        return message.isEmpty() ? QStringLiteral("Request failed (%1).").arg(e.code()) : message;
    } catch (const cloud::Error &e) {
        const QString message = e.message().trimmed();
        return message.isEmpty() ? QStringLiteral("Request failed (%1).").arg(e.code()) : message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what()).section(u'\n', 0, 0);
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

// Config and host are taken by value because they must live on in the coroutine across the wait;
// context is read only before it.
QCoro::Task<> dashSaveTask(QWidget *context, HomeDashboardController *controller, DashboardConfig config, DashHost host)
{
    // The notice goes over the window the tile is in now: the tile may be rebuilt meanwhile.
    QPointer<QWidget> anchor = context ? context->window() : nullptr;
    QPointer<HomeDashboardController> owner(controller);
    std::exception_ptr failure;
    try {
        co_await controller->updateConfig(std::move(config), false);
    } catch (...) {
        failure = std::current_exception();
    }
    // A save whose controller has been destroyed meanwhile ends without a notice.
    if (!failure || !owner)
        co_return;
    if (anchor && host.notice)
        host.notice(anchor, QStringLiteral("Could not save the dashboard: ") + dashFailureMessage(failure));
}

void dashSave(QWidget *context, HomeDashboardController &controller, DashboardConfig config, const DashHost &host)
{
    // The returned task is dropped on purpose: a QCoro task starts at the call and runs on without
    // its handle.
    dashSaveTask(context, &controller, std::move(config), host);
}

QWidget *dashPending(const DashData &data, int rows)
{
    // A missing controller counts as still loading. No parent is passed to either widget, so the
    // caller has to take it.
    if (data.controller && data.controller->series().error)
        return new DashEmpty(QStringLiteral("Metrics unavailable. See the message above."), QStringLiteral("triangle-alert"));
    return new DashLoading(rows);
}
