// The agent conversation's live lists under load: a long chat opened from its message stream,
// and the client rail following every chat of many projects.
#include "bench/bench_support.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/agent/controllers/chat_rail_controller.h"
#include "src/features/agent/services/chat_service.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
// Members are built in declaration order and destroyed in reverse, so the order matters: the
// folder exists before the store and the sign-in open the same "ws" path in it and outlives both,
// and fb comes last because it is built from the three members above it.
struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")));
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
};

using bench::residentKiB;
using bench::spinUntil;

// Odd numbers give assistant messages and even ones user messages; each timestamp is i
// milliseconds after a fixed base, so time order equals index order.
QVariantMap message(int i)
{
    return {{QStringLiteral("role"), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")},
            {QStringLiteral("status"), QStringLiteral("complete")},
            {QStringLiteral("content"), QStringLiteral("Spend on Meta rose 12% week over week; the best ad set is Trail running. ").repeated(4)},
            {QStringLiteral("timestamp"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000 + i))},
            {QStringLiteral("inputTokens"), 1200}, {QStringLiteral("outputTokens"), 300}};
}

// From opening the message stream of a 2 000-message chat to the first complete list.
void BM_OpenLongChat(benchmark::State &state)
{
    Workspace ws;
    const int count = int(state.range(0));
    cloud::WriteBatch batch = ws.db->batch();
    // Ids are padded to five digits (42 becomes m00042), so sorting them as text gives the same
    // order as the timestamps.
    for (int i = 0; i < count; ++i)
        batch.set(ws.fb.messages(QStringLiteral("p"), QStringLiteral("c")).doc(QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'))), message(i));
    batch.commitNow();
    ChatService chats(ws.fb);
    for (auto _ : state) {
        // -1 means nothing has been delivered yet, so even an empty first list ends the wait and
        // then fails the count check. It is declared before the subscription whose callback writes
        // to it, so it outlives that subscription.
        qsizetype received = -1;
        auto sub = chats.watchMessages(QStringLiteral("p"), QStringLiteral("c"),
                                       [&received](const QList<Message> &m) { received = m.size(); }, {});
        spinUntil([&] { return received >= 0; });
        if (received != count)
            state.SkipWithError("incomplete list");
    }
}
BENCHMARK(BM_OpenLongChat)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rail following projects × chats (50 × 40 in full): memory of the subscriptions, and the
// time from writing a new message into one chat to the rail's notification with its new state.
void BM_RailNewMessage(benchmark::State &state)
{
    Workspace ws;
    const int projects = int(state.range(0)), chatsPerProject = int(state.range(1));
    // Chat ids are unique across projects, as generated ids are.
    auto chatId = [](int p, int c) { return QStringLiteral("p%1c%2").arg(p).arg(c); };
    // For 50 × 40 the last chat is p49c39 and the target is p25c20, in the middle of both ranges.
    const QString lastProject = QStringLiteral("p%1").arg(projects - 1), lastChat = chatId(projects - 1, chatsPerProject - 1);
    const QString target = QStringLiteral("p%1").arg(projects / 2), targetChat = chatId(projects / 2, chatsPerProject / 2);
    cloud::WriteBatch batch = ws.db->batch();
    for (int p = 0; p < projects; ++p) {
        for (int c = 0; c < chatsPerProject; ++c) {
            const QString project = QStringLiteral("p%1").arg(p), chat = chatId(p, c);
            batch.set(ws.fb.chats(project).doc(chat), {{QStringLiteral("title"), chat},
                                                        {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000 + c))}});
            // One message per chat gives the rail some activity to report, which the wait before
            // the memory reading depends on.
            batch.set(ws.fb.messages(project, chat).doc(QStringLiteral("m0")), message(1));
        }
    }
    batch.commitNow();

    ChatService chats(ws.fb);
    // Read after seeding, so the memory of writing the data is not counted as the rail's.
    const qint64 before = residentKiB();
    ChatRailController rail(chats, QStringLiteral("u1"));
    for (int p = 0; p < projects; ++p)
        rail.chatsFor(QStringLiteral("p%1").arg(p));
    // Every project's list must have arrived, because the loop below dereferences each result.
    spinUntil([&] {
        for (int p = 0; p < projects; ++p)
            if (!rail.chatsFor(QStringLiteral("p%1").arg(p)))
                return false;
        return true;
    });
    for (int p = 0; p < projects; ++p)
        for (const Chat &chat : *rail.chatsFor(QStringLiteral("p%1").arg(p)))
            rail.activityFor(QStringLiteral("p%1").arg(p), chat.id);
    spinUntil([&] { return !rail.activityFor(lastProject, lastChat).isEmpty(); });
    state.counters["subscribed_KiB"] = double(residentKiB() - before);

    int n = 0;
    for (auto _ : state) {
        // The counter lives outside the timed loop, so each round writes a new id (n000001,
        // n000002) and the wait cannot be met by the previous round's message.
        const QString id = QStringLiteral("n%1").arg(++n, 6, 10, QLatin1Char('0'));
        QVariantMap data = message(1);
        data.insert(QStringLiteral("status"), QStringLiteral("running"));
        // Later than every seeded timestamp, which makes this the chat's newest message.
        data.insert(QStringLiteral("timestamp"), QVariant::fromValue(cloud::Timestamp::fromMillis(1800000000000 + n)));
        ws.fb.messages(target, targetChat).doc(id).setNow(data);
        spinUntil([&] { return rail.activityFor(target, targetChat).messageId == id; });
    }
}
// 200 chats beside 2000; the fixed count means the target chat grows by just five messages per
// run.
BENCHMARK(BM_RailNewMessage)->Args({5, 40})->Args({50, 40})->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char **argv)
{
    // Qt's event processing needs the application object, so it is created before any benchmark
    // runs and outlives them all.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
