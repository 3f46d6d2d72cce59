// Sign-in cost at the full password-hash strength, a trivial server-function round trip over
// loopback next to a bare QHttpServer echo measured in the same run, and 1 000 concurrent
// "trackEvents" calls (each a write to the embedded store), with and without 2 000 idle connections.
// Run: bench_auth_server --benchmark_repetitions=5 (medians are reported).

#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/analytics_functions.h"
#include "server/workspace_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <vector>

#include <sys/resource.h>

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
    QHttpServer server;
    server.route(QStringLiteral("/echo"), QHttpServerRequest::Method::Post,
                 [](const QHttpServerRequest &request) { return QHttpServerResponse("application/json", request.body()); });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/echo").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    for (auto _ : state)
        postAndWait(network, request, QByteArrayLiteral(R"({"data":{"n":1}})"));
}
BENCHMARK(BM_BareHttpServerEcho)->Unit(benchmark::kMicrosecond);
// 1 000 "trackEvents" calls, each on its own connection, through the local server to the
// embedded store: the time until the last answer and the median and 99th percentile of the time
// from a call's connection to its answer. Every call commits one write; commits that wait
// together share one sync to the disk. Arguments: how many calls are open at once (200, or all
// 1 000), how many idle connections (that never send a byte) are open meanwhile (the idle close
// is put off past the run so they stay open throughout), and how many whole requests the server
// takes in one turn of its event loop (0: all of them, as it did before it had that limit).
void BM_ConcurrentTrackEvents(benchmark::State &state)
{
    constexpr int kCalls = 1000;
    const int openAtOnce = int(state.range(0));
    const int idleCount = int(state.range(1));
    const int perTurn = int(state.range(2)); // 0: every whole request at once (as before the limit)
    QTemporaryDir dir;
    cloud::EmbeddedAuthOptions options;
    options.passwordIterations = 1000;
    auto auth = cloud::openEmbeddedAuth(dir.path(), options);
    auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    auto firestore = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")));
    server::RequestLimits limits;
    limits.idleTimeout = std::chrono::minutes(10);
    if (perTurn == 0)
        limits.requestsPerTurn = std::numeric_limits<int>::max();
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
    int idleConnected = 0;
    for (int i = 0; i < idleCount; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(idle.back().get(), &QTcpSocket::connected, [&idleConnected] { ++idleConnected; });
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    while (idleConnected < idleCount)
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
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["failed"] = failed;
    }
    int idleOpen = 0;
    for (const auto &socket : idle)
        idleOpen += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    state.counters["idle_still_open"] = idleOpen;
}
BENCHMARK(BM_ConcurrentTrackEvents)
    ->Args({200, 0, 32})
    ->Args({1000, 0, 0})
    ->Args({1000, 0, 32})
    ->Args({1000, 2000, 32})
    ->ArgNames({"open_at_once", "idle", "per_turn"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
