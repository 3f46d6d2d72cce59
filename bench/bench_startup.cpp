// Start-up: from starting the process to its first window exposed on the display, Brisko beside
// a bare Qt window of the same size started the same way, alternating, best of N each; and the
// resident memory of each at that moment and once the start has settled, 1.5 s later. Needs a display (run it under xvfb-run):
//
//   xvfb-run -a build-rel/bin/bench_startup build-rel/bin/Brisko build-rel/bin/bench_startup_bare_window [runs] [--text]
//
// With --text the baseline window shows one line of text, and so starts the system's font
// configuration as any window with text does; without it, the bare window starts none.
//
// Each Brisko run gets a fresh workspace (its own HOME and XDG folders), as a new user's first
// start; Brisko prints its phases with --startup-trace, and the phases of the fastest run are
// shown with the figures.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

struct Run {
    double ms = std::numeric_limits<double>::infinity(); // process start to "startup visible"
    double mb = 0;                                        // resident memory then
    double sinceMain = 0;                                 // the program's own clock then (from main)
    double cpu = 0;                                       // processor time used by then (all threads)
    long faults = 0;                                      // page faults by then
    double cpuAtMain = 0;                                 // processor time when main() began
    long faultsAtMain = 0;                                // page faults when main() began
    double settledMb = 0;                                 // resident memory 1.5 s after visible
    bool tlsLoaded = false;                               // the TLS library mapped by then
    QStringList phases;                                   // the program's own trace lines
};

// What the process holds once its start has settled, 1.5 s after its window was visible: its
// resident memory (VmRSS) and whether the TLS library is mapped. Linux only (/proc).
void readSettled(QProcess &process, Run &run)
{
    QThread::msleep(1500);
    const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
    QFile status(proc + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                run.settledMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    QFile maps(proc + QStringLiteral("maps"));
    if (maps.open(QIODevice::ReadOnly))
        run.tlsLoaded = maps.readAll().contains("libssl");
}

Run startOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    Run run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10'000))
        return run;
    QByteArray pending;
    static const QRegularExpression visible(QStringLiteral("^startup visible ([0-9.]+) ms, ([0-9.]+) MB, ([0-9.]+) ms CPU, ([0-9]+) page faults"));
    static const QRegularExpression atMain(QStringLiteral("^startup main [0-9.]+ ms, [0-9.]+ MB, ([0-9.]+) ms CPU, ([0-9]+) page faults"));
    while (clock.elapsed() < 30'000) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        pending += process.readAllStandardError();
        bool seen = false;
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
            if (!line.startsWith(QLatin1String("startup ")))
                continue;
            run.phases << line;
            if (const QRegularExpressionMatch m = atMain.match(line); m.hasMatch()) {
                run.cpuAtMain = m.captured(1).toDouble();
                run.faultsAtMain = m.captured(2).toLong();
            }
            if (const QRegularExpressionMatch m = visible.match(line); m.hasMatch()) {
                run.ms = double(clock.nsecsElapsed()) / 1e6;
                run.sinceMain = m.captured(1).toDouble();
                run.mb = m.captured(2).toDouble();
                run.cpu = m.captured(3).toDouble();
                run.faults = m.captured(4).toLong();
                seen = true;
            }
        }
        if (seen)
            break;
    }
    if (run.ms < std::numeric_limits<double>::infinity())
        readSettled(process, run);
    process.kill();
    process.waitForFinished(5000);
    // A killed process is still being torn down (its memory returned, its windows and connection
    // closed by the display server) when waitForFinished() returns, and that work slowed the next
    // start by 30-50 ms: the bare window, which followed Brisko's larger teardown, most. Each start
    // begins on a settled machine.
    QThread::msleep(300);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool text = args.removeAll(QStringLiteral("--text")) > 0;
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_startup <Brisko> <bench_startup_bare_window> [runs] [--text]\n");
        return 2;
    }
    const QString brisko = args[1];
    const QString bare = args[2];
    const QStringList bareArguments = text ? QStringList{QStringLiteral("--text")} : QStringList{};
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;

    std::printf("baseline (\"bare window\" below): %s\n", text ? "a window with one line of text" : "a bare window, no text");
    Run bestBrisko, bestBare;
    QList<double> allBrisko, allBare;
    QList<double> settledBrisko, settledBare, mainFaultsBrisko, mainFaultsBare;
    int tlsLoaded = 0;
    // The processor time to the first exposure, least of the runs: on a loaded machine the
    // wall-clock figures wait for the processor, this one much less.
    double leastCpuBrisko = std::numeric_limits<double>::infinity(), leastCpuBare = leastCpuBrisko;
    // The first window a freshly started display server shows comes up 30-50 ms sooner than any
    // later one, whichever program makes it (a bare window against itself: 86 ms first, 116-135 ms
    // after). One window is opened and not counted, so neither program's best is that first one.
    for (int i = -1; i < runs; ++i) {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        const Run b = startOnce(bare, bareArguments, env);
        if (i < 0)
            continue;
        const Run p = startOnce(brisko, {QStringLiteral("--startup-trace")}, env);
        // "before main": process start to main() (loading and relocating the libraries, static
        // initialisers), the rest of each figure is the program's own start-up; its processor
        // time and page faults are those each program printed as main() began.
        std::printf("run %d: bare window %.1f ms (%.1f before main: %.1f ms CPU, %ld faults; %.1f MB, %.1f ms CPU, %ld faults), "
                    "Brisko %.1f ms (%.1f before main: %.1f ms CPU, %ld faults; %.1f MB, %.1f ms CPU, %ld faults); "
                    "1.5 s later: bare window %.1f MB, Brisko %.1f MB%s\n",
                    i + 1, b.ms, b.ms - b.sinceMain, b.cpuAtMain, b.faultsAtMain, b.mb, b.cpu, b.faults, p.ms,
                    p.ms - p.sinceMain, p.cpuAtMain, p.faultsAtMain, p.mb, p.cpu, p.faults, b.settledMb, p.settledMb,
                    p.tlsLoaded ? " (TLS library loaded)" : "");
        allBare << b.ms;
        settledBare << b.settledMb;
        settledBrisko << p.settledMb;
        mainFaultsBare << double(b.faultsAtMain);
        mainFaultsBrisko << double(p.faultsAtMain);
        tlsLoaded += p.tlsLoaded ? 1 : 0;
        allBrisko << p.ms;
        leastCpuBare = std::min(leastCpuBare, b.cpu);
        leastCpuBrisko = std::min(leastCpuBrisko, p.cpu);
        if (b.ms < bestBare.ms)
            bestBare = b;
        if (p.ms < bestBrisko.ms)
            bestBrisko = p;
    }
    std::printf("\nbest of %d: bare window %.1f ms, %.1f MB; Brisko %.1f ms, %.1f MB; ratio %.2f\n", runs, bestBare.ms,
                bestBare.mb, bestBrisko.ms, bestBrisko.mb, bestBrisko.ms / bestBare.ms);
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        const qsizetype n = values.size();
        return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
    };
    std::printf("median of %d: bare window %.1f ms; Brisko %.1f ms; ratio %.2f\n", runs, median(allBare),
                median(allBrisko), median(allBrisko) / median(allBare));
    std::printf("least processor time to visible: bare window %.1f ms, Brisko %.1f ms; ratio %.2f\n", leastCpuBare,
                leastCpuBrisko, leastCpuBrisko / leastCpuBare);
    std::printf("resident 1.5 s after visible, least and median: bare window %.1f, %.1f MiB; Brisko %.1f, %.1f MiB "
                "(the TLS library loaded in %d of %d)\n",
                *std::min_element(settledBare.cbegin(), settledBare.cend()), median(settledBare),
                *std::min_element(settledBrisko.cbegin(), settledBrisko.cend()), median(settledBrisko), tlsLoaded, runs);
    std::printf("page faults before main, median: bare window %.0f, Brisko %.0f\n", median(mainFaultsBare),
                median(mainFaultsBrisko));
    std::printf("phases of the bare window's fastest run (ms since main):\n");
    for (const QString &line : bestBare.phases)
        std::printf("  %s\n", qPrintable(line));
    std::printf("phases of Brisko's fastest run (ms since main):\n");
    for (const QString &line : bestBrisko.phases)
        std::printf("  %s\n", qPrintable(line));
    return 0;
}
