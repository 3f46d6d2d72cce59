// Sign-in cost at the full password-hash strength, and a trivial server-function round trip
// over loopback next to a bare QHttpServer echo measured in the same run.
// Run: bench_auth_server --benchmark_repetitions=5 (medians are reported).

#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "server/workspace_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
