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
#include "src/features/reports/export/report_pdf.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/report_list.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/widgets/ds/brisko_text_field.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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


// ---- the article ------------------------------------------------------------------------------

struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")));
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
};

// The report service with its streams in the bench's hands: the report stays as given, the
// actions list comes when the bench hands one over.
class BenchReportService : public ReportService {
public:
    using ReportService::ReportService;
    QList<AgentAction> actions;
    ActionsHandler onActions;

    cloud::ListenerRegistration watchReport(const QString &, const QString &, ReportHandler, ErrorHandler) override
    {
        return cloud::ListenerRegistration([] {});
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
