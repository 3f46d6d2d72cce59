// The document database against raw LevelDB on the same data, in one run:
//   - a query with one equality, an order and limit 50 over 10 000 documents (goal < 5 ms);
//   - one write that changes the result of 100 live listeners (goal: all delivered within 1 ms
//     of the commit);
//   - single document writes and a 500-document batch (goal: within 3x raw LevelDB per document).
//   - at scale: a limit-50 query (one equality, an order) on a 200 000-document collection, the
//     first after opening and repeated, with the growth of resident memory (goal <= 10 ms first,
//     <= 2 ms repeated, memory growing with the result only), the open itself, and the one-off
//     cost of a query shape declared anew on a collection that size (filled on a worker while
//     readers go on);
//   - one write with five declared indexes on its collection against none (goal: at most 2x).
//   - a listener reading a 200 000-document collection (added, and refilled by a commit) beside
//     single-document reads on another thread (goal: none waits more than 50 ms).
// Run it by hand: bench_cloud_firestore (an optimised build). The ratios are printed after the table.

#include "cloud/embedded_keys.h"
#include "cloud/embedded_workspace.h"
#include "cloud/values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>

namespace {

constexpr int kDocuments = 10'000;
constexpr int kKinds = 10;

QVariantMap itemData(int i)
{
    return {{QStringLiteral("kind"), QStringLiteral("k%1").arg(i % kKinds)},
            {QStringLiteral("n"), i},
            {QStringLiteral("at"), QVariant::fromValue(cloud::Timestamp(1'700'000'000 + (i * 7919) % kDocuments, 0))},
            {QStringLiteral("title"), QStringLiteral("Campaign report number %1 for the client").arg(i)}};
}

QString itemId(int i)
{
    return QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0'));
}

cloud::QuerySpec shape(QStringList equal, QList<std::pair<QString, bool>> orders)
{
    cloud::QuerySpec query;
    query.collection = {QStringLiteral("items")};
    for (const QString &field : equal)
        query.filters.append({cloud::FieldPath::fromDotted(field), QVariant()});
    for (const auto &[field, descending] : orders)
        query.orders.append({cloud::FieldPath::fromDotted(field), descending});
    return query;
}

// The report query's shape, declared as the program declares its own.
QList<cloud::QuerySpec> reportIndexes()
{
    return {shape({QStringLiteral("kind")}, {{QStringLiteral("at"), true}})};
}

// Five shapes on one collection, more than any collection of the program has.
QList<cloud::QuerySpec> manyIndexes()
{
    return {shape({QStringLiteral("kind")}, {{QStringLiteral("at"), true}}),
            shape({QStringLiteral("kind")}, {{QStringLiteral("n"), false}}),
            shape({}, {{QStringLiteral("at"), false}}),
            shape({QStringLiteral("title")}, {}),
            shape({QStringLiteral("kind"), QStringLiteral("title")}, {{QStringLiteral("n"), true}})};
}

std::unique_ptr<cloud::Firestore> open(const QString &folder, QList<cloud::QuerySpec> indexes = reportIndexes())
{
    return cloud::openEmbeddedWorkspace(folder, {.indexes = std::move(indexes)});
}

void waitForIndexes(cloud::Firestore &db)
{
    while (cloud::embeddedIndexesBuilding(db))
        QThread::msleep(1);
}

struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<cloud::Firestore> db;
    explicit Workspace(QList<cloud::QuerySpec> indexes = reportIndexes())
        : db(open(dir.filePath(QStringLiteral("ws")), std::move(indexes)))
    {
    }
};

struct RawDb {
    QTemporaryDir dir;
    std::unique_ptr<leveldb::DB> db;
    RawDb()
    {
        leveldb::Options options;
        options.create_if_missing = true;
        leveldb::DB *raw = nullptr;
        leveldb::DB::Open(options, dir.filePath(QStringLiteral("raw")).toStdString(), &raw);
        db.reset(raw);
    }
};

// The same bytes the workspace stores for a document, under the same key.
std::pair<std::string, std::string> rawRecord(const QString &collection, const QString &id, const QVariantMap &data)
{
    const QByteArray key = cloud::keys::documentKey({collection, id});
    const QByteArray value = cloud::values::encodeDocument(cloud::values::normalize(data, QString()).toMap());
    return {key.toStdString(), value.toStdString()};
}

void seed(cloud::Firestore &db)
{
    auto batch = db.batch();
    for (int i = 0; i < kDocuments; ++i)
        batch.set(db.doc(QStringLiteral("items/") + itemId(i)), itemData(i));
    batch.commitNow();
}

void seed(leveldb::DB &db)
{
    leveldb::WriteBatch batch;
    for (int i = 0; i < kDocuments; ++i) {
        const auto [key, value] = rawRecord(QStringLiteral("items"), itemId(i), itemData(i));
        batch.Put(key, value);
    }
    db.Write(leveldb::WriteOptions(), &batch);
}

cloud::Query reportQuery(cloud::Firestore &db)
{
    return db.collection(QStringLiteral("items")).where(QStringLiteral("kind"), QStringLiteral("k3"))
        .orderBy(QStringLiteral("at"), true).limit(50);
}

// --- query ---

void BM_Query_Firestore(benchmark::State &state)
{
    Workspace ws;
    seed(*ws.db);
    const auto query = reportQuery(*ws.db);
    query.getNow(); // the first query of a collection loads it
    for (auto _ : state) {
        const auto snapshot = query.getNow();
        benchmark::DoNotOptimize(snapshot.size());
    }
}
BENCHMARK(BM_Query_Firestore)->Unit(benchmark::kMillisecond);

void BM_Query_FirestoreFirstLoad(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto ws = std::make_unique<Workspace>(); // the shape is declared from the start
        seed(*ws->db);
        const QString folder = ws->dir.filePath(QStringLiteral("ws"));
        ws->db.reset();
        auto db = open(folder);
        state.ResumeTiming();
        benchmark::DoNotOptimize(reportQuery(*db).getNow().size());
        state.PauseTiming();
        db.reset();
        ws.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Query_FirestoreFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Raw reference: scan the collection's 10 000 stored values.
void BM_Query_RawScan(benchmark::State &state)
{
    RawDb raw;
    seed(*raw.db);
    const std::string prefix = cloud::keys::collectionPrefix({QStringLiteral("items")}).toStdString();
    for (auto _ : state) {
        std::unique_ptr<leveldb::Iterator> it(raw.db->NewIterator(leveldb::ReadOptions()));
        std::size_t bytes = 0;
        for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next())
            bytes += it->value().size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_Query_RawScan)->Unit(benchmark::kMillisecond);

// --- at scale ---

constexpr int kScaleDocuments = 200'000;

// Resident memory of this process in MB (Linux).
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Heap memory in use in MB: what the process keeps, unlike resident memory, which also holds
// what the allocator kept after the seeding freed it.
double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double threadCpuMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall and CPU time of one step, in ms: on a loaded machine the CPU time tells more.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu = threadCpuMillis();
    Stopwatch() { wall.start(); }
    std::pair<double, double> lap()
    {
        const std::pair<double, double> elapsed{double(wall.nsecsElapsed()) / 1e6, threadCpuMillis() - cpu};
        wall.restart();
        cpu = threadCpuMillis();
        return elapsed;
    }
};

void BM_Query200k(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ws"));
        {
            auto db = open(folder); // the application declares its queries from the first day
            for (int start = 0; start < kScaleDocuments; start += 5'000) {
                auto batch = db->batch();
                for (int i = start; i < start + 5'000; ++i)
                    batch.set(db->doc(QStringLiteral("items/") + itemId(i)), itemData(i));
                batch.commitNow();
            }
        }
        const double rssBefore = residentMegabytes();
        const double heapBefore = heapMegabytes();
        Stopwatch watch;
        auto db = open(folder);
        const auto opened = watch.lap();
        const auto first = reportQuery(*db).getNow();
        const auto firstQuery = watch.lap();
        const double rssFirst = residentMegabytes();
        const double heapFirst = heapMegabytes();
        constexpr int kRepeats = 200;
        for (int i = 0; i < kRepeats; ++i)
            benchmark::DoNotOptimize(reportQuery(*db).getNow().size());
        const auto repeated = watch.lap();
        const double rssRepeated = residentMegabytes();
        const double heapRepeated = heapMegabytes();
        db.reset();
        // A shape declared anew on a collection this size: the worker fills its index while a
        // reader on this thread reads one document after another; the slowest read tells whether
        // the worker ever held the readers up.
        const auto byN = [](cloud::Firestore &on) {
            return on.collection(QStringLiteral("items")).where(QStringLiteral("kind"), QStringLiteral("k5"))
                .orderBy(QStringLiteral("n")).limit(50).getNow();
        };
        QList<cloud::QuerySpec> more = reportIndexes();
        more.append(shape({QStringLiteral("kind")}, {{QStringLiteral("n"), false}}));
        watch.lap();
        db = open(folder, more);
        const auto reopened = watch.lap();
        const auto during = byN(*db); // served from the documents meanwhile
        const auto whileFilling = watch.lap();
        double slowestRead = 0;
        int reads = 0;
        QElapsedTimer fill;
        fill.start();
        while (cloud::embeddedIndexesBuilding(*db)) {
            QElapsedTimer one;
            one.start();
            benchmark::DoNotOptimize(db->doc(QStringLiteral("items/") + itemId((reads * 7919) % kScaleDocuments)).getNow().exists());
            slowestRead = std::max(slowestRead, double(one.nsecsElapsed()) / 1e6);
            ++reads;
        }
        const double filled = double(fill.nsecsElapsed()) / 1e6;
        watch.lap();
        const auto other = byN(*db);
        const auto newShape = watch.lap();
        if (first.size() != 50 || other.size() != 50 || during.size() != 50)
            state.SkipWithError("wrong result size");
        state.counters["open_ms"] = opened.first;
        state.counters["open_cpu_ms"] = opened.second;
        state.counters["reopen_new_shape_ms"] = reopened.first;
        state.counters["query_while_filling_ms"] = whileFilling.first;
        state.counters["fill_ms"] = filled;
        state.counters["slowest_read_while_filling_ms"] = slowestRead;
        state.counters["reads_while_filling"] = reads;
        state.counters["first_ms"] = firstQuery.first;
        state.counters["first_cpu_ms"] = firstQuery.second;
        state.counters["repeated_ms"] = repeated.first / kRepeats;
        state.counters["repeated_cpu_ms"] = repeated.second / kRepeats;
        state.counters["rss_first_mb"] = rssFirst - rssBefore;
        state.counters["rss_repeated_mb"] = rssRepeated - rssBefore;
        state.counters["heap_first_mb"] = heapFirst - heapBefore;
        state.counters["heap_repeated_mb"] = heapRepeated - heapBefore;
        state.counters["new_shape_ms"] = newShape.first;
    }
}
BENCHMARK(BM_Query200k)->Iterations(1)->Unit(benchmark::kMillisecond);

// A listener whose query has no index reads its whole collection when it is added, and again
// when a commit leaves a hole in its full window. A reader on another thread reads one document
// after another meanwhile; its slowest read tells whether the listener's read held it up (the
// goal: within 50 ms, the time of that read being what it waited before).
void BM_Listener200k(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ws"));
        auto db = open(folder);
        for (int start = 0; start < kScaleDocuments; start += 5'000) {
            auto batch = db->batch();
            for (int i = start; i < start + 5'000; ++i)
                batch.set(db->doc(QStringLiteral("items/") + itemId(i)), itemData(i));
            batch.commitNow();
        }
        // Every read that overlaps the step counts, also one that began before it and waited.
        using Clock = std::chrono::steady_clock;
        const auto now = [] { return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()); };
        std::atomic<bool> stop = false;
        std::atomic<qint64> stepStart = std::numeric_limits<qint64>::max();
        std::atomic<qint64> stepEnd = std::numeric_limits<qint64>::max();
        std::atomic<int> reads = 0;
        std::atomic<qint64> slowest = 0;
        std::thread reader([&] {
            for (int i = 0; !stop; ++i) {
                const qint64 began = now();
                benchmark::DoNotOptimize(db->doc(QStringLiteral("items/") + itemId((i * 7919) % kScaleDocuments)).getNow().exists());
                const qint64 ended = now();
                if (ended > stepStart && began < stepEnd)
                    slowest = std::max<qint64>(slowest, ended - began);
                ++reads;
            }
        });
        // Runs `step` beside the reader; returns the step's time and the reader's slowest read, in ms.
        const auto beside = [&](const std::function<void()> &step) {
            slowest = 0;
            stepEnd = std::numeric_limits<qint64>::max();
            const int before = reads;
            stepStart = now();
            step();
            stepEnd = now();
            const int after = reads;
            while (reads < after + 2) // the read in progress when the step ended counts too
                QThread::yieldCurrentThread();
            state.counters["reads_beside"] = reads - before;
            return std::pair{double(stepEnd - stepStart) / 1e6, double(slowest) / 1e6};
        };
        QList<QStringList> seen;
        cloud::ListenerRegistration listener;
        const auto [listened, readWhileListening] = beside([&] {
            listener = db->collection(QStringLiteral("items")).where(QStringLiteral("kind"), QStringLiteral("k5"))
                           .orderBy(QStringLiteral("n")).limit(50)
                           .addSnapshotListener([&seen](const cloud::QuerySnapshot &s) {
                               QStringList ids;
                               for (const auto &doc : s.docs())
                                   ids << doc.id();
                               seen.append(ids);
                           });
        });
        while (seen.isEmpty())
            QCoreApplication::processEvents();
        const QString firstId = seen.first().value(0);
        const auto [refilled, readWhileRefilling] = beside([&] { db->doc(QStringLiteral("items/") + firstId).removeNow(); });
        while (seen.size() < 2)
            QCoreApplication::processEvents();
        stop = true;
        reader.join();
        if (seen.first().size() != 50 || seen.last().size() != 50 || seen.last().contains(firstId))
            state.SkipWithError("wrong listener result");
        state.counters["listen_ms"] = listened;
        state.counters["read_while_listening_max_ms"] = readWhileListening;
        state.counters["refill_commit_ms"] = refilled;
        state.counters["read_while_refilling_max_ms"] = readWhileRefilling;
    }
}
BENCHMARK(BM_Listener200k)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- listeners ---

void BM_Listeners100_CommitToLastDelivery(benchmark::State &state)
{
    Workspace ws;
    seed(*ws.db);
    const auto items = ws.db->collection(QStringLiteral("items"));
    int delivered = 0;
    std::vector<cloud::ListenerRegistration> registrations;
    const auto count = [&delivered](const cloud::QuerySnapshot &) { ++delivered; };
    for (int i = 0; i < 50; ++i) // the same query opened 50 times
        registrations.push_back(reportQuery(*ws.db).addSnapshotListener(count));
    for (int i = 0; i < 50; ++i) // 50 different queries on the same collection
        registrations.push_back(items.where(QStringLiteral("kind"), QStringLiteral("k3"))
                                    .orderBy(QStringLiteral("n")).limit(i + 1).addSnapshotListener(count));
    while (delivered < 100)
        QCoreApplication::processEvents();

    const auto hot = items.doc(QStringLiteral("hot"));
    qint64 round = 0;
    double afterCommitMax = 0;
    double afterCommitSum = 0;
    for (auto _ : state) {
        delivered = 0;
        ++round;
        QVariantMap data = itemData(3);
        data[QStringLiteral("at")] = QVariant::fromValue(cloud::Timestamp(1'800'000'000 + round, 0));
        data[QStringLiteral("n")] = -round;
        QElapsedTimer timer;
        timer.start();
        hot.setNow(data);
        const qint64 committed = timer.nsecsElapsed();
        while (delivered < 100)
            QCoreApplication::processEvents();
        const qint64 total = timer.nsecsElapsed();
        afterCommitMax = std::max(afterCommitMax, double(total - committed) / 1e6);
        afterCommitSum += double(total - committed) / 1e6;
        state.SetIterationTime(double(total) / 1e9);
    }
    state.counters["after_commit_max_ms"] = afterCommitMax;
    state.counters["after_commit_mean_ms"] = state.iterations() ? afterCommitSum / double(state.iterations()) : 0;
}
BENCHMARK(BM_Listeners100_CommitToLastDelivery)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- writes ---

void BM_Write_Firestore(benchmark::State &state)
{
    Workspace ws;
    const auto items = ws.db->collection(QStringLiteral("items"));
    int i = 0;
    for (auto _ : state) {
        items.doc(itemId(i)).setNow(itemData(i));
        ++i;
    }
}
BENCHMARK(BM_Write_Firestore)->Unit(benchmark::kMicrosecond);

// The same write with no index declared and with five on the collection (goal: at most twice
// the time of the write without).
void BM_Write_FirestoreIndexes(benchmark::State &state)
{
    Workspace ws(state.range(0) ? manyIndexes() : QList<cloud::QuerySpec>{});
    const auto items = ws.db->collection(QStringLiteral("items"));
    int i = 0;
    for (auto _ : state) {
        items.doc(itemId(i % 1000)).setNow(itemData(i));
        ++i;
    }
}
BENCHMARK(BM_Write_FirestoreIndexes)->Arg(0)->Arg(1)->ArgName("indexes")->Unit(benchmark::kMicrosecond);

void BM_Write_Raw(benchmark::State &state)
{
    RawDb raw;
    leveldb::WriteOptions sync;
    sync.sync = true; // the workspace syncs every commit too
    int i = 0;
    for (auto _ : state) {
        const auto [key, value] = rawRecord(QStringLiteral("items"), itemId(i), itemData(i));
        raw.db->Put(sync, key, value);
        ++i;
    }
}
BENCHMARK(BM_Write_Raw)->Unit(benchmark::kMicrosecond);

void BM_Batch500_Firestore(benchmark::State &state)
{
    Workspace ws;
    int round = 0;
    for (auto _ : state) {
        auto batch = ws.db->batch();
        for (int i = 0; i < 500; ++i)
            batch.set(ws.db->doc(QStringLiteral("items/") + itemId(round * 500 + i)), itemData(i));
        batch.commitNow();
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Batch500_Firestore)->Unit(benchmark::kMillisecond);

void BM_Batch500_Raw(benchmark::State &state)
{
    RawDb raw;
    leveldb::WriteOptions sync;
    sync.sync = true;
    int round = 0;
    for (auto _ : state) {
        leveldb::WriteBatch batch;
        for (int i = 0; i < 500; ++i) {
            const auto [key, value] = rawRecord(QStringLiteral("items"), itemId(round * 500 + i), itemData(i));
            batch.Put(key, value);
        }
        raw.db->Write(sync, &batch);
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Batch500_Raw)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration (ms) so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> millis;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            millis[run.benchmark_name()] = seconds * 1e3;
            for (const auto &[name, counter] : run.counters)
                millis[run.benchmark_name() + "/" + name] = counter.value;
        }
    }
};

double valueOf(const std::map<std::string, double> &m, const std::string &prefix, const std::string &suffix = {})
{
    for (const auto &[name, value] : m) {
        const bool endsWith = name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (name.rfind(prefix, 0) == 0 && endsWith)
            return value;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &m = reporter.millis;
    const double query = valueOf(m, "BM_Query_Firestore");
    const double firstLoad = valueOf(m, "BM_Query_FirestoreFirstLoad");
    const double scan = valueOf(m, "BM_Query_RawScan");
    const double listeners = valueOf(m, "BM_Listeners100", "manual_time");
    const double afterCommit = valueOf(m, "BM_Listeners100", "/after_commit_max_ms");
    const double afterCommitMean = valueOf(m, "BM_Listeners100", "/after_commit_mean_ms");
    const double write = valueOf(m, "BM_Write_Firestore");
    const double rawWrite = valueOf(m, "BM_Write_Raw");
    const double batch = valueOf(m, "BM_Batch500_Firestore");
    const double rawBatch = valueOf(m, "BM_Batch500_Raw");
    const auto scale = [&m](const char *counter) { return valueOf(m, "BM_Query200k", std::string("/") + counter); };
    std::printf("\nGoals\n");
    if (query > 0)
        std::printf("  query (equality, order, limit 50; 10 000 docs): %.3f ms (goal < 5 ms), %.2fx a raw scan of the collection; "
                    "first query after opening %.1f ms\n", query, scan > 0 ? query / scan : 0.0, firstLoad);
    if (scale("first_ms") > 0)
        std::printf("  200 000 documents, limit 50 (wall / CPU): open %.1f / %.1f ms; first query %.2f / %.2f ms "
                    "(goal <= 10 ms), repeated %.3f / %.3f ms (goal <= 2 ms); heap in use +%.1f MB after the first, "
                    "+%.1f MB after 200 more (resident +%.1f / +%.1f MB); a shape first used at this size %.0f ms\n",
                    scale("open_ms"), scale("open_cpu_ms"), scale("first_ms"), scale("first_cpu_ms"), scale("repeated_ms"),
                    scale("repeated_cpu_ms"), scale("heap_first_mb"), scale("heap_repeated_mb"), scale("rss_first_mb"),
                    scale("rss_repeated_mb"), scale("new_shape_ms"));
    const auto listener = [&m](const char *counter) { return valueOf(m, "BM_Listener200k", std::string("/") + counter); };
    if (listener("listen_ms") > 0)
        std::printf("  a listener reading 200 000 documents: added in %.0f ms, a single-document read on another thread "
                    "meanwhile %.2f ms at most; a commit refilling its window %.0f ms, a read meanwhile %.2f ms at most "
                    "(goal <= 50 ms)\n", listener("listen_ms"), listener("read_while_listening_max_ms"),
                    listener("refill_commit_ms"), listener("read_while_refilling_max_ms"));
    if (listeners > 0)
        std::printf("  100 listeners: commit to last delivery %.3f ms; after the commit %.3f ms on average, "
                    "%.3f ms at most (goal <= 1 ms)\n", listeners, afterCommitMean, afterCommit);
    if (write > 0 && rawWrite > 0)
        std::printf("  single write: %.3f ms vs raw %.3f ms -> %.2fx (goal <= 3x)\n", write, rawWrite, write / rawWrite);
    if (batch > 0 && rawBatch > 0)
        std::printf("  500-document batch: %.3f ms vs raw %.3f ms -> %.2fx per document (goal <= 3x)\n", batch, rawBatch,
                    batch / rawBatch);
    benchmark::Shutdown();
    return 0;
}
