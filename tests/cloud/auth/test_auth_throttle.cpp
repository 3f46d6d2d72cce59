/*
 * Checks how failed sign-in attempts slow down and then lock one address, using a throttle with a
 * small policy. Times are passed in as values counted from a fixed start, so no test sleeps. A
 * table drives the growth of the delay, and a second test covers the two ways back to zero: time
 * passing and a success.
 */
#include "cloud/auth_throttle.h"

#include <QTest>

using namespace std::chrono_literals;

class TestAuthThrottle : public QObject {
    Q_OBJECT
private:
    const QDateTime m_start = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    // With these values the delay starts at the third failure and doubles: 100 ms, 200 ms, then
    // 400 ms cut to 300 ms at the fifth. The sixth locks.
    const cloud::AuthThrottle::Policy m_policy{
        .freeFailures = 3, .lockAfter = 6, .baseDelay = 100ms, .maxDelay = 300ms, .window = 60s};

private slots:
    void delaysGrowThenLock_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("locked");
        QTest::newRow("none") << 0 << 0 << false;
        QTest::newRow("free") << 2 << 0 << false;
        QTest::newRow("first slowed") << 3 << 100 << false;
        QTest::newRow("doubled") << 4 << 200 << false;
        QTest::newRow("capped") << 5 << 300 << false;
        QTest::newRow("locked") << 6 << 300 << true;
        QTest::newRow("still locked") << 9 << 300 << true;
    }

    void delaysGrowThenLock()
    {
        QFETCH(int, failures);
        QFETCH(int, delayMs);
        QFETCH(bool, locked);
        cloud::AuthThrottle throttle(m_policy);
        for (int i = 0; i < failures; ++i)
            throttle.recordAttempt(QStringLiteral("a@x.io"), m_start.addSecs(i));
        // Failures sit one second apart and the largest row has 9, so all of them are still inside
        // the 60 s window here.
        const QDateTime now = m_start.addSecs(failures);
        QCOMPARE(throttle.delayBeforeAttempt(QStringLiteral("a@x.io"), now).count(), delayMs);
        QCOMPARE(throttle.isLocked(QStringLiteral("a@x.io"), now), locked);
        // Another address is not affected.
        QCOMPARE(throttle.delayBeforeAttempt(QStringLiteral("b@x.io"), now).count(), 0);
    }

    void successAndTimeClearTheAddress()
    {
        cloud::AuthThrottle throttle(m_policy);
        const QString address = QStringLiteral("a@x.io");
        for (int i = 0; i < 6; ++i)
            throttle.recordAttempt(address, m_start);
        QVERIFY(throttle.isLocked(address, m_start.addSecs(59)));
        // The window's end is exclusive: failures made at second 0 still lock at 59 and no longer
        // count at 60.
        QVERIFY(!throttle.isLocked(address, m_start.addSecs(60)));
        QCOMPARE(throttle.delayBeforeAttempt(address, m_start.addSecs(60)).count(), 0);

        for (int i = 0; i < 5; ++i)
            throttle.recordAttempt(address, m_start);
        // Five failures alone would give the capped 300 ms, so the zero below comes from the
        // success.
        throttle.recordSuccess(address);
        QCOMPARE(throttle.delayBeforeAttempt(address, m_start).count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAuthThrottle)
#include "test_auth_throttle.moc"
