// Sign-in cost at the full password-hash strength, a trivial server-function round trip over
// loopback next to a bare keep-alive HTTP echo (tests/loopback_http_server.h) measured in the same run, and 1 000 concurrent
// "trackEvents" calls (each a write to the embedded store), with and without 2 000 idle connections.
// Run: bench_auth_server --benchmark_repetitions=5 (medians are reported).

#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/analytics_functions.h"
#include "server/workspace_server.h"
#include "tests/loopback_http_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
const QString kEmail = QStringLiteral("bench@example.com");
const QString kPassword = QStringLiteral("bench-password");

void postAndWait(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &body)
{
    QNetworkReply *reply = network.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        qFatal("round trip failed: %s", reply->readAll().constData());
    reply->deleteLater();
}

// Connects a plain descriptor to the server on the loopback address; 0 when it connected (or, on
// a non-blocking descriptor, is connecting), otherwise the error.
int connectToLoopback(int fd, quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 || errno == EINPROGRESS)
        return 0;
    return errno;
}

void BM_SignInFullStrength(benchmark::State &state)
{
    QTemporaryDir dir;
    auto auth = cloud::openEmbeddedAuth(dir.path());
    QCoro::waitFor(auth->signUp(kEmail, kPassword));
    for (auto _ : state) {
        auth->signOut();
        benchmark::DoNotOptimize(QCoro::waitFor(auth->signIn(kEmail, kPassword)));
    }
}
BENCHMARK(BM_SignInFullStrength)->Unit(benchmark::kMillisecond)->Iterations(5)->ComputeStatistics(
    "median", [](const std::vector<double> &v) {
        auto sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    });

void BM_WorkspaceServerRoundTrip(benchmark::State &state)
{
    QTemporaryDir dir;
    cloud::EmbeddedAuthOptions options;
    options.passwordIterations = 1000; // the hash is not what this measures
    auto auth = cloud::openEmbeddedAuth(dir.path(), options);
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    server::WorkspaceServer server(*auth, *appCheck);
    server.add(QStringLiteral("ping"), [](const server::CallContext &call) { return call.data; });
    const QString origin = server.start();
    QCoro::waitFor(auth->signUp(kEmail, kPassword));

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/ping")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + QCoro::waitFor(auth->idToken()).toLatin1());
    request.setRawHeader("X-Firebase-AppCheck", QCoro::waitFor(appCheck->token()).toLatin1());
    for (auto _ : state)
        postAndWait(network, request, QByteArrayLiteral(R"({"data":{"n":1}})"));
}
BENCHMARK(BM_WorkspaceServerRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_BareHttpServerEcho(benchmark::State &state)
{
    LoopbackHttpServer server;
    server.answer = [](const LoopbackHttpServer::Request &request) -> std::optional<LoopbackHttpServer::Response> {
        return LoopbackHttpServer::Response{200, "application/json", request.body};
    };
    const quint16 port = server.listen();

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/echo").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (auto _ : state)
        postAndWait(network, request, QByteArrayLiteral(R"({"data":{"n":1}})"));
}
BENCHMARK(BM_BareHttpServerEcho)->Unit(benchmark::kMicrosecond);
// 1 000 "trackEvents" calls, each on its own connection, through the local server to the
// embedded store: the time until the last answer, and the first answer, the median and the 99th
// percentile of the time from a call's connection to its answer. Every call commits one write; commits that wait
// together share one sync to the disk. Arguments: how many calls are open at once (200, or all
// 1 000), how many idle connections (that never send a byte) are open meanwhile (the idle close
// is put off past the run so they stay open throughout), and how many whole requests the server
// takes in one turn of its event loop (0: all of them, as it did before it had that limit).
// The idle connections are plain descriptors that nothing in this process watches, as those of
// another program would be (`idle_here:0`), or sockets of this thread's event loop
// (`idle_here:1`, as the benchmark made them before), which then pay for them on every turn too.
void BM_ConcurrentTrackEvents(benchmark::State &state)
{
    constexpr int kCalls = 1000;
    const int openAtOnce = int(state.range(0));
    const int idleCount = int(state.range(1));
    const int perTurn = int(state.range(2)); // 0: every whole request at once (as before the limit)
    const bool idleHere = state.range(3) != 0;
    QTemporaryDir dir;
    cloud::EmbeddedAuthOptions options;
    options.passwordIterations = 1000;
    auto auth = cloud::openEmbeddedAuth(dir.path(), options);
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    auto firestore = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")));
    server::RequestLimits limits;
    limits.idleTimeout = std::chrono::minutes(10);
    limits.requestsPerTurn = perTurn == 0 ? std::numeric_limits<int>::max() : perTurn;
    server::WorkspaceServer server(*auth, *appCheck, limits);
    server.setFirestore(firestore.get());
    server::registerAnalyticsFunctions(server.registry());
    server.start();
    QCoro::waitFor(auth->signUp(kEmail, kPassword));
    const QByteArray token = QCoro::waitFor(auth->idToken()).toLatin1();
    const QByteArray body = QByteArrayLiteral(
        R"({"data":{"clientId":"bench","events":[{"name":"screen_view","params":{"screen":"home"},"timestampMicros":1}]}})");
    const QByteArray request = "POST /trackEvents HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port())
        + "\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    // Both ends of every connection are in this process.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t needed = rlim_t(2 * (idleCount + openAtOnce) + 256);
    if (files.rlim_cur < needed && files.rlim_max >= needed) {
        files.rlim_cur = needed;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    std::vector<pollfd> elsewhere; // connections of another program: nothing here watches them
    int idleConnected = 0;
    for (int i = 0; i < idleCount; ++i) {
        if (!idleHere) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0 || connectToLoopback(fd, server.port()) != 0)
                qFatal("idle connection %d failed: %s", i, std::strerror(errno));
            elsewhere.push_back(pollfd{fd, POLLOUT, 0});
            continue;
        }
        idle.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(idle.back().get(), &QTcpSocket::connected, [&idleConnected] { ++idleConnected; });
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    const auto elsewhereConnected = [&elsewhere] {
        ::poll(elsewhere.data(), nfds_t(elsewhere.size()), 0);
        return int(std::count_if(elsewhere.cbegin(), elsewhere.cend(),
                                 [](const pollfd &p) { return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP)) == 0; }));
    };
    while (idleConnected + (elsewhere.empty() ? 0 : elsewhereConnected()) < idleCount)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Until the server has taken every one of them (those past the listen backlog come later).
    QElapsedTimer settling;
    settling.start();
    while (server.waitingConnections() < idleCount && settling.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    std::vector<double> latencies;
    for (auto _ : state) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        QElapsedTimer clock;
        int answered = 0;
        int failed = 0;
        latencies.clear();
        QEventLoop loop;
        std::function<void()> call = [&] {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *raw = socket.get();
            const qint64 started = clock.nsecsElapsed();
            QObject::connect(raw, &QTcpSocket::connected, raw, [raw, &request] { raw->write(request); });
            QObject::connect(raw, &QTcpSocket::disconnected, raw, [&, raw, started] {
                if (!raw->readAll().startsWith("HTTP/1.1 200"))
                    ++failed;
                latencies.push_back(double(clock.nsecsElapsed() - started) / 1e6);
                if (++answered == kCalls)
                    loop.quit();
                else if (int(sockets.size()) < kCalls)
                    call();
            });
            raw->connectToHost(QHostAddress::LocalHost, server.port());
            sockets.push_back(std::move(socket));
        };
        clock.start();
        for (int i = 0; i < openAtOnce; ++i)
            call();
        loop.exec();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["first_ms"] = latencies.front();
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["failed"] = failed;
    }
    int idleOpen = 0;
    for (const auto &socket : idle)
        idleOpen += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    // One that the server closed reads as the end of the stream.
    for (const pollfd &p : elsewhere) {
        char byte = 0;
        const ssize_t got = ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        idleOpen += got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 1 : 0;
        ::close(p.fd);
    }
    state.counters["idle_still_open"] = idleOpen;
}
BENCHMARK(BM_ConcurrentTrackEvents)
    ->Args({200, 0, 32, 0})
    ->Args({1000, 0, 0, 0})
    ->Args({1000, 0, 32, 0})
    ->Args({1000, 2000, 32, 0})
    ->Args({1000, 2000, 32, 1})
    ->ArgNames({"open_at_once", "idle", "per_turn", "idle_here"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// 2 000 connections that each declare the largest body (about 31 MB) and send one byte of it,
// as a hostile local program would: the resident and the virtual memory the server takes for
// them, beside the budget of what it may hold (three such requests, which are set aside for the
// first three; the others are refused at once). They are plain descriptors of this process that
// nothing watches, as another program's would be.
void BM_SlowLargeDeclarations(benchmark::State &state)
{
    constexpr int kConnections = 2000;
    QTemporaryDir dir;
    cloud::EmbeddedAuthOptions options;
    options.passwordIterations = 1000;
    auto auth = cloud::openEmbeddedAuth(dir.path(), options);
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    server::RequestLimits limits;
    limits.idleTimeout = std::chrono::minutes(10);
    limits.connectionTimeout = std::chrono::minutes(10);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const rlim_t needed = rlim_t(2 * kConnections + 256);
    if (files.rlim_cur < needed && files.rlim_max >= needed) {
        files.rlim_cur = needed;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    for (auto _ : state) {
        server::WorkspaceServer server(*auth, *appCheck, limits);
        server.add(QStringLiteral("sink"), [](const server::CallContext &) { return QVariant(); },
                   server::FunctionRegistry::Access::Anyone);
        server.start();
        const QByteArray head = "POST /sink HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(server::kMaxRequestBodyBytes) + "\r\n\r\n{";
        const qint64 residentBefore = statusKiB("VmRSS:");
        const qint64 virtualBefore = statusKiB("VmSize:");
        QElapsedTimer clock;
        clock.start();
        std::vector<int> descriptors;
        for (int i = 0; i < kConnections; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || connectToLoopback(fd, server.port()) != 0)
                qFatal("connection %d failed: %s", i, std::strerror(errno));
            if (::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL) != head.size())
                qFatal("connection %d could not send", i);
            descriptors.push_back(fd);
            if (i % 64 == 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        // Until the server has read them all: those that fit set aside, the others answered.
        const qint64 declared = head.size() - 1 + server::kMaxRequestBodyBytes;
        const int fit = int(std::min<qint64>(kConnections, server::kMaxBufferedRequestBytes / declared));
        std::vector<pollfd> polled;
        for (const int fd : descriptors)
            polled.push_back(pollfd{fd, POLLIN, 0});
        const auto answered = [&polled] {
            ::poll(polled.data(), nfds_t(polled.size()), 0);
            return int(std::count_if(polled.cbegin(), polled.cend(), [](const pollfd &p) { return (p.revents & POLLIN) != 0; }));
        };
        while ((server.bufferedRequestBytes() < fit * declared || answered() < kConnections - fit) && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["resident_added_mb"] = double(statusKiB("VmRSS:") - residentBefore) / 1024.0;
        state.counters["virtual_added_mb"] = double(statusKiB("VmSize:") - virtualBefore) / 1024.0;
        state.counters["budget_mb"] = double(server::kMaxBufferedRequestBytes) / (1024.0 * 1024.0);
        state.counters["held_mb"] = double(server.bufferedRequestBytes()) / (1024.0 * 1024.0);
        state.counters["refused"] = answered();
        for (const int fd : descriptors)
            ::close(fd);
    }
}
BENCHMARK(BM_SlowLargeDeclarations)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// Bursts of nine 10 MB uploads at once (three bodies of the largest size fit the budget; these
// nine take about as much): the resident memory after the first, fourth and tenth burst, once it
// is answered and let go of, beside where it started, and what the C library's heaps hold then:
// in use, and free but kept. Argument 1 sets the C library as the program does at its start
// (process_memory: blocks of 1 MiB and more mapped alone); 0 leaves its defaults. mallopt lasts for
// the process, so run each in a process of its own (--benchmark_filter=BM_UploadBursts/0, /1).
void BM_UploadBursts(benchmark::State &state)
{
    if (state.range(0) == 1)
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024); // as process_memory::returnLargeBlocksToSystem()
    QTemporaryDir dir;
    cloud::EmbeddedAuthOptions options;
    options.passwordIterations = 1000;
    auto auth = cloud::openEmbeddedAuth(dir.path(), options);
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    const auto megabytes = [](size_t bytes) { return double(bytes) / (1024.0 * 1024.0); };
    for (auto _ : state) {
        server::WorkspaceServer server(*auth, *appCheck);
        server.add(QStringLiteral("sink"), [](const server::CallContext &call) { return QVariant(call.data.toString().size()); },
                   server::FunctionRegistry::Access::Anyone);
        server.start();
        QByteArray request;
        {
            const QByteArray body = "{\"data\":\"" + QByteArray(10'000'000, 'x') + "\"}";
            request = "POST /sink HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        }
        const qint64 residentBefore = statusKiB("VmRSS:");
        double peakAfter = 0;
        int served = 0;
        QElapsedTimer clock;
        clock.start();
        constexpr int kBursts = 10;
        for (int burst = 1; burst <= kBursts; ++burst) {
            std::vector<std::unique_ptr<QTcpSocket>> sockets;
            int answered = 0;
            for (int i = 0; i < 9; ++i) {
                sockets.push_back(std::make_unique<QTcpSocket>());
                QTcpSocket *raw = sockets.back().get();
                QObject::connect(raw, &QTcpSocket::connected, raw, [raw, &request] { raw->write(request); });
                QObject::connect(raw, &QTcpSocket::disconnected, raw, [raw, &answered, &served] {
                    served += raw->readAll().startsWith("HTTP/1.1 200") ? 1 : 0;
                    ++answered;
                });
                raw->connectToHost(QHostAddress::LocalHost, server.port());
            }
            while (answered < 9 && clock.elapsed() < 300000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            sockets.clear();
            while (server.bufferedRequestBytes() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            const double kept = double(statusKiB("VmRSS:") - residentBefore) / 1024.0;
            peakAfter = std::max(peakAfter, kept);
            if (burst == 1 || burst == 4 || burst == kBursts) {
                const struct mallinfo2 heap = mallinfo2();
                const std::string after = "_after_" + std::to_string(burst);
                state.counters["resident_kept_mb" + after] = kept;
                state.counters["heap_in_use_mb" + after] = megabytes(heap.uordblks + heap.hblkhd);
                state.counters["heap_free_kept_mb" + after] = megabytes(heap.fordblks);
            }
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["resident_kept_worst_mb"] = peakAfter;
        state.counters["served"] = served;
        // What a trim of every heap gives back now, beside what the server's own trims left.
        malloc_trim(0);
        state.counters["resident_kept_after_trim_mb"] = double(statusKiB("VmRSS:") - residentBefore) / 1024.0;
    }
}
BENCHMARK(BM_UploadBursts)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// Fifty 10 MB uploads at once on a loaded machine: busy threads keep every other core at work
// while fifty client threads, as another program's would, connect together and each write its
// whole request while reading what comes back. What the budget holds of them (`fit`: its size over
// one request's) is to be served, and each of the others refused with an answer it can read;
// `broken` counts uploads whose write failed (a reset) or that ended without a whole answer, and
// the medians of the refused ones tell when their answer came and how much they had sent by then.
// Argument: the busy threads (0: as many as the machine has cores, less one).
void BM_LoadedUploadBurst(benchmark::State &state)
{
    constexpr int kUploads = 50;
    QTemporaryDir dir;
    cloud::EmbeddedAuthOptions options;
    options.passwordIterations = 1000;
    auto auth = cloud::openEmbeddedAuth(dir.path(), options);
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    QByteArray request;
    {
        const QByteArray body = "{\"data\":\"" + QByteArray(10'000'000, 'x') + "\"}";
        request = "POST /sink HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    const int fit = int(server::kMaxBufferedRequestBytes / request.size());
    const int busyThreads = state.range(0) > 0 ? int(state.range(0)) : std::max(1, int(std::thread::hardware_concurrency()) - 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < busyThreads; ++i)
        busy.emplace_back([&stop] {
            volatile std::uint64_t spin = 0;
            while (!stop.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    int fewestServed = kUploads;
    for (auto _ : state) {
        server::WorkspaceServer server(*auth, *appCheck);
        server.add(QStringLiteral("sink"), [](const server::CallContext &call) { return QVariant(call.data.toString().size()); },
                   server::FunctionRegistry::Access::Anyone);
        server.start();
        const quint16 port = server.port();
        std::vector<QByteArray> answers(kUploads);
        std::vector<int> writeFailed(kUploads, 0);
        std::vector<double> answeredAfterMs(kUploads, 0);
        std::vector<qsizetype> sentAtAnswer(kUploads, 0);
        std::atomic<int> ended{0};
        std::vector<std::thread> clients;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kUploads; ++i)
            clients.emplace_back([&, i] {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd >= 0 && connectToLoopback(fd, port) == 0) {
                    // Writes and reads together, as a client that reads an early answer does.
                    qsizetype sent = 0;
                    for (;;) {
                        pollfd p{fd, short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
                        if (::poll(&p, 1, 60000) <= 0)
                            break;
                        if (p.revents & POLLIN) {
                            char buffer[4096];
                            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                            if (got <= 0)
                                break;
                            if (answers[size_t(i)].isEmpty()) {
                                answeredAfterMs[size_t(i)] = double(clock.nsecsElapsed()) / 1e6;
                                sentAtAnswer[size_t(i)] = sent;
                            }
                            answers[size_t(i)].append(buffer, qsizetype(got));
                        } else if (p.revents & POLLOUT) {
                            const ssize_t wrote = ::send(fd, request.constData() + sent, size_t(request.size() - sent),
                                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                            if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                                writeFailed[size_t(i)] = 1;
                                break;
                            }
                            sent += std::max<ssize_t>(wrote, 0);
                        } else {
                            break;
                        }
                    }
                }
                if (fd >= 0)
                    ::close(fd);
                ++ended;
            });
        while (ended < kUploads && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        for (std::thread &client : clients)
            client.join();
        const auto answered = [](const QByteArray &answer, const char *status) {
            return answer.startsWith(QByteArray(QByteArray("HTTP/1.1 ") + status)) && answer.contains("\r\n\r\n{");
        };
        int served = 0;
        int refused = 0;
        int broken = 0;
        std::vector<double> refusedAfterMs;
        std::vector<double> refusedAfterMb;
        for (int i = 0; i < kUploads; ++i) {
            const QByteArray &answer = answers[size_t(i)];
            served += answered(answer, "200") ? 1 : 0;
            refused += answered(answer, "503") ? 1 : 0;
            broken += writeFailed[size_t(i)] || !(answered(answer, "200") || answered(answer, "503")) ? 1 : 0;
            if (answered(answer, "503")) {
                refusedAfterMs.push_back(answeredAfterMs[size_t(i)]);
                refusedAfterMb.push_back(double(sentAtAnswer[size_t(i)]) / 1e6);
            }
        }
        const auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values.empty() ? 0.0 : values[values.size() / 2];
        };
        // When a refused upload had its answer, and how much of it had left the client by then.
        state.counters["refused_after_ms"] = median(refusedAfterMs);
        state.counters["refused_after_mb"] = median(refusedAfterMb);
        fewestServed = std::min(fewestServed, served);
        state.counters["fit"] = fit;
        state.counters["served"] = served;
        state.counters["refused"] = refused;
        state.counters["broken"] = broken;
        while (server.bufferedRequestBytes() > 0 && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["fewest_served"] = fewestServed;
    stop = true;
    for (std::thread &thread : busy)
        thread.join();
}
BENCHMARK(BM_LoadedUploadBurst)->Arg(0)->ArgName("busy")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
