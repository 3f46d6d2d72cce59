// The chat screen with a long conversation: opening a chat of 2 000 messages to the painted
// transcript, one streaming delta of the running reply to its repaint, and the resident memory
// with that chat open; and a paste of 300 000 characters into the composer.
#include "bench/bench_support.h"
#include "tests/features/agent/chart_fixtures.h"
#include "tools/seed/seed_charts.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/ai_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/features/agent/widgets/visuals/agent_visual_card.h"
#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/widgets/ds/prepared_file_dialog.h"
#include "src/core/firebase/http_functions_platform.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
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

class IdleAi : public AiService {
public:
    QCoro::Task<QString> complete(AiCompletionRequest) override { co_return QString(); }
};

using bench::residentKiB;
using bench::spinUntil;

// Every fifth reply holds a table, the others a few paragraphs and a list.
QVariantMap message(int i)
{
    const bool user = i % 2 == 0;
    QString content;
    if (user)
        content = QStringLiteral("How did spend on Meta move last week, and which ad set should get more budget? (%1)").arg(i);
    else if (i % 10 == 1)
        content = QStringLiteral("## Spend\n| Platform | Spend | ROAS |\n|:---|---:|---:|\n| Meta | $12,480 | 3.1 |\n"
                                 "| Google | $6,210 | 2.4 |\nSpend rose **12%**; `Trail running` leads.");
    else
        content = QStringLiteral("Spend on Meta rose **12%** week over week; the best ad set is `Trail running`.\n\n"
                                 "- Move $1,500 from TikTok to Meta\n- Keep Google as it is\n\n")
                      .repeated(2);
    return {{QStringLiteral("role"), user ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("status"), QStringLiteral("complete")},
            {QStringLiteral("content"), content},
            {QStringLiteral("timestamp"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000 + i))},
            {QStringLiteral("inputTokens"), 1200}, {QStringLiteral("outputTokens"), 300}};
}

struct Screen {
    explicit Screen(Workspace &ws) : chats(ws.fb), runs(ws.fb), controller(chats, ai) {}
    ChatViewDeps deps() { return ChatViewDeps{chats, &runs, controller, models, scope, nullptr, {}, {}}; }
    ChatService chats;
    AgentRunService runs;
    IdleAi ai;
    ChatController controller;
    ModelSelectionController models;
    AccountScopeController scope;
};

void seed(Workspace &ws, int count, bool runningLast)
{
    ws.fb.chats(QStringLiteral("p")).doc(QStringLiteral("c")).setNow(
        {{QStringLiteral("title"), QStringLiteral("Long chat")},
         {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000))}});
    cloud::WriteBatch batch = ws.db->batch();
    for (int i = 0; i < count; ++i) {
        QVariantMap data = message(i);
        if (runningLast && i == count - 1) {
            data.insert(QStringLiteral("role"), QStringLiteral("assistant"));
            data.insert(QStringLiteral("status"), QStringLiteral("running"));
            data.insert(QStringLiteral("content"), QString());
            data.insert(QStringLiteral("liveText"), QStringLiteral("Looking at your accounts"));
        }
        batch.set(ws.fb.messages(QStringLiteral("p"), QStringLiteral("c")).doc(QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'))), data);
    }
    batch.commitNow();
}

// From making the screen to the painted transcript, with the Markdown layouts not yet cached.
// "paint_ms" is the final paint of the whole screen; the store's read of the 2 000 documents is
// part of the total (bench_agent's BM_OpenLongChat measures it alone).
void BM_OpenChat(benchmark::State &state)
{
    Workspace ws;
    const int count = int(state.range(0));
    seed(ws, count, false);
    Screen screen(ws);
    const qint64 before = residentKiB();
    double screenMs = 0;
    qint64 realised = 0;
    qint64 openKiB = 0;
    for (auto _ : state) {
        MarkdownLayout::clearCache();
        QElapsedTimer total;
        total.start();
        auto view = std::make_unique<ChatView>(screen.deps(), QStringLiteral("p"), QStringLiteral("c"), false);
        view->resize(1280, 820);
        view->show();
        qint64 snapshotNs = 0;
        spinUntil([&] { return view->messages().size() == count; });
        snapshotNs = total.nsecsElapsed();
        view->repaint();
        state.SetIterationTime(total.nsecsElapsed() / 1e9);
        screenMs += (total.nsecsElapsed() - snapshotNs) / 1e6;
        realised = view->transcript()->realisedCount();
        openKiB = residentKiB() - before;
        QCoreApplication::processEvents();
    }
    state.counters["paint_ms"] = screenMs / double(state.iterations());
    state.counters["rows_with_widgets"] = double(realised);
    state.counters["resident_KiB_open"] = double(residentKiB());
    state.counters["resident_KiB_growth"] = double(openKiB);
}
BENCHMARK(BM_OpenChat)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// One streaming delta of the running reply at the foot of a 2 000-message chat: from the new
// snapshot reaching the screen to the repaint of its row.
void BM_StreamingDelta(benchmark::State &state)
{
    Workspace ws;
    const int count = 2000;
    seed(ws, count, true);
    Screen screen(ws);
    ChatView view(screen.deps(), QStringLiteral("p"), QStringLiteral("c"), false);
    view.resize(1280, 820);
    view.show();
    spinUntil([&] { return view.messages().size() == count; });
    QCoreApplication::processEvents();
    QList<Message> messages = view.messages();
    const QString runningId = messages.constLast().id;
    QString live = QStringLiteral("Looking at your accounts.");
    int n = 0;
    for (auto _ : state) {
        live += QStringLiteral(" Spend on **Meta** rose %1% week over week.").arg(++n);
        messages.last().liveText = live;
        QElapsedTimer timer;
        timer.start();
        view.applyMessages(messages);
        QWidget *row = view.transcript()->widgetFor(runningId);
        if (!row) {
            state.SkipWithError("the running row has no widget");
            break;
        }
        row->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["resident_KiB"] = double(residentKiB());
}
BENCHMARK(BM_StreamingDelta)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

// A paste into the composer of 300 000 characters, words (arg 0) or one run without a space
// (arg 1), in the program's own faces: from the paste to the composer's repaint.
void BM_ComposerPaste(benchmark::State &state)
{
    BundledFonts::registerAll(AppPaths::dataDir());
    Workspace ws;
    seed(ws, 0, false);
    Screen screen(ws);
    ChatView view(screen.deps(), QStringLiteral("p"), QStringLiteral("c"), false);
    view.resize(1280, 820);
    view.show();
    QCoreApplication::processEvents();
    const QString text = state.range(0) ? QStringLiteral("0123456789").repeated(30'000)
                                        : QStringLiteral("Spend held while leads rose. ").repeated(10'400).left(300'000);
    QGuiApplication::clipboard()->setText(text);
    ComposerInput *input = view.composer()->input();
    for (auto _ : state) {
        input->clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        input->paste();
        view.composer()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ComposerPaste)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Opening a chat whose reply holds the agent's fourteen charts, its ranking of `rows` rows (the
// fixture's own ranking when 0: the baseline), from making the screen until every chart card of
// the reply is made and the transcript painted: the longest the UI thread is held at once
// (max_hold_ms, from a 1 ms timer's ticks; max_hold_cpu_ms the thread's own time in that gap).
// The iteration's time is the open to the last card.
void BM_OpenChartChat(benchmark::State &state)
{
    Workspace ws;
    const int rows = int(state.range(0));
    ws.fb.chats(QStringLiteral("p")).doc(QStringLiteral("c")).setNow(
        {{QStringLiteral("title"), QStringLiteral("Spend review")},
         {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000))}});
    const QString replyId = seedChartReply(*ws.db, QStringLiteral("p"), QStringLiteral("c"), {}, rows);
    int charts = 0;
    for (const QVariantMap &payload : chart_fixtures::all())
        charts += isChartFormat(payload.value(QStringLiteral("format")).toString()) ? 1 : 0;
    Screen screen(ws);
    const auto settle = [](int turns) {
        for (int turn = 0; turn < turns; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    {
        // The first screen of a process loads fonts and caches.
        ChatView warm(screen.deps(), QStringLiteral("p"), QStringLiteral("c"), false);
        warm.resize(1280, 820);
        warm.show();
        // Every card made and painted once: the first paint of each kind of chart in a process
        // (its fonts, glyphs and shapes cached) otherwise falls in the first timed open.
        spinUntil([&] {
            auto *turn = qobject_cast<AssistantTurn *>(warm.transcript()->widgetFor(replyId));
            return turn && turn->visualCards().size() == charts;
        });
        settle(5);
        // A chart card has the save dialog made ahead once per process, a second or so later:
        // that falls in the warm-up, not in an open timed below.
        spinUntil([] { return prepared_file_dialog::isReady(); });
        settle(5);
    }
    double hold = 0, holdCpu = 0;
    for (auto _ : state) {
        MarkdownLayout::clearCache();
        QElapsedTimer timer;
        timer.start();
        bench::HoldWatch watch;
        watch.start();
        auto view = std::make_unique<ChatView>(screen.deps(), QStringLiteral("p"), QStringLiteral("c"), false);
        view->resize(1280, 820);
        view->show();
        spinUntil([&] {
            auto *turn = qobject_cast<AssistantTurn *>(view->transcript()->widgetFor(replyId));
            return turn && turn->visualCards().size() == charts;
        });
        settle(3); // laid out and painted
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        watch.stop();
        hold = std::max(hold, watch.longest);
        holdCpu = std::max(holdCpu, watch.longestCpu);
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["max_hold_ms"] = hold;
    state.counters["max_hold_cpu_ms"] = holdCpu;
    state.counters["charts"] = charts;
}
BENCHMARK(BM_OpenChartChat)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
