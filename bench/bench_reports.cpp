// Reports: a ten-page report to a finished PDF beside QPdfWriter writing ten plain pages, 1 000
// reports to the painted list, one status change to its repainted row, and the resident memory
// with that list open.
#include "tests/features/reports/hosted_reports.h"

#include "bench/bench_support.h"
#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/reports/export/report_pdf.h"
#include "src/features/reports/screens/report_list.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

namespace {

Report longReport()
{
    QString narrative = HostedReports::sampleNarrative(QStringLiteral("Harbor Goods"));
    for (int i = 0; i < 120; ++i)
        narrative += QStringLiteral("\n\nParagraph %1 keeps the review going with **bold** words so that the narrative runs over "
                                    "several lines, the way a long monthly review does for a client with many campaigns.")
                         .arg(i + 1);
    return Report::fromMap(QStringLiteral("r1"), {{"title", "Monthly Report — Harbor Goods"},
                                                  {"type", "monthly"},
                                                  {"platforms", QVariantList{"meta", "google"}},
                                                  {"metrics", QVariantMap{{"Spend", "$4,812"}, {"Conversions", "143"}}},
                                                  {"metricsPack", HostedReports::samplePack(25, true, 88)},
                                                  {"content", narrative}});
}

void BM_ReportPdf(benchmark::State &state)
{
    const Report report = longReport();
    state.counters["pages"] = ReportPdfDocument(report, QStringLiteral("Harbor Goods")).pageCount();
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
