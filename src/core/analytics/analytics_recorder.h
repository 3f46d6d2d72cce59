#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class HttpFunctionsPlatform;

// The queue behind Analytics: records named events with the common parameters, keeps at most
// the newest 200 in memory and sends them in batches of 25 to the server function
// "trackEvents", only while a user is signed in and the switch is on. One flush runs at a time;
// a failed batch is dropped, not retried.
class AnalyticsRecorder : public QObject {
    Q_OBJECT
public:
    // Sends one "trackEvents" request ({"clientId", "events"}) and completes when it is answered.
    using Send = std::function<QCoro::Task<QVariant>(QVariantMap request)>;
    // Unix time in microseconds.
    using Clock = std::function<qint64()>;

    struct Options {
        std::chrono::milliseconds flushInterval = std::chrono::seconds(30);
        Clock clock; // the system clock when empty
    };

    static constexpr int kBatchSize = 25;
    static constexpr int kMaxQueued = 200;
    static constexpr qint64 kMaxEngagementMs = 60000;

    explicit AnalyticsRecorder(Send send, Options options, QObject *parent = nullptr);
    explicit AnalyticsRecorder(Send send, QObject *parent = nullptr);

    // Calls "trackEvents" through `functions` (time-out 60 s); the platform must outlive it.
    static Send sendThrough(HttpFunctionsPlatform &functions);

    // Once: reads the switch and the client id, starts the session and the flush timer and
    // records "app_launched". A failure logs and leaves analytics off for the run.
    QCoro::Task<> init();

    void logEvent(const QString &name, const QVariantMap &params = {});
    void screenView(const QString &screenName);
    // The signed-in user's id, or none when signed out. A new user starts a flush.
    void setUser(std::optional<QString> userId);
    // Sets the switch at once (turning off empties the queue) and stores it.
    QCoro::Task<> setEnabled(bool enabled);
    // Sends what is queued; does nothing unless on, signed in, idle and holding events.
    QCoro::Task<> flush();

    bool isInitialised() const { return m_initialised; }
    bool isEnabled() const { return m_enabled; }
    bool isFlushing() const { return m_flushing; }
    const QString &clientId() const { return m_clientId; }
    const QString &sessionId() const { return m_sessionId; }
    const std::optional<QString> &userId() const { return m_userId; }
    // Oldest first; each {"name", "params", "timestampMicros"}.
    const QList<QVariantMap> &queue() const { return m_queue; }

    // The platform's name as sent in "os".
    static QString osName();

private:
    void startFlush();
    qint64 nowMicros() const;

    Send m_send;
    Options m_options;
    bool m_initialised = false;
    bool m_enabled = true;
    bool m_flushing = false;
    QString m_clientId;
    std::optional<QString> m_userId;
    QString m_sessionId;
    QString m_appVersion;
    QString m_osVersion;
    qint64 m_lastEventMs = 0;
    QList<QVariantMap> m_queue;
    QTimer m_timer{this}; // a child, so tests can find it by its name
};
