// Reading home dashboard series: one "getHomeDashboard" reply of 90 days over five platforms
// turned into a HomeSeries, and the figures the organisation overview takes from each of 200
// clients (30-day spend and the 30 days before, ROAS, revenue, the spend change and the daily
// trend). Run by hand:
//
//   build/bin/bench_dash_series
#include "src/features/dashboard/models/home_series.h"

#include <QDate>
#include <QVariantMap>

#include <benchmark/benchmark.h>

namespace {

// Dates run oldest first and end on 2026-03-10, so 90 days start at 2025-12-11. The result depends
// only on the arguments, which keeps runs comparable.
QVariantMap reply(int days, quint32 seed)
{
    const char *platforms[] = {"meta", "google", "tiktok", "pinterest", "linkedin"};
    QVariantList dates;
    for (int i = days - 1; i >= 0; --i)
        dates.append(QDate(2026, 3, 10).addDays(-i).toString(QStringLiteral("yyyy-MM-dd")));
    QVariantList platformMaps;
    QVariantMap total;
    for (const char *metric : {"spend", "revenue", "impressions", "clicks", "conversions", "reach"}) {
        QVariantList sums;
        // With seed 7, day 0 gives 35 and day 89 gives 480; a 91st day would wrap to 0. Every
        // metric gets this same list, so revenue equals spend on each day.
        for (int d = 0; d < days; ++d)
            sums.append(double((seed + d) % 97) * 5);
        total.insert(QLatin1String(metric), sums);
    }
    // Each platform carries the whole total as its series, so the total is not the sum of the
    // platforms.
    for (const char *p : platforms) {
        platformMaps.append(QVariantMap{{QStringLiteral("platform"), QLatin1String(p)},
                                        {QStringLiteral("series"), total},
                                        {QStringLiteral("currency"), QStringLiteral("USD")},
                                        {QStringLiteral("reachWindows"), QVariantMap{{QStringLiteral("30"), 1200}, {QStringLiteral("30p"), 900}}}});
    }
    return {{QStringLiteral("dates"), dates}, {QStringLiteral("total"), total}, {QStringLiteral("platforms"), platformMaps},
            {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("revenueSource"), QStringLiteral("platform")}};
}

void readReply(benchmark::State &state)
{
    // Built before the loop, so only the parsing and the destruction of its result are timed.
    const QVariantMap raw = reply(90, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(HomeSeries::fromMap(raw));
}
BENCHMARK(readReply)->Unit(benchmark::kMicrosecond);

void overviewFigures(benchmark::State &state)
{
    QList<HomeSeries> clients;
    // The seed varies the figures, but seeds 97 apart repeat: clients 0, 97 and 194 hold equal
    // series.
    for (int i = 0; i < 200; ++i)
        clients.append(HomeSeries::fromMap(reply(90, quint32(i))));
    // One iteration covers all 200 clients, already parsed; divide by 200 for the time per client.
    for (auto _ : state) {
        double sink = 0;
        for (const HomeSeries &s : clients) {
            sink += s.total(DashMetric::spend, 30).value_or(0) + s.total(DashMetric::spend, 30, 30).value_or(0)
                + s.total(DashMetric::roas, 30).value_or(0) + s.total(DashMetric::revenue, 30).value_or(0)
                + s.deltaPct(DashMetric::spend, 30).value_or(0);
            // Days without a value add 0 to the sum.
            for (const std::optional<double> &v : s.daily(s.reports(DashMetric::revenue) ? DashMetric::revenue : DashMetric::spend, 30))
                sink += v.value_or(0);
        }
        // Using the sum keeps the compiler from dropping the calls above.
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(overviewFigures)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
