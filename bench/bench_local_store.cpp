/*
 * Times one write and one read of a small setting through local_store, with the support folder
 * pointed at a temporary directory so the user's own files stay untouched.
 */
#include "src/core/platform/app_paths.h"
#include "src/core/storage/local_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
void useTemporaryFolder(QTemporaryDir &dir)
{
    const QString folder = dir.path();
    // The path is captured by value, so the override never refers to the destroyed QTemporaryDir.
    AppPaths::overrideSupportDir([folder] { return AppPaths::SupportDir{folder, {}}; });
}

void BM_LocalStoreWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    useTemporaryFolder(dir);
    int i = 0;
    // The value changes each round, so no write repeats the last.
    for (auto _ : state)
        local_store::writeNow(QStringLiteral("shell"), QStringLiteral("clientRailWidth"), QString::number(i++));
}
BENCHMARK(BM_LocalStoreWrite);

void BM_LocalStoreRead(benchmark::State &state)
{
    QTemporaryDir dir;
    useTemporaryFolder(dir);
    local_store::writeNow(QStringLiteral("shell"), QStringLiteral("themeMode"), QStringLiteral("dark"));
    for (auto _ : state)
        benchmark::DoNotOptimize(local_store::readNow(QStringLiteral("shell"), QStringLiteral("themeMode")));
}
BENCHMARK(BM_LocalStoreRead);
} // namespace

BENCHMARK_MAIN();
