#include "src/core/platform/startup_trace.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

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
    explicit ExposeWatch(QWindow *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
    // /proc/self/statm: total and resident pages.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void mark(const char *phase)
{
    if (!g_enabled)
        return;
    std::fprintf(stderr, "startup %s %.1f ms, %.1f MB\n", phase, double(clock().nsecsElapsed()) / 1e6, residentMegabytes());
    std::fflush(stderr);
}

void markWhenVisible(QWidget *window)
{
    if (!g_enabled || !window)
        return;
    if (QWindow *handle = window->windowHandle())
        new ExposeWatch(handle);
}

} // namespace startup_trace
