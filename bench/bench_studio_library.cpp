// The studio library on the local workspace with 1 000 seeded runs: scrolling the whole grid a
// step at a time, each frame painted (its pictures arriving from the local server meanwhile),
// beside the same grid whose pictures never arrive (plain boxes) as the baseline; "Load more"
// from the first 60 runs to the painted page of 120; and the resident memory after scrolling
// through every run, above the library of a client without runs.
#include "bench/bench_support.h"
#include "tests/features/studio/hosted_studio_runs.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/library/studio_library.h"
#include "src/features/studio/library/studio_library_grid.h"
#include "src/features/studio/library/studio_tile_art.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRuns = 1000;

QCoro::Task<QByteArray> noBytes(QString)
{
    co_return QByteArray();
}

// One workspace for every benchmark: writing 1 000 runs takes a while.
struct Seeded {
    StudioWorkspace ws;
    Seeded()
    {
        safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
        hosted_studio::writeLibraryRuns(*ws.serverDb, ws.dir.filePath(QStringLiteral("files")), ws.server->origin(), QStringLiteral("o1"),
                                        QStringLiteral("p1"), kRuns, QDateTime::currentDateTime(), QByteArray("clip"));
    }
    static Seeded &get()
    {
        static Seeded seeded;
        return seeded;
    }
};

// The library of a project in a 1280 × 820 window over the real studio service.
struct Fixture {
    QWidget window;
    std::unique_ptr<StudioComposerController> controller;
    StudioLibrary *library = nullptr;

    explicit Fixture(const QString &projectId = QStringLiteral("p1"), const QString &organisationId = QStringLiteral("o1"))
    {
        Seeded &seeded = Seeded::get();
        controller = std::make_unique<StudioComposerController>(
            std::make_shared<ProjectStudioBackend>(*seeded.ws.service, projectId, organisationId));
        StudioLibraryServices services;
        library = new StudioLibrary(*controller, services, &window);
        window.resize(1030, 780);
        library->resize(1030, 780);
        window.show();
        bench::spinUntil([this] { return library->state().runs().has_value(); });
    }
    ~Fixture()
    {
        delete library;
        controller->dispose();
        thumbnail_loader::clear();
    }

    // Raises the page until every run is delivered.
    void loadAll()
    {
        while (library->state().mayHaveMore()) {
            library->state().loadMore();
            const int limit = library->state().limit();
            bench::spinUntil([&] { return int(library->state().runs()->size()) >= std::min(kRuns, limit); });
        }
    }
};

void paint(QWidget &widget, QImage &target)
{
    if (target.size() != widget.size())
        target = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

// Scrolls the grid down by a wheel step per frame (back to the top at the end) and paints the
// grid; pictures that arrived meanwhile are in the frame. `frame_max_ms` is the slowest frame.
void scrollFrames(benchmark::State &state, bool pictures)
{
    Fixture f;
    f.loadAll();
    StudioLibraryGrid *grid = f.library->grid();
    if (!pictures) {
        // The same grid, with tile art whose pictures never arrive: plain boxes.
        auto *art = new StudioTileArt(grid, &noBytes);
        auto *plain = new StudioLibraryGrid(f.library->model(), *art, grid->parentWidget());
        plain->setLive(true);
        plain->setMayHaveMore(false);
        plain->setGeometry(grid->geometry());
        grid->hide();
        plain->show();
        grid = plain;
        QCoreApplication::processEvents();
    }
    QScrollBar *bar = grid->verticalScrollBar();
    QImage target;
    double slowest = 0;
    QElapsedTimer frame;
    for (auto _ : state) {
        frame.start();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 96);
        paint(*grid->viewport(), target);
        slowest = std::max(slowest, frame.nsecsElapsed() / 1e6);
        state.PauseTiming();
        QCoreApplication::processEvents(); // pictures arrive between frames, as on screen
        state.ResumeTiming();
    }
    state.counters["runs"] = double(f.library->state().runs()->size());
    state.counters["frame_max_ms"] = slowest;
    state.counters["content_px"] = grid->gridLayout().height;
    if (f.library->state().runs()->size() != kRuns)
        state.SkipWithError("not every run was delivered");
}

void BM_LibraryScrollFrame(benchmark::State &state) { scrollFrames(state, true); }
BENCHMARK(BM_LibraryScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_LibraryScrollFramePlainBoxes(benchmark::State &state) { scrollFrames(state, false); }
BENCHMARK(BM_LibraryScrollFramePlainBoxes)->Unit(benchmark::kMillisecond)->Iterations(600);

// "Load more" at 60 runs to the painted grid of 120.
void BM_LibraryLoadMoreToFrame(benchmark::State &state)
{
    QImage target;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        paint(*f->library, target);
        StudioLibrary *library = f->library;
        state.ResumeTiming();
        library->grid()->loadMoreButton()->activate();
        bench::spinUntil([&] { return library->state().runs()->size() == 120; });
        QCoreApplication::sendPostedEvents();
        paint(*library, target);
        state.PauseTiming();
        if (library->model().rowCount() < 120)
            state.SkipWithError("the grid did not grow to 120 runs");
        f.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryLoadMoreToFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// Resident memory: the library of a client without runs, then the seeded one scrolled through
// all 1 000 runs with their pictures.
void BM_LibraryResidentMemory(benchmark::State &state)
{
    double emptyMb = 0;
    double fullMb = 0;
    for (auto _ : state) {
        {
            Fixture empty(QStringLiteral("p-empty"), QStringLiteral("o1"));
            QImage target;
            paint(*empty.library, target);
            emptyMb = bench::residentMb();
        }
        Fixture f;
        f.loadAll();
        StudioLibraryGrid *grid = f.library->grid();
        QScrollBar *bar = grid->verticalScrollBar();
        QImage target;
        for (int y = 0; y <= bar->maximum(); y += 400) {
            bar->setValue(y);
            paint(*grid->viewport(), target);
            bench::spinUntil([&] { return f.library->art().pending() == 0; });
        }
        fullMb = bench::residentMb();
    }
    state.counters["empty_mb"] = emptyMb;
    state.counters["full_mb"] = fullMb;
    state.counters["above_empty_mb"] = fullMb - emptyMb;
}
BENCHMARK(BM_LibraryResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
