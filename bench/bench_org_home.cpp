// The organisation page with 200 clients and the hosted fixture's series: from the project list
// to the painted page (series pending, and all of them in the cache as on a return visit), a
// search keystroke to the repainted frame, and one arriving series (how many cards repaint).
#include "tests/features/accounts/accounts_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"
#include "tests/features/dashboard/screens/seeded_clients.h"

#include "src/core/platform/app_paths.h"
#include "src/core/platform/bundled_fonts.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/models/home_series.h"
#include "src/features/dashboard/screens/clients_view.h"
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

constexpr int kClients = 200;

class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

QCoro::Task<HomeSeries> ready(HomeSeries series)
{
    co_return series;
}

QCoro::Task<HomeSeries> gated(Gate *gate, HomeSeries series)
{
    co_await qCoro(gate, &Gate::opened);
    co_return series;
}

// 200 seeded clients of one organisation, signed in as their owner, with 60 days of fixture
// figures per client (spend and revenue varying by client).
struct Fixture {
    Fixture()
    {
        const cloud::User owner = ws.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana Ortiz"));
        const SeededClients seeded = seedClients(*ws.serverDb, {.ownerUid = owner.uid, .count = kClients});
        organisation = Organisation{.id = seeded.organisationId, .name = QStringLiteral("Acme Agency"), .ownerId = owner.uid,
                                    .createdAt = {}};
        for (int i = 0; i < seeded.projectIds.size(); ++i) {
            const QString &id = seeded.projectIds.at(i);
            projects.append(Project{.id = id, .organisationId = organisation.id, .name = seeded.names.at(i),
                                    .description = {}, .createdAt = {}});
            HostedDashboard::Platform meta = HostedDashboard::steady(QStringLiteral("meta"), 60, 40 + i % 17, 30 + (i * 7) % 90);
            series.insert(id, HomeSeries::fromMap(HostedDashboard::seriesReply(QDate(2026, 5, 3), {meta})));
        }
    }

    OrganisationHomeContext context(OrganisationHomeContext::SeriesFetcher fetch)
    {
        return OrganisationHomeContext{integrations, actions, std::move(fetch), [] { return QStringLiteral("Ana Ortiz"); },
                                       [](const QString &) {}, {}, [] { return QDateTime::currentDateTime(); }};
    }

    OrganisationHomeContext::SeriesFetcher readySeries()
    {
        return [this](QString id) { return ready(series.value(id)); };
    }

    AccountsWorkspace ws;
    IntegrationService integrations{*ws.fb, *ws.auth};
    CampaignActionService actions{*ws.fb};
    Organisation organisation;
    QList<Project> projects;
    QHash<QString, HomeSeries> series;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

std::unique_ptr<OrganisationHomePage> paintedPage(Fixture &f, OrganisationHomeContext::SeriesFetcher fetch);
void settle();

// The first page of the process pays once for fonts, styles and the store's first queries of
// each shape; reported apart as first_ms, the iterations are the repeat cost.
void warmUp(benchmark::State &state, Fixture &f, OrganisationHomeContext::SeriesFetcher fetch)
{
    static double firstMs = -1;
    if (firstMs < 0) {
        QElapsedTimer timer;
        timer.start();
        paintedPage(f, std::move(fetch));
        firstMs = timer.nsecsElapsed() / 1e6;
        settle();
    }
    state.counters["first_ms"] = firstMs;
}

// Builds the page for the project list and paints it once in a 1280 × 820 window.
std::unique_ptr<OrganisationHomePage> paintedPage(Fixture &f, OrganisationHomeContext::SeriesFetcher fetch)
{
    auto page = std::make_unique<OrganisationHomePage>(f.context(std::move(fetch)), f.organisation, f.projects);
    page->resize(1280, 820);
    page->show();
    // Until the window is exposed and the clients are painted (events in between, the streams'
    // first deliveries among them, are part of the cost).
    QElapsedTimer limit;
    limit.start();
    while (page->clientsView()->paintCount() == 0 && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return page;
}

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_OrgPagePainted_SeriesPending(benchmark::State &state)
{
    Fixture &f = fixture();
    Gate never;
    warmUp(state, f, [&never, &f](QString id) { return gated(&never, f.series.value(id)); });
    for (auto _ : state) {
        OrganisationHomePage::clearSeriesCache();
        QElapsedTimer timer;
        timer.start();
        auto page = paintedPage(f, [&never, &f](QString id) { return gated(&never, f.series.value(id)); });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["painted_cards"] = page->clientsView()->lastPaintedItems();

        page.reset();
        settle();
    }
}
BENCHMARK(BM_OrgPagePainted_SeriesPending)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OrgPagePainted_SeriesCached(benchmark::State &state)
{
    Fixture &f = fixture();
    warmUp(state, f, f.readySeries());
    OrganisationHomePage::clearSeriesCache();
    paintedPage(f, f.readySeries()); // fills the process-wide cache
    settle();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto page = paintedPage(f, f.readySeries());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["requests"] = page->seriesRequests();
        state.counters["painted_cards"] = page->clientsView()->lastPaintedItems();
        page.reset();
        settle();
    }
}
BENCHMARK(BM_OrgPagePainted_SeriesCached)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// All 200 series answered at once while the page is built (the fixture answers immediately).
void BM_OrgPagePainted_AllSeriesArriving(benchmark::State &state)
{
    Fixture &f = fixture();
    warmUp(state, f, f.readySeries());
    for (auto _ : state) {
        OrganisationHomePage::clearSeriesCache();
        QElapsedTimer timer;
        timer.start();
        auto page = paintedPage(f, f.readySeries());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        page.reset();
        settle();
    }
}
BENCHMARK(BM_OrgPagePainted_AllSeriesArriving)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchKeystroke(benchmark::State &state)
{
    Fixture &f = fixture();
    OrganisationHomePage::clearSeriesCache();
    auto page = paintedPage(f, f.readySeries());
    settle(); // the integration and pending streams have delivered
    QLineEdit *input = page->searchField()->input();
    const bool list = state.range(0) == 1;
    page->setView(list ? org_home::View::list : org_home::View::grid);
    settle();
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Alternately narrow to the clients with an "o" and widen back to all 200.
        if (i++ % 2 == 0)
            input->insert(QStringLiteral("o"));
        else
            input->backspace();
        page->clientsView()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["shown_cards"] = page->clientsView()->lastPaintedItems();
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->ArgName("list")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_OneSeriesArrival(benchmark::State &state)
{
    Fixture &f = fixture();
    OrganisationHomePage::clearSeriesCache();
    QHash<QString, Gate *> gates;
    for (const Project &p : f.projects)
        gates.insert(p.id, new Gate);
    auto page = paintedPage(f, [&gates, &f](QString id) { return gated(gates.value(id), f.series.value(id)); });
    org_home::ClientsView *view = page->clientsView();
    // Until the streams have delivered and nothing repaints any more.
    for (int quiet = 0; quiet < 10;) {
        const int paints = view->paintCount();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        quiet = view->paintCount() == paints ? quiet + 1 : 0;
    }
    int next = 0;
    int mostRepainted = 0;
    for (auto _ : state) {
        // The first four (the batch in flight) are on screen; later ones start as each batch ends.
        Gate *gate = gates.value(f.projects.at(next++).id);
        const int paints = view->paintCount();
        const int painted = view->paintedItemsTotal();
        QElapsedTimer timer;
        timer.start();
        emit gate->opened();
        while (view->paintCount() == paints && timer.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // Everything the arrival repainted, the summary's turn included.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        mostRepainted = std::max(mostRepainted, view->paintedItemsTotal() - painted);
    }
    state.counters["repainted_cards_max"] = mostRepainted;
    page.reset();
    qDeleteAll(gates);
}
BENCHMARK(BM_OneSeriesArrival)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BundledFonts::registerAll(AppPaths::dataDir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_org_home.moc"
