// The studio stage on a 1080×1920 master with safe zones and the text on: one frame of the
// frames area at fit and at 200 % (only the visible part of the 2160×3840 frame is painted), a
// pointer step of a text drag to the repainted frame, and one step of a window resize.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/features/studio/render/studio_text_painter.h"
#include "src/features/studio/stage/studio_stage.h"
#include "src/features/studio/stage/studio_stage_frame.h"
#include "src/features/studio/stage/studio_text_layer_view.h"
#include "src/features/studio/widgets/studio_palette.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// An offline composer whose simulated run of a vertical master has finished, with the text on.
struct Rig {
    FakeStudioTimers timers;
    StudioComposerController c{nullptr, timers};
    StudioStage stage{c, QStringLiteral("Acme")};

    explicit Rig(std::optional<double> zoom)
    {
        studio_motion::setReduced(true);
        StudioTextPainter::registerFonts();
        c.setMaster(StudioRatio::vertical);
        c.setPrompt(QStringLiteral("A bottle"));
        c.generate();
        timers.advance(60'000);
        c.toggleSafeZones();
        c.update([](StudioComposerController &s) { s.copyOn = true; });
        c.editText([](const StudioTextLayer &l) {
            return l.copyWith({.headline = QStringLiteral("Summer in a bottle"), .sub = QStringLiteral("20% off"), .badge = QStringLiteral("NEW")});
        });
        if (zoom)
            c.zoomBy(1, *zoom - 0.01);
        stage.resize(820, 900);
        stage.show();
        QApplication::processEvents();
        QScrollArea *area = stage.framesArea();
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    }
    // Paints what the frames area shows now.
    void paintFrames(QImage &target)
    {
        QWidget *viewport = stage.framesArea()->viewport();
        target.fill(Qt::transparent);
        viewport->render(&target);
    }
};

void BM_StageFrame(benchmark::State &state)
{
    Rig rig(state.range(0) ? std::optional<double>(2.0) : std::nullopt);
    QImage target(rig.stage.framesArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        rig.paintFrames(target);
}
BENCHMARK(BM_StageFrame)->Arg(0)->Arg(1)->ArgNames({"zoom200"})->Unit(benchmark::kMillisecond);

void BM_StageTextDragStep(benchmark::State &state)
{
    Rig rig(std::nullopt);
    StudioTextLayerView *text = rig.stage.frames().first()->textLayer();
    QImage target(rig.stage.framesArea()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    text->beginDrag();
    int step = 0;
    for (auto _ : state) {
        text->dragBy(QPointF((step++ % 20) < 10 ? 2 : -2, 1));
        rig.paintFrames(target);
    }
    text->endDrag();
}
BENCHMARK(BM_StageTextDragStep)->Unit(benchmark::kMillisecond);

void BM_StageResizeStep(benchmark::State &state)
{
    Rig rig(std::nullopt);
    QImage target(QSize(900, 900), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        rig.stage.resize(800 + (step++ % 2) * 40, 900);
        target.fill(Qt::transparent);
        rig.stage.render(&target);
    }
}
BENCHMARK(BM_StageResizeStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
