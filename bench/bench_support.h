#pragma once

// Small helpers the benchmarks share.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

// Noise over gradients, so a JPEG of it costs what a photograph costs to encode and decode.
inline QImage noisyPhoto(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28);
            row[x] = qRgb((x * 255 / size.width() + n) & 0xFF, (y * 255 / size.height() + n) & 0xFF, (128 + n) & 0xFF);
        }
    }
    return image;
}

// The process's resident memory in KiB, from /proc/self/status; 0 where it cannot be read.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

inline double residentMb() { return double(residentKiB()) / 1024.0; }

// Runs the event loop until `done` holds.
template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest gap between ticks of a 1 ms timer on this thread from its construction to
// stopMs(): how long the thread's event loop was kept from running meanwhile.
class StallWatch {
public:
    StallWatch()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
        });
        m_sinceTick.start();
        m_ticker.start();
    }
    // Stops the ticker: the longest gap in milliseconds, the one still open included.
    double stopMs()
    {
        m_ticker.stop();
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed());
        return m_longest / 1e6;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

// The calling thread's processor time so far.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How long the calling thread has waited, runnable, for a processor (the scheduler's own count,
// Linux only; 0 elsewhere). `fd` is /proc/thread-self/schedstat opened on that thread.
inline double threadQueuedMs(int fd)
{
    char text[96] = {};
    if (fd < 0 || pread(fd, text, sizeof text - 1, 0) <= 0)
        return 0;
    char *end = nullptr;
    std::strtoull(text, &end, 10); // time on a processor
    return double(std::strtoull(end, nullptr, 10)) / 1e6;
}

// Watches the UI thread from a precise 1 ms timer: the longest gap between two of its ticks is
// the longest the thread was held at once (an event handled, a paint), whatever else the
// event loop did between them.
struct HoldWatch {
    HoldWatch()
    {
        schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        since.start();
        cpuSince = threadCpuMs();
        queuedSince = threadQueuedMs(schedstat);
        ticks.start();
    }
    // Ends the watch; the gap up to now counts too.
    void stop()
    {
        tick();
        ticks.stop();
    }
    void tick()
    {
        const double gap = since.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        const double queued = threadQueuedMs(schedstat);
        if (gap > longest) {
            longest = gap;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            longestEndS = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
            longestCpu = cpu - cpuSince;
            longestQueued = queued - queuedSince;
        }
        longestAsleep = std::max(longestAsleep, gap - (cpu - cpuSince) - (queued - queuedSince));
        since.restart();
        cpuSince = cpu;
        queuedSince = queued;
    }
    ~HoldWatch()
    {
        if (schedstat >= 0)
            close(schedstat);
    }
    HoldWatch(const HoldWatch &) = delete;
    HoldWatch &operator=(const HoldWatch &) = delete;
    QTimer ticks;
    QElapsedTimer since;
    double cpuSince = 0;
    double longest = 0;
    double longestCpu = 0; // the UI thread's own processor time in that gap; the rest it waited
    // Of that wait, the time it was runnable but had no processor (other programs' load); what is
    // left is time it slept: on a lock, a disk, another thread.
    double longestQueued = 0;
    // The longest the thread slept within one gap, whichever gap that was.
    double longestAsleep = 0;
    // When the longest gap ended, in seconds of the monotonic clock (to find it in a profile).
    double longestEndS = 0;
    int schedstat = -1;
    double queuedSince = 0;
};

} // namespace bench
