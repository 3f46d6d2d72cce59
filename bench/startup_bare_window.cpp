// The baseline of the start-up figure: a bare Qt window of the program's size, opened the way
// the program opens its own, that prints "startup main ..." as main() begins and "startup
// visible ..." when it is first exposed, as Brisko does with --startup-trace. With --text it shows
// one line of text as well, and so starts the system's font configuration, as any window with text
// does (the bare window never does).

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <utility>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() < 2 ? 0 : fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Processor time (ms) and page faults since the process started.
std::pair<double, long> usage()
{
    rusage now{};
    if (getrusage(RUSAGE_SELF, &now) != 0)
        return {0, 0};
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(now.ru_utime) + ms(now.ru_stime), now.ru_minflt + now.ru_majflt};
}

class ExposeWatch : public QObject {
public:
    ExposeWatch(QWindow *window, const QElapsedTimer &clock) : QObject(window), m_clock(clock) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            const auto [cpu, faults] = usage();
            std::fprintf(stderr, "startup visible %.1f ms, %.1f MB, %.1f ms CPU, %ld page faults\n",
                         double(m_clock.nsecsElapsed()) / 1e6, residentMegabytes(), cpu, faults);
            std::fflush(stderr);
            deleteLater();
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    // As Brisko's trace marks its phases: what loading the libraries cost before main(), then the
    // toolkit's own start (the display's connection, the platform plugin, the fonts' database).
    const auto mark = [&clock](const char *phase) {
        const auto [cpu, faults] = usage();
        std::fprintf(stderr, "startup %s %.1f ms, %.1f MB, %.1f ms CPU, %ld page faults\n", phase,
                     double(clock.nsecsElapsed()) / 1e6, residentMegabytes(), cpu, faults);
    };
    mark("main");
    QApplication app(argc, argv);
    mark("application object");
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(1280, 820);
    if (app.arguments().contains(QStringLiteral("--text")))
        (new QLabel(QStringLiteral("Brisko"), &window))->move(24, 24);
    window.show();
    new ExposeWatch(window.windowHandle(), clock);
    return app.exec();
}
