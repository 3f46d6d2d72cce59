// The dashboard's tiles: the chart's first paint and a hover move to a new day (beside a plain
// polyline of the same points), one shimmer frame of the loading layout, and every body built and
// painted at 1 240 pixels with the resident memory it takes.
#include "bench/bench_support.h"
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/dashboard/widgets/approval_rows.h"
#include "src/features/dashboard/widgets/change_rows.h"
#include "src/features/dashboard/widgets/creatives_body.h"
#include "src/features/dashboard/widgets/dash_chart.h"
#include "src/features/dashboard/widgets/dash_frame.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/insights_body.h"
#include "src/features/dashboard/widgets/kpi_bodies.h"
#include "src/features/dashboard/widgets/platform_bodies.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Builds 90 days of made-up figures, 1 January to 31 March 2026, with a comparison series, a
// second metric and change events. The salt shifts only the phase of the main series, so two salts
// give charts that differ in that line while compare, secondary, dates and events stay equal. The
// values swing between 700 and 1300.
DashChartData chartData(int salt)
{
    DashChartData d;
    d.metric = DashMetric::revenue;
    d.currency = QStringLiteral("USD");
    // The optional lists are emplaced here because the loop appends through ->, which needs an
    // engaged optional.
    d.compare.emplace();
    d.secondary = DashMetric::roas;
    d.secondaryValues.emplace();
    for (int i = 0; i < 90; ++i) {
        d.values << 1000 + 300 * std::sin((i + salt) / 6.0);
        d.compare->append(900 + 250 * std::cos(i / 7.0));
        d.secondaryValues->append(2.5 + std::sin(i / 9.0));
        d.dates << QDate(2026, 1, 1).addDays(i);
    }
    // Ten events fall on indices 0, 9, 18 up to 81, so each lies inside the 90 days and has a date
    // to sit on.
    for (int e = 0; e < 10; ++e) {
        ChartEvent event;
        event.index = e * 9;
        event.label = QStringLiteral("Budget raised");
        ChangeEntry change;
        change.id = QString::number(e);
        change.platform = AdPlatform::meta;
        event.change = change;
        d.events << event;
    }
    return d;
}

// Times a chart's whole first life: data, construction, sizing, one render and destruction. A new
// salt each round gives every chart a main series unlike the one before. Only the target image is
// shared between rounds.
void BM_ChartFirstPaint(benchmark::State &state)
{
    QImage target(1240, 340, QImage::Format_ARGB32_Premultiplied);
    int salt = 0;
    for (auto _ : state) {
        DashChart chart(chartData(++salt));
        chart.resize(1240, chart.sizeHint().height());
        chart.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_ChartFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ChartHoverToANewDay(benchmark::State &state)
{
    DashChart chart(chartData(0));
    chart.resize(1240, chart.sizeHint().height());
    QImage target(chart.size(), QImage::Format_ARGB32_Premultiplied);
    // Rendered once before the loop so the cost of the first paint stays out of the hover times,
    // and so paintsBefore already counts it.
    chart.render(&target);
    const int paintsBefore = chart.seriesPaints();
    const QRectF plot = chart.plotRect();
    int day = 0;
    for (auto _ : state) {
        day = (day + 1) % 90;
        // The day runs 1, 2 up to 89 and then 0, and dividing by 89 spreads those 90 days over the
        // full plot width: day 0 gives 0, day 89 gives exactly plot.width(). Each round therefore
        // lands on a different day from the last.
        chart.hoverAt(plot.width() * day / 89.0);
        chart.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    // The difference is a total over all iterations, not a rate, so it shows whether moving the
    // hover made the chart paint its series again after the first render.
    state.counters["series_repaints"] = chart.seriesPaints() - paintsBefore;
}
BENCHMARK(BM_ChartHoverToANewDay)->Unit(benchmark::kMillisecond);

// The baseline: a plain polyline of the same 90 points into an image of the chart's size.
void BM_PlainPolyline(benchmark::State &state)
{
    QImage target(1240, 340, QImage::Format_ARGB32_Premultiplied);
    const DashChartData d = chartData(0);
    QPolygonF line;
    // Maps a day to x from 58 to 1218 and a value to y upwards from 264, with 1400 as the full 260
    // pixels. Day 0 has the value 1000, giving the point (58, 78.3). The points are worked out
    // before the loop, so only clearing and drawing are timed.
    for (int i = 0; i < 90; ++i)
        line << QPointF(58 + i * 1160.0 / 89, 264 - *d.values.at(i) / 1400 * 260);
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::blue, 2));
        p.drawPolyline(line);
        // The painter is ended before the pixels are handed on, so the drawing is complete within
        // the timed round.
        p.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_PlainPolyline)->Unit(benchmark::kMillisecond);

// Shows the loading layout under a shimmer scope and times page.render alone: the loop pumps no
// events itself.
void BM_ShimmerFrame(benchmark::State &state)
{
    QWidget page;
    DashShimmerScope *scope = DashShimmerScope::install(&page);
    auto *column = new QVBoxLayout(&page);
    column->addWidget(new DashLoadingLayout(6, false));
    page.resize(1240, 820);
    page.show();
    // The clock is awaited after show() so that the frames measured are those of a page whose
    // shimmer has started.
    bench::spinUntil([&] { return scope->hasClock(); });
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    // Both counts search the page's whole object tree, so the figures set the number of animations
    // beside the number of blocks they serve.
    state.counters["animations"] = page.findChildren<QVariantAnimation *>().size();
    state.counters["blocks"] = page.findChildren<ShimmerBlock *>().size();
}
BENCHMARK(BM_ShimmerFrame)->Unit(benchmark::kMillisecond);

// Every body over a loaded workspace, built in frames and painted at 1 240 pixels.
struct Loaded {
    // Fills the hosted fixture first and only then creates the controller, so its requests find
    // the replies in place. The constructor returns once series, changes and creatives have values
    // and the pending actions have arrived, so the benchmark can read them all without waiting.
    Loaded()
    {
        hosted.playOn(ws.server->registry());
        HostedDashboard::Platform meta = HostedDashboard::steady(QStringLiteral("meta"), 90, 400, 1300, 36000, 600, 14);
        HostedDashboard::Platform google = HostedDashboard::steady(QStringLiteral("google"), 90, 250, 640, 22000, 700, 8);
        hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(QDate::currentDate(), {meta, google}));
        QVariantList changes;
        for (int i = 0; i < 12; ++i)
            changes << QVariantMap{{"atMs", QDateTime::currentDateTime().addDays(-i).toMSecsSinceEpoch()},
                                   {"title", "Daily budget raised"}, {"platform", "meta"}, {"from", "$100"}, {"to", "$120"}};
        hosted.setChanges(QStringLiteral("p1"), {{"changes", changes}});
        QVariantList creatives;
        for (int i = 0; i < 5; ++i)
            creatives << QVariantMap{{"platform", "meta"}, {"name", QStringLiteral("Ad %1").arg(i)}, {"ctr", 1.5}, {"roas", 3.1}};
        hosted.setCreatives(QStringLiteral("p1"), {{"creatives", creatives}});
        for (int i = 0; i < 3; ++i)
            ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/a%1").arg(i))
                .setNow({{"title", "Raise the budget"}, {"platform", "meta"}, {"lifecycle", "awaiting_approval"}, {"confidenceLabel", "high"}});
        controller = std::make_unique<HomeDashboardController>(QStringLiteral("p1"), service);
        bench::spinUntil([this] {
            return controller->series().value && controller->changes().value && controller->creatives().value;
        });
        // The callback writes into this object, so a Loaded must stay where it was built while the
        // watch is on. actionList is optional so that an empty list still counts as delivered and
        // ends the wait below.
        pending = actions.watchPending(QStringLiteral("p1"), [this](const QList<AgentAction> &list) { actionList = list; }, {});
        bench::spinUntil([this] { return actionList.has_value(); });
    }

    // Declaration order matters: the services are built from ws.fb, so ws comes first. Destruction
    // runs backwards, so the registration goes before the list its callback fills, and the
    // controller before its service.
    DashboardWorkspace ws;
    HostedDashboard hosted;
    HomeDashboardService service{*ws.fb};
    CampaignActionService actions{*ws.fb};
    std::unique_ptr<HomeDashboardController> controller;
    std::optional<QList<AgentAction>> actionList;
    cloud::ListenerRegistration pending;
};

// Loads the data once, then times building, laying out, painting and destroying a page with every
// body on it. The frames join the page through its layout, so they are deleted with it at the end
// of each round and the next starts empty.
void BM_EveryBody(benchmark::State &state)
{
    Loaded loaded;
    const DashData data = DashData::of(*loaded.controller, {});
    DashHost host{.actions = &loaded.actions};
    // Taken after loading, so the delta leaves out the fixture and its data and covers what the
    // pages add.
    const double before = bench::residentMb();
    double after = before;
    for (auto _ : state) {
        QWidget page;
        DashShimmerScope::install(&page);
        auto *column = new QVBoxLayout(&page);
        column->addWidget(new KpiStrip(data, [] {}, 6));
        column->addWidget(new DashFrame({.title = QStringLiteral("Performance")}, new DashChart(chartData(0))));
        column->addWidget(new DashFrame({.title = QStringLiteral("Agent insights")}, new InsightsBody(data, {}, host)));
        column->addWidget(new DashFrame({.title = QStringLiteral("Needs your decision")},
                                        new ApprovalsBody(loaded.actionList, QStringLiteral("p1"), host)));
        column->addWidget(new DashFrame({.title = QStringLiteral("Recent changes")}, new ChangesBody(loaded.controller->changes(), 10, {})));
        column->addWidget(new DashFrame({.title = QStringLiteral("Platforms")}, new PlatformsBody(data)));
        column->addWidget(new DashFrame({.title = QStringLiteral("Top creatives")}, new CreativesBody(loaded.controller->creatives())));
        column->addWidget(new DashFrame({.title = QStringLiteral("Spend")}, new MetricBody(data, DashMetric::spend, true)));
        column->addWidget(new DashFrame({.title = QStringLiteral("ROAS by platform")}, new BreakdownBody(data, DashMetric::roas)));
        // The page takes the full height its layout asks for, and the image takes the page's size,
        // so the lower bodies are painted too and not cut off.
        page.resize(1240, page.sizeHint().height());
        QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
        page.render(&target);
        benchmark::DoNotOptimize(target.bits());
        // Read while the page still exists, keeping the highest figure of all rounds. As it starts
        // from the first reading, the delta is never below zero.
        after = std::max(after, bench::residentMb());
    }
    state.counters["resident_mb_delta"] = after - before;
    state.counters["resident_mb"] = after;
}
BENCHMARK(BM_EveryBody)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    // It replaces any value already in the environment. The fonts follow the application object
    // because Qt's font database needs it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
