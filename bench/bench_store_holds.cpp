// Who else waits while the embedded store does something slow of its own:
//   - BM_ReadWhileAWriteWaitsForTheReopen: after a full disk (a 12 MiB tmpfs of its own; needs the
//     right to mount), room comes back and a write must reopen the database while another
//     thread's query still reads through the old handle (held there for kQueryHoldMs). A third
//     thread then reads one document: how long that read takes (goal: not held behind the
//     write's wait, ≤ 16 ms), beside how long the write itself waits.
//   - BM_KeeperLetsGoOfALargeList: a list of 16.25 million values (a 520 MB block) let go of by
//     the keeper (cloud::releaseOnceLetGo), against the same list freed in one piece on another
//     thread (sliced:0, what the keeper did before), while the calling thread runs its event
//     loop (a 1 ms timer) and a reader thread reads a stored document and takes a 1 MiB block
//     of its own (mapped alone, as the program maps its large blocks) in a loop. Goal: no other
//     thread held over 16 ms.
//   - BM_KeeperLetsGoOfALargeResult: a query's result of 171 428 documents let go of by the
//     keeper, against the same freed in one piece on a plain thread, with the same reader.
// Run it by hand: bench_store_holds (an optimised build), as root for the first.

#include "bench/bench_support.h"
#include "cloud/embedded_workspace.h"
#include "cloud/last_holds.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kQueryHoldMs = 400;

QString itemId(int i)
{
    return QStringLiteral("i%1").arg(i, 5, 10, QLatin1Char('0'));
}

QVariantMap itemData(int i)
{
    return {{QStringLiteral("kind"), QStringLiteral("k%1").arg(i % 3)}, {QStringLiteral("n"), (i * 37) % 101},
            {QStringLiteral("payload"), QString(200, u'p')}};
}

cloud::QuerySpec kindByNShape()
{
    return cloud::QuerySpec{{QStringLiteral("items")},
                            {{cloud::FieldPath({QStringLiteral("kind")}), QVariant()}},
                            {{cloud::FieldPath({QStringLiteral("n")}), true}}};
}

// A tmpfs of its own, unmounted when it goes.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        mounted = ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0, options.constData()) == 0;
        if (!mounted)
            why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    void fill()
    {
        QFile ballast(filePath(QStringLiteral("ballast")));
        if (!ballast.open(QIODevice::Append))
            return;
        const QByteArray chunk(4096, 'b');
        while (ballast.write(chunk) == chunk.size() && ballast.flush()) {
        }
    }
    void freeSome(qint64 bytes)
    {
        QFile ballast(filePath(QStringLiteral("ballast")));
        ballast.resize(ballast.size() - bytes);
    }

    bool mounted = false;
    QString why;

private:
    QTemporaryDir m_dir;
};

std::atomic<bool> workerFailed = false;
std::atomic<bool> writeWaits = false;
QtMessageHandler previousHandler = nullptr;

void BM_ReadWhileAWriteWaitsForTheReopen(benchmark::State &state)
{
    for (auto _ : state) {
        SmallDisk disk(12288);
        if (!disk.mounted) {
            state.SkipWithError(qPrintable(QStringLiteral("cannot mount a tmpfs: %1").arg(disk.why)));
            return;
        }
        const QString folder = disk.filePath(QStringLiteral("workspace"));
        {
            auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{}});
            for (int first = 0; first < 5000; first += 500) {
                auto batch = db->batch();
                for (int i = first; i < first + 500; ++i)
                    batch.set(db->doc(QStringLiteral("items/") + itemId(i)), itemData(i));
                batch.commitNow();
            }
        }
        QSemaphore workerGoOn;
        std::atomic<int> batches = 0;
        std::atomic<bool> holdNextRead = false;
        std::atomic<bool> queryHeld = false;
        auto db = cloud::openEmbeddedWorkspace(folder, {.indexes = QList<cloud::QuerySpec>{kindByNShape()},
                                                        .onIndexBatch = [&] {
                                                            if (batches++ == 0)
                                                                workerGoOn.acquire();
                                                        },
                                                        .onCollectionRead = [&] {
                                                            if (holdNextRead.exchange(false)) {
                                                                queryHeld = true;
                                                                std::this_thread::sleep_for(std::chrono::milliseconds(kQueryHoldMs));
                                                            }
                                                        }});
        bench::spinUntil([&] { return batches > 0; });
        workerFailed = false;
        writeWaits = false;
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QStringLiteral("query indexes could not be filled")))
                workerFailed = true;
            if (text.contains(QStringLiteral("waits for the reads")))
                writeWaits = true;
            if (type != QtInfoMsg)
                previousHandler(type, context, text);
        });
        disk.fill();
        workerGoOn.release();
        bench::spinUntil([] { return workerFailed.load(); });
        disk.freeSome(328 * 1024);

        holdNextRead = true;
        std::thread query([&db] {
            db->collection(QStringLiteral("items")).where(QStringLiteral("kind"), QStringLiteral("k2")).orderBy(QStringLiteral("n"), true).getNow();
        });
        bench::spinUntil([&] { return queryHeld.load(); });
        QElapsedTimer writing;
        writing.start();
        std::atomic<qint64> writeNs = 0;
        std::thread write([&] {
            try {
                db->doc(QStringLiteral("items/small")).setNow({{QStringLiteral("n"), 1}});
            } catch (const cloud::Error &) {
            }
            writeNs = writing.nsecsElapsed();
        });
        bench::spinUntil([] { return writeWaits.load(); });
        QElapsedTimer reading;
        reading.start();
        std::atomic<qint64> readNs = 0;
        std::thread third([&] {
            db->doc(QStringLiteral("items/") + itemId(7)).getNow();
            readNs = reading.nsecsElapsed();
        });
        third.join();
        write.join();
        query.join();
        qInstallMessageHandler(previousHandler);
        state.counters["third_read_ms"] = double(readNs) / 1e6;
        state.counters["write_ms"] = double(writeNs) / 1e6;
        state.counters["query_hold_ms"] = kQueryHoldMs;
        workerGoOn.release();
        db.reset();
    }
}
BENCHMARK(BM_ReadWhileAWriteWaitsForTheReopen)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeeperLetsGoOfALargeList(benchmark::State &state)
{
    const bool sliced = state.range(0) != 0;
    QTemporaryDir dir;
    auto db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")), {.indexes = QList<cloud::QuerySpec>{}});
    db->doc(QStringLiteral("items/one")).setNow(itemData(1));
    for (auto _ : state) {
        constexpr qsizetype kValues = 16'250'000; // 520 MB of QVariant
        QVariantList list;
        list.reserve(kValues);
        for (qsizetype i = 0; i < kValues; ++i)
            list.append(QVariant(int(i)));

        std::atomic<bool> stop = false;
        std::atomic<qint64> longestRead = 0;
        std::thread reader([&] {
            QElapsedTimer each;
            while (!stop) {
                each.start();
                db->doc(QStringLiteral("items/one")).getNow();
                void *block = std::malloc(1 << 20);
                std::memset(block, 1, 1 << 20);
                std::free(block);
                longestRead = std::max<qint64>(longestRead, each.nsecsElapsed());
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the reader at work
        longestRead = 0;
        QElapsedTimer lettingGo;
        std::atomic<qint64> letGoNs = 0;
        std::thread plain;
        const std::size_t blockSlices = std::size_t(kValues) * sizeof(QVariant) / cloud::memory_slices::kSlice - 1;
        const qint64 slicesBefore = cloud::memory_slices::slicesGivenBack();
        bench::StallWatch caller;
        lettingGo.start();
        if (sliced) {
            cloud::releaseOnceLetGo(std::exchange(list, {}));
        } else {
            plain = std::thread([held = std::exchange(list, {}), &letGoNs, &lettingGo]() mutable {
                held = {};
                letGoNs = lettingGo.nsecsElapsed();
            });
        }
        // Let go of: its block's last slice handed back (the keeper), or freed (the plain thread).
        bench::spinUntil([&] {
            return sliced ? cloud::memory_slices::slicesGivenBack() - slicesBefore >= qint64(blockSlices) : letGoNs.load() > 0;
        });
        if (sliced)
            letGoNs = lettingGo.nsecsElapsed();
        // A little longer, for what the system does after the last free.
        QElapsedTimer after;
        after.start();
        bench::spinUntil([&] { return after.elapsed() >= 100; });
        const double callerStall = caller.stopMs();
        stop = true;
        reader.join();
        if (plain.joinable())
            plain.join();
        state.counters["let_go_ms"] = double(letGoNs) / 1e6;
        state.counters["caller_longest_stall_ms"] = callerStall;
        state.counters["reader_longest_ms"] = double(longestRead) / 1e6;
    }
}
BENCHMARK(BM_KeeperLetsGoOfALargeList)->ArgName("sliced")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A query result of 171 428 documents (each its path and six fields, built on the calling thread
// as a query builds it) let go of by the keeper (sliced:1, as Query::getNow hands it over), against
// the same result freed in one piece on a plain thread (sliced:0, what the keeper did with it
// before), while a reader thread reads a stored document and takes a 1 MiB block in a loop, and
// the calling thread (whose heap the result came from) reads a document and makes a few small
// values in a loop. Goal: neither held over 16 ms.
void BM_KeeperLetsGoOfALargeResult(benchmark::State &state)
{
    const bool sliced = state.range(0) != 0;
    QTemporaryDir dir;
    auto db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")), {.indexes = QList<cloud::QuerySpec>{}});
    db->doc(QStringLiteral("items/one")).setNow(itemData(1));
    using Result = QList<std::pair<QStringList, QVariantMap>>;
    for (auto _ : state) {
        constexpr qsizetype kDocuments = 171'428;
        Result result;
        result.reserve(kDocuments);
        for (qsizetype i = 0; i < kDocuments; ++i) {
            QVariantMap data = itemData(int(i));
            data.insert(QStringLiteral("title"), QStringLiteral("Campaign %1").arg(i));
            data.insert(QStringLiteral("spend"), double(i) * 1.25);
            data.insert(QStringLiteral("tags"), QVariantList{QStringLiteral("a%1").arg(i % 7), QStringLiteral("b")});
            result.append({QStringList{QStringLiteral("items"), itemId(int(i % 100000)) + QString::number(i)}, std::move(data)});
        }

        std::atomic<bool> stop = false;
        std::atomic<qint64> longestRead = 0;
        std::thread reader([&] {
            QElapsedTimer each;
            while (!stop) {
                each.start();
                db->doc(QStringLiteral("items/one")).getNow();
                void *block = std::malloc(1 << 20);
                std::memset(block, 1, 1 << 20);
                std::free(block);
                longestRead = std::max<qint64>(longestRead, each.nsecsElapsed());
            }
        });
        // The reader at work with nothing let go of: the machine's own floor for its longest round.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const qint64 floorNs = longestRead.exchange(0);
        QElapsedTimer lettingGo;
        std::atomic<qint64> letGoNs = 0;
        std::thread plain;
        lettingGo.start();
        if (sliced) {
            cloud::last_holds::keep(std::exchange(result, {}), [](const Result &held) { return held.isDetached(); });
        } else {
            plain = std::thread([held = std::exchange(result, {}), &letGoNs, &lettingGo]() mutable {
                held = {};
                letGoNs = lettingGo.nsecsElapsed();
            });
        }
        // The calling thread reads too, as the window's thread would: its allocations come from
        // the same heap as the result's, which the one letting go frees into.
        qint64 callerLongest = 0;
        QElapsedTimer round;
        const auto readHere = [&] {
            round.start();
            db->doc(QStringLiteral("items/one")).getNow();
            std::vector<QString> small;
            for (int i = 0; i < 64; ++i)
                small.emplace_back(QStringLiteral("value %1").arg(i));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            callerLongest = std::max(callerLongest, round.nsecsElapsed());
        };
        while (sliced ? cloud::heldUntilLetGo() != 0 : letGoNs.load() == 0)
            readHere();
        if (sliced)
            letGoNs = lettingGo.nsecsElapsed();
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 100)
            readHere();
        stop = true;
        reader.join();
        if (plain.joinable())
            plain.join();
        state.counters["let_go_ms"] = double(letGoNs) / 1e6;
        state.counters["reader_longest_ms"] = double(longestRead) / 1e6;
        state.counters["caller_longest_ms"] = double(callerLongest) / 1e6;
        state.counters["reader_floor_ms"] = double(floorNs) / 1e6;
    }
}
BENCHMARK(BM_KeeperLetsGoOfALargeResult)->ArgName("sliced")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the program sets it at start-up (process_memory): blocks of 1 MiB and more are mapped alone.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
