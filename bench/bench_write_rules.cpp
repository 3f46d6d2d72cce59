// The workspace's rules on the program's database handle, in one run:
//   - a 500-document batch (prompts of members into one chat) through the rules-checked handle
//     against the same batch through the server's unchecked handle (goal <= 1.1x), and the rules'
//     own share of it;
//   - the rule check of a single message write (goal <= 20 us).
// Run it by hand: bench_write_rules (an optimised build).

#include "server/functions/workspace_rules.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "cloud/field_value.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<cloud::EmbeddedAuth> auth;
    std::unique_ptr<cloud::Firestore> serverDb;
    std::unique_ptr<cloud::Firestore> db;
    QString uid;

    Workspace()
    {
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        auth = cloud::openEmbeddedAuth(dir.path(), options);
        serverDb = cloud::openEmbeddedWorkspace(dir.filePath(s("db")));
        uid = QCoro::waitFor(auth->signUp(s("member@example.com"), s("secret123"))).uid;
        serverDb->doc(s("organisations/o1")).setNow({{s("name"), s("Acme Agency")}, {s("ownerId"), uid}});
        serverDb->doc(s("organisation_members/o1_") + uid).setNow({{s("organisationId"), s("o1")}, {s("userId"), uid}, {s("role"), s("owner")}});
        serverDb->doc(s("projects/p1")).setNow({{s("organisationId"), s("o1")}, {s("name"), s("Northwind")}});
        serverDb->doc(s("projects/p1/chats/c1")).setNow({{s("title"), s("Spend review")}});
        db = std::make_unique<cloud::Firestore>(server::rulesCheckedBackend(*serverDb, *auth));
    }
};

QVariantMap prompt(int i)
{
    return {{s("role"), s("user")},
            {s("content"), s("Prompt number %1: how did spend and ROAS move across Meta and Google last week?").arg(i)},
            {s("status"), s("complete")},
            {s("timestamp"), cloud::FieldValue::serverTimestamp()}};
}

void commitBatch(cloud::Firestore &db, const QString &prefix)
{
    cloud::WriteBatch batch = db.batch();
    const cloud::CollectionReference messages = db.collection(s("projects/p1/chats/c1/messages"));
    for (int i = 0; i < 500; ++i)
        batch.set(messages.doc(prefix + QString::number(i)), prompt(i));
    batch.commitNow();
}

double batchRatio = 0;

// Alternates the two handles on the same workspace so that its growth weighs on both alike.
void BM_Batch500(benchmark::State &state)
{
    Workspace ws;
    qint64 unchecked = 0;
    qint64 checked = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        commitBatch(*ws.serverDb, s("u%1_").arg(round));
        unchecked += timer.nsecsElapsed();
        timer.restart();
        commitBatch(*ws.db, s("c%1_").arg(round));
        checked += timer.nsecsElapsed();
        ++round;
        state.SetIterationTime(double(checked) / 1e9 / round);
    }
    state.counters["unchecked_ms"] = double(unchecked) / 1e6 / round;
    state.counters["checked_ms"] = double(checked) / 1e6 / round;
    state.counters["ratio"] = double(checked) / double(unchecked);
    batchRatio = double(checked) / double(unchecked);
}
BENCHMARK(BM_Batch500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The rules alone on the same 500 writes (the caller checked once per commit).
void BM_Batch500RulesOnly(benchmark::State &state)
{
    Workspace ws;
    const server::WriteRules rules = server::workspaceWriteRules();
    QList<cloud::Write> writes;
    for (int i = 0; i < 500; ++i) {
        cloud::Write write;
        write.document = {s("projects"), s("p1"), s("chats"), s("c1"), s("messages"), s("m%1").arg(i)};
        write.data = prompt(i);
        writes << write;
    }
    for (auto _ : state)
        rules.check(*ws.serverDb, server::verifiedCaller(*ws.auth), writes);
}
BENCHMARK(BM_Batch500RulesOnly)->Unit(benchmark::kMillisecond);

void BM_MessageRuleCheck(benchmark::State &state)
{
    Workspace ws;
    const server::WriteRules rules = server::workspaceWriteRules();
    cloud::Write write;
    write.document = {s("projects"), s("p1"), s("chats"), s("c1"), s("messages"), s("m1")};
    write.data = prompt(1);
    const QList<cloud::Write> writes{write};
    for (auto _ : state)
        rules.check(*ws.serverDb, server::verifiedCaller(*ws.auth), writes);
}
BENCHMARK(BM_MessageRuleCheck)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (batchRatio > 0)
        std::printf("\n500-document batch, rules-checked against unchecked: %.3fx (goal <= 1.1x)\n", batchRatio);
    return 0;
}
