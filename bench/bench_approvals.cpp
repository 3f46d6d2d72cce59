// Approving proposals: the approvals rail with 50 pending actions (a delivery of the queue to the
// painted rail, a second delivery that changes every action, one action's new lifecycle to its
// repaint, a scroll frame through the whole queue), the research panel's 500 painted rows
// scrolled beside a QListView of the same rows, a messages snapshot the shelf ignores, and the
// memory of a chat turn holding 20 proposals.
#include "bench/bench_support.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/features/agent/widgets/composer_action_shelf.h"
#include "src/features/campaigns/screens/campaign_approvals_rail.h"
#include "src/features/campaigns/services/campaign_action_service.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")));
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
};

QVariantMap actionData(int i, const QString &lifecycle = QStringLiteral("awaiting_approval"))
{
    return {{QStringLiteral("tool"), i % 3 == 0 ? QStringLiteral("marketing.createCampaign") : QStringLiteral("marketing.updateBudget")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QStringLiteral("Raise the daily budget of campaign %1").arg(i)},
            {QStringLiteral("lifecycle"), lifecycle},
            {QStringLiteral("confidenceLabel"), QStringLiteral("High confidence")},
            {QStringLiteral("entityName"), QStringLiteral("Campaign %1").arg(i)},
            {QStringLiteral("reversible"), true},
            {QStringLiteral("accountOptions"),
             QVariantList{QVariantMap{{QStringLiteral("accountId"), QStringLiteral("act_1029384756")}, {QStringLiteral("accountName"), QStringLiteral("EU")}},
                          QVariantMap{{QStringLiteral("accountId"), QStringLiteral("act_5647382910")}, {QStringLiteral("accountName"), QStringLiteral("US")}}}},
            {QStringLiteral("diff"),
             QVariantList{QVariantMap{{QStringLiteral("label"), QStringLiteral("Current daily budget")}, {QStringLiteral("value"), QStringLiteral("$40")}},
                          QVariantMap{{QStringLiteral("label"), QStringLiteral("New daily budget")}, {QStringLiteral("value"), QStringLiteral("$50")},
                                      {QStringLiteral("isAddition"), true}},
                          QVariantMap{{QStringLiteral("label"), QStringLiteral("Ad set — Runners")},
                                      {QStringLiteral("value"), QStringLiteral("Interests: running, yoga · Age: 25-44")},
                                      {QStringLiteral("isAddition"), true}}}},
            {QStringLiteral("args"), QVariantMap{{QStringLiteral("budgetAmount"), 50}, {QStringLiteral("name"), QStringLiteral("Campaign %1").arg(i)}}}};
}

QList<AgentAction> pendingActions(int n)
{
    QList<AgentAction> out;
    for (int i = 0; i < n; ++i)
        out << AgentAction::fromMap(QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0')), actionData(i));
    return out;
}

ApprovalsRailDeps railDeps(CampaignActionService &actions)
{
    return {actions, [] { return std::optional<QString>(); }, [] {}, {}, {}};
}

// Lets the rail's own stream deliver the workspace's (empty) queue first, so that no later
// delivery replaces the list a benchmark hands it.
void settleStream(const CampaignApprovalsRail &)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What the event loop does between a delivery and the paint: the layouts and the queued shows.
void paintNow(QWidget &rail)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    rail.repaint();
}

// From a delivery of 50 pending actions to the painted rail, laid out.
void BM_RailDelivery(benchmark::State &state)
{
    Workspace ws;
    CampaignActionService actions(ws.fb);
    const QList<AgentAction> list = pendingActions(50);
    for (auto _ : state) {
        CampaignApprovalsRail rail(railDeps(actions), QStringLiteral("p"));
        rail.resize(420, 900);
        rail.show();
        settleStream(rail);
        QElapsedTimer timer;
        timer.start();
        rail.applyActions(list);
        paintNow(rail);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (rail.shownIds().size() != list.size())
            state.SkipWithError("the rail lost the delivered list");
    }
    state.counters["resident_KiB"] = double(bench::residentKiB());
}
BENCHMARK(BM_RailDelivery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The next delivery after the first: one action decided, one new at the top, every other one's
// record changed (a new budget line), to the painted rail.
void BM_RailSecondDelivery(benchmark::State &state)
{
    Workspace ws;
    CampaignActionService actions(ws.fb);
    const QList<AgentAction> first = pendingActions(51);
    QList<AgentAction> second = first;
    second.removeAt(7);
    second.prepend(AgentAction::fromMap(QStringLiteral("new"), actionData(99)));
    for (AgentAction &action : second)
        action.diff[1].value = QStringLiteral("$55");
    const QList<AgentAction> initial = first.mid(0, 50);
    for (auto _ : state) {
        CampaignApprovalsRail rail(railDeps(actions), QStringLiteral("p"));
        rail.resize(420, 900);
        rail.show();
        settleStream(rail);
        rail.applyActions(initial);
        paintNow(rail);
        QElapsedTimer timer;
        timer.start();
        rail.applyActions(second);
        paintNow(rail);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (rail.shownIds().size() != second.size())
            state.SkipWithError("the rail lost the delivered list");
    }
}
BENCHMARK(BM_RailSecondDelivery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A wheel step down the 50-action rail, from its top to its end: scroll and repaint (the cards
// coming into view are built on the way), the event loop running between the steps.
void BM_RailScroll(benchmark::State &state)
{
    Workspace ws;
    CampaignActionService actions(ws.fb);
    const QList<AgentAction> list = pendingActions(50);
    std::unique_ptr<CampaignApprovalsRail> rail;
    QScrollBar *bar = nullptr;
    for (auto _ : state) {
        if (!rail || bar->value() >= bar->maximum()) {
            state.PauseTiming();
            rail = std::make_unique<CampaignApprovalsRail>(railDeps(actions), QStringLiteral("p"));
            rail->resize(420, 900);
            rail->show();
            settleStream(*rail);
            rail->applyActions(list);
            paintNow(*rail);
            bar = rail->findChild<QScrollArea *>()->verticalScrollBar();
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + 120);
        paintNow(*rail);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // A wheel's steps come with the event loop idle in between.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RailScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// One of the 50 actions moves to executing (and back): from the delivery to the repaint.
void BM_RailLifecycle(benchmark::State &state)
{
    Workspace ws;
    CampaignActionService actions(ws.fb);
    QList<AgentAction> list = pendingActions(50);
    CampaignApprovalsRail rail(railDeps(actions), QStringLiteral("p"));
    rail.resize(420, 900);
    rail.show();
    settleStream(rail);
    rail.applyActions(list);
    QCoreApplication::processEvents();
    bool executing = false;
    for (auto _ : state) {
        executing = !executing;
        list[1].lifecycle = executing ? ActionLifecycle::executing : ActionLifecycle::awaitingApproval;
        QElapsedTimer timer;
        timer.start();
        rail.applyActions(list);
        paintNow(rail);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_RailLifecycle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

AudienceResearchArtifact research(int rows)
{
    QVariantList results;
    for (int i = 0; i < rows; ++i)
        results << QVariantMap{{QStringLiteral("id"), QStringLiteral("6003%1").arg(i, 6, 10, QLatin1Char('0'))},
                               {QStringLiteral("name"), QStringLiteral("Interest number %1 for trail runners").arg(i)},
                               {QStringLiteral("audienceSizeLower"), 1000 * i}, {QStringLiteral("audienceSizeUpper"), 1500 * i}};
    return AudienceResearchArtifact::fromMap(QStringLiteral("r"), {{QStringLiteral("platform"), QStringLiteral("meta")},
                                                                   {QStringLiteral("query"), QStringLiteral("trail")},
                                                                   {QStringLiteral("results"), results}});
}

// One frame of scrolling the 500-row research panel by a wheel step: scroll and repaint.
void BM_ResearchScroll(benchmark::State &state)
{
    AudienceResearchPanel panel(research(500), {}, {});
    panel.resize(560, 420);
    panel.show();
    QCoreApplication::processEvents();
    QScrollArea *scroll = panel.findChild<QScrollArea *>();
    QScrollBar *bar = scroll->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue((step += 120) % bar->maximum());
        scroll->viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ResearchScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// The same 500 rows in a plain QListView, scrolled the same way.
void BM_ListViewScroll(benchmark::State &state)
{
    QStringList rows;
    const AudienceResearchArtifact a = research(500);
    for (const AudienceResearchRow &row : a.results)
        rows << row.name + QStringLiteral("   ") + row.metricLabel();
    QStringListModel model(rows);
    QListView view;
    view.setModel(&model);
    view.resize(530, 230);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar *bar = view.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue((step += 4) % std::max(1, bar->maximum()));
        view.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ListViewScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// A messages snapshot whose changes the shelf does not follow (a reply's text): no rebuild.
void BM_ShelfIgnoredSnapshot(benchmark::State &state)
{
    ComposerActionShelf shelf({});
    QList<Message> messages;
    for (int i = 0; i < 200; ++i)
        messages << Message::fromMap(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')),
                                     {{QStringLiteral("role"), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")},
                                      {QStringLiteral("content"), QStringLiteral("Text %1").arg(i)}});
    shelf.applyMessages(messages);
    for (const QString &id : shelf.trackedIds())
        shelf.applyResearch(id, {research(12)});
    const int rebuilds = shelf.rebuildCount();
    int n = 0;
    for (auto _ : state) {
        messages.last().content = QStringLiteral("Streaming %1").arg(++n);
        QElapsedTimer timer;
        timer.start();
        shelf.applyMessages(messages);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rebuilds"] = double(shelf.rebuildCount() - rebuilds);
}
BENCHMARK(BM_ShelfIgnoredSnapshot)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

// A reply holding 20 proposals, shown: the resident memory it adds. A first reply warms the
// caches; the measured ones are kept alive, so freed memory is not reused and counted as none.
void BM_TwentyProposalsMemory(benchmark::State &state)
{
    QList<AgentAction> actions;
    for (int i = 0; i < 20; ++i)
        actions << AgentAction::fromMap(QStringLiteral("p%1").arg(i), actionData(i));
    Message message = Message::fromMap(QStringLiteral("m"), {{QStringLiteral("role"), QStringLiteral("assistant")},
                                                              {QStringLiteral("content"), QStringLiteral("Twenty changes.")}});
    const auto showTurn = [&] {
        auto turn = std::make_unique<AssistantTurn>(TurnContext{QStringLiteral("p"), QStringLiteral("c")}, message);
        turn->setActions(actions);
        turn->resize(820, turn->heightForWidth(820));
        turn->show();
        QCoreApplication::processEvents();
        return turn;
    };
    showTurn();
    std::vector<std::unique_ptr<AssistantTurn>> kept;
    const qint64 before = bench::residentKiB();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        kept.push_back(showTurn());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["resident_KiB_per_reply"] = double(bench::residentKiB() - before) / double(kept.size());
}
BENCHMARK(BM_TwentyProposalsMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
