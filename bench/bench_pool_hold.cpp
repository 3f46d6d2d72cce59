// How long a frame's large fill holds the window's thread while long jobs of the program run, with
// the jobs on Qt's shared pool (QtConcurrent::run given no pool, as the program's workers once
// ran) and on the program's own compute pool (cloud/work_pools.h, where they run now).
//
// Qt's raster engine splits a large fill over the shared pool and waits for the parts: with that
// pool's threads busy, the frame waits for the jobs. Each round starts as many jobs as the shared
// pool has threads (each a password hash at the sign-in's full strength, about a fifth of a
// second), paints 1440p frames on this thread at 60 Hz until they end, and gives the longest frame and the
// median; the rounds alternate the two pools, and an idle round (no jobs) comes first.
//
//   taskset -c 4,5 build-release/bin/bench_pool_hold [rounds]
//
// --sign-in [rounds] runs the program's own path instead: as many embedded sign-ins at once (each
// checks a password on the pool its library picks), frames painted at 60 Hz on the event loop.
// Run it over another build's libraries (LD_LIBRARY_PATH=<that build>/bin) for the pool it used.
#include "cloud/auth_password.h"
#include "cloud/embedded_auth.h"
#include "cloud/work_pools.h"

#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QCoroTask>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

cloud::auth_password::Hash longJob()
{
    auto hash = cloud::auth_password::hash(QStringLiteral("correct horse battery staple"));
    cloud::auth_password::releaseThreadState();
    return hash;
}

struct Round {
    double longest = 0;
    double median = 0;
    int frames = 0;
    double jobs = 0;
};

// A round's figures: its frames' longest and median, and how long its jobs ran.
Round roundOf(Clock::time_point start, std::vector<double> &frames)
{
    Round round;
    round.jobs = msSince(start);
    round.frames = int(frames.size());
    std::sort(frames.begin(), frames.end());
    round.longest = frames.back();
    round.median = frames[frames.size() / 2];
    return round;
}

// One frame: a translucent fill over the whole picture, which the engine blends in parallel parts.
double paintFrame(QImage &frame, int n)
{
    const Clock::time_point start = Clock::now();
    QPainter painter(&frame);
    painter.fillRect(frame.rect(), QColor(20 + n % 200, 80, 160, 128));
    painter.end();
    return msSince(start);
}

Round runRound(const char *where, QImage &frame)
{
    QList<QFuture<cloud::auth_password::Hash>> jobs;
    const int count = QThreadPool::globalInstance()->maxThreadCount();
    const Clock::time_point start = Clock::now();
    if (qstrcmp(where, "shared") == 0) {
        for (int i = 0; i < count; ++i)
            jobs << QtConcurrent::run(longJob);
    } else if (qstrcmp(where, "own") == 0) {
        for (int i = 0; i < count; ++i)
            jobs << QtConcurrent::run(&cloud::computePool(), longJob);
    }
    const auto running = [&] { return std::any_of(jobs.cbegin(), jobs.cend(), [](const auto &job) { return !job.isFinished(); }); };
    std::vector<double> frames;
    // A frame every 16.7 ms, as at 60 Hz; a frame that runs late is followed at once. Idle: twenty.
    for (Clock::time_point next = Clock::now(); jobs.isEmpty() ? frames.size() < 20 : running();) {
        std::this_thread::sleep_until(next);
        frames.push_back(paintFrame(frame, int(frames.size())));
        next = std::max(next + std::chrono::microseconds(16'667), Clock::now());
    }
    for (auto &job : jobs)
        job.waitForFinished();
    return roundOf(start, frames);
}

Round signInRound(cloud::EmbeddedAuth &auth, const QStringList &emails, QImage &frame)
{
    const Clock::time_point start = Clock::now();
    int pending = int(emails.size());
    std::vector<QCoro::Task<>> signIns;
    for (const QString &email : emails)
        signIns.push_back([](cloud::EmbeddedAuth &auth, QString email, int &pending) -> QCoro::Task<> {
            try {
                co_await auth.signIn(email, QStringLiteral("correct horse battery staple"));
            } catch (...) {
                std::printf("a sign-in failed\n");
            }
            --pending;
        }(auth, email, pending));
    std::vector<double> frames;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (pending == 0)
            return loop.quit();
        frames.push_back(paintFrame(frame, int(frames.size())));
    });
    tick.start(16);
    frames.push_back(paintFrame(frame, 0));
    loop.exec();
    return roundOf(start, frames);
}

int signIns(int rounds, QImage &frame)
{
    QTemporaryDir dir;
    auto auth = cloud::openEmbeddedAuth(dir.path());
    QStringList emails;
    for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i) {
        emails << QStringLiteral("user%1@example.com").arg(i);
        bool done = false;
        [](cloud::EmbeddedAuth &auth, QString email, bool &done) -> QCoro::Task<> {
            co_await auth.signUp(email, QStringLiteral("correct horse battery staple"));
            done = true;
        }(*auth, emails.last(), done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        auth->signOut();
    }
    std::printf("sign-ins at once %d\n%-7s %6s %10s %10s %9s\n", int(emails.size()), "", "frames", "median ms", "longest ms", "jobs ms");
    for (int i = 0; i < rounds; ++i) {
        const Round r = signInRound(*auth, emails, frame);
        std::printf("%-7s %6d %10.1f %10.1f %9.0f\n", "sign-in", r.frames, r.median, r.longest, r.jobs);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool signIn = argc > 1 && qstrcmp(argv[1], "--sign-in") == 0;
    const int at = signIn ? 2 : 1;
    const int rounds = argc > at ? std::max(1, atoi(argv[at])) : 5;
    QImage frame(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    if (signIn)
        return signIns(rounds, frame);
    longJob(); // the crypto library loaded before the first round
    std::printf("shared pool threads %d, compute pool threads %d\n", QThreadPool::globalInstance()->maxThreadCount(),
                cloud::computePool().maxThreadCount());
    std::printf("%-7s %6s %10s %10s %9s\n", "jobs on", "frames", "median ms", "longest ms", "jobs ms");
    const auto print = [](const char *where, const Round &r) {
        std::printf("%-7s %6d %10.1f %10.1f %9.0f\n", where, r.frames, r.median, r.longest, r.jobs);
        std::fflush(stdout);
    };
    print("none", runRound("none", frame));
    for (int i = 0; i < rounds; ++i) {
        print("shared", runRound("shared", frame));
        print("own", runRound("own", frame));
    }
    return 0;
}
