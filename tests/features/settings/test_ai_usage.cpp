/*
 * Checks how loosely typed maps become usage windows, summaries and key statuses, and how those
 * values turn into sentences for the user. Apart from summaryDefaultsAndSentLine, each test is a
 * pair: the function ending in _data fills a table, and Qt Test runs its namesake once per row.
 * The tables draw a line between input that is absorbed, such as out-of-range numbers or an
 * unreadable date, and values of the wrong type that must throw ResponseFormatError.
 */
#include "src/features/accounts/models/record_fields.h"
#include "src/features/settings/models/ai_usage.h"

#include <QTest>

#include <limits>

class TestAiUsage : public QObject {
    Q_OBJECT
private slots:
    void windowReading_data();
    void windowReading();
    void wrongKindsFailTheReading_data();
    void wrongKindsFailTheReading();
    void summaryDefaultsAndSentLine();
    void describeReset_data();
    void describeReset();
    void keyStatus_data();
    void keyStatus();
};

void TestAiUsage::windowReading_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("resets");
    // Expected results for doubles beyond the qint64 range. Casting 1e300 directly to an integer
    // is undefined behaviour in C++, so the reading has to clamp before it converts.
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    QTest::newRow("empty") << QVariantMap{} << qint64(0) << qint64(0) << 0.0 << false;
    // Truncation goes towards zero, so 300.9 gives 300 and -2.7 gives -2, not -3. A negative
    // remainder is kept and not raised to zero.
    QTest::newRow("fractions truncate") << QVariantMap{{"limitMessages", 300.9}, {"remainingMessages", -2.7}, {"usedFraction", 0.4},
                                                       {"resetsAt", "2026-12-15T00:00:00Z"}}
                                        << qint64(300) << qint64(-2) << 0.4 << true;
    QTest::newRow("over one, under zero") << QVariantMap{{"usedFraction", 1.4}} << qint64(0) << qint64(0) << 1.0 << false;
    QTest::newRow("negative fraction") << QVariantMap{{"usedFraction", -0.2}} << qint64(0) << qint64(0) << 0.0 << false;
    QTest::newRow("huge numbers clamp") << QVariantMap{{"limitMessages", 1e300}, {"remainingMessages", -1e300}}
                                        << max << min << 0.0 << false;
    // Infinity clamps like any huge number, but NaN has no order to clamp by, so it reads as 0 in
    // the count and in the fraction.
    QTest::newRow("infinities and NaN") << QVariantMap{{"limitMessages", std::numeric_limits<double>::infinity()},
                                                       {"remainingMessages", std::numeric_limits<double>::quiet_NaN()},
                                                       {"usedFraction", std::numeric_limits<double>::quiet_NaN()}}
                                        << max << qint64(0) << 0.0 << false;
    QTest::newRow("not a date") << QVariantMap{{"resetsAt", "soon"}} << qint64(0) << qint64(0) << 0.0 << false;
}

void TestAiUsage::windowReading()
{
    QFETCH(QVariantMap, map);
    QFETCH(qint64, limit);
    QFETCH(qint64, remaining);
    QFETCH(double, fraction);
    QFETCH(bool, resets);
    const AiUsageWindow w = AiUsageWindow::fromMap(map);
    QCOMPARE(w.limitMessages, limit);
    QCOMPARE(w.remainingMessages, remaining);
    // QCOMPARE tolerates a difference relative to the smaller value, so rows expecting 0.0 pass
    // only on an exact zero.
    QCOMPARE(w.usedFraction, fraction);
    QCOMPARE(w.resetsAt.has_value(), resets);
}

void TestAiUsage::wrongKindsFailTheReading_data()
{
    QTest::addColumn<QVariantMap>("map");
    // QVariant would convert "3", "true" or 1 without complaint, so these rows hold only while the
    // reading checks the stored type first.
    QTest::newRow("text count") << QVariantMap{{"messagesSentThisMonth", "3"}};
    QTest::newRow("text bool") << QVariantMap{{"byokActive", "true"}};
    QTest::newRow("number bool") << QVariantMap{{"sharedAcrossTeam", 1}};
    QTest::newRow("list window") << QVariantMap{{"month", QVariantList{}}};
    // The bad value sits one level down, so the failure must travel out of the window's reading
    // and through the summary's.
    QTest::newRow("text in window") << QVariantMap{{"day", QVariantMap{{"limitMessages", "ten"}}}};
    QTest::newRow("number last4") << QVariantMap{{"byokKeyLast4", 1234}};
}

void TestAiUsage::wrongKindsFailTheReading()
{
    QFETCH(QVariantMap, map);
    QVERIFY_THROWS_EXCEPTION(ResponseFormatError, AiUsageSummary::fromMap(map));
}

void TestAiUsage::summaryDefaultsAndSentLine()
{
    // A null month counts as absent and gives a default window, unlike the list in the table
    // above, which throws.
    AiUsageSummary s = AiUsageSummary::fromMap({{"month", QVariant()}});
    QCOMPARE(s.binding, QStringLiteral("month"));
    QVERIFY(!s.byokAllowed && !s.byokActive && !s.byokKeyLast4);
    QCOMPARE(s.month.limitMessages, 0);
    QCOMPARE(ai_usage::sentLine(s), QStringLiteral("0 messages answered this month."));
    // A count of 1 selects the singular "message", and sharedAcrossTeam adds the organisation to
    // the sentence. The binding is kept as "day" although the map has no day window.
    s = AiUsageSummary::fromMap({{"messagesSentThisMonth", 1}, {"sharedAcrossTeam", true}, {"byokAllowed", true},
                                 {"binding", "day"}});
    QVERIFY(s.byokAllowed);
    QCOMPARE(s.binding, QStringLiteral("day"));
    QCOMPARE(ai_usage::sentLine(s), QStringLiteral("1 message answered this month in this organisation."));
}

void TestAiUsage::describeReset_data()
{
    QTest::addColumn<std::optional<qint64>>("secondsAhead");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << std::optional<qint64>() << QStringLiteral("This allowance does not reset");
    QTest::newRow("one second ago") << std::optional<qint64>(-1) << QStringLiteral("Resetting now");
    // Each unit drops its remainder: 59 s is 0 whole minutes, 3h59 shows only 3h, and 47 h is 47 /
    // 24 = 1 day, while 48 h reaches 2.
    QTest::newRow("59 s") << std::optional<qint64>(59) << QStringLiteral("Resets in 0m");
    QTest::newRow("3h59") << std::optional<qint64>(3 * 3600 + 59 * 60) << QStringLiteral("Resets in 3h");
    QTest::newRow("47 h") << std::optional<qint64>(47 * 3600) << QStringLiteral("Resets in 1 day");
    QTest::newRow("48 h") << std::optional<qint64>(48 * 3600) << QStringLiteral("Resets in 2 days");
}

void TestAiUsage::describeReset()
{
    QFETCH(std::optional<qint64>, secondsAhead);
    QFETCH(QString, text);
    // A fixed clock keeps the rows repeatable. At 23:00 the 3h59 row lands on the next date, yet
    // must still be described in hours.
    const QDateTime now(QDate(2026, 12, 14), QTime(23, 0));
    const std::optional<QDateTime> at = secondsAhead ? std::optional<QDateTime>(now.addSecs(*secondsAhead)) : std::nullopt;
    QCOMPARE(ai_usage::describeReset(at, now), text);
}

void TestAiUsage::keyStatus_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<bool>("attention");
    QTest::newRow("empty") << QVariantMap{} << false << false;
    // Text in hasKey reads as false without throwing, whereas text in the summary's byokActive is
    // refused.
    QTest::newRow("text true") << QVariantMap{{"hasKey", "true"}} << false << false;
    QTest::newRow("no credit") << QVariantMap{{"hasKey", true}, {"status", "no_credit"}} << true << true;
    // A bad status asks for attention only when a key exists; the next row shows that rate
    // limiting does not ask for it even then.
    QTest::newRow("invalid without key") << QVariantMap{{"hasKey", false}, {"status", "invalid"}} << false << false;
    QTest::newRow("rate limited") << QVariantMap{{"hasKey", true}, {"status", "rate_limited"}} << true << false;
}

void TestAiUsage::keyStatus()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, hasKey);
    QFETCH(bool, attention);
    const AgentKeyStatus s = AgentKeyStatus::fromMap(map);
    QCOMPARE(s.hasKey, hasKey);
    QCOMPARE(s.needsAttention(), attention);
    QVERIFY_THROWS_EXCEPTION(ResponseFormatError, AgentKeyStatus::fromMap({{"keyLast4", 1234}}));
}

QTEST_MAIN(TestAiUsage)
#include "test_ai_usage.moc"
