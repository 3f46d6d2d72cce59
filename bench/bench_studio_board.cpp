// The placement board over a 1080×1350 (4:5) photo run on the local server, with every image
// placement picked (14 cards in four platforms): the board opened to its first painted frame,
// and the time until every card's cut has arrived from the server, beside one cut asked alone.
#include "tests/features/studio/studio_workspace.h"

#include "bench/bench_support.h"
#include "src/core/net/safe_url.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/dialogs/studio_placement_board.h"
#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

struct Rig {
    StudioWorkspace ws;
    std::shared_ptr<ProjectStudioBackend> backend;
    std::unique_ptr<StudioComposerController> c;
    QWidget host;
    QByteArray jpeg = StudioWorkspace::encode(bench::noisyPhoto({1080, 1350}), "JPEG");

    Rig()
    {
        studio_motion::setReduced(true);
        StudioTextPainter::registerFonts();
        safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
        backend = std::make_shared<ProjectStudioBackend>(*ws.service, QStringLiteral("p1"), QStringLiteral("o1"));
        c = std::make_unique<StudioComposerController>(backend);
        host.resize(1280, 820);
        host.show();
    }
    ~Rig()
    {
        c->dispose();
        safe_url::setWorkspaceOrigin(QUrl());
    }
    // A new run (no cuts stored yet) on the stage, every image placement picked, the text on.
    StudioJob freshRun()
    {
        const QString url = server::FileStore::urlFor(ws.server->origin(), ws.server->files()->put(jpeg));
        const cloud::DocumentReference ref = ws.serverDb->collection(QStringLiteral("studio_jobs")).doc();
        const QVariantMap data{{"orgId", "o1"}, {"projectId", "p1"}, {"status", "succeeded"}, {"mode", "image"}, {"aspectRatio", "4:5"},
                               {"createdAt", QDateTime::currentMSecsSinceEpoch()},
                               {"outputs", QVariantList{QVariantMap{{"index", 0}, {"status", "succeeded"}, {"url", url},
                                                                    {"contentType", "image/jpeg"}, {"width", 1080}, {"height", 1350}}}}};
        ref.setNow(data);
        const StudioJob run = StudioJob::fromMap(ref.id(), data);
        c->openRun(run);
        for (const StudioPlacement &p : StudioCatalog::placements())
            if (p.image && !c->selected().contains(p.id))
                c->togglePlacement(p);
        c->update([](StudioComposerController &s) { s.copyOn = true; });
        c->editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Summer in a bottle")}); });
        return run;
    }
};

bool settled(StudioPlacementBoard &board)
{
    for (StudioPlacementCard *card : board.cards())
        if (card->art() == StudioPlacementCard::Art::pending)
            return false;
    return true;
}

// Opening the board to its first painted frame: built, laid out and painted once.
void BM_BoardFirstFrame(benchmark::State &state)
{
    Rig rig;
    rig.freshRun();
    QImage target(rig.host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        StudioPlacementBoard *board = studioShowPlacementBoard(&rig.host, *rig.c, QStringLiteral("Acme"));
        QApplication::sendPostedEvents(); // the layout requests
        board->card()->render(&target);
        state.PauseTiming();
        bench::spinUntil([&] { return settled(*board); });
        delete board;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cards"] = double(rig.c->selected().size());
}
BENCHMARK(BM_BoardFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// From opening a board of a new run until every card shows its cut (or the failed box for a
// ratio the local server leaves to the hosted service); the slowest cut is reported.
void BM_BoardAllCuts(benchmark::State &state)
{
    Rig rig;
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.freshRun();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        StudioPlacementBoard *board = studioShowPlacementBoard(&rig.host, *rig.c, QStringLiteral("Acme"));
        QList<QMetaObject::Connection> watches;
        for (StudioPlacementCard *card : board->cards())
            if (StudioPlacementCut *cut = board->cutAt(card->cutKey()))
                watches << QObject::connect(cut, &StudioPlacementCut::settled, [&] { slowest = std::max(slowest, double(clock.elapsed())); });
        bench::spinUntil([&] { return settled(*board); });
        state.PauseTiming();
        for (const auto &w : watches)
            QObject::disconnect(w);
        delete board;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["slowest_cut_ms"] = slowest;
}
BENCHMARK(BM_BoardAllCuts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Baseline: one 1:1 cut of the same photo asked of the local server alone.
void BM_OneCut(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        const StudioJob run = rig.freshRun();
        state.ResumeTiming();
        const StudioPrepared cut = awaitTask(rig.ws.service->prepareCreative(0, run.id, QStringLiteral("1:1")));
        benchmark::DoNotOptimize(cut.url);
    }
}
BENCHMARK(BM_OneCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
