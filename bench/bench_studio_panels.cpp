// The studio composer's brief and output panels on the local workspace: the page painted with
// empty side columns (the baseline) and with both panels, a keystroke in the prompt to the
// repainted frame, a variant step and a placement group's toggle to the repainted panels, and
// the library picker over 60 finished runs of 4 outputs: its first frame with the tiles, then
// every thumbnail decoded while the grid scrolls to its end, with the longest stretch the UI
// thread could not run meanwhile; and a brand-kit upload of the largest picture allowed beside a
// small one, with the longest stretch the UI thread was held.
#include "bench/bench_support.h"
#include "tests/features/studio/hosted_studio_runs.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/core/net/safe_url.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/screens/studio_panel_parts.h"
#include "src/features/studio/widgets/studio_asset_dialogs.h"
#include "src/features/studio/widgets/studio_brief_panel.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_output_panel.h"
#include "src/features/studio/widgets/studio_picker_grid.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

void paint(QWidget &widget, QImage &target)
{
    if (target.size() != widget.size())
        target = QImage(widget.size(), QImage::Format_ARGB32_Premultiplied);
    widget.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

// The studio page of the workspace's client p1 in a window, on the real studio service, with
// the program's panels or with empty side columns; 60 finished runs stored for the library.
struct Fixture {
    StudioWorkspace ws;
    QWidget window;
    StudioComposerPage *page = nullptr;

    explicit Fixture(bool panels)
    {
        safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
        hosted_studio::writeFinishedRuns(*ws.serverDb, ws.dir.filePath(QStringLiteral("files")), ws.server->origin(), QStringLiteral("o1"),
                                         QStringLiteral("p1"), 60);
        Project project;
        project.id = QStringLiteral("p1");
        project.organisationId = QStringLiteral("o1");
        project.name = QStringLiteral("Shop");
        const StudioNoticeHost notice = [](QWidget *, const QString &, int) {};
        page = new StudioComposerPage(project, ws.service.get(), panels ? studioPanelParts(nullptr, notice) : StudioComposerParts{}, notice,
                                      &window);
        window.resize(1280, 820);
        page->resize(1280, 820);
        window.show();
        QCoreApplication::processEvents();
    }
    ~Fixture()
    {
        delete page;
        thumbnail_loader::clear();
        safe_url::setWorkspaceOrigin(QUrl());
    }

    StudioBriefPanel *brief() const { return qobject_cast<StudioBriefPanel *>(page->briefColumn()); }
    StudioOutputPanel *output() const { return qobject_cast<StudioOutputPanel *>(page->outputColumn()); }
};

// The page with empty side columns: the baseline frame.
void BM_PageFrameEmptyColumns(benchmark::State &state)
{
    Fixture f(false);
    QImage target;
    for (auto _ : state)
        paint(*f.page, target);
}
BENCHMARK(BM_PageFrameEmptyColumns)->Unit(benchmark::kMillisecond);

// The same frame with both panels, nothing changed.
void BM_PageFrameWithPanels(benchmark::State &state)
{
    Fixture f(true);
    QImage target;
    for (auto _ : state)
        paint(*f.page, target);
    state.counters["resident_mb"] = bench::residentMb();
}
BENCHMARK(BM_PageFrameWithPanels)->Unit(benchmark::kMillisecond);

// One keystroke in the prompt to the repainted page.
void BM_PromptKeystrokeToFrame(benchmark::State &state)
{
    Fixture f(true);
    if (!f.brief()) {
        state.SkipWithError("no brief panel");
        return;
    }
    QPlainTextEdit *prompt = f.brief()->promptEditor();
    prompt->setFocus();
    QImage target;
    int i = 0;
    for (auto _ : state) {
        const bool add = ++i % 2;
        QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier, add ? QStringLiteral("a") : QString());
        QApplication::sendEvent(prompt, &press);
        QKeyEvent release(QEvent::KeyRelease, add ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier, add ? QStringLiteral("a") : QString());
        QApplication::sendEvent(prompt, &release);
        QCoreApplication::sendPostedEvents();
        paint(*f.page, target);
    }
    if (f.page->controller().prompt() != prompt->toPlainText())
        state.SkipWithError("the composer did not take the typed prompt");
}
BENCHMARK(BM_PromptKeystrokeToFrame)->Unit(benchmark::kMillisecond);

// A step of the variants (fewer, then more) to the repainted panels.
void BM_VariantStepToPanels(benchmark::State &state)
{
    Fixture f(true);
    StudioOutputPanel *output = f.output();
    if (!output) {
        state.SkipWithError("no output panel");
        return;
    }
    QImage briefImage;
    QImage outputImage;
    int i = 0;
    for (auto _ : state) {
        (++i % 2 ? output->fewerStep() : output->moreStep())->activate();
        QCoreApplication::sendPostedEvents();
        paint(*f.page->briefColumn(), briefImage);
        paint(*output, outputImage);
    }
    state.counters["variants"] = f.page->controller().variants();
}
BENCHMARK(BM_VariantStepToPanels)->Unit(benchmark::kMillisecond);

// Meta's "Clear" then "Select all" to the repainted panels.
void BM_GroupToggleToPanels(benchmark::State &state)
{
    Fixture f(true);
    StudioOutputPanel *output = f.output();
    if (!output || !output->groupButton(AdPlatform::meta)) {
        state.SkipWithError("no output panel or Meta group");
        return;
    }
    QImage briefImage;
    QImage outputImage;
    QStringList labels;
    for (auto _ : state) {
        output->groupButton(AdPlatform::meta)->activate();
        QCoreApplication::sendPostedEvents();
        paint(*f.page->briefColumn(), briefImage);
        paint(*output, outputImage);
        if (labels.size() < 2)
            labels << output->groupButtonText(AdPlatform::meta);
    }
    if (labels.size() == 2 && labels.at(0) == labels.at(1))
        state.SkipWithError("the group button did not toggle");
}
BENCHMARK(BM_GroupToggleToPanels)->Unit(benchmark::kMillisecond);

// ---- The library picker.

// Every tile on screen shows its picture (or its broken look).
bool visibleDecoded(StudioPickerGrid &grid)
{
    const QRect shown = grid.viewport()->rect();
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
        const QModelIndex index = grid.model()->index(row, 0);
        if (!grid.visualRect(index).intersects(shown))
            continue;
        const QString url = index.data(StudioPickerModel::UrlRole).toString();
        if (!grid.pictureOf(url) && !grid.failed(url))
            return false;
    }
    return true;
}

bool visibleDecoded(StudioLibraryPicker &picker)
{
    return picker.grid() && visibleDecoded(*picker.grid());
}

StudioLibraryPicker *openPicker(Fixture &f)
{
    StudioComposerController &controller = f.page->controller();
    auto *picker = new StudioLibraryPicker(&f.window, controller, StudioAssetCalls::of(*controller.backend()),
                                           [](QWidget *, const QString &, int) {}, QStringLiteral("reference"));
    picker->openOn();
    return picker;
}

// From opening the picker to the first painted frame of its grid (the runs streamed in, 240
// tiles in the model, their pictures still loading).
void BM_LibraryPickerFirstFrame(benchmark::State &state)
{
    Fixture f(true);
    QImage target;
    qsizetype tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        thumbnail_loader::clear();
        state.ResumeTiming();
        StudioLibraryPicker *picker = openPicker(f);
        bench::spinUntil([&] { return picker->state() != QLatin1String("spinner"); });
        QCoreApplication::sendPostedEvents();
        paint(f.window, target);
        state.PauseTiming();
        tiles = picker->grid() ? picker->grid()->model()->rowCount() : 0;
        bench::spinUntil([&] { return visibleDecoded(*picker); }); // no load left running into the next round
        delete picker;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tiles"] = double(tiles);
    if (tiles != 240)
        state.SkipWithError("the picker did not show 240 tiles");
}
BENCHMARK(BM_LibraryPickerFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// From the picker's first frame, every thumbnail on screen decoded, then the grid scrolled a
// screen at a time to its end, each screen's thumbnails decoded and painted. ui_stall_ms is the
// longest the UI thread was held meanwhile, resident_mb the peak.
// Arg 0 paints each screen as the window does: the grid and its scroll bar repainted through the
// window's backing store, with whatever lies under them. Arg 1 renders the whole window (the
// page behind the picker included) twice a screen, a harsher measure kept for comparison.
void BM_LibraryPickerThumbnails(benchmark::State &state)
{
    const bool wholeWindow = state.range(0) == 1;
    Fixture f(true);
    QImage target;
    double stall = 0;
    qint64 peakKiB = 0;
    int screens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        thumbnail_loader::clear();
        QCoreApplication::processEvents();
        StudioLibraryPicker *picker = openPicker(f);
        bench::spinUntil([&] { return picker->state() != QLatin1String("spinner"); });
        paint(f.window, target);
        state.ResumeTiming();
        bench::StallWatch probe;
        StudioPickerGrid *grid = picker->grid();
        QScrollBar *bar = grid->verticalScrollBar();
        const auto frame = [&] {
            if (wholeWindow) {
                paint(f.window, target);
            } else {
                grid->viewport()->repaint();
                bar->repaint();
            }
        };
        screens = 1;
        while (true) {
            bench::spinUntil([&] { return visibleDecoded(*grid); });
            frame();
            if (bar->value() >= bar->maximum())
                break;
            bar->setValue(std::min(bar->maximum(), bar->value() + grid->viewport()->height()));
            QCoreApplication::processEvents();
            frame();
            ++screens;
        }
        stall = std::max(stall, probe.stopMs());
        peakKiB = std::max(peakKiB, bench::residentKiB());
        state.PauseTiming();
        delete picker;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["resident_mb"] = double(peakKiB) / 1024.0;
    state.counters["screens"] = screens;
}
BENCHMARK(BM_LibraryPickerThumbnails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// A brand-kit upload through the studio service to the local server, from the call to its
// answer: range(0) is the picture's side, 6300 (the largest allowed, 39.7 million pixels) beside
// 1000; a picture that compresses as a logo does, so the file stays under the 7 MB limit. ui_stall_ms is the longest the UI thread (which is the local server's) was held.
void BM_UploadAsset(benchmark::State &state)
{
    const int side = int(state.range(0));
    StudioWorkspace ws;
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgb(x * 255 / side, y * 255 / side, ((x / 64 + y / 64) % 2) * 96 + 64); // a wash over large squares
    }
    const QByteArray bytes = StudioWorkspace::encode(image, "JPEG");
    image = QImage();
    double stall = 0;
    QString failure;
    for (auto _ : state) {
        bool done = false;
        bench::StallWatch probe;
        [](StudioService *service, QByteArray data, bool *finished, QString *error) -> QCoro::Task<> {
            try {
                co_await service->uploadAsset(std::move(data), QStringLiteral("logo.jpg"), QStringLiteral("logo"), QStringLiteral("p1"));
            } catch (const std::exception &e) {
                *error = QString::fromUtf8(e.what());
            }
            *finished = true;
        }(ws.service.get(), bytes, &done, &failure);
        bench::spinUntil([&] { return done; });
        stall = std::max(stall, probe.stopMs());
        if (!failure.isEmpty()) {
            state.SkipWithError(qPrintable(failure));
            break;
        }
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["file_mb"] = double(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_UploadAsset)->Arg(1000)->Arg(6300)->Unit(benchmark::kMillisecond)->Iterations(5);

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
