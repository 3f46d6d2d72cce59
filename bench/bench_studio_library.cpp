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
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRuns = 1000;

QCoro::Task<QByteArray> noBytes(QString)
{
    co_return QByteArray();
}

QCoro::Task<QImage> noPoster(QString)
{
    co_return QImage();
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

// What happened in one frame, for the slowest frames' account.
struct FrameRecord {
    int index = 0;
    double wallMs = 0;
    double cpuMs = 0;    // this thread's CPU time: a frame whose wall time is far above it was pre-empted
    double scrollMs = 0; // the scroll bar's move (hover, live widgets, the update asked for)
    int y = 0;
    int newCards = 0;    // cards that came into view
    int newHeadings = 0; // section headings that came into view
    int landed = 0;      // pictures that arrived since the last frame
    int landedShown = 0; // of those, pictures in view in this frame (their first paint)
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Scrolls the grid down by a wheel step per frame (back to the top at the end) and paints the
// grid; pictures that arrived meanwhile are in the frame. `frame_max_ms` is the slowest frame;
// the slowest frames are listed on standard error with what happened in them.
void scrollFrames(benchmark::State &state, bool pictures)
{
    Fixture f;
    f.loadAll();
    StudioLibraryGrid *grid = f.library->grid();
    StudioTileArt *art = &f.library->art();
    if (!pictures) {
        // The same grid, with tile art whose pictures never arrive: plain boxes.
        art = new StudioTileArt(grid, &noBytes, &noPoster);
        auto *plain = new StudioLibraryGrid(f.library->model(), *art, grid->parentWidget());
        plain->setLive(true);
        plain->setMayHaveMore(false);
        plain->setGeometry(grid->geometry());
        grid->hide();
        plain->show();
        grid = plain;
        QCoreApplication::processEvents();
    }
    QSet<QString> landed;
    QObject::connect(art, &StudioTileArt::ready, grid, [&landed](const QString &address) { landed.insert(address); });
    const StudioLibraryModel &model = f.library->model();
    const auto rowsInView = [&] {
        const int top = grid->verticalScrollBar()->value();
        const QList<int> rows = grid->gridLayout().rowsBetween(top, top + grid->viewport()->height());
        return QSet<int>(rows.cbegin(), rows.cend());
    };
    QScrollBar *bar = grid->verticalScrollBar();
    QImage target;
    double slowest = 0;
    QList<FrameRecord> frames;
    frames.reserve(int(state.max_iterations));
    QSet<int> shown = rowsInView();
    QElapsedTimer frame;
    // The frame's target is allocated and painted once before the first timed frame, as a
    // window's backing store is: touching 3 MB of fresh pages is not a scroll frame's cost.
    paint(*grid->viewport(), target);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        FrameRecord record;
        record.index = int(frames.size());
        record.landed = int(landed.size());
        const double cpu = threadCpuMs();
        frame.start();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 96);
        record.scrollMs = frame.nsecsElapsed() / 1e6;
        paint(*grid->viewport(), target);
        record.wallMs = frame.nsecsElapsed() / 1e6;
        record.cpuMs = threadCpuMs() - cpu;
        slowest = std::max(slowest, record.wallMs);
        state.PauseTiming();
        record.y = bar->value();
        const QSet<int> now = rowsInView();
        for (const int row : now) {
            const StudioJob *run = model.runAt(row);
            if (!shown.contains(row))
                ++(run ? record.newCards : record.newHeadings);
            if (run && run->cover() && landed.contains(studioCoverAddress(*run->cover())))
                ++record.landedShown;
        }
        shown = now;
        landed.clear();
        frames.append(record);
        QCoreApplication::processEvents(); // pictures arrive between frames, as on screen
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end(), [](const FrameRecord &a, const FrameRecord &b) { return a.wallMs > b.wallMs; });
    fprintf(stderr, "%s: the slowest frames of %d\n", pictures ? "pictures" : "plain boxes", int(frames.size()));
    for (const FrameRecord &r : frames.mid(0, 8))
        fprintf(stderr,
                "  frame %4d y %6d: %6.2f ms wall, %6.2f ms CPU, scroll %5.2f ms; %d cards and %d headings new in view, "
                "%d pictures landed before it, %d of them shown\n",
                r.index, r.y, r.wallMs, r.cpuMs, r.scrollMs, r.newCards, r.newHeadings, r.landed, r.landedShown);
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
