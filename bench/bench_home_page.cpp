// The client's home page over 90 days of five platforms and the default layout: opening a client
// to the painted dashboard (beside the organisation page's painted time), a range or filter
// change to the repainted grid, a frame of a tile drag and of a hover across the chart, and the
// resident memory with the page open.
#include "bench/bench_support.h"
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/dashboard/screens/home/home_chart_panel.h"
#include "src/features/dashboard/screens/home/home_grid.h"
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "src/features/dashboard/screens/project_home_page.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/integrations/services/integration_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Makes 90 days in which everything follows from spend, which swings 20% either way around the
// given level. Revenue is spend times roas, so that ratio holds on every day. With spend 400, roas
// 3.2 and salt 0, the first day has revenue 1280, 32000 impressions and 480 clicks. The salt
// shifts the wave so the platforms do not peak together.
HostedDashboard::Platform platform(const QString &name, double spend, double roas, int salt)
{
    HostedDashboard::Platform p;
    p.platform = name;
    for (int i = 0; i < 90; ++i) {
        const double s = spend * (1 + 0.2 * std::sin((i + salt) / 5.0));
        p.spend << s;
        p.revenue << s * roas;
        p.impressions << s * 80;
        p.clicks << s * 1.2;
        p.conversions << s / 30;
        p.leads << s / 90;
    }
    return p;
}

struct Fixture {
    // Sets the replies and the acting member before any page exists, so a page made by open()
    // finds them from its first request. The twelve changes lie two days apart, from now back to
    // 22 days ago.
    Fixture()
    {
        hosted.playOn(ws.server->registry());
        hosted.setSeries(QStringLiteral("p1"),
                         HostedDashboard::seriesReply(QDate::currentDate(), {platform(QStringLiteral("meta"), 400, 3.2, 0),
                                                                             platform(QStringLiteral("google"), 250, 2.6, 3),
                                                                             platform(QStringLiteral("tiktok"), 90, 1.4, 5),
                                                                             platform(QStringLiteral("pinterest"), 60, 1.9, 7),
                                                                             platform(QStringLiteral("linkedin"), 120, 1.1, 9)}));
        QVariantList changes;
        for (int i = 0; i < 12; ++i)
            changes << QVariantMap{{"atMs", QDateTime::currentDateTime().addDays(-i * 2).toMSecsSinceEpoch()},
                                   {"title", "Daily budget raised"}, {"platform", "meta"}, {"from", "$100"}, {"to", "$120"}};
        hosted.setChanges(QStringLiteral("p1"), {{"changes", changes}});
        ws.actAs(QStringLiteral("member"));
    }

    ProjectHomeContext context()
    {
        ProjectHomeContext c{dashboard, campaigns, actions, integrations};
        // A notice handler that does nothing, so a notice raised during a run adds no work of its
        // own to the times.
        c.notice = [](QWidget *, const QString &) {};
        return c;
    }

    // Returns a page that is loaded, filled and refreshed, ready to paint. The page uses this
    // fixture's services, so it must be destroyed before the fixture; the benchmarks see to that
    // by declaring the fixture first.
    std::unique_ptr<ProjectHomePage> open()
    {
        auto page = std::make_unique<ProjectHomePage>(context(), Project{.id = QStringLiteral("p1"), .organisationId = QStringLiteral("o1"),
                                                                          .name = QStringLiteral("Northwind"), .description = {}, .createdAt = {}});
        page->resize(1280, 820);
        page->show();
        // Finished loading alone is not enough: the grid must also be visible and hold tiles, as
        // callers look tiles up straight after this returns.
        bench::spinUntil([&page] {
            const HomeDashboardController &c = page->controller();
            return !c.series().loading && !c.changes().loading && page->grid()->isVisible() && !page->grid()->tiles().isEmpty();
        });
        page->refreshNow();
        return page;
    }

    // ws must stay the first member, because the four services below are initialised from its fb
    // and auth pointers.
    DashboardWorkspace ws;
    HostedDashboard hosted;
    HomeDashboardService dashboard{*ws.fb};
    CampaignService campaigns{*ws.fb};
    CampaignActionService actions{*ws.fb};
    IntegrationService integrations{*ws.fb, *ws.auth};
};

// Renders the page into an image that callers keep between rounds. A new QImage is empty, so the
// first call allocates it; later calls reuse it as long as the page keeps its size, which keeps
// allocation out of most frames.
void paint(QWidget &page, QImage &target)
{
    if (target.size() != page.size())
        target = QImage(page.size(), QImage::Format_ARGB32_Premultiplied);
    page.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

// Times opening, loading, painting and destroying a page, while the fixture is built once outside
// the loop.
void BM_OpenClientToPaintedDashboard(benchmark::State &state)
{
    Fixture f;
    QImage target;
    for (auto _ : state) {
        auto page = f.open();
        paint(*page, target);
    }
}
BENCHMARK(BM_OpenClientToPaintedDashboard)->Unit(benchmark::kMillisecond)->Iterations(10);

// The organisation page's painted time in the same run, for comparison.
void BM_OrganisationPagePainted(benchmark::State &state)
{
    Fixture f;
    QImage target;
    Project client{.id = QStringLiteral("p1"), .organisationId = QStringLiteral("o1"), .name = QStringLiteral("Northwind"), .description = {},
                   .createdAt = {}};
    for (auto _ : state) {
        // The cache outlives a page, so without clearing it the second round would be served the
        // series fetched by the first and would no longer measure a first visit.
        OrganisationHomePage::clearSeriesCache();
        OrganisationHomeContext context{f.integrations, f.actions,
                                        [&f](QString id) { return f.dashboard.fetchSeries(std::move(id)); },
                                        [] { return QStringLiteral("Ada"); }, [](const QString &) {}, {}};
        OrganisationHomePage page(std::move(context), Organisation{.id = QStringLiteral("o1"), .name = QStringLiteral("Acme Agency"), .ownerId = {},
                                                                   .createdAt = {}},
                                  {client});
        page.resize(1280, 820);
        page.show();
        // Waits for the page to report itself settled, so the painted frame is of the finished
        // page, comparable to the wait in open().
        bench::spinUntil([&page] { return page.isSettled(); });
        paint(page, target);
    }
}
BENCHMARK(BM_OrganisationPagePainted)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RangeChangeRepaint(benchmark::State &state)
{
    Fixture f;
    auto page = f.open();
    QImage target;
    const int ranges[] = {7, 30, 90};
    int i = 0;
    for (auto _ : state) {
        // The index is raised before use, so the ranges come as 30, 90, 7 and round again, and
        // each round differs from the one before it.
        page->controller().setRange(ranges[++i % 3]);
        // The loop pumps no events, so the page is refreshed explicitly between the change and the
        // paint.
        page->refreshNow();
        paint(*page, target);
    }
    state.counters["resident_mb"] = bench::residentMb();
}
BENCHMARK(BM_RangeChangeRepaint)->Unit(benchmark::kMillisecond);

void BM_FilterChangeRepaint(benchmark::State &state)
{
    Fixture f;
    auto page = f.open();
    QImage target;
    int i = 0;
    for (auto _ : state) {
        // Odd rounds filter to two platforms and even rounds set an empty filter, so every round
        // is a real change in one direction or the other.
        page->controller().setPlatformFilter(++i % 2 ? QSet<AdPlatform>{AdPlatform::meta, AdPlatform::google} : QSet<AdPlatform>{});
        page->refreshNow();
        paint(*page, target);
    }
}
BENCHMARK(BM_FilterChangeRepaint)->Unit(benchmark::kMillisecond);

// Starts one drag of the goals tile and times each move with the repaint after it. It relies on
// the layout containing both the goals and insights tiles, whose pointers are used directly.
void BM_TileDragFrame(benchmark::State &state)
{
    Fixture f;
    auto page = f.open();
    page->controller().setEditing(true);
    page->refreshNow();
    HomeGrid *grid = page->grid();
    // The tiles are looked up after editing has been switched on and the page refreshed, so the
    // pointers belong to the grid as it stands during the drag.
    HomeTile *goals = grid->tileFor(QStringLiteral("goals"));
    HomeTile *insights = grid->tileFor(QStringLiteral("insights"));
    grid->startDrag(QStringLiteral("goals"), grid->mapToGlobal(goals->geometry().center()));
    QImage target;
    int i = 0;
    for (auto _ : state) {
        // The geometry is read anew each round because the tiles may have moved since the last
        // one. The target alternates, insights first, and the offset of 0 to 6 pixels varies the
        // spot: successive visits to insights land at +1, +3, +5, +0.
        const QRect over = (++i % 2 ? insights : goals)->geometry();
        grid->moveDrag(grid->mapToGlobal(over.center() + QPoint(i % 7, 0)));
        paint(*page, target);
    }
}
BENCHMARK(BM_TileDragFrame)->Unit(benchmark::kMillisecond);

void BM_ChartHoverFrame(benchmark::State &state)
{
    Fixture f;
    auto page = f.open();
    // The cast is unchecked and holds only while the tile with the id "chart" has a HomeChartBody
    // as its body.
    auto *body = static_cast<HomeChartBody *>(page->grid()->tileFor(QStringLiteral("chart"))->body());
    DashChart *chart = body->chart();
    const QRectF plot = chart->plotRect();
    QImage target;
    int day = 0;
    for (auto _ : state) {
        day = (day + 1) % 30;
        // Thirty stops across the plot, day 0 at 0 and day 29 at its full width. Each frame paints
        // the whole page, not the chart alone.
        chart->hoverAt(plot.width() * day / 29.0);
        paint(*page, target);
    }
}
BENCHMARK(BM_ChartHoverFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, which reads the variable as it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
