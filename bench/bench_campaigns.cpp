// The campaign data under load: a large account's campaign tree turned into the campaign
// manager's rows and its painted table, and the Base64 of a large creative made while the UI
// thread keeps running.
#include "bench/bench_support.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/ai_usage_counters.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <time.h>

namespace {
struct Workspace {
    QTemporaryDir dir;
    // Opened as the program opens it: with the declared query indexes.
    std::unique_ptr<cloud::Firestore> db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("ws")), server::workspaceOpenOptions());
    cloud::EmbeddedAuth auth{dir.filePath(QStringLiteral("ws"))};
    HttpFunctionsPlatform functions;
    FirebaseServices fb{auth, *db, functions};
};

// CPU time of the calling thread (the UI thread, which also runs the embedded store): steadier
// than wall time on a loaded machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto drive = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> { out->emplace(co_await std::move(t)); };
    drive(std::move(task), &result);
    spinUntil([&] { return result.has_value(); });
    return std::move(*result);
}

// campaigns × 4 ad sets, ads spread over the ad sets (10 per campaign for 50 000 ads on 5 000).
void seed(Workspace &ws, int campaigns, int adSetsPer, int adsPer)
{
    static const char *platforms[] = {"meta", "google", "tiktok", "pinterest", "linkedin"};
    const qint64 base = 1'700'000'000'000;
    for (int first = 0; first < campaigns; first += 250) {
        cloud::WriteBatch batch = ws.db->batch();
        for (int i = first; i < std::min(campaigns, first + 250); ++i) {
            const QString platform = QLatin1String(platforms[i % 4]); // no LinkedIn folding in the figure
            const QString id = platform + QStringLiteral("_c%1").arg(i);
            batch.set(ws.fb.campaigns(QStringLiteral("p")).doc(id),
                      {{QStringLiteral("name"), QStringLiteral("Campaign %1").arg(i)}, {QStringLiteral("platform"), platform},
                       {QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("budgetAmount"), 50},
                       {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + i))},
                       {QStringLiteral("externalId"), QStringLiteral("c%1").arg(i)}});
            for (int s = 0; s < adSetsPer; ++s) {
                batch.set(ws.fb.adGroups(QStringLiteral("p"), id).doc(platform + QStringLiteral("_s%1_%2").arg(i).arg(s)),
                          {{QStringLiteral("name"), QStringLiteral("Ad set %1.%2").arg(i).arg(s)}, {QStringLiteral("status"), QStringLiteral("active")},
                           {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + s))}});
            }
            for (int a = 0; a < adsPer; ++a) {
                batch.set(ws.fb.ads(QStringLiteral("p"), id).doc(platform + QStringLiteral("_a%1_%2").arg(i).arg(a)),
                          {{QStringLiteral("name"), QStringLiteral("Ad %1.%2").arg(i).arg(a)}, {QStringLiteral("status"), QStringLiteral("active")},
                           {QStringLiteral("adGroupId"), QStringLiteral("s%1_%2").arg(i).arg(a % adSetsPer)},
                           {QStringLiteral("headline"), QStringLiteral("Headline of ad %1").arg(a)},
                           {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + a))}});
            }
        }
        batch.commitNow();
    }
}

// From a campaign snapshot in hand to the ad-set and ad row lists (what the row streams do on
// every change of the campaign list).
void BM_CampaignTreeRows(benchmark::State &state)
{
    Workspace ws;
    const int campaigns = int(state.range(0));
    seed(ws, campaigns, 4, 10);
    CampaignService service(ws.fb);
    const QList<Campaign> list = run(service.getCampaigns(QStringLiteral("p")));
    // The first reads of each collection shape build their indexes once; not part of the figure.
    run(service.adRows(QStringLiteral("p"), list));
    qsizetype adSets = 0, ads = 0;
    double campaignMs = 0, adSetMs = 0, adMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QList<Campaign> fresh = run(service.getCampaigns(QStringLiteral("p")));
        const QList<CampaignEntityRow> top = CampaignService::campaignRows(fresh);
        campaignMs += t.nsecsElapsed() / 1e6;
        t.restart();
        adSets = run(service.adSetRows(QStringLiteral("p"), fresh)).size();
        adSetMs += t.nsecsElapsed() / 1e6;
        t.restart();
        ads = run(service.adRows(QStringLiteral("p"), fresh)).size();
        adMs += t.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(top);
    }
    const double n = double(state.iterations());
    state.counters["campaign_rows_ms"] = campaignMs / n;
    state.counters["ad_set_rows_ms"] = adSetMs / n;
    state.counters["ad_rows_ms"] = adMs / n;
    state.counters["ad_sets"] = double(adSets);
    state.counters["ads"] = double(ads);
}
BENCHMARK(BM_CampaignTreeRows)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The ad rows stream of a large account (campaigns × 4 ad sets × 10 ads): its first page, all
// its rows, the longest stall of the UI thread meanwhile; then one campaign renamed: the time
// from the write to the rows that show it. Beside it, the same rows read in full (what every
// change of the campaign list cost while the stream did not keep rows per campaign).
void BM_CampaignRowStream(benchmark::State &state)
{
    Workspace ws;
    const int campaigns = int(state.range(0));
    seed(ws, campaigns, 4, 10);
    CampaignService service(ws.fb);
    const qsizetype expected = qsizetype(campaigns) * 10;
    run(service.adRows(QStringLiteral("p"), run(service.getCampaigns(QStringLiteral("p"))))); // warm
    double firstMs = 0, allMs = 0, stallMs = 0, changeMs = 0, changeCpuMs = 0, fullMs = 0;
    int pages = 0;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 first = -1, all = -1, delivered = -1;
        int deliveries = 0;
        clock.start();
        bench::StallWatch stalls;
        auto registration = service.watchAllAdRows(QStringLiteral("p"), [&](const CampaignRowList &rows) {
            ++deliveries;
            delivered = clock.nsecsElapsed();
            if (first < 0)
                first = delivered;
            if (all < 0 && rows.size() == expected)
                all = delivered;
        }, {});
        spinUntil([&] { return all >= 0; });
        stallMs = std::max(stallMs, stalls.stopMs());
        pages += deliveries;
        firstMs += first / 1e6;
        allMs += all / 1e6;

        const int before = deliveries;
        const qint64 written = clock.nsecsElapsed();
        const double cpuBefore = threadCpuMs();
        ws.fb.campaigns(QStringLiteral("p")).doc(QStringLiteral("meta_c16"))
            .setNow({{QStringLiteral("name"), QStringLiteral("Renamed %1").arg(++round)}}, cloud::SetOptions::mergeAll());
        spinUntil([&] { return deliveries > before; });
        changeMs += (delivered - written) / 1e6;
        changeCpuMs += threadCpuMs() - cpuBefore;
        registration.remove();

        QElapsedTimer full;
        full.start();
        run(service.adRows(QStringLiteral("p"), run(service.getCampaigns(QStringLiteral("p")))));
        fullMs += full.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["first_page_ms"] = firstMs / n;
    state.counters["all_rows_ms"] = allMs / n;
    state.counters["deliveries"] = pages / n;
    state.counters["ui_longest_stall_ms"] = stallMs;
    state.counters["one_change_ms"] = changeMs / n;
    state.counters["one_change_cpu_ms"] = changeCpuMs / n;
    state.counters["full_read_ms"] = fullMs / n;
}
BENCHMARK(BM_CampaignRowStream)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The campaign manager opened on a large account (campaigns × 4 ad sets × 10 ads) at its ads
// level, from the page's construction: the first painted frame (the table's loading rows), the
// table painted with every ad, the longest stall of the UI thread meanwhile; then one campaign
// renamed in the store: the time from the write to the repainted rows that show it.
void BM_CampaignManagerOpen(benchmark::State &state)
{
    Workspace ws;
    const int campaigns = int(state.range(0));
    seed(ws, campaigns, 4, 10);
    const int expected = campaigns * 10;
    CampaignService campaignService(ws.fb);
    CampaignMetricsService metrics(ws.fb);
    CampaignActionService actions(ws.fb);
    IntegrationService integrations(ws.fb, ws.auth);
    CampaignManagerContext context{
        .services = {campaignService, metrics, actions, integrations,
                     [](AdPlatform, QString, QString) -> QCoro::Task<CampaignSyncResult> { co_return CampaignSyncResult{}; },
                     {}}};
    double skeletonMs = 0, allMs = 0, stallMs = 0, changeMs = 0, changeCpuMs = 0;
    int round = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1280, 820);
        QElapsedTimer clock;
        clock.start();
        bench::StallWatch stalls;
        auto *page = new CampaignManagerPage(context, QStringLiteral("p"), QStringLiteral("Acme"), &window);
        page->resize(window.size());
        page->controller().chooseLevel(CampaignEntityLevel::ads);
        window.show();
        qint64 skeleton = -1, all = -1;
        spinUntil([&] {
            CampaignEntityTable *table = page->table();
            if (skeleton < 0 && table->isVisible()) {
                window.repaint();
                skeleton = clock.nsecsElapsed();
            }
            if (all < 0 && table->shownCount() == expected) {
                window.repaint();
                all = clock.nsecsElapsed();
            }
            return all >= 0;
        });
        stallMs = std::max(stallMs, stalls.stopMs());
        skeletonMs += skeleton / 1e6;
        allMs += all / 1e6;

        const quint64 generation = page->controller().rowsGeneration();
        QElapsedTimer change;
        change.start();
        const double cpuBefore = threadCpuMs();
        ws.fb.campaigns(QStringLiteral("p")).doc(QStringLiteral("meta_c16"))
            .setNow({{QStringLiteral("name"), QStringLiteral("Renamed %1").arg(++round)}}, cloud::SetOptions::mergeAll());
        spinUntil([&] { return page->controller().rowsGeneration() != generation; });
        page->refreshNow();
        window.repaint();
        changeMs += change.nsecsElapsed() / 1e6;
        changeCpuMs += threadCpuMs() - cpuBefore;
    }
    const double n = double(state.iterations());
    state.counters["skeleton_ms"] = skeletonMs / n;
    state.counters["all_painted_ms"] = allMs / n;
    state.counters["ui_longest_stall_ms"] = stallMs;
    state.counters["one_change_ms"] = changeMs / n;
    state.counters["one_change_cpu_ms"] = changeCpuMs / n;
    state.counters["ads"] = expected;
}
BENCHMARK(BM_CampaignManagerOpen)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest gap between two ticks of a 1 ms timer on the UI thread while a 20 MiB file is
// encoded for upload, beside the longest gap over the same time with nothing to do (what the
// machine's own load costs).
template <typename Work>
double longestTickGap(Work work)
{
    bench::StallWatch stalls;
    work();
    return stalls.stopMs();
}

void BM_Base64Stall(benchmark::State &state)
{
    const QByteArray bytes(20 * 1024 * 1024, 'x');
    double worstMs = 0, idleMs = 0;
    for (auto _ : state) {
        QElapsedTimer took;
        took.start();
        QString encoded; // released after the measurement: freeing it is the caller's business
        const double gapMs = longestTickGap([&] { encoded = run(CreativeService::encodeBase64(bytes)); });
        benchmark::DoNotOptimize(encoded.size());
        const qint64 duration = took.elapsed();
        worstMs = std::max(worstMs, gapMs);
        idleMs = std::max(idleMs, longestTickGap([&] {
                              QElapsedTimer idle;
                              idle.start();
                              spinUntil([&] { return idle.elapsed() >= duration; });
                          }));
    }
    state.counters["ui_longest_stall_ms"] = worstMs;
    state.counters["idle_longest_gap_ms"] = idleMs;
}
BENCHMARK(BM_Base64Stall)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
