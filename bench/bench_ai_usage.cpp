// "getAiUsageSummary" on an organisation whose agent answered 100 000 messages, read from the
// per-period counts, beside the same summary counted from every message (what it did before the
// counts were kept, and still does once for an organisation whose counts never started); and the
// cost the counting adds to writing one message.
#include "cloud/embedded_workspace.h"
#include "cloud/timestamp.h"
#include "server/function_registry.h"
#include "server/functions/ai_usage_counters.h"
#include "server/functions/settings_functions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Message i is a prompt when i is even and an answer when odd, so 100000 messages hold 50000
// answers.
constexpr int kMessages = 100000;
constexpr int kProjects = 5;
constexpr int kChatsPerProject = 20;

struct UsageWorkspace {
    // The flag picks the open options: the server's own when true, plain defaults when false. The
    // documents written below are the same either way, so the two kinds of workspace differ only
    // in those options.
    explicit UsageWorkspace(bool counted)
        : db(cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("db")),
                                          counted ? server::workspaceOpenOptions() : cloud::EmbeddedWorkspaceOptions()))
    {
        // summary() looks its handler up in this registry, so registration has to happen before
        // the first call.
        server::registerSettingsFunctions(registry);
        db->doc(QStringLiteral("organisations/o1")).setNow({{QStringLiteral("name"), QStringLiteral("Acme")}, {QStringLiteral("ownerId"), QStringLiteral("u1")},
                                                            {QStringLiteral("aiUsage"), QVariantMap{{QStringLiteral("monthlyRequests"), 500000}}}});
        // The member id joins organisation and user id, and the same u1 is the caller that
        // summary() presents.
        db->doc(QStringLiteral("organisation_members/o1_u1"))
            .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), QStringLiteral("u1")}, {QStringLiteral("role"), QStringLiteral("owner")}});
        for (int p = 0; p < kProjects; ++p)
            db->doc(QStringLiteral("projects/p%1").arg(p)).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}});
        for (int chat = 0; chat < kProjects * kChatsPerProject; ++chat)
            db->doc(chatPath(chat)).setNow({{QStringLiteral("title"), QStringLiteral("Chat %1").arg(chat)}});
    }

    // The remainder spreads chats evenly over the projects: chat 7 gives projects/p2/chats/c7,
    // since 7 % 5 is 2.
    static QString chatPath(int chat) { return QStringLiteral("projects/p%1/chats/c%2").arg(chat % kProjects).arg(chat); }

    // Half prompts, half answers, spread over the last 60 days.
    void seed(int messages)
    {
        // Read once, so that all messages are dated back from the same instant.
        const QDateTime now = QDateTime::currentDateTime();
        // Commits in groups of up to 500, the last one possibly shorter: 1200 messages would go
        // out as 500, 500 and 200.
        for (int first = 0; first < messages; first += 500) {
            cloud::WriteBatch batch = db->batch();
            for (int i = first; i < std::min(messages, first + 500); ++i) {
                const int chat = i % (kProjects * kChatsPerProject);
                const QString path = chatPath(chat) + QStringLiteral("/messages/m%1").arg(i);
                // Ages cycle through 0 to 1439 hours, so message 1441 is one hour old, like
                // message 1. The id comes from i alone, so seeding again overwrites the same
                // documents.
                batch.set(db->doc(path), message(i, now.addSecs(-qint64(i % (60 * 24)) * 3600)));
            }
            batch.commitNow();
        }
    }

    static QVariantMap message(int i, const QDateTime &at)
    {
        return {{QStringLiteral("role"), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")},
                {QStringLiteral("content"), QStringLiteral("Message %1 about the spring campaign").arg(i)},
                {QStringLiteral("status"), QStringLiteral("complete")},
                {QStringLiteral("timestamp"), QVariant::fromValue(cloud::Timestamp::fromDateTime(at))}};
    }

    QVariant summary()
    {
        // Calls the handler directly with a hand-built context, so the timing covers the
        // function's own work and no network transport.
        server::CallContext context;
        context.function = QStringLiteral("getAiUsageSummary");
        context.data = QVariantMap{{QStringLiteral("organisationId"), QStringLiteral("o1")}};
        context.firestore = db.get();
        context.caller = server::Caller{QStringLiteral("u1"), QStringLiteral("owner@example.com")};
        return registry.find(context.function)->handler(context);
    }

    // Declared before db because db's path is built from it. Members are destroyed in reverse, so
    // the database is closed before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db;
    server::FunctionRegistry registry;
};

// Both summary benchmarks share this workspace. Function statics build and seed it on the first
// call only, which matters because the library may call a benchmark function several times while
// choosing an iteration count.
UsageWorkspace &seeded()
{
    static UsageWorkspace ws(true);
    static const bool once = (ws.seed(kMessages), true);
    Q_UNUSED(once);
    return ws;
}

void BM_UsageSummary_Counted(benchmark::State &state)
{
    UsageWorkspace &ws = seeded();
    // Kept outside the loop so that a full count, if one is due, stays out of the timing.
    ws.summary(); // the first call starts the counts when needed
    QVariant summary;
    for (auto _ : state)
        benchmark::DoNotOptimize(summary = ws.summary());
    state.counters["messages"] = kMessages;
    // Message dates are relative to the run, so this number changes with the day of the month. A
    // result without the key shows as 0.
    state.counters["answered_this_month"] = summary.toMap().value(QStringLiteral("messagesSentThisMonth")).toDouble();
}
BENCHMARK(BM_UsageSummary_Counted)->Unit(benchmark::kMillisecond);

// Before: every message of the organisation read (forcing the one full count each time).
void BM_UsageSummary_FullCount(benchmark::State &state)
{
    UsageWorkspace &ws = seeded();
    const cloud::DocumentReference marker = ws.db->doc(QStringLiteral("organisations/o1/ai_usage/counting"));
    QVariant summary;
    for (auto _ : state) {
        // Removing the marker is setup, so the clock stops for it. It is repeated before each call
        // because a summary starts the counts again.
        state.PauseTiming();
        marker.removeNow();
        state.ResumeTiming();
        benchmark::DoNotOptimize(summary = ws.summary());
    }
    state.counters["messages"] = kMessages;
    state.counters["answered_this_month"] = summary.toMap().value(QStringLiteral("messagesSentThisMonth")).toDouble();
}
// The iteration count is fixed at three, since each one reads the whole organisation.
BENCHMARK(BM_UsageSummary_FullCount)->Unit(benchmark::kMillisecond)->Iterations(3);

// One answer written, with the counts kept (1) and without (0).
void BM_WriteOneMessage(benchmark::State &state)
{
    // Each call gets its own workspace, because the argument decides how it is opened; the seeding
    // stays untimed.
    UsageWorkspace ws(state.range(0) != 0);
    ws.seed(2000);
    const QDateTime now = QDateTime::currentDateTime();
    // Starting odd and stepping by 2 keeps each message an answer. The changing number with the w
    // prefix makes each write a new document, never a seeded one: w1000001, then w1000003.
    int i = 1000001;
    for (auto _ : state) {
        ws.db->doc(UsageWorkspace::chatPath(1) + QStringLiteral("/messages/w%1").arg(i)).setNow(UsageWorkspace::message(i, now));
        i += 2;
    }
}
BENCHMARK(BM_WriteOneMessage)->Arg(0)->Arg(1)->ArgName("counted")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark runs and alive until the last has finished, as Qt expects of
    // its application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
