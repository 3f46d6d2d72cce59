// A 1080×1920 studio composite (image, headline, offer line, badge with shadows, logo): the
// worker's part alone (decode, paint, encode JPEG 90), and the whole render from the local
// server's stored files, measuring the longest stretch the UI thread could not run meanwhile.
#include "tests/features/studio/studio_workspace.h"

#include "bench/bench_support.h"
#include "src/core/net/safe_url.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/render/studio_text_painter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

StudioTextLayer layer()
{
    StudioTextLayer l;
    l.headline = QStringLiteral("Summer sale on every mug");
    l.sub = QStringLiteral("20% off today only, free delivery over £30");
    l.badge = QStringLiteral("New");
    return l.withLayout(StudioTextLayout::bottomLeft);
}

const QByteArray &imageBytes()
{
    static const QByteArray bytes = StudioWorkspace::encode(bench::noisyPhoto({1080, 1920}), "JPEG");
    return bytes;
}

const QByteArray &logoBytes()
{
    static const QByteArray bytes = StudioWorkspace::png({600, 240});
    return bytes;
}

void BM_StudioCompose(benchmark::State &state)
{
    StudioTextPainter::registerFonts();
    const StudioTextLayer l = layer();
    for (auto _ : state) {
        auto composed = StudioCompositeRenderer::compose(imageBytes(), logoBytes(), l, StudioRatio::vertical, 40'000'000);
        benchmark::DoNotOptimize(composed.jpeg);
        if (!composed.error.isEmpty())
            state.SkipWithError(qPrintable(composed.error));
    }
}
BENCHMARK(BM_StudioCompose)->Unit(benchmark::kMillisecond);

QCoro::Task<> renderOnce(QString image, QString logo, bool *done)
{
    const QByteArray jpeg = co_await StudioCompositeRenderer().render(layer(), logo, StudioRatio::vertical, image);
    benchmark::DoNotOptimize(jpeg);
    *done = true;
}

void BM_StudioRenderFromServer(benchmark::State &state)
{
    StudioWorkspace ws;
    safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
    const QString image = server::FileStore::urlFor(ws.server->origin(), ws.server->files()->put(imageBytes()));
    const QString logo = server::FileStore::urlFor(ws.server->origin(), ws.server->files()->put(logoBytes()));
    double worstGapMs = 0;
    for (auto _ : state) {
        // A 1 ms timer on the UI thread: the longest wait between its ticks is the longest the
        // UI thread was busy.
        QElapsedTimer sinceTick;
        sinceTick.start();
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        ticker.start();
        bool done = false;
        renderOnce(image, logo, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        worstGapMs = std::max(worstGapMs, gap);
    }
    state.counters["ui_gap_ms"] = worstGapMs;
    safe_url::setWorkspaceOrigin(QUrl());
}
BENCHMARK(BM_StudioRenderFromServer)->Unit(benchmark::kMillisecond)->Iterations(20);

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
