#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

class AnalyticsRecorder;
class HttpFunctionsPlatform;

// Usage analytics for the whole process: features call these directly. Events go to the
// process's AnalyticsRecorder, which init creates; before init every call does nothing.
// Nothing here ever fails towards the caller.
class Analytics {
public:
    // Once per process: creates the recorder sending through `functions` (which must live until
    // the end) and initialises it.
    static QCoro::Task<> init(HttpFunctionsPlatform &functions);

    static void logEvent(const QString &name, const QVariantMap &params = {});
    static void screenView(const QString &screenName);
    static void setUser(std::optional<QString> userId);
    // The switch of the settings page; completes when it is stored.
    static QCoro::Task<> setEnabled(bool enabled);
    // The switch in effect (off before init and after a failed init).
    static bool enabled();
    static QCoro::Task<> flush();

    // The process's recorder, or null before init.
    static AnalyticsRecorder *recorder();
};
