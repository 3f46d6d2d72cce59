// A reply just under the functions transport's cap (31.9 MB of metric rows) read by the
// transport, beside the plain network client reading and parsing the same reply on the calling
// thread: the time to the result, the longest stall of the calling thread meanwhile, and the
// peak resident memory the call adds, as a multiple of the reply's size.
#include "bench/bench_support.h"
#include "cloud/last_holds.h"
#include "src/core/async/release_on_worker.h"
#include "src/core/firebase/callable_http_transport.h"
#include "src/core/firebase/http_exchange.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A peer on its own thread (plain blocking sockets): every request on a connection gets `reply`.
class ReplyPeer {
public:
    explicit ReplyPeer(QByteArray reply) : m_reply(std::move(reply))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ReplyPeer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/getMetrics").arg(m_port)); }

private:
    void serve()
    {
        while (!m_stop) {
            const int connection = ::accept(m_listen, nullptr, nullptr);
            if (connection < 0)
                return;
            std::thread([this, connection] { answer(connection); }).detach();
        }
    }
    void answer(int connection)
    {
        QByteArray buffer;
        char chunk[16384];
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                qsizetype length = 0;
                for (const QByteArray &line : buffer.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (buffer.size() >= end + 4 + length) {
                    buffer.remove(0, end + 4 + length);
                    for (qsizetype sent = 0; sent < m_reply.size();) {
                        const ssize_t n = ::send(connection, m_reply.constData() + sent, size_t(m_reply.size() - sent), MSG_NOSIGNAL);
                        if (n <= 0) {
                            ::close(connection);
                            return;
                        }
                        sent += n;
                    }
                    continue;
                }
            }
            const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, n);
        }
        ::close(connection);
    }

    QByteArray m_reply;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// {"result":{"rows":[...]}} of metric rows, as large as `bytes` allows.
QByteArray metricsBody(qsizetype bytes)
{
    QByteArray body = R"({"result":{"rows":[)";
    for (int i = 0;; ++i) {
        const QByteArray row = QStringLiteral(R"({"entityId":"%1","platform":"meta","level":"ad","date":"2026-12-%2",)"
                                              R"("spend":%3.45,"impressions":%4,"clicks":%5,"conversions":%6,)"
                                              R"("revenue":%7.5,"name":"Spring sale ad %1"})")
                                   .arg(120000000 + i).arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 997)
                                   .arg(40000 + i % 7919).arg(i % 613).arg(i % 17).arg(i % 1999)
                                   .toUtf8();
        if (body.size() + row.size() + 4 > bytes)
            break;
        if (i > 0)
            body += ',';
        body += row;
    }
    return body + "]}}";
}

QByteArray response(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The peak resident memory from now on (Linux: "5" resets the high-water mark).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Measured {
    double ms = 0;
    double longestStallMs = 0;
    double peakRatio = 0;
    qsizetype rows = 0;
};

// Runs `start` (which sets `done` when its result is in) with a 1 ms ticker on this thread.
template <typename Start>
Measured measure(qsizetype replyBytes, Start start)
{
    Measured m;
    const qint64 before = bench::residentKiB();
    resetPeak();
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    bench::StallWatch stalls;
    start(done, m.rows);
    bench::spinUntil([&] { return done; });
    m.longestStallMs = stalls.stopMs();
    m.ms = clock.nsecsElapsed() / 1e6;
    m.peakRatio = double(peakKiB() - before) * 1024.0 / double(replyBytes);
    return m;
}

const QByteArray &bigBody()
{
    static const QByteArray body = metricsBody(CallableHttpTransport::kMaxResponseBytes - 100 * 1024);
    return body;
}

void report(benchmark::State &state, const Measured &m)
{
    state.SetIterationTime(m.ms / 1e3);
    state.counters["longest_stall_ms"] = m.longestStallMs;
    state.counters["peak_x_reply"] = m.peakRatio;
    state.counters["rows"] = double(m.rows);
    state.counters["reply_mb"] = double(bigBody().size()) / 1e6;
}

void BM_LargeReply_Transport(benchmark::State &state)
{
    ReplyPeer peer(response(bigBody()));
    for (auto _ : state) {
        auto transport = std::make_unique<CallableHttpTransport>();
        QString code;
        const Measured m = measure(bigBody().size(), [&](bool &done, qsizetype &rows) {
            [](CallableHttpTransport &t, QUrl url, bool &done, qsizetype &rows, QString &code) -> QCoro::Task<> {
                try {
                    const QVariantMap noArguments;
                    const QVariant result = co_await t.call(url, noArguments, 120s); // the time-out is measured apart
                    rows = result.toMap().value(QStringLiteral("rows")).toList().size();
                    code = QStringLiteral("ok");
                } catch (const ServerFunctionError &e) {
                    code = e.code();
                    qWarning().noquote() << "the call failed:" << e.code() << e.what();
                }
                done = true;
            }(*transport, peer.url(), done, rows, code);
        });
        report(state, m);
        if (code != QStringLiteral("ok"))
            state.SkipWithError(qPrintable(QStringLiteral("the call failed: ") + code));
    }
}
BENCHMARK(BM_LargeReply_Transport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Before: the network client's reply read whole, then text, a JSON document and variants, all on
// the calling thread.
void BM_LargeReply_PlainClient(benchmark::State &state)
{
    ReplyPeer peer(response(bigBody()));
    for (auto _ : state) {
        QNetworkAccessManager client;
        const Measured m = measure(bigBody().size(), [&](bool &done, qsizetype &rows) {
            QNetworkRequest request(peer.url());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            QNetworkReply *reply = client.post(request, QByteArrayLiteral(R"({"data":{}})"));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &done, &rows] {
                const QString text = QString::fromUtf8(reply->readAll());
                const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
                const QVariant result = CallableHttpTransport::decode(document.object().value(QStringLiteral("result")));
                rows = result.toMap().value(QStringLiteral("rows")).toList().size();
                reply->deleteLater();
                done = true;
            });
        });
        report(state, m);
    }
}
BENCHMARK(BM_LargeReply_PlainClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same reply with a 300 ms time-out: when the call gives up.
void BM_LargeReply_TimeOut(benchmark::State &state)
{
    ReplyPeer peer(response(bigBody()));
    for (auto _ : state) {
        CallableHttpTransport transport;
        QString code;
        const Measured m = measure(bigBody().size(), [&](bool &done, qsizetype &) {
            [](CallableHttpTransport &t, QUrl url, bool &done, QString &code) -> QCoro::Task<> {
                try {
                    const QVariantMap noArguments;
                    co_await t.call(url, noArguments, 300ms);
                    code = QStringLiteral("ok");
                } catch (const ServerFunctionError &e) {
                    code = e.code();
                }
                done = true;
            }(transport, peer.url(), done, code);
        });
        report(state, m);
        state.counters["timed_out"] = code == QStringLiteral("deadline-exceeded") ? 1 : 0;
    }
}
BENCHMARK(BM_LargeReply_TimeOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// A reply of about 31 KB on the wire that inflates to 31 MB (a long array): the longest stall
// of the calling thread, with a long time-out (read to the end on a worker) and with a 1 s one
// (the call gives up then, whatever the worker still does).
QByteArray inflatingReply()
{
    QByteArray json = R"({"result":[)";
    while (json.size() < 31'000'000)
        json += "0,0,0,0,0,0,0,0,0,0,";
    json += "0]}";
    const QByteArray body = qCompress(json, 9).mid(4); // a zlib stream: the "deflate" coding
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: deflate\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The previous run's values are let go of before the next run starts: their pages going back to
// the system would otherwise be counted against the next call.
void waitForEarlierReleases()
{
    bench::spinUntil([] { return cloud::heldUntilLetGo() == 0; });
    QThreadPool::globalInstance()->waitForDone();
    releasePool().waitForDone();
}

void BM_InflatingReply(benchmark::State &state)
{
    static const QByteArray reply = inflatingReply();
    const auto timeout = std::chrono::milliseconds(state.range(0));
    ReplyPeer peer(reply);
    for (auto _ : state) {
        waitForEarlierReleases();
        CallableHttpTransport transport;
        QString code;
        const Measured m = measure(31'000'000, [&](bool &done, qsizetype &rows) {
            [](CallableHttpTransport &t, QUrl url, std::chrono::milliseconds timeout, bool &done, qsizetype &rows,
               QString &code) -> QCoro::Task<> {
                try {
                    const QVariantMap noArguments;
                    QVariant result = co_await t.call(url, noArguments, timeout);
                    rows = result.toList().size();
                    // 15.5 million values, let go of here as any caller does: the stall measured
                    // runs from the call to the result let go.
                    result = QVariant();
                    code = QStringLiteral("ok");
                } catch (const ServerFunctionError &e) {
                    code = e.code();
                }
                done = true;
            }(transport, peer.url(), timeout, done, rows, code);
        });
        report(state, m);
        state.counters["wire_kb"] = double(reply.size()) / 1e3;
        state.counters["timed_out"] = code == QStringLiteral("deadline-exceeded") ? 1 : 0;
    }
}
BENCHMARK(BM_InflatingReply)->Arg(120000)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The baseline beside it: a list of the same 15.5 million values, built on a worker as the
// reader builds it (growing as it goes), let go of on the calling thread without the transport's
// hold: what every caller of such a result paid before. The stall is the calling thread's, from
// letting go to its event loop turning again.
void BM_LargeListLetGoHere(benchmark::State &state)
{
    for (auto _ : state) {
        waitForEarlierReleases();
        QVariantList list = QtConcurrent::run([] {
                                QVariantList built;
                                for (int i = 0; i < 15'500'001; ++i)
                                    built.append(QVariant(qlonglong(0)));
                                return built;
                            }).takeResult();
        QElapsedTimer clock;
        clock.start();
        bench::StallWatch stalls;
        bool done = false;
        QTimer::singleShot(0, [&] {
            list = QVariantList();
            done = true;
        });
        bench::spinUntil([&] { return done; });
        const double stall = stalls.stopMs();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["longest_stall_ms"] = stall;
    }
}
BENCHMARK(BM_LargeListLetGoHere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Many calls at once through one transport, six connections to the peer: the time until every
// one has its small result, how many times a waiting call was woken, and the steps the waiting
// line took per call.
void BM_ConcurrentCalls(benchmark::State &state)
{
    const int calls = int(state.range(0));
    const QByteArray body = R"({"result":1})";
    ReplyPeer peer(response(body));
    for (auto _ : state) {
        CallableHttpTransport transport;
        const quint64 wakeupsBefore = HttpConnectionPool::forThisThread().wakeups();
        const quint64 stepsBefore = HttpConnectionPool::forThisThread().lineSteps();
        int finished = 0;
        int failed = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < calls; ++i) {
            [](CallableHttpTransport &t, QUrl url, int &finished, int &failed) -> QCoro::Task<> {
                const QVariantMap noData;
                try {
                    co_await t.call(url, noData, 120s);
                } catch (const ServerFunctionError &) {
                    ++failed;
                }
                ++finished;
            }(transport, peer.url(), finished, failed);
        }
        bench::spinUntil([&] { return finished == calls; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["wakeups"] = double(HttpConnectionPool::forThisThread().wakeups() - wakeupsBefore);
        state.counters["failed"] = failed;
        // Joins and leaves of the waiting line, per call: a constant, however many wait.
        state.counters["line_steps_per_call"] =
            double(HttpConnectionPool::forThisThread().lineSteps() - stepsBefore) / calls;
    }
}
BENCHMARK(BM_ConcurrentCalls)->Arg(200)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
