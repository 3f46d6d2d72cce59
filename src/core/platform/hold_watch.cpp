#include "src/core/platform/hold_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

#ifdef Q_OS_LINUX
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hold_watch {

namespace {

// The thread's processor time and its time waiting for a processor, in nanoseconds (Linux's
// scheduler statistics; elsewhere nothing is known and both stay zero).
struct ThreadTimes {
    qint64 run = 0;
    qint64 queued = 0;
};

// Read at every tick, so the file stays open (on the thread that opened it: the watch's own).
ThreadTimes threadTimes()
{
    ThreadTimes times;
#ifdef Q_OS_LINUX
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96];
    const ssize_t size = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (size > 0) {
        text[size] = 0;
        char *end = nullptr;
        times.run = std::strtoll(text, &end, 10);
        times.queued = std::strtoll(end, nullptr, 10);
    }
#endif
    return times;
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Resize:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

// Ticks every millisecond on the thread it lives on; a late tick is a hold.
class Watch : public QObject {
public:
    explicit Watch(int thresholdMs) : QObject(QCoreApplication::instance()), m_threshold(thresholdMs)
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(1);
        connect(&m_ticks, &QTimer::timeout, this, &Watch::tick);
        m_times = threadTimes();
        m_sinceTick.start();
        m_sinceInput.start();
        m_ticks.start();
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Resizes reach every widget: only a window's own one is the input.
        if (isInput(event->type()) && (event->type() != QEvent::Resize || (watched->isWidgetType() && watched->parent() == nullptr))) {
            m_sinceInput.restart();
            m_input = describe(event);
            m_input += QStringLiteral(" to %1 \"%2\"").arg(QString::fromLatin1(watched->metaObject()->className()), watched->objectName());
        }
        return false;
    }

private:
    static QString describe(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            return QStringLiteral("KeyPress (%1)").arg(QKeySequence(key->keyCombination()).toString());
        }
        case QEvent::Shortcut:
            return QStringLiteral("Shortcut (%1)").arg(static_cast<QShortcutEvent *>(event)->key().toString());
        case QEvent::MouseButtonPress: return QStringLiteral("MouseButtonPress");
        case QEvent::MouseButtonRelease: return QStringLiteral("MouseButtonRelease");
        case QEvent::MouseButtonDblClick: return QStringLiteral("MouseButtonDblClick");
        case QEvent::Wheel: return QStringLiteral("Wheel");
        case QEvent::Resize: return QStringLiteral("Resize");
        default: return QStringLiteral("event %1").arg(int(event->type()));
        }
    }

    void tick()
    {
        const qint64 gapMs = m_sinceTick.restart();
        const ThreadTimes times = threadTimes();
        const ThreadTimes before = std::exchange(m_times, times);
        if (gapMs < m_threshold)
            return;
        // Where the hold went: the thread's own work, waiting for a processor (a busy machine),
        // and the rest asleep (a lock, a worker, the display server's answer).
        const qint64 ownMs = (times.run - before.run) / 1000000;
        const qint64 queuedMs = (times.queued - before.queued) / 1000000;
        const QString split = times.run > 0 ? QStringLiteral(" (own %1, waiting for a processor %2, asleep %3)")
                                                  .arg(ownMs)
                                                  .arg(queuedMs)
                                                  .arg(std::max<qint64>(0, gapMs - ownMs - queuedMs))
                                            : QString();
        const QByteArray line = QStringLiteral("[hold] %1 ms%4, %2 ms after %3\n")
                                    .arg(gapMs)
                                    .arg(m_sinceInput.elapsed())
                                    .arg(m_input.isEmpty() ? QStringLiteral("no input yet") : m_input)
                                    .arg(split)
                                    .toUtf8();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }

    QTimer m_ticks;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_sinceInput;
    QString m_input;
    ThreadTimes m_times;
    const int m_threshold;
};

} // namespace

void installFromEnvironment()
{
    bool ok = false;
    const int threshold = qEnvironmentVariableIntValue("BRISKO_HOLD_WATCH", &ok);
    if (!ok || threshold <= 0 || !QCoreApplication::instance())
        return;
    new Watch(threshold);
}

} // namespace hold_watch
