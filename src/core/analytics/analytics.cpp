/*
 * Forwards calls to one process-wide recorder held by a guarded pointer, which reads null before
 * init and again once the application object has deleted the recorder. At such times the calls
 * fall through without effect, except the switch, which is then written straight to the store.
 */
#include "src/core/analytics/analytics.h"

#include "src/core/analytics/analytics_recorder.h"
#include "src/core/analytics/analytics_store.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<AnalyticsRecorder> g_recorder;
}

QCoro::Task<> Analytics::init(HttpFunctionsPlatform &functions)
{
    // A later call keeps the existing recorder, whose own init then returns at once.
    if (!g_recorder) {
        // Owned by the application object, so it ends (with its timer) before the event loop does.
        g_recorder = new AnalyticsRecorder(AnalyticsRecorder::sendThrough(functions),
                                           QCoreApplication::instance());
    }
    co_await g_recorder->init();
}

AnalyticsRecorder *Analytics::recorder()
{
    return g_recorder.data();
}

void Analytics::logEvent(const QString &name, const QVariantMap &params)
{
    if (g_recorder)
        g_recorder->logEvent(name, params);
}

void Analytics::screenView(const QString &screenName)
{
    if (g_recorder)
        g_recorder->screenView(screenName);
}

void Analytics::setUser(std::optional<QString> userId)
{
    if (g_recorder)
        g_recorder->setUser(std::move(userId));
}

QCoro::Task<> Analytics::setEnabled(bool enabled)
{
    if (g_recorder)
        co_await g_recorder->setEnabled(enabled);
    else
        co_await AnalyticsStore::setEnabled(enabled);
}

bool Analytics::enabled()
{
    // The recorder's flag starts out true, so the initialised check keeps a recorder whose init
    // has not begun from reading as on.
    return g_recorder && g_recorder->isInitialised() && g_recorder->isEnabled();
}

QCoro::Task<> Analytics::flush()
{
    if (g_recorder)
        co_await g_recorder->flush();
}
