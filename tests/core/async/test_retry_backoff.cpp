/*
 * Checks the pauses a retry timer counts out and when its callback runs. schedule() both arms an
 * attempt and returns its pause, so the series is read from return values, while delays of a few
 * milliseconds let real attempts fire under the event loop.
 */
#include "src/core/async/retry_backoff.h"

#include <QTest>

class TestRetryBackoff : public QObject {
    Q_OBJECT
private slots:
    void pausesDoubleUpToTheLongest()
    {
        RetryBackoff retry([] {});
        QList<int> pauses;
        for (int i = 0; i < 8; ++i)
            pauses << retry.schedule();
        // The sixth pause would double to 32000 and is cut to 30000, where the series stays.
        QCOMPARE(pauses, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
        QCOMPARE(retry.pendingMs(), std::optional<int>(30000));

        retry.succeeded(); // a delivery starts the series over
        QCOMPARE(retry.schedule(), 1000);
        retry.schedule();
        retry.cancel(); // another scope: nothing waits, and the series starts over
        QCOMPARE(retry.pendingMs(), std::nullopt);
        QCOMPARE(retry.schedule(), 1000);
    }

    void resubscribesOnceWhenDue()
    {
        int attempts = 0;
        RetryBackoff retry([&attempts] { ++attempts; });
        retry.setDelays(5, 20);
        QCOMPARE(retry.schedule(), 5);
        QTRY_COMPARE(attempts, 1);
        QCOMPARE(retry.pendingMs(), std::nullopt);
        // An attempt that ran does not restart the series: after 5 comes 10.
        QCOMPARE(retry.schedule(), 10);
        retry.cancel();
        QTest::qWait(30);
        QCOMPARE(attempts, 1); // a cancelled attempt never comes
    }

    void endsWithItsOwner()
    {
        int attempts = 0;
        auto retry = std::make_unique<RetryBackoff>([&attempts] { ++attempts; });
        retry->setDelays(5, 5);
        retry->schedule();
        // The counter outlives the object, so a late callback would still be counted.
        retry.reset();
        QTest::qWait(30);
        QCOMPARE(attempts, 0);
    }
};

QTEST_MAIN(TestRetryBackoff)
#include "test_retry_backoff.moc"
