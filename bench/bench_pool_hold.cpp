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
#include "cloud/auth_password.h"
#include "cloud/work_pools.h"

#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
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
    Round round;
    round.jobs = msSince(start);
    round.frames = int(frames.size());
    std::sort(frames.begin(), frames.end());
    round.longest = frames.back();
    round.median = frames[frames.size() / 2];
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QImage frame(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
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
