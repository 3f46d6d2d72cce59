// Reports: a ten-page report to a finished PDF beside QPdfWriter writing ten plain pages, 1 000
// reports to the painted list, one status change to its repainted row, and the resident memory
// with that list open. The report article: a large report (25 entities on 7 platforms, 12
// creatives, 30 actions, a 4 000-word narrative) selected to its painted article beside the same
// view without the article, a new actions list to its repaint, a scroll frame, a keystroke in the
// narrative, and the resident memory with the article open.
#include "tests/features/reports/hosted_reports.h"

#include "bench/bench_support.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/export/report_markdown.h"
#include "src/features/reports/export/report_pdf.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/report_list.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/screens/reports_page.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/features/reports/widgets/report_export_dialog.h"
#include "src/features/reports/widgets/report_narrative.h"
#include "src/features/reports/widgets/report_narrative_table.h"
#include "src/widgets/ds/brisko_text_field.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPainter>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <optional>

namespace {

// A full monthly review of 25 campaigns on 7 channels: ten pages in the PDF.
Report longReport()
{
    const QVariantMap pack = HostedReports::samplePack(25, true, 88, QStringLiteral("campaign"), 7);
    return Report::fromMap(QStringLiteral("r1"), {{"title", "Monthly Report — Harbor Goods"},
                                                  {"type", "monthly"},
                                                  {"platforms", QVariantList{"meta", "google", "tiktok", "linkedin", "pinterest", "shopify"}},
                                                  {"metrics", QVariantMap{{"Spend", "$4,812"}, {"Conversions", "143"}}},
                                                  {"metricsPack", pack},
                                                  {"content", HostedReports::reviewNarrative(QStringLiteral("Harbor Goods"), pack)}});
}

int wordCount(const QString &text)
{
    return int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

void BM_ReportPdf(benchmark::State &state)
{
    const Report report = longReport();
    state.counters["pages"] = ReportPdfDocument(report, QStringLiteral("Harbor Goods")).pageCount();
    state.counters["words"] = wordCount(report.content);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = buildReportPdf(report, QStringLiteral("Harbor Goods"));
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["kib"] = double(bytes) / 1024;
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond)->Iterations(10);

// The client-ready Markdown of a narrative: the long report's, and one of 200 000 "<".
void BM_ClientMarkdown(benchmark::State &state, const QString &narrative)
{
    Report report = longReport();
    report.content = narrative;
    for (auto _ : state) {
        const QString markdown = buildExportMarkdown(report, true);
        benchmark::DoNotOptimize(markdown.constData());
    }
    state.counters["chars"] = double(narrative.size());
}
BENCHMARK_CAPTURE(BM_ClientMarkdown, long_report, longReport().content)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ClientMarkdown, angles, QString(200000, QLatin1Char('<')))->Unit(benchmark::kMillisecond)->Iterations(3);

// QPdfWriter alone: ten pages of plain text in the same font.
void BM_PlainPdfTenPages(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(1200);
        QPainter p(&writer);
        QFont font(ReportPdfDocument::fontFamily());
        font.setPointSize(10);
        p.setFont(font);
        for (int page = 0; page < 10; ++page) {
            if (page > 0)
                writer.newPage();
            for (int line = 0; line < 50; ++line)
                p.drawText(QPointF(600, 800 + line * 250), QStringLiteral("Line %1 of page %2 of a plain document.").arg(line).arg(page));
        }
        p.end();
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_PlainPdfTenPages)->Unit(benchmark::kMillisecond)->Iterations(10);

QList<Report> manyReports(int count)
{
    QList<Report> reports;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        QVariantMap data{{"title", QStringLiteral("Weekly Report — Client %1").arg(i)},
                         {"type", i % 3 == 0 ? "monthly" : "weekly"},
                         {"status", i % 50 == 0 ? "failed" : "ready"},
                         {"generatedAt", now.addDays(-i)},
                         {"periodStart", now.addDays(-i - 7)},
                         {"periodEnd", now.addDays(-i)}};
        reports << Report::fromMap(QStringLiteral("r%1").arg(i), data);
    }
    return reports;
}

void BM_ListPainted(benchmark::State &state)
{
    const QList<Report> reports = manyReports(1000);
    const double before = bench::residentMb();
    double open = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReportListView view;
        view.resize(320, 780);
        view.setReports(reports, QDateTime::currentDateTime());
        view.show();
        view.repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        open = bench::residentMb();
    }
    state.counters["rss_mb_open"] = open;
    state.counters["rss_mb_before"] = before;
}
BENCHMARK(BM_ListPainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StatusChangeRepaint(benchmark::State &state)
{
    QList<Report> reports = manyReports(1000);
    ReportListView view;
    view.resize(320, 780);
    view.setReports(reports, QDateTime::currentDateTime());
    view.show();
    view.repaint();
    int i = 0;
    for (auto _ : state) {
        reports[1].status = i++ % 2 == 0 ? ReportStatus::failed : ReportStatus::ready;
        QElapsedTimer timer;
        timer.start();
        view.setReports(reports, QDateTime::currentDateTime());
        QCoreApplication::processEvents(); // the row's update is painted
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_StatusChangeRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// ---- from the store -----------------------------------------------------------------------------

// A project of `count` reports in an embedded workspace, written as the hosted service writes them
// for the signed-in user.
struct StoredReports {
    explicit StoredReports(int count)
    {
        uid = QCoro::waitFor(auth.signUp(QStringLiteral("ana@example.com"), QStringLiteral("secret123"))).uid;
        db->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("name"), QStringLiteral("Harbor Goods")}});
        HostedReports hosted(*db);
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < count; ++i) {
            HostedReports::Sample sample;
            sample.type = i % 3 == 0 ? QStringLiteral("monthly") : QStringLiteral("weekly");
            sample.status = i % 50 == 0 ? QStringLiteral("failed") : QStringLiteral("ready");
            sample.generatedAt = now.addSecs(-3600LL * i);
            sample.pendingActions = sample.decidedActions = 0;
            hosted.write(QStringLiteral("p1"), uid, sample);
        }
    }
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")));
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
    QString uid;
};

using bench::HoldWatch;
using bench::threadCpuMs;

// The stored reports through the report service's stream, as the reports page follows it, to the
// painted list: a new stream each time (the store runs the query anew), its lists read into
// reports, set and painted. Beside the time to the painted list, the longest the UI thread was
// held at once meanwhile (max_hold_ms).
void BM_ListFromStore(benchmark::State &state)
{
    StoredReports store(1000);
    ReportService service(store.fb);
    int shown = 0;
    HoldWatch watch;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        watch.start();
        ReportListView view;
        view.resize(320, 780);
        bool painted = false;
        cloud::ListenerRegistration listening = service.watchReports(QStringLiteral("p1"), [&](const QList<Report> &reports) {
            if (painted)
                return;
            shown = int(reports.size());
            view.setReports(reports, QDateTime::currentDateTime());
            view.show();
            view.repaint();
            painted = true;
        }, [](const cloud::Error &) {});
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        watch.stop();
        listening.remove();
    }
    state.counters["reports"] = shown;
    state.counters["max_hold_ms"] = watch.longest;
    state.counters["max_hold_cpu_ms"] = watch.longestCpu;
}
BENCHMARK(BM_ListFromStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);


// ---- the article ------------------------------------------------------------------------------

struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")));
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
};

// The report service with its streams in the bench's hands: the report stays as given (with
// `snapshot`, it comes once more on the turn after the view opens, as the store's first snapshot
// does), the actions list comes when the bench hands one over.
class BenchReportService : public ReportService {
public:
    using ReportService::ReportService;
    QList<AgentAction> actions;
    ActionsHandler onActions;
    std::optional<Report> snapshot;

    cloud::ListenerRegistration watchReport(const QString &, const QString &, ReportHandler onData, ErrorHandler) override
    {
        if (!snapshot)
            return cloud::ListenerRegistration([] {});
        auto listening = std::make_shared<bool>(true);
        QTimer::singleShot(0, [listening, onData, report = *snapshot] {
            if (*listening)
                onData(report);
        });
        return cloud::ListenerRegistration([listening] { *listening = false; });
    }
    cloud::ListenerRegistration watchActions(const QString &, const QString &, ActionsHandler onData, ErrorHandler) override
    {
        onActions = onData;
        onData(actions);
        return cloud::ListenerRegistration([] {});
    }
};

// A creative audit of 25 ads on 7 channels with its full review (about 4 000 words).
Report largeReport()
{
    const QVariantMap pack = HostedReports::samplePack(25, true, 62.5, QStringLiteral("ad"), 7);
    return Report::fromMap(QStringLiteral("r1"), {{"title", "Creative Audit — Harbor Goods"},
                                                  {"type", "creative_audit"},
                                                  {"platforms", QVariantList{"meta", "google", "tiktok"}},
                                                  {"metrics", QVariantMap{{"Spend", "$4,812"}, {"Conversions", "143"}}},
                                                  {"metricsPack", pack},
                                                  {"knowledgeApplied", QVariantMap{{"cards", QVariantList{QVariantMap{{"title", "Target CPA is $35"}}}}}},
                                                  {"content", HostedReports::reviewNarrative(QStringLiteral("Harbor Goods"), pack)}});
}

// Thirty actions as the store delivers them (an unchanged action comes back as it was, its times
// included): ten pending, of which `executing` is being applied (none when -1) and the first
// `rejected` have been rejected since, and twenty decided. `title` renames every action.
QList<AgentAction> thirtyActions(int executing, int rejected = 0, const QString &title = QStringLiteral("Raise the budget of campaign %1"))
{
    static const char *const lifecycles[] = {"awaiting_approval", "completed", "rejected", "failed"};
    static const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
    QList<AgentAction> actions;
    for (int i = 0; i < 30; ++i) {
        QString lifecycle = i < 10 ? QStringLiteral("awaiting_approval") : QLatin1String(lifecycles[1 + i % 3]);
        if (i == executing)
            lifecycle = QStringLiteral("executing");
        else if (i < rejected)
            lifecycle = QStringLiteral("rejected");
        QVariantMap data{{"tool", "marketing.updateBudget"},
                         {"platform", "meta"},
                         {"title", title.arg(i)},
                         {"lifecycle", lifecycle},
                         {"confidenceLabel", "High confidence"},
                         {"estimateText", "≈ +12 conversions / week"},
                         {"entityName", QStringLiteral("Campaign %1").arg(i)},
                         {"entityLevel", "campaign"},
                         {"reversible", true},
                         {"createdAt", base.addSecs(i * 60)},
                         {"diff", QVariantList{QVariantMap{{"label", "Daily budget"}, {"value", "$60"}, {"isAddition", true}}}}};
        if (i < rejected || i >= 10)
            data.insert("decidedAt", base.addSecs(1800 + i * 60));
        actions << AgentAction::fromMap(QStringLiteral("a%1").arg(i), data);
    }
    return actions;
}

struct ArticleBench {
    explicit ArticleBench(bool withArticle) : service(ws.fb), controller(service), context{service, controller}
    {
        service.actions = thirtyActions(-1);
        if (withArticle)
            context.article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
        window.resize(940, 820);
        window.show();
    }
    // Shows the report and waits until the article is laid out and painted.
    ReportView *open()
    {
        auto *view = new ReportView(context, QStringLiteral("p1"), report, true, &window);
        view->resize(window.size());
        view->show();
        QCoreApplication::processEvents();
        view->repaint();
        return view;
    }

    Workspace ws;
    BenchReportService service;
    ReportController controller;
    ReportsContext context;
    Report report = largeReport();
    QWidget window;
};

void openArticle(benchmark::State &state, bool withArticle)
{
    ArticleBench bench(withArticle);
    delete bench.open(); // the first view of a process loads fonts and caches
    const double before = bench::residentMb();
    double open = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ReportView *view = bench.open();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        open = bench::residentMb();
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["rss_mb_open"] = open;
    state.counters["rss_mb_before"] = before;
    state.counters["words"] = wordCount(bench.report.content);
}

void BM_ArticleOpen(benchmark::State &state) { openArticle(state, true); }
BENCHMARK(BM_ArticleOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The first open of the report with nothing of its text laid out before: the Markdown layouts
// dropped before every open (the first open of a process loads fonts, so one view of another
// report goes first).
void BM_ArticleOpenCold(benchmark::State &state)
{
    ArticleBench bench(true);
    const Report large = bench.report;
    bench.report = longReport();
    delete bench.open();
    bench.report = large;
    for (auto _ : state) {
        MarkdownLayout::clearCache();
        QElapsedTimer timer;
        timer.start();
        ReportView *view = bench.open();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["words"] = wordCount(bench.report.content);
}
BENCHMARK(BM_ArticleOpenCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The baseline beside it: the same narrative as one plain QTextLayout at the article's width.
void BM_PlainTextLayout(benchmark::State &state, const QString &text)
{
    QFont font(ReportPdfDocument::fontFamily());
    font.setPixelSize(14);
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(860);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        benchmark::DoNotOptimize(y);
    }
    state.counters["chars"] = text.size();
}
BENCHMARK_CAPTURE(BM_PlainTextLayout, report_narrative, largeReport().content)->Unit(benchmark::kMillisecond)->Iterations(10);

// A narrative of 200 000 characters (the most a report holds): the full review over and over.
QString hugeNarrative()
{
    const QString review = largeReport().content;
    QString text;
    while (text.size() + review.size() + 2 <= 200'000)
        text += review + QStringLiteral("\n\n");
    return text;
}
BENCHMARK_CAPTURE(BM_PlainTextLayout, huge_narrative, hugeNarrative())->Unit(benchmark::kMillisecond)->Iterations(5);

// The huge narrative opened cold: the longest the window is held at once, from the open to its
// first paint and then each turn of the event loop until the whole narrative is in the article
// (max_ms; max_turn_ms leaves the open out); the iteration's time is the open to the first paint.
// With `snapshot`, the report's first snapshot from the store comes on the turn after the open,
// as it does in the program.
void BM_HugeNarrativeOpen(benchmark::State &state, bool snapshot)
{
    ArticleBench bench(true);
    delete bench.open();
    bench.report.content = hugeNarrative();
    if (snapshot)
        bench.service.snapshot = bench.report;
    double longest = 0, longestTurn = 0, whole = 0, firstCpu = 0, longestCpu = 0;
    for (auto _ : state) {
        MarkdownLayout::clearCache();
        QElapsedTimer total;
        total.start();
        // One turn of the window: its wall time and the UI thread's own time in it.
        const auto turn = [&](bool opening, const auto &work) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = threadCpuMs();
            work();
            const double wall = timer.nsecsElapsed() / 1e6;
            const double own = threadCpuMs() - cpu;
            longest = std::max(longest, wall);
            longestCpu = std::max(longestCpu, own);
            if (opening) {
                state.SetIterationTime(wall / 1e3);
                firstCpu = std::max(firstCpu, own);
            } else {
                longestTurn = std::max(longestTurn, wall);
            }
        };
        ReportView *view = nullptr;
        turn(true, [&] { view = bench.open(); });
        QPointer<ReportNarrative> narrative = view->findChild<ReportNarrative *>();
        const auto next = [&] {
            QCoreApplication::processEvents();
            view->repaint();
        };
        while (narrative && !narrative->isComplete())
            turn(false, next);
        // The turn after the last slice: the article laid out again at the narrative's true height.
        turn(false, next);
        whole = total.nsecsElapsed() / 1e9;
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["max_ms"] = longest;
    state.counters["max_turn_ms"] = longestTurn; // after the first paint
    state.counters["first_cpu_ms"] = firstCpu;   // the UI thread's own time in the open, longest of the runs
    state.counters["max_cpu_ms"] = longestCpu;   // and in the longest turn by that measure
    state.counters["all_in_ms"] = whole * 1e3;
    state.counters["chars"] = bench.report.content.size();
}
BENCHMARK_CAPTURE(BM_HugeNarrativeOpen, as_given, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HugeNarrativeOpen, store_snapshot, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// "Share PDF" of a report holding the huge narrative, from the click to the "Saved" notice: the
// iteration's time, and the longest the window was held at once meanwhile (max_hold_ms).
void BM_HugeNarrativeSharePdf(benchmark::State &state)
{
    Report report = longReport();
    report.content = hugeNarrative();
    QWidget host;
    QTemporaryDir dir;
    ReportExportServices services;
    bool saved = false;
    services.notice = [&](QWidget *, const QString &text, int) { saved = saved || text.startsWith(QStringLiteral("Saved ")); };
    services.chooseSavePath = [&](QWidget *, QString fileName) -> QCoro::Task<std::optional<QString>> {
        co_return dir.filePath(fileName);
    };
    HoldWatch watch;
    for (auto _ : state) {
        saved = false;
        QElapsedTimer timer;
        timer.start();
        watch.start();
        runReportPdfExport(&host, QStringLiteral("Harbor Goods"), report, true, services);
        while (!saved)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        watch.stop();
    }
    state.counters["max_hold_ms"] = watch.longest;
    state.counters["max_hold_cpu_ms"] = watch.longestCpu;
    state.counters["chars"] = report.content.size();
}
BENCHMARK(BM_HugeNarrativeSharePdf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The reports page's parts over a store holding a huge report of `shape`, or the sample reports
// (none), with a window of the shell's size to show the page in.
struct PageBench {
    explicit PageBench(std::optional<HostedReports::HugeShape> shape)
    {
        if (shape)
            HostedReports(*store.db).writeHuge(QStringLiteral("p1"), store.uid, *shape, QDateTime::currentDateTime());
        else
            HostedReports(*store.db).seedSample(QStringLiteral("p1"), store.uid, 6, QDateTime::currentDateTime());
        context.article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
        window.resize(1280, 820);
        window.show();
    }
    StoredReports store{0};
    ReportService service{store.fb};
    ReportController controller{service};
    ReportsContext context{service, controller};
    QWidget window;
};

// A report with a huge narrative in the program's own path: written into the store, read by the
// reports page (its stream, its list, the newest ready report beside it with its article, the
// report's first snapshot from the store), in a window of the shell's size with its layouts. The
// longest the UI thread was held at once (max_hold_ms, from the 1 ms ticks) from the page's
// making until the narrative is whole at its width and the page laid out around it
// (open_max_hold_ms), then while the window goes to 940×620 and back
// (resize_max_hold_ms); the iteration's time is the open to the settled narrative. Paragraphs:
// 200 000 characters of the review; one line: 200 000 characters without a line break; table:
// 3 000 rows with a 300-character note column.
// The baseline (no shape): the same page over the sample reports, whose newest ready report is an
// ordinary one with a day-by-day table longer than a page.
void BM_HugeNarrativeInPage(benchmark::State &state, std::optional<HostedReports::HugeShape> shape)
{
    PageBench bench(shape);
    ReportsContext &context = bench.context;
    QWidget &window = bench.window;
    double openHold = 0, resizeHold = 0, openCpu = 0, resizeCpu = 0;
    const auto spinUntilSettled = [](ReportsPage *page) {
        const auto settled = [page] {
            const ReportNarrative *narrative = page->findChild<ReportNarrative *>();
            return narrative && narrative->isVisible() && narrative->isSettled();
        };
        while (!settled())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The page laid out around the narrative's true height and painted.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (auto _ : state) {
        MarkdownLayout::clearCache();
        QElapsedTimer timer;
        timer.start();
        HoldWatch watch;
        watch.start();
        auto *page = new ReportsPage(context, QStringLiteral("p1"), &window);
        page->resize(window.size());
        page->show();
        spinUntilSettled(page);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        watch.stop();
        openHold = std::max(openHold, watch.longest);
        openCpu = std::max(openCpu, watch.longestCpu);
        for (const QSize size : {QSize(940, 620), QSize(1280, 820)}) {
            HoldWatch resizing;
            resizing.start();
            window.resize(size);
            page->resize(size);
            spinUntilSettled(page);
            resizing.stop();
            resizeHold = std::max(resizeHold, resizing.longest);
            resizeCpu = std::max(resizeCpu, resizing.longestCpu);
        }
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["open_max_hold_ms"] = openHold;
    state.counters["open_max_hold_cpu_ms"] = openCpu;
    state.counters["resize_max_hold_ms"] = resizeHold;
    state.counters["resize_max_hold_cpu_ms"] = resizeCpu;
    if (shape)
        state.counters["chars"] = HostedReports::hugeNarrative(*shape).size();
}
BENCHMARK_CAPTURE(BM_HugeNarrativeInPage, baseline_sample_reports, std::nullopt)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HugeNarrativeInPage, paragraphs, HostedReports::HugeShape::paragraphs)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HugeNarrativeInPage, one_line, HostedReports::HugeShape::oneLine)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_HugeNarrativeInPage, table_3000_rows, HostedReports::HugeShape::table)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The 3 000-row table with 300-character notes alone, in a narrative column 900 wide whose notes
// wrap, from its making until every row is measured and every row's height at the width shaped
// (the turns after the page's open): the longest hold of the UI thread (max_hold_ms, its own
// processor time max_hold_cpu_ms); the iteration's time is the whole of that work.
void BM_HugeTableSettles(benchmark::State &state)
{
    const QString text = HostedReports::hugeNarrative(HostedReports::HugeShape::table);
    const qsizetype from = text.indexOf(QStringLiteral("| Day |"));
    const qsizetype end = text.indexOf(QStringLiteral("\n\n"), from);
    QWidget window;
    window.resize(900, 700);
    window.show();
    double hold = 0, cpu = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        HoldWatch watch;
        watch.start();
        auto *table = new ReportNarrativeTable(text, from, end, &window);
        table->setGeometry(0, 0, 900, 700);
        table->show();
        while (!table->isShaped())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        watch.stop();
        hold = std::max(hold, watch.longest);
        cpu = std::max(cpu, watch.longestCpu);
        delete table;
    }
    state.counters["max_hold_ms"] = hold;
    state.counters["max_hold_cpu_ms"] = cpu;
}
BENCHMARK(BM_HugeTableSettles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Sharing a report from the reports page, in the program's own path (the page over the stored
// reports in a 1280×820 window, settled, as BM_HugeNarrativeInPage leaves it): the longest the UI
// thread is held at once (max_hold_ms, from the 1 ms ticks) while
// - open_dialog: "Share" opens the share dialog, until it is painted;
// - share_pdf: "Share PDF", until the "Saved" notice (the save dialog answered at once);
// - client_markdown: "Copy client-ready Markdown", until the "copied" notice;
// - save_dialog: the PDF built, until the system's save dialog is on screen (it is then closed).
// The iteration's time is the whole step. The shape is the report beside the page: the sample
// reports' newest (an ordinary review) is the baseline; table: 3 000 rows with a
// 300-character note column (890 KB of narrative).
enum class ShareStep { openDialog, sharePdf, clientMarkdown, saveDialog };

void BM_ShareHolds(benchmark::State &state, std::optional<HostedReports::HugeShape> shape, ShareStep step)
{
    PageBench bench(shape);
    ReportsContext &context = bench.context;
    QWidget &window = bench.window;
    QStringList notices;
    context.notice = [&notices](QWidget *, const QString &text, int) { notices << text; };
    QTemporaryDir dir;
    if (step != ShareStep::saveDialog) {
        context.exporting.chooseSavePath = [&dir](QWidget *, QString fileName) -> QCoro::Task<std::optional<QString>> {
            co_return dir.filePath(fileName);
        };
    }
    auto *page = new ReportsPage(context, QStringLiteral("p1"), &window);
    page->resize(window.size());
    page->show();
    const auto settle = [](int turns) {
        for (int turn = 0; turn < turns; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    ReportNarrative *narrative = nullptr;
    bench::spinUntil([&] {
        narrative = page->findChild<ReportNarrative *>();
        return narrative && narrative->isVisible() && narrative->isSettled();
    });
    settle(5);
    ReportView *view = page->findChild<ReportView *>();
    const auto openDialog = [&]() -> ReportExportDialog * {
        view->exportPdf();
        ReportExportDialog *dialog = nullptr;
        bench::spinUntil([&] { return (dialog = window.findChild<ReportExportDialog *>()) && dialog->isVisible(); });
        return dialog;
    };
    const auto noticeStarting = [&notices](const QString &start) {
        return std::any_of(notices.cbegin(), notices.cend(), [&start](const QString &n) { return n.startsWith(start); });
    };
    double hold = 0, holdCpu = 0, holdQueued = 0, asleep = 0;
    for (auto _ : state) {
        notices.clear();
        ReportExportDialog *dialog = step == ShareStep::openDialog || step == ShareStep::saveDialog ? nullptr : openDialog();
        settle(3);
        QElapsedTimer timer;
        timer.start();
        HoldWatch watch;
        watch.start();
        switch (step) {
        case ShareStep::openDialog:
            dialog = openDialog();
            settle(3); // painted
            break;
        case ShareStep::sharePdf:
            dialog->exportPdf(true);
            bench::spinUntil([&] { return noticeStarting(QStringLiteral("Saved ")) || noticeStarting(QStringLiteral("Could not")); });
            break;
        case ShareStep::clientMarkdown:
            dialog->copyMarkdown(true);
            bench::spinUntil([&] { return noticeStarting(QStringLiteral("Client-ready Markdown copied")); });
            break;
        case ShareStep::saveDialog: {
            runReportPdfExport(view, QStringLiteral("Harbor Goods"), view->report(), true, context.exportServices());
            QFileDialog *chooser = nullptr;
            bench::spinUntil([&] { return (chooser = window.findChild<QFileDialog *>()) && chooser->isVisible(); });
            settle(3); // painted
            break;
        }
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        watch.stop();
        if (watch.longest > hold) {
            hold = watch.longest;
            holdCpu = watch.longestCpu;
            holdQueued = watch.longestQueued;
        }
        asleep = std::max(asleep, watch.longestAsleep);
        if (QFileDialog *chooser = window.findChild<QFileDialog *>())
            chooser->reject();
        if (step == ShareStep::openDialog && dialog)
            dialog->dismiss();
        bench::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed dialogs
            return !window.findChild<ReportExportDialog *>() && !window.findChild<QFileDialog *>();
        });
        settle(3);
    }
    state.counters["max_hold_ms"] = hold;
    state.counters["max_hold_cpu_ms"] = holdCpu;       // of the longest hold: the UI thread's own time,
    state.counters["max_hold_queued_ms"] = holdQueued; // and its time runnable without a processor
    state.counters["max_asleep_ms"] = asleep;           // the longest it slept in any one hold
    if (shape)
        state.counters["chars"] = HostedReports::hugeNarrative(*shape).size();
    delete page;
}
BENCHMARK_CAPTURE(BM_ShareHolds, open_dialog_baseline, std::nullopt, ShareStep::openDialog)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShareHolds, open_dialog_table, HostedReports::HugeShape::table, ShareStep::openDialog)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShareHolds, share_pdf_baseline, std::nullopt, ShareStep::sharePdf)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ShareHolds, share_pdf_table, HostedReports::HugeShape::table, ShareStep::sharePdf)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ShareHolds, client_markdown_baseline, std::nullopt, ShareStep::clientMarkdown)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShareHolds, client_markdown_table, HostedReports::HugeShape::table, ShareStep::clientMarkdown)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShareHolds, save_dialog_baseline, std::nullopt, ShareStep::saveDialog)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ShareHolds, save_dialog_table, HostedReports::HugeShape::table, ShareStep::saveDialog)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewWithoutArticle(benchmark::State &state) { openArticle(state, false); }
BENCHMARK(BM_ViewWithoutArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Hands the article a new actions list and times it to the repaint.
double deliver(ArticleBench &bench, ReportView *view, const QList<AgentAction> &actions)
{
    QElapsedTimer timer;
    timer.start();
    bench.service.onActions(actions);
    QCoreApplication::processEvents();
    view->repaint();
    return timer.nsecsElapsed() / 1e9;
}

// An action starts being applied: its card turns busy, the one applied before turns back.
void BM_ArticleActionsRepaint(benchmark::State &state)
{
    ArticleBench bench(true);
    ReportView *view = bench.open();
    int i = 0;
    double slowest = 0;
    for (auto _ : state) {
        const double seconds = deliver(bench, view, thirtyActions(i++ % 10));
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1e3;
    delete view;
}
BENCHMARK(BM_ArticleActionsRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// A pending action is rejected: its card leaves and the audit gains a row. After ten the list
// starts again (untimed).
void BM_ArticleActionRejected(benchmark::State &state)
{
    ArticleBench bench(true);
    ReportView *view = bench.open();
    int rejected = 0;
    double slowest = 0;
    for (auto _ : state) {
        if (rejected == 10) {
            rejected = 0;
            deliver(bench, view, thirtyActions(-1));
        }
        const double seconds = deliver(bench, view, thirtyActions(-1, ++rejected));
        slowest = std::max(slowest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["max_ms"] = slowest * 1e3;
    delete view;
}
BENCHMARK(BM_ArticleActionRejected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Every action changes (renamed): all ten cards are built again.
void BM_ArticleAllCardsChanged(benchmark::State &state)
{
    ArticleBench bench(true);
    ReportView *view = bench.open();
    int i = 0;
    for (auto _ : state)
        state.SetIterationTime(deliver(bench, view, thirtyActions(-1, 0, QStringLiteral("Raise the budget of campaign %1, take ") + QString::number(++i))));
    delete view;
}
BENCHMARK(BM_ArticleAllCardsChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ArticleScrollFrame(benchmark::State &state)
{
    ArticleBench bench(true);
    ReportView *view = bench.open();
    QScrollBar *bar = view->findChild<QScrollArea *>()->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        const int value = (step++ * 120) % std::max(1, bar->maximum());
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        view->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["scroll_range_px"] = bar->maximum();
    delete view;
}
BENCHMARK(BM_ArticleScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_NarrativeKeystroke(benchmark::State &state)
{
    ArticleBench bench(true);
    ReportView *view = bench.open();
    view->startEditing();
    QCoreApplication::processEvents();
    auto *editor = static_cast<QPlainTextEdit *>(view->findChild<ReportEditPanel *>()->narrativeField()->editor());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    view->repaint();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(editor, &press);
        QCoreApplication::processEvents();
        view->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    delete view;
}
BENCHMARK(BM_NarrativeKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
