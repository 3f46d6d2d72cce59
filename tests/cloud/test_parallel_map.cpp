#include "cloud/parallel_map.h"
#include "cloud/work_pools.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <stdexcept>

class TestParallelMap : public QObject {
    Q_OBJECT
private slots:
    // Every item's result lands at its own index, however the threads share the items.
    void resultsKeepTheItemsOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("more than the pool's threads") << 500;
    }
    void resultsKeepTheItemsOrder()
    {
        QFETCH(int, count);
        QList<int> items;
        for (int i = 0; i < count; ++i)
            items << i;
        const QList<QString> results = mapInParallel(items, [](int i) { return QString::number(i * 3); });
        QCOMPARE(results.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(results[i], QString::number(i * 3));
    }

    // Its helpers come from the compute pool, never from Qt's shared pool, whose threads the
    // painter waits for: the first item waits until a helper has taken another.
    void helpsFromTheComputePool()
    {
        QSemaphore helped;
        const Qt::HANDLE caller = QThread::currentThreadId();
        QList<int> items(64);
        const QList<bool> onShared = mapInParallel(items, [&helped, caller](int) {
            if (QThread::currentThreadId() != caller)
                helped.release();
            else if (!helped.tryAcquire(1, 10'000))
                return true; // no helper came: counted as a fault below
            else
                helped.release(); // the caller's later items go on at once
            return QThreadPool::globalInstance()->contains(QThread::currentThread());
        });
        QCOMPARE(onShared, QList<bool>(64, false));
    }

    // With every thread of the compute pool taken, the calling thread does all the work instead
    // of waiting for a helper that cannot start.
    void finishesWhenThePoolIsBusy()
    {
        QThreadPool *pool = &cloud::computePool();
        QSemaphore release;
        QSemaphore started;
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            pool->start([&] {
                started.release();
                release.acquire();
            });
        }
        started.acquire(threads);
        const Qt::HANDLE caller = QThread::currentThreadId();
        QList<int> items{1, 2, 3, 4, 5, 6};
        const QList<bool> onCaller = mapInParallel(items, [caller](int) { return QThread::currentThreadId() == caller; });
        release.release(threads);
        pool->waitForDone();
        QCOMPARE(onCaller, QList<bool>(6, true));
    }

    // A failing item fails the whole map once every item has run.
    void throwsTheFirstFailureAfterAllRan()
    {
        QList<int> items;
        for (int i = 0; i < 64; ++i)
            items << i;
        std::atomic<int> ran{0};
        try {
            mapInParallel(items, [&ran](int i) {
                ++ran;
                if (i == 17)
                    throw std::runtime_error("item 17");
                return i;
            });
            QFAIL("no exception came out of the map");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("item 17"));
        }
        QCOMPARE(ran.load(), 64);
    }
};

QTEST_GUILESS_MAIN(TestParallelMap)
#include "test_parallel_map.moc"
