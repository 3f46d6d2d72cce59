// The whole program walked by keys and mouse from a fixed seed: every step is checked (see
// program_walker.h), and any violation that is not a known fault fails the walk. The steps of
// each failure print in full, to be played again by the walker command:
//   build/bin/brisko_walker --replay steps.txt
// A longer walk by hand: BRISKO_WALK_STEPS=2000 BRISKO_WALK_SEED=7 build/bin/test_program_walker
#include "tests/app/walker/program_walker.h"

#include <QTest>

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

} // namespace

class TestProgramWalker : public QObject {
    Q_OBJECT
private slots:
    // The seeded walk is the long one: its reports, chats, dashboard and campaigns hold the
    // removals, decisions, selections and right-to-left names the kinds need.
    void seededWorkspace() { judge(walker::walk(ciWalk(walker::Workspace::seeded, 20261218, 500, 150))); }
    void emptyWorkspace() { judge(walker::walk(ciWalk(walker::Workspace::empty, 20261219, 150, 60))); }
};

QTEST_MAIN(TestProgramWalker)
#include "test_program_walker.moc"
