/*
 * Times start-up and prints a line of figures to the error stream for a phase. The calls share one
 * flag and one clock, and begin() sets both, so it has to run before mark() has a meaningful time
 * to print. markWhenVisible() leaves an event filter on the native window, and that filter calls
 * mark() itself once the window is exposed.
 */
#include "src/core/platform/startup_trace.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace startup_trace {
namespace {

bool g_enabled = false;

QElapsedTimer &clock()
{
    static QElapsedTimer timer;
    return timer;
}

// Watches the window's native surface for its first exposure.
class ExposeWatch : public QObject {
public:
    // The window is also the parent, so a watch whose window is never exposed is freed with it.
    explicit ExposeWatch(QWindow *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends Expose when a window is hidden too, so isExposed() tells the two apart.
        // Deletion is deferred because the watch is still inside its own handler.
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            mark("visible");
            deleteLater();
        }
        return false;
    }
};

} // namespace

void begin(bool enabled)
{
    g_enabled = enabled;
    clock().start();
}

bool enabled()
{
    return g_enabled;
}

double residentMegabytes()
{
#ifdef Q_OS_UNIX
    // /proc/self/statm: total and resident pages. Read with plain calls, so that the trace
    // itself adds next to nothing to the phases it measures.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t read = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (read <= 0)
        return 0;
    // The first parse only skips the total and leaves `end` at the second number. With 4096-byte
    // pages, "51200 2560" gives 2560 * 4096 / 1048576 = 10 MB.
    char *end = nullptr;
    std::strtoull(text, &end, 10);
    const unsigned long long resident = std::strtoull(end, nullptr, 10);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

namespace {

struct Usage {
    double cpuMs = 0;
    long pageFaults = 0;
};

Usage usage()
{
#ifdef Q_OS_UNIX
    rusage now{};
    if (getrusage(RUSAGE_SELF, &now) != 0)
        return {};
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(now.ru_utime) + ms(now.ru_stime), now.ru_minflt + now.ru_majflt};
#else
    return {};
#endif
}

} // namespace

double processorMilliseconds()
{
    return usage().cpuMs;
}

void mark(const char *phase)
{
    if (!g_enabled)
        return;
    const Usage used = usage();
    std::fprintf(stderr, "startup %s %.1f ms, %.1f MB, %.1f ms CPU, %ld page faults\n", phase,
                 double(clock().nsecsElapsed()) / 1e6, residentMegabytes(), used.cpuMs, used.pageFaults);
    std::fflush(stderr);
}

void markWhenVisible(QWidget *window)
{
    if (!g_enabled || !window)
        return;
    // Without a native window there is nothing to filter, and no "visible" line will come.
    if (QWindow *handle = window->windowHandle())
        new ExposeWatch(handle);
}

} // namespace startup_trace
