// The whole program walked by keys and mouse from a fixed seed: every step is checked (see
// program_walker.h), and any violation that is not a known fault fails the walk. The steps of
// each failure print in full, to be played again by the walker command:
//   build/bin/brisko_walker --replay steps.txt
// A longer walk by hand: BRISKO_WALK_STEPS=2000 BRISKO_WALK_SEED=7 build/bin/test_program_walker
#include "tests/app/walker/program_walker.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

walker::Options ciWalk(walker::Workspace workspace, quint32 seed, int steps, int budgetSeconds)
{
    walker::Options options;
    options.workspace = workspace;
    options.seed = seed;
    options.steps = steps;
    // A shared machine under the sanitizers is slow: the walk ends in time however far it got
    // (both within the test's five minutes).
    options.timeBudgetMs = budgetSeconds * 1000;
    return walker::optionsFrom({}, options);
}

void judge(const walker::Report &report)
{
    qInfo().noquote() << report.text();
    QVERIFY2(report.stepsTaken > 0, "the walk took no step");
    QVERIFY2(!report.reached.isEmpty(), "the walk reached nothing");
    const QList<walker::Violation> unknown = report.unknown();
    if (!unknown.isEmpty()) {
        QStringList lines;
        for (const walker::Violation &v : unknown)
            lines << QStringLiteral("step %1 [%2]: %3").arg(v.step).arg(v.check, v.what);
        QFAIL(qPrintable(lines.join(u'\n')));
    }
}

// Keeps the thread busy for `ms`, as a slow handler would.
void busyFor(int ms)
{
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < ms) {
    }
}

} // namespace

class TestProgramWalker : public QObject {
    Q_OBJECT
private slots:
    // The seeded walk is the long one: its reports, chats, dashboard and campaigns hold the
    // removals, decisions, selections and right-to-left names the kinds need.
    void seededWorkspace() { judge(walker::walk(ciWalk(walker::Workspace::seeded, 20261218, 500, 150))); }
    void emptyWorkspace() { judge(walker::walk(ciWalk(walker::Workspace::empty, 20261219, 150, 60))); }

    // A step's hold is measured wherever the program holds the thread while the step runs and
    // settles: in the input's own handling, and on a later turn that the walk's waits run.
    void holdMeterSeesEveryHoldOfAStep_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("in the action itself") << QStringLiteral("action");
        QTest::newRow("a timer while the walk waits") << QStringLiteral("timer");
        QTest::newRow("a posted call while the walk waits") << QStringLiteral("posted");
    }
    void holdMeterSeesEveryHoldOfAStep()
    {
        QFETCH(QString, where);
        walker::HoldMeter meter;
        QObject context;
        meter.start();
        if (where == QLatin1String("action"))
            busyFor(120);
        else if (where == QLatin1String("timer"))
            QTimer::singleShot(30, &context, [] { busyFor(120); });
        else
            QMetaObject::invokeMethod(&context, [] { busyFor(120); }, Qt::QueuedConnection);
        QTest::qWait(300); // as the walk settles: the loop runs in slices between short sleeps
        meter.stop();
        QVERIFY2(meter.longest() >= 120, qPrintable(QString::number(meter.longest())));
        QVERIFY(meter.longestAfter() < 300);
    }
};

QTEST_MAIN(TestProgramWalker)
#include "test_program_walker.moc"
