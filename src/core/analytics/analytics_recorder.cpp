/*
 * Stamps events with session data, holds them in a list in memory and hands them on in batches
 * through the send function given at construction. init reads the stored switch and client id and
 * then starts the timer; from there a flush is set off by the timer, by a full batch or by a new
 * user. One flag is shared by all flushes, so a second one returns while the first is still
 * looping. init and flush check that the object still exists after waiting, before they touch its
 * members.
 */
#include "src/core/analytics/analytics_recorder.h"

#include "src/core/analytics/analytics_store.h"
#include "src/core/config/build_settings.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/server_function_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>

AnalyticsRecorder::AnalyticsRecorder(Send send, Options options, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_options(std::move(options))
{
    m_timer.setObjectName(QStringLiteral("analytics-flush-timer"));
    connect(&m_timer, &QTimer::timeout, this, [this] { startFlush(); });
}

AnalyticsRecorder::AnalyticsRecorder(Send send, QObject *parent)
    : AnalyticsRecorder(std::move(send), Options{}, parent)
{
}

AnalyticsRecorder::Send AnalyticsRecorder::sendThrough(HttpFunctionsPlatform &functions)
{
    return [&functions](QVariantMap request) {
        return functions.httpsCallable(QStringLiteral("trackEvents"), CallableOptions{})
            .call(QVariant(std::move(request)));
    };
}

QString AnalyticsRecorder::osName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QSysInfo::kernelType(); // "linux", "darwin", ...
#endif
}

qint64 AnalyticsRecorder::nowMicros() const
{
    if (m_options.clock)
        return m_options.clock();
    // The system clock is read in milliseconds and scaled up, so the last three digits are zero.
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

QCoro::Task<> AnalyticsRecorder::init()
{
    if (m_initialised)
        co_return;
    // Set before the first wait, so that a second call made while the store is still being read
    // returns and cannot log a second launch.
    m_initialised = true;
    QPointer self(this);

    try {
        const bool enabled = co_await AnalyticsStore::enabled();
        const QString clientId = co_await AnalyticsStore::clientId();
        if (!self)
            co_return;
        m_enabled = enabled;
        m_clientId = clientId;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        qWarning().noquote() << QStringLiteral("[analytics] init failed, disabling: ")
                + QString::fromUtf8(e.what());
        m_enabled = false;
        co_return;
    }

    const qint64 nowMs = nowMicros() / 1000;
    // The start time in milliseconds doubles as the session id. Engagement is counted from the
    // same moment, so the launch event reports a value near zero.
    m_sessionId = QString::number(nowMs);
    m_lastEventMs = nowMs;
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        m_appVersion = version;
    else if (m_appVersion.isEmpty())
        m_appVersion = BuildSettings::appVersion(); // the version this build was made as
    if (const QString os = QSysInfo::prettyProductName(); !os.isEmpty())
        m_osVersion = os;

    m_timer.stop();
    // The timer repeats; a tick with nothing to send ends at the first check in flush.
    m_timer.start(m_options.flushInterval);
    logEvent(QStringLiteral("app_launched"));
}

void AnalyticsRecorder::logEvent(const QString &name, const QVariantMap &params)
{
    if (!m_enabled)
        return;
    const qint64 micros = nowMicros();
    const qint64 ms = micros / 1000;
    // The time since the previous event, held between 0 and 60000 ms: events 4000 ms apart give
    // 4000, a pause of two hours gives 60000, and a clock set back gives 0.
    const qint64 engagement = std::clamp(ms - m_lastEventMs, qint64(0), kMaxEngagementMs);
    m_lastEventMs = ms;

    QVariantMap all = params;
    // insert replaces, so these common values win over a caller's parameter of the same name.
    all.insert(QStringLiteral("app_version"), m_appVersion);
    all.insert(QStringLiteral("os"), osName());
    all.insert(QStringLiteral("os_version"), m_osVersion);
    all.insert(QStringLiteral("session_id"), m_sessionId);
    all.insert(QStringLiteral("engagement_time_msec"), engagement);

    m_queue.append(QVariantMap{
        {QStringLiteral("name"), name},
        {QStringLiteral("params"), all},
        {QStringLiteral("timestampMicros"), micros},
    });
    // The oldest events go first: at 201 queued, one is removed from the front.
    if (m_queue.size() > kMaxQueued)
        m_queue.remove(0, m_queue.size() - kMaxQueued);
    // True for each event while 25 or more wait, so signed out or during a flush the call is made
    // often and returns early.
    if (m_queue.size() >= kBatchSize)
        startFlush();
}

void AnalyticsRecorder::screenView(const QString &screenName)
{
    logEvent(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), screenName}});
}

void AnalyticsRecorder::setUser(std::optional<QString> userId)
{
    if (userId == m_userId)
        return;
    // Signing out leaves the queue as it is; its events wait for the next sign-in.
    m_userId = std::move(userId);
    if (m_userId)
        startFlush();
}

QCoro::Task<> AnalyticsRecorder::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // A batch already handed to the sender is not recalled, but a running flush finds the queue
    // empty afterwards and stops.
    if (!enabled)
        m_queue.clear();
    co_await AnalyticsStore::setEnabled(enabled);
}

void AnalyticsRecorder::startFlush()
{
    // Not awaited: the flush runs on by itself and ends with this object at the latest.
    QCoro::Task<> running = flush();
    Q_UNUSED(running)
}

QCoro::Task<> AnalyticsRecorder::flush()
{
    if (!m_enabled || m_flushing || m_queue.isEmpty() || !m_userId || m_clientId.isEmpty())
        co_return;
    QPointer self(this);
    // There is no wait between the check above and this line, so two flushes on the object's
    // thread cannot both get past it.
    m_flushing = true;

    // A sign-out while a batch is on its way ends the run: what was logged meanwhile waits for
    // the next sign-in.
    while (!m_queue.isEmpty() && m_userId) {
        const qsizetype count = std::min<qsizetype>(kBatchSize, m_queue.size());
        QVariantList events;
        events.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            events.append(m_queue.at(i));
        // Taken out before the wait, so events logged meanwhile line up behind and the size cap
        // cannot touch the batch being sent. With 60 queued, the rounds send 25, 25 and 10.
        m_queue.remove(0, count);

        const QVariantMap request{
            {QStringLiteral("clientId"), m_clientId},
            {QStringLiteral("events"), events},
        };
        // Failures are only noted in the handlers, so that success and failure alike pass the
        // check on self before a member is used.
        std::optional<QString> failure;
        try {
            co_await m_send(request);
        } catch (const ServerFunctionError &e) {
            failure = e.toString();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!self)
            co_return; // the recorder is gone: nothing left to send to or from
        if (failure) {
            qWarning().noquote() << QStringLiteral("[analytics] flush failed, batch dropped: ") + *failure;
            // Only this batch is lost. The rest stays queued for the next flush, and leaving by
            // break still clears the flag below.
            break;
        }
    }
    m_flushing = false;
}
