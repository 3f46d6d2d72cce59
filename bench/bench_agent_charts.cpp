// The agent's charts: a reply holding all fourteen formats from its arrival to the painted turn,
// a hover move to a new day on a 90-point trend, "Save image" of a 720-pixel card beside a plain
// widget's grab, scrolling a 2 000-message chat with a chart in every tenth reply (with the
// resident memory of that chat beside the same chat without charts), and the bounds of long
// charts (a band repainted, "Save image") and of extreme values, each beside a usual chart.
#include "bench/bench_support.h"
#include "tests/features/agent/chart_fixtures.h"

#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/models/message.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/ai_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/features/agent/widgets/visuals/agent_visual_card.h"
#include "src/features/agent/widgets/visuals/chart_view.h"
#include "src/features/agent/widgets/visuals/trend_views.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using bench::residentKiB;
using bench::spinUntil;

QVariantList envelopes(const QList<QVariantMap> &payloads)
{
    QVariantList out;
    for (const QVariantMap &p : payloads)
        out << QVariantMap{{QStringLiteral("json"), QString::fromUtf8(QJsonDocument::fromVariant(p).toJson(QJsonDocument::Compact))}};
    return out;
}

Message chartReply()
{
    Message m;
    m.id = QStringLiteral("m1");
    m.role = MessageRole::assistant;
    m.status = MessageStatus::complete;
    m.content = chart_fixtures::replyText();
    m.visuals = AgentVisual::listFrom(envelopes(chart_fixtures::all()));
    return m;
}

// From the reply reaching a new turn to the turn painted at the chat's column width.
void BM_ReplyWithAllCharts(benchmark::State &state)
{
    const Message reply = chartReply();
    QImage target(880, 8000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        MarkdownLayout::clearCache();
        QElapsedTimer timer;
        timer.start();
        AssistantTurn turn(TurnContext{}, reply);
        const int height = turn.heightForWidth(880);
        turn.resize(880, height);
        if (height > target.height())
            target = QImage(880, height, QImage::Format_ARGB32_Premultiplied);
        turn.render(&target);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["turn_height"] = height;
    }
}
BENCHMARK(BM_ReplyWithAllCharts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

QVariantMap ninetyDayTrend()
{
    QVariantMap p = chart_fixtures::payload(QStringLiteral("trend"));
    QVariantList dates, current, prior;
    for (int i = 0; i < 90; ++i) {
        dates << QDate(2025, 3, 1).addDays(i).toString(Qt::ISODate);
        current << 400 + 80 * std::sin(i / 5.0) + i;
        prior << 380 + 60 * std::sin(i / 4.0);
    }
    p.insert(QStringLiteral("dates"), dates);
    p.insert(QStringLiteral("current"), current);
    p.insert(QStringLiteral("prior"), prior);
    return p;
}

// A pointer move to the next day over a 90-point trend, to the repainted view.
void BM_TrendHoverMove(benchmark::State &state)
{
    TrendView view;
    view.setVisual(AgentVisual::listFrom(envelopes({ninetyDayTrend()})).value(0));
    view.resize(720, view.heightForWidth(720));
    view.show();
    QCoreApplication::processEvents();
    view.repaint(); // the series are painted once
    int day = 0;
    for (auto _ : state) {
        day = (day + 1) % 90;
        const qreal x = view.plotRect().width() * day / 89.0;
        QElapsedTimer timer;
        timer.start();
        view.hoverAt(x);
        view.repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_TrendHoverMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// "Save image" of a 720-pixel-wide card: the capture region at ratio 2 to PNG bytes.
void BM_SaveImageBytes(benchmark::State &state)
{
    AgentVisualCard card(AgentVisual::listFrom(envelopes({ninetyDayTrend()})).value(0), {});
    card.resize(720, card.heightForWidth(720));
    card.show();
    QCoreApplication::processEvents();
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bytes = card.imageBytes().size();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_SaveImageBytes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Beside it: QWidget::grab of a plain widget of the capture region's size.
void BM_GrabPlainWidget(benchmark::State &state)
{
    AgentVisualCard card(AgentVisual::listFrom(envelopes({ninetyDayTrend()})).value(0), {});
    card.resize(720, card.heightForWidth(720));
    QWidget plain;
    plain.resize(card.captureRegion()->size());
    plain.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(plain.grab());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_GrabPlainWidget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

AgentVisual visualOf(const QVariantMap &payload) { return AgentVisual::listFrom(envelopes({payload})).value(0); }

// The process's peak resident memory in KiB since the last resetPeak().
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A 600-pixel band in the middle of a long chart repainted (as when it scrolls into view), for a
// ranking of N rows (arg 0: 20 rows, the baseline; 1: 10 000) and a funnel of N steps (arg 2:
// 20, arg 3: 10 000).
void BM_LongChartRepaint(benchmark::State &state)
{
    const int kind = int(state.range(0));
    const int count = kind % 2 ? 10000 : 20;
    AgentVisualCard card(visualOf(kind < 2 ? chart_fixtures::longRanking(count) : chart_fixtures::longFunnel(count)), {});
    card.resize(720, card.heightForWidth(720));
    ChartView *view = card.view();
    const int top = std::max(0, view->height() / 2 - 300);
    const QRect band(0, top, view->width(), std::min(600, view->height()));
    QImage target(band.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view->render(&target, QPoint(), QRegion(band));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["chart_height"] = view->height();
}
BENCHMARK(BM_LongChartRepaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// "Save image" of a ranking of 20 rows (arg 0) and of 10 000 (arg 1): rendering and encoding, or
// the refusal; `peak_MB_above` is the peak resident memory during it above what was resident
// before.
void BM_LongChartSaveImage(benchmark::State &state)
{
    const int count = state.range(0) ? 10000 : 20;
    AgentVisualCard card(visualOf(chart_fixtures::longRanking(count)), {});
    card.resize(720, card.heightForWidth(720));
    qint64 bytes = 0;
    double peakAbove = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = bench::residentKiB();
        QElapsedTimer timer;
        timer.start();
        bytes = card.imageBytes().size();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        peakAbove = std::max(peakAbove, double(peakKiB() - before) / 1024.0);
    }
    state.counters["png_bytes"] = double(bytes);
    state.counters["refused"] = AgentVisualCard::fitsImage(card.captureRegion()->size()) ? 0 : 1;
    state.counters["peak_MB_above"] = peakAbove;
}
BENCHMARK(BM_LongChartSaveImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// "Save image" of a 600-row ranking as the window lives through it: from the press to the PNG
// bytes, with a 1 ms timer on the window's thread standing for its repaints. `stall_ms` is the
// longest the thread went without a turn; `total_ms` the time to the bytes. Arg 1: the card's
// own path (its picture drawn and encoded on a worker); arg 0, the baseline: the capture region
// rendered on the window's thread, as "Save image" did before, and only the encoding on a worker.
void BM_SaveImageStall(benchmark::State &state)
{
    const bool onWorker = state.range(0) == 1;
    AgentVisualCard card(visualOf(chart_fixtures::longRanking(600)), {});
    card.resize(720, card.heightForWidth(720));
    card.show();
    QCoreApplication::processEvents();
    QWidget *region = card.captureRegion();
    double worstStall = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer since;
        since.start();
        qint64 lastTick = 0;
        double stall = 0;
        QTimer ticks;
        ticks.setInterval(1);
        double stallAt = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double gap = double(since.nsecsElapsed() / 1000 - lastTick) / 1000.0;
            if (gap > stall) {
                stall = gap;
                stallAt = lastTick / 1000.0;
            }
            lastTick = since.nsecsElapsed() / 1000;
        });
        ticks.start();
        since.restart(); // the press
        QFuture<QByteArray> encoding;
        if (onWorker) {
            // What runSaveImage does up to the dialog.
            QElapsedTimer capture;
            capture.start();
            const ChartPicture picture = card.capturePicture();
            state.counters["capture_ms"] = capture.nsecsElapsed() / 1e6;
            const QSize size = region->size();
            encoding = QtConcurrent::run([picture, size] {
                const QImage image = AgentVisualCard::renderImage(picture, size);
                QByteArray out;
                QBuffer buffer(&out);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                return out;
            });
        } else {
            QImage image(region->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            region->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            stall = std::max(stall, double(since.nsecsElapsed() / 1000 - lastTick) / 1000.0);
            lastTick = since.nsecsElapsed() / 1000;
            encoding = QtConcurrent::run([image = std::move(image)] {
                QByteArray out;
                QBuffer buffer(&out);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
                return out;
            });
        }
        spinUntil([&] { return encoding.isFinished(); });
        const double total = since.nsecsElapsed() / 1e6;
        ticks.stop();
        stall = std::max(stall, double(since.nsecsElapsed() / 1000 - lastTick) / 1000.0);
        bytes = encoding.result().size();
        worstStall = std::max(worstStall, stall);
        state.SetIterationTime(total / 1e3);
        state.counters["stall_ms"] = stall;
        state.counters["stall_from_ms"] = stallAt; // when the longest gap began, after the press
    }
    state.counters["worst_stall_ms"] = worstStall;
    state.counters["png_bytes"] = double(bytes);
    state.counters["region_height"] = region->height();
    state.SetLabel(onWorker ? "picture drawn on a worker" : "baseline: rendered on the window's thread");
}
BENCHMARK(BM_SaveImageStall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A whole repaint of a chart whose numbers sit at the ends of the double range, beside the same
// format with its usual numbers (arg: the format's index; odd args the extreme payload).
void BM_ExtremeValuesRepaint(benchmark::State &state)
{
    static const QStringList formats{QStringLiteral("trend"), QStringLiteral("trend_by_platform"), QStringLiteral("ranking"),
                                     QStringLiteral("funnel")};
    const QString format = formats.at(int(state.range(0)) / 2);
    const bool extreme = state.range(0) % 2;
    std::unique_ptr<ChartView> view(makeChartView(visualOf(extreme ? chart_fixtures::extreme(format)
                                                                   : chart_fixtures::payload(format)), {}));
    view->resize(720, view->heightForWidth(720));
    QImage target(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view->render(&target);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.SetLabel(QString(format + (extreme ? QStringLiteral(" extreme") : QStringLiteral(" usual"))).toStdString());
}
BENCHMARK(BM_ExtremeValuesRepaint)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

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

// 2 000 messages; with charts, every tenth reply holds one chart (the formats in turn).
void seed(Workspace &ws, bool charts)
{
    ws.fb.chats(QStringLiteral("p")).doc(QStringLiteral("c")).setNow(
        {{QStringLiteral("title"), QStringLiteral("Long chat")},
         {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000))}});
    const QList<QVariantMap> payloads = chart_fixtures::all();
    cloud::WriteBatch batch = ws.db->batch();
    for (int i = 0; i < 2000; ++i) {
        const bool user = i % 2 == 0;
        QVariantMap data{{QStringLiteral("role"), user ? QStringLiteral("user") : QStringLiteral("assistant")},
                         {QStringLiteral("status"), QStringLiteral("complete")},
                         {QStringLiteral("content"), user ? QStringLiteral("How did spend move last week? (%1)").arg(i)
                                                          : QStringLiteral("Spend on Meta rose **12%** week over week.\n\n"
                                                                           "- Move $1,500 from TikTok to Meta\n- Keep Google as it is")},
                         {QStringLiteral("timestamp"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000 + i))}};
        if (charts && !user && i % 20 == 1) // every tenth reply
            data.insert(QStringLiteral("visuals"), envelopes({payloads[(i / 20) % payloads.size()]}));
        batch.set(ws.fb.messages(QStringLiteral("p"), QStringLiteral("c")).doc(QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'))), data);
    }
    batch.commitNow();
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// One frame of scrolling upwards through the chat (120 pixels a frame, realising rows as they
// come into view), to the repainted transcript; between frames the event loop has a turn, as on
// screen (pending deliveries, deferred deletes and whatever the view does while idle). Arg 1:
// with charts; 0: the same chat without. `worst_frame_ms` is the slowest frame and
// `worst_turn_ms` the longest of those turns between frames (`worst_turn_cpu_ms` the most CPU
// time the UI thread spent in one, which a loaded machine does not stretch); the slowest frames are listed on
// standard error with their CPU time, the rows that had a widget before and after them, and
// the rows that came into view in them.
void BM_ScrollChat(benchmark::State &state)
{
    const bool charts = state.range(0) == 1;
    Workspace ws;
    seed(ws, charts);
    Screen screen(ws);
    const qint64 before = residentKiB();
    ChatView view(screen.deps(), QStringLiteral("p"), QStringLiteral("c"), false);
    view.resize(1280, 820);
    view.show();
    spinUntil([&] { return view.messages().size() == 2000; });
    QCoreApplication::processEvents();
    TranscriptView *transcript = view.transcript();
    QScrollBar *bar = transcript->verticalScrollBar();
    struct Frame {
        int index;
        double wallMs;
        double cpuMs;
        int rowsBefore;
        int rowsAfter;
        QString cameIntoView;
    };
    // A row in view for the first time: a user's message, or what a reply shows.
    QSet<const QWidget *> seen;
    const auto cameIntoView = [&] {
        QStringList rows;
        for (const QWidget *w : transcript->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!w->isVisible() || !w->geometry().intersects(transcript->viewport()->rect()) || seen.contains(w))
                continue;
            seen.insert(w);
            const auto *turn = qobject_cast<const AssistantTurn *>(w);
            rows << (turn ? turn->shownItems().join(u',') : QStringLiteral("prompt"));
        }
        return rows.join(QStringLiteral(" | "));
    };
    cameIntoView();
    QList<Frame> frames;
    double worst = 0;
    double worstTurn = 0;
    double worstTurnCpu = 0;
    for (auto _ : state) {
        int next = bar->value() - 120;
        if (next <= bar->minimum())
            next = bar->maximum();
        const int rowsBefore = transcript->realisedCount();
        const double cpu = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        bar->setValue(next);
        transcript->viewport()->repaint();
        const double s = timer.nsecsElapsed() / 1e9;
        frames.append({int(frames.size()), s * 1000, threadCpuMs() - cpu, rowsBefore, transcript->realisedCount(), cameIntoView()});
        worst = std::max(worst, s * 1000);
        state.SetIterationTime(s);
        const double turnCpu = threadCpuMs();
        timer.start();
        QCoreApplication::processEvents();
        worstTurn = std::max(worstTurn, timer.nsecsElapsed() / 1e6);
        worstTurnCpu = std::max(worstTurnCpu, threadCpuMs() - turnCpu);
    }
    std::sort(frames.begin(), frames.end(), [](const Frame &a, const Frame &b) { return a.wallMs > b.wallMs; });
    fprintf(stderr, "%s: the slowest frames of %d\n", charts ? "with charts" : "without charts", int(frames.size()));
    for (const Frame &f : frames.mid(0, 5))
        fprintf(stderr, "  frame %4d: %6.2f ms wall, %6.2f ms CPU; rows with a widget %d -> %d; into view: %s\n", f.index,
                f.wallMs, f.cpuMs, f.rowsBefore, f.rowsAfter, qPrintable(f.cameIntoView));
    state.counters["worst_frame_ms"] = worst;
    state.counters["worst_turn_ms"] = worstTurn;
    state.counters["worst_turn_cpu_ms"] = worstTurnCpu;
    state.counters["resident_KiB"] = double(residentKiB());
    state.counters["resident_KiB_growth"] = double(residentKiB() - before);
}
BENCHMARK(BM_ScrollChat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
