/*
 * Drives the home dashboard controller against a fake service and decides by hand when and how its
 * calls end. A service call is recorded in a list and then suspends on a gate; the test finds it
 * with open(), and answer() or fail() lets it go on. Controller coroutines are launched through
 * start(), which notes their end in an Outcome, and spinUntil() waits until a condition holds.
 * Layouts reach the controller through deliver() or as the echo of a successful save. The tests
 * thereby fix the order of overlapping loads, saves and stream updates, and the last one checks
 * chartEvents() without a controller.
 */
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/controllers/home_dashboard_controller.h"
#include "src/features/dashboard/services/home_dashboard_service.h"

#include <QCoroSignal>
#include <QTest>

using Map = QVariantMap;

namespace {

// Gives a waiting coroutine a signal to await. It stands outside the fake because moc does not
// support Q_OBJECT in nested classes.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A dashboard service whose calls wait until the test answers them, in any order.
class FakeDashboard : public HomeDashboardService {
public:
    using HomeDashboardService::HomeDashboardService;

    // One recorded service call. The Gate inside is a QObject and cannot be copied, so calls are
    // shared by pointer between the list, the suspended coroutine and the test.
    struct Call {
        QString kind; // "series", "changes", "creatives", "save"
        int days = 0;
        bool refresh = false;
        DashboardConfig config;
        Gate gate;
        QVariantMap reply;
        // When set, wait() rethrows it inside the service coroutine, so the controller meets the
        // error at its co_await.
        std::exception_ptr failure;
        // Set by answer() and fail() alike. It takes the call out of open() and tells wait() that
        // no further signal will come.
        bool answered = false;
        bool echo = true; // a save's layout reaches the stream once it succeeds
    };
    // In the order the calls were started. Answered calls stay in the list, which is what lets
    // count() prove that no extra request was made.
    QList<std::shared_ptr<Call>> calls;
    // The handler stays stored after the stream has ended, so "watching" has to be checked before
    // calling it.
    ConfigHandler onConfig;
    cloud::ErrorListener onConfigError;
    bool watching = false;

    ~FakeDashboard() override
    {
        // Nothing may wait for ever: what the test left open fails now.
        for (const auto &call : calls) {
            // This runs after the controller is gone when the service was declared first, so the
            // controller's coroutines must cope with a late failure.
            if (!call->answered)
                fail(call, QStringLiteral("cancelled"));
        }
    }

    cloud::ListenerRegistration watchConfig(const QString &, ConfigHandler onData, cloud::ErrorListener onError) override
    {
        onConfig = std::move(onData);
        onConfigError = std::move(onError);
        watching = true;
        // The callback clears the flag when the registration ends, which lets a test see that the
        // controller let go of its stream.
        return cloud::ListenerRegistration([this] { watching = false; });
    }
    void deliver(const DashboardConfig &config)
    {
        // A failing QVERIFY leaves just this method, not the calling test, but the test is still
        // marked as failed.
        QVERIFY(watching);
        onConfig(config);
    }

    // The arguments are taken by value because the coroutine outlives the call expression;
    // references could dangle after the first co_await.
    QCoro::Task<> saveConfig(QString, DashboardConfig config) override
    {
        // A QCoro task starts running at once, so the call is in the list by the time saveConfig
        // returns, and tests can look for it without waiting.
        const auto call = begin(QStringLiteral("save"), 0, false);
        call->config = config;
        co_await wait(call);
        // Reached on success only, as wait() throws for a failed call. The layout passes through
        // toMap and fromMap, so the controller gets what a stored copy would give, and a stream
        // that has ended gets nothing.
        if (call->echo && watching)
            onConfig(DashboardConfig::fromMap(config.toMap()));
    }
    QCoro::Task<HomeSeries> fetchSeries(QString, bool refresh) override
    {
        const auto call = begin(QStringLiteral("series"), 0, refresh);
        co_await wait(call);
        co_return HomeSeries::fromMap(call->reply);
    }
    QCoro::Task<ChangeFeed> fetchChanges(QString, bool refresh) override
    {
        // fetchChanges takes no range, so the 30 is merely what gets recorded for the call.
        const auto call = begin(QStringLiteral("changes"), 30, refresh);
        co_await wait(call);
        co_return ChangeFeed::fromMap(call->reply);
    }
    QCoro::Task<CreativeFeed> fetchCreatives(QString, int days, bool refresh) override
    {
        const auto call = begin(QStringLiteral("creatives"), days, refresh);
        co_await wait(call);
        co_return CreativeFeed::fromMap(call->reply);
    }

    // The open calls of a kind, oldest first.
    QList<std::shared_ptr<Call>> open(const QString &kind) const
    {
        // The result is a snapshot: answering a call does not shorten a list already fetched, but
        // the next open() leaves it out and later calls move up. With calls 0 and 1 open,
        // answering at(0) makes the other one at(0) next time.
        QList<std::shared_ptr<Call>> out;
        for (const auto &call : calls) {
            if (call->kind == kind && !call->answered)
                out << call;
        }
        return out;
    }
    int count(const QString &kind) const
    {
        // Counts answered calls as well, so the number never falls during a test.
        return int(std::count_if(calls.cbegin(), calls.cend(), [&kind](const auto &c) { return c->kind == kind; }));
    }
    static void answer(const std::shared_ptr<Call> &call, QVariantMap reply = {})
    {
        // The reply and the flag must be in place before the signal, because the resumed coroutine
        // reads the reply.
        call->reply = std::move(reply);
        call->answered = true;
        emit call->gate.opened();
    }
    static void fail(const std::shared_ptr<Call> &call, const QString &code)
    {
        // Held as an exception_ptr so that it can be raised later, inside the waiting coroutine
        // and not in the test that calls fail().
        call->failure = std::make_exception_ptr(ServerFunctionError(code, QStringLiteral("It failed.")));
        call->answered = true;
        emit call->gate.opened();
    }

private:
    std::shared_ptr<Call> begin(const QString &kind, int days, bool refresh)
    {
        auto call = std::make_shared<Call>();
        call->kind = kind;
        call->days = days;
        call->refresh = refresh;
        calls << call;
        return call;
    }
    // Holding the shared pointer by value keeps the call and its gate alive in the coroutine frame
    // while it is suspended.
    static QCoro::Task<> wait(std::shared_ptr<Call> call)
    {
        // A signal sent before anyone awaits it is lost, so a call already answered must not wait
        // for one.
        if (!call->answered) {
            auto opened = qCoro(&call->gate, &Gate::opened);
            co_await std::move(opened);
        }
        if (call->failure)
            std::rethrow_exception(call->failure);
    }
};

// The daily spend makes totals easy to check: 10 a day gives 70 over 7 days. Revenue is three
// times the spend.
Map seriesWithSpend(double perDay)
{
    return HostedDashboard::seriesReply(QDate(2026, 3, 10), {HostedDashboard::steady(QStringLiteral("meta"), 14, perDay, perDay * 3)});
}

Map creativesNamed(const QString &name)
{
    return Map{{QStringLiteral("creatives"),
                QVariantList{Map{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), name}}}}};
}

// Starts an asynchronous step and records how it ended.
struct Outcome {
    // Becomes true after failures too, so a test waits for it first and then looks at the code.
    bool done = false;
    QString code; // the failure's code; empty on success
};

// Catches whatever the step throws, since start() drops the task returned here and nobody would
// see the exception.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const ServerFunctionError &e) {
        outcome->code = e.code();
    } catch (...) {
        // A marker for foreign exceptions; with an empty code they would pass for success.
        outcome->code = QStringLiteral("?");
    }
    outcome->done = true;
}

std::shared_ptr<Outcome> start(QCoro::Task<> task)
{
    auto outcome = std::make_shared<Outcome>();
    // The returned task is not kept. The coroutine holds its own share of the outcome, so it can
    // still write there when the test has let go of it.
    track(std::move(task), outcome);
    return outcome;
}

// Takes the first tiles of the default layout, so layouts with the same key metrics can be told
// apart by size: a count of 3 keeps three of the nine.
DashboardConfig layoutWith(std::initializer_list<DashMetric> kpis, int widgets = 9)
{
    DashboardConfig config = DashboardConfig::defaults();
    config.kpis = kpis;
    config.widgets = config.widgets.mid(0, widgets);
    return config;
}

} // namespace

class TestHomeDashboardController : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardWorkspace> m_ws;
    // Creates the workspace on first use and then shares it: Qt Test runs the slots on one object,
    // while the service and the controller are made anew in each test that needs them.
    FirebaseServices &fb()
    {
        if (!m_ws)
            m_ws = std::make_unique<DashboardWorkspace>();
        return *m_ws->fb;
    }
private slots:
    void startsLoadingWithTheDefaultLayout();
    void refreshEmptiesFirstOrdinaryLoadKeepsValues();
    void olderLoadsNeverOverwriteNewerOnes();
    void creativesPerRange();
    void failedSaveRollsBackAndUndoIsOneLevel();
    void overlappingSavesQueueAndLastWins();
    void layoutFromAnotherMemberDuringASave();
    void destroyedMidFlight();
    void streamErrorsAndMissingFunctionsAreLogged();
    void viewSettings();
    void dataBundle();
    void chartEventsOfChangesAndAnomalies();
};

void TestHomeDashboardController::startsLoadingWithTheDefaultLayout()
{
    FakeDashboard service(fb());
    // The service is declared first and so destroyed last. The controller ends its stream in its
    // own destruction, and the registration's callback writes to the service.
    HomeDashboardController controller(QStringLiteral("p1"), service);
    QCOMPARE(controller.config(), DashboardConfig::defaults());
    QVERIFY(controller.series().loading && controller.changes().loading && controller.creatives().loading);
    QVERIFY(!controller.view());
    QCOMPARE(service.count(QStringLiteral("series")), 1);
    // Building the controller is enough to start the three loads; no test calls load() for them.
    QCOMPARE(service.count(QStringLiteral("changes")), 1);
    QCOMPARE(service.open(QStringLiteral("creatives")).value(0)->days, 30);
    QVERIFY(!service.calls.first()->refresh);
    QCOMPARE(controller.range(), 30);
    QCOMPARE(controller.chartMetric(), DashMetric::revenue);
    QCOMPARE(controller.secondary(), std::optional<DashMetric>(DashMetric::spend));
    QVERIFY(controller.compare() && controller.showEvents() && !controller.editing());

    // The first layout from the database replaces the default.
    service.deliver(layoutWith({DashMetric::spend, DashMetric::leads}));
    QCOMPARE(controller.config().kpis, (QList<DashMetric>{DashMetric::spend, DashMetric::leads}));
    QCOMPARE(controller.chartMetric(), DashMetric::spend); // revenue is no key metric any more
}

void TestHomeDashboardController::refreshEmptiesFirstOrdinaryLoadKeepsValues()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    QSignalSpy changed(&controller, &HomeDashboardController::changed);
    FakeDashboard::answer(service.open(QStringLiteral("series")).first(), seriesWithSpend(10));
    FakeDashboard::answer(service.open(QStringLiteral("changes")).first());
    FakeDashboard::answer(service.open(QStringLiteral("creatives")).first(), creativesNamed(QStringLiteral("Hero")));
    QVERIFY(spinUntil([&] { return controller.series().value && controller.creatives().value; }));
    // Seven days at 10 each.
    QCOMPARE(controller.view()->total(DashMetric::spend, 7), std::optional<double>(70));

    // An ordinary load keeps the figures on screen until the new ones arrive.
    const auto ordinary = start(controller.load());
    QVERIFY(controller.series().value && !controller.series().loading);
    QCOMPARE(service.open(QStringLiteral("creatives")).size(), 0); // the range's creatives are cached
    FakeDashboard::answer(service.open(QStringLiteral("series")).first(), seriesWithSpend(20));
    FakeDashboard::answer(service.open(QStringLiteral("changes")).first());
    QVERIFY(spinUntil([&] { return ordinary->done; }));
    QCOMPARE(controller.series().value->total(DashMetric::spend, 7), std::optional<double>(140));

    // "Refresh data" clears first and asks the server for fresh figures.
    const auto refresh = start(controller.load(true));
    QVERIFY(controller.series().loading && !controller.series().value && controller.changes().loading);
    QVERIFY(controller.creatives().loading);
    QVERIFY(service.open(QStringLiteral("series")).first()->refresh);
    QVERIFY(service.open(QStringLiteral("creatives")).first()->refresh);
    // One part fails while the others succeed: the error belongs to the series alone and does not
    // come out of load() itself.
    FakeDashboard::fail(service.open(QStringLiteral("series")).first(), QStringLiteral("deadline-exceeded"));
    FakeDashboard::answer(service.open(QStringLiteral("changes")).first());
    FakeDashboard::answer(service.open(QStringLiteral("creatives")).first());
    QVERIFY(spinUntil([&] { return refresh->done; }));
    QVERIFY(refresh->code.isEmpty()); // a load never fails
    QVERIFY(!controller.series().loading && controller.series().error && !controller.series().value);
    QCOMPARE(dashErrorText(controller.series().error, QStringLiteral("getHomeDashboard")),
             QStringLiteral("The ad platforms took too long to answer. Retry in a minute."));
    // A lower bound, because the test does not fix how many notices a load sends.
    QVERIFY(changed.size() >= 4);
}

void TestHomeDashboardController::olderLoadsNeverOverwriteNewerOnes()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    // The first (ordinary) load is still out when "Refresh data" starts another.
    const auto refresh = start(controller.load(true));
    // The lists are taken before any answer, so index 0 stays the constructor's load and index 1
    // the refresh for the rest of this part.
    const auto series = service.open(QStringLiteral("series"));
    const auto changes = service.open(QStringLiteral("changes"));
    const auto creatives = service.open(QStringLiteral("creatives"));
    QCOMPARE(series.size(), 2);
    QCOMPARE(creatives.size(), 2);
    // The refresh answers first, the older load afterwards.
    FakeDashboard::answer(series.at(1), seriesWithSpend(50));
    FakeDashboard::answer(changes.at(1), Map{{QStringLiteral("changes"), QVariantList{Map{{QStringLiteral("atMs"), 2}, {QStringLiteral("title"), QStringLiteral("New")}}}}});
    FakeDashboard::answer(creatives.at(1), creativesNamed(QStringLiteral("Fresh")));
    QVERIFY(spinUntil([&] { return refresh->done; }));
    // These replies are good ones, just late. A controller that stored whatever arrives last would
    // now show a spend of 1 and the titles "Old" and "Stale".
    FakeDashboard::answer(series.at(0), seriesWithSpend(1));
    FakeDashboard::answer(changes.at(0), Map{{QStringLiteral("changes"), QVariantList{Map{{QStringLiteral("atMs"), 1}, {QStringLiteral("title"), QStringLiteral("Old")}}}}});
    FakeDashboard::answer(creatives.at(0), creativesNamed(QStringLiteral("Stale")));
    QVERIFY(spinUntil([&] { return service.open(QStringLiteral("creatives")).isEmpty(); }));
    // An answered call leaves open() at once, whether or not its coroutine has run. Turning the
    // event loop here gives the late replies the chance to reach the controller before the checks.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(controller.series().value->total(DashMetric::spend, 1), std::optional<double>(50));
    QCOMPARE(controller.changes().value->changes.first().title, QStringLiteral("New"));
    QCOMPARE(controller.creatives().value->creatives.first().name, QStringLiteral("Fresh"));

    // A failure of the older load does not replace newer figures either.
    const auto ordinary = start(controller.load());
    const auto again = start(controller.load());
    // The newer call at index 1 is answered first. It then drops out of open(), and index 0 on the
    // next line is still the older one.
    FakeDashboard::answer(service.open(QStringLiteral("series")).at(1), seriesWithSpend(7));
    FakeDashboard::fail(service.open(QStringLiteral("series")).at(0), QStringLiteral("internal"));
    for (const auto &call : service.open(QStringLiteral("changes")))
        FakeDashboard::answer(call);
    QVERIFY(spinUntil([&] { return ordinary->done && again->done; }));
    QVERIFY(controller.series().value);
    QCOMPARE(controller.series().value->total(DashMetric::spend, 1), std::optional<double>(7));
}

void TestHomeDashboardController::creativesPerRange()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    // The test does not wait before it changes the range, so the reply has to be kept under the 30
    // days it was asked for and not under the range chosen by then.
    FakeDashboard::answer(service.open(QStringLiteral("creatives")).first(), creativesNamed(QStringLiteral("Thirty")));
    controller.setRange(7);
    QCOMPARE(controller.range(), 7);
    QVERIFY(controller.creatives().loading);
    FakeDashboard::fail(service.open(QStringLiteral("creatives")).first(), QStringLiteral("unavailable"));
    QVERIFY(spinUntil([&] { return controller.creatives().error != nullptr; }));
    controller.setRange(30);
    QCOMPARE(controller.creatives().value->creatives.first().name, QStringLiteral("Thirty"));
    // Two requests so far, one for 30 days and one for 7; going back to 30 added none.
    QCOMPARE(service.count(QStringLiteral("creatives")), 2); // the 30-day feed came from the cache
    controller.setRange(7); // the failed range is asked again
    QCOMPARE(service.count(QStringLiteral("creatives")), 3);
    FakeDashboard::answer(service.open(QStringLiteral("creatives")).first(), creativesNamed(QStringLiteral("Seven")));
    QVERIFY(spinUntil([&] { return controller.creatives().value.has_value(); }));
    QCOMPARE(controller.creatives().value->creatives.first().name, QStringLiteral("Seven"));
    // Neither the series nor the change history is asked again for a range.
    QCOMPARE(service.count(QStringLiteral("series")), 1);
    QCOMPARE(service.count(QStringLiteral("changes")), 1);
}

void TestHomeDashboardController::failedSaveRollsBackAndUndoIsOneLevel()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    const DashboardConfig stored = layoutWith({DashMetric::spend, DashMetric::revenue});
    service.deliver(stored);

    const DashboardConfig edited = layoutWith({DashMetric::spend, DashMetric::revenue}, 3);
    // The second argument, true, puts the layout from before the edit into the undo slot.
    const auto save = start(controller.updateConfig(edited, true));
    QCOMPARE(controller.config(), edited); // shown at once
    QVERIFY(controller.saving());
    FakeDashboard::fail(service.open(QStringLiteral("save")).first(), QStringLiteral("permission-denied"));
    QVERIFY(spinUntil([&] { return save->done; }));
    QCOMPARE(save->code, QStringLiteral("permission-denied"));
    // The rollback goes to the last layout the stream delivered. The slot filled by the failed
    // edit is kept and holds that same layout.
    QCOMPARE(controller.config(), stored);
    QCOMPARE(controller.undoSlot(), std::optional<DashboardConfig>(stored));
    QVERIFY(!controller.saving());

    // Two undoable changes, then undo: the layout before the second one; a second undo does nothing.
    const DashboardConfig first = layoutWith({DashMetric::leads}, 5);
    const DashboardConfig second = layoutWith({DashMetric::leads}, 2);
    auto one = start(controller.updateConfig(first, true));
    FakeDashboard::answer(service.open(QStringLiteral("save")).first());
    // Waiting for the save to end keeps the next edit from queueing behind it; queued saves have a
    // test of their own below.
    QVERIFY(spinUntil([&] { return one->done; }));
    auto two = start(controller.updateConfig(second, true));
    FakeDashboard::answer(service.open(QStringLiteral("save")).first());
    QVERIFY(spinUntil([&] { return two->done; }));
    QCOMPARE(controller.config(), second);
    const auto undone = start(controller.undo());
    // Undo shows the old layout and empties the slot at once, before its save is answered. It is a
    // save like any other and needs an answer too.
    QCOMPARE(controller.config(), first);
    QVERIFY(!controller.undoSlot());
    FakeDashboard::answer(service.open(QStringLiteral("save")).first());
    QVERIFY(spinUntil([&] { return undone->done; }));
    QVERIFY(undone->code.isEmpty());
    // An unchanged count shows that undo with an empty slot makes no service call, yet its task
    // still completes.
    const int saves = service.count(QStringLiteral("save"));
    const auto nothing = start(controller.undo());
    QVERIFY(spinUntil([&] { return nothing->done; }));
    QCOMPARE(service.count(QStringLiteral("save")), saves);
    QCOMPARE(controller.config(), first);
    QCOMPARE(controller.chartMetric(), DashMetric::leads); // the chart followed the key metrics
}

void TestHomeDashboardController::overlappingSavesQueueAndLastWins()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    const DashboardConfig stored = layoutWith({DashMetric::spend});
    service.deliver(stored);
    // One, two and three tiles, so the layouts on screen and in the save calls can be told apart
    // by comparison.
    const DashboardConfig a = layoutWith({DashMetric::spend}, 1);
    const DashboardConfig b = layoutWith({DashMetric::spend}, 2);
    const DashboardConfig c = layoutWith({DashMetric::spend}, 3);

    const auto saveA = start(controller.updateConfig(a, true));
    const auto saveB = start(controller.updateConfig(b, true));
    const auto saveC = start(controller.updateConfig(c, true));
    QCOMPARE(controller.config(), c);
    QCOMPARE(service.open(QStringLiteral("save")).size(), 1); // one save at a time

    // The first save fails while later layouts wait: the screen keeps the latest layout.
    FakeDashboard::fail(service.open(QStringLiteral("save")).first(), QStringLiteral("unavailable"));
    QVERIFY(spinUntil([&] { return saveA->done; }));
    QCOMPARE(saveA->code, QStringLiteral("unavailable"));
    QCOMPARE(controller.config(), c);
    QVERIFY(!saveB->done && !saveC->done);

    // B was replaced by C while it waited: C is saved next, and B's caller hears C's outcome.
    const auto next = service.open(QStringLiteral("save"));
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first()->config, c);
    FakeDashboard::answer(next.first());
    QVERIFY(spinUntil([&] { return saveB->done && saveC->done; }));
    QVERIFY(saveB->code.isEmpty() && saveC->code.isEmpty());
    QCOMPARE(controller.config(), c);
    // Three edits, two saves: A, which failed, and C. B was never sent.
    QCOMPARE(service.count(QStringLiteral("save")), 2);
    QVERIFY(!controller.saving());

    // The next edit builds on C: nothing saved was lost.
    const DashboardConfig d = controller.config().copyWith({.monthlyBudget = 900});
    const auto saveD = start(controller.updateConfig(d));
    FakeDashboard::answer(service.open(QStringLiteral("save")).first());
    QVERIFY(spinUntil([&] { return saveD->done; }));
    QCOMPARE(controller.config().widgets.size(), 3);
    QCOMPARE(controller.config().monthlyBudget, std::optional<double>(900));
}

void TestHomeDashboardController::layoutFromAnotherMemberDuringASave()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    service.deliver(layoutWith({DashMetric::spend}));
    const DashboardConfig mine = layoutWith({DashMetric::spend}, 4);
    const DashboardConfig theirs = layoutWith({DashMetric::ctr}, 6);

    // Saved, echoed, and then another member's layout arrives before the save completes: it is
    // newer than ours, and shown when saving ends.
    const auto save = start(controller.updateConfig(mine));
    const auto call = service.open(QStringLiteral("save")).first();
    // Without the automatic echo the test can put the deliveries in the order it needs. Otherwise
    // answering the save would send "mine" once more, after "theirs".
    call->echo = false;
    service.deliver(mine);   // our echo
    service.deliver(theirs); // then theirs
    QCOMPARE(controller.config(), mine); // not over the layout being saved
    FakeDashboard::answer(call);
    QVERIFY(spinUntil([&] { return save->done; }));
    // Our echo had come first, so whatever followed it in the stream was written after our save
    // and must win.
    QCOMPARE(controller.config(), theirs);

    // Their layout arrives before our echo: ours was written later and stands.
    const auto again = start(controller.updateConfig(mine));
    const auto second = service.open(QStringLiteral("save")).first();
    second->echo = false;
    // No echo of ours has been seen yet, so this layout counts as older than the save in progress
    // and is not shown afterwards.
    service.deliver(theirs);
    FakeDashboard::answer(second);
    QVERIFY(spinUntil([&] { return again->done; }));
    QCOMPARE(controller.config(), mine);
    service.deliver(mine); // the echo follows
    // The late echo equals what is on screen and must not bring back the layout that was passed
    // over.
    QCOMPARE(controller.config(), mine);
}

void TestHomeDashboardController::destroyedMidFlight()
{
    FakeDashboard service(fb());
    // Held by pointer so that the test can destroy the controller while the service and its open
    // calls live on.
    auto controller = std::make_unique<HomeDashboardController>(QStringLiteral("p1"), service);
    int notified = 0;
    connect(controller.get(), &HomeDashboardController::changed, this, [&notified] { ++notified; });
    service.deliver(layoutWith({DashMetric::spend}));
    const auto save = start(controller->updateConfig(layoutWith({DashMetric::spend}, 2)));
    // The first save is still open, so this layout of 5 tiles waits inside the controller's queue
    // when the controller goes.
    const auto queued = start(controller->updateConfig(layoutWith({DashMetric::spend}, 5)));
    const auto refresh = start(controller->load(true));
    // Adds a creatives request for 90 days to the two already open for 30, so several kinds of
    // reply are due after the controller has gone.
    controller->setRange(90);
    QVERIFY(service.watching);
    controller.reset();
    QVERIFY(!service.watching); // the layout stream ends with its controller
    const int before = notified;

    // Good replies arriving with no controller left must neither touch it nor leave a load
    // hanging.
    for (const QString &kind : {QStringLiteral("series"), QStringLiteral("changes"), QStringLiteral("creatives")}) {
        // open() returns a copy, so answering calls inside the loop does not disturb it.
        for (const auto &call : service.open(kind))
            FakeDashboard::answer(call, kind == QLatin1String("series") ? seriesWithSpend(5) : Map());
    }
    // Ending the first save has to start the queued one, so the queue must not depend on the
    // controller being alive. No echo is sent, as the stream has ended.
    FakeDashboard::answer(service.open(QStringLiteral("save")).first());
    // The waiting layout is still saved: an edit is not lost with the page.
    QVERIFY(spinUntil([&] { return !service.open(QStringLiteral("save")).isEmpty(); }));
    QCOMPARE(service.open(QStringLiteral("save")).first()->config.widgets.size(), 5);
    FakeDashboard::answer(service.open(QStringLiteral("save")).first());
    // The callers still hear the outcome: both saves and the refresh complete without their
    // controller.
    QVERIFY(spinUntil([&] { return save->done && queued->done && refresh->done; }));
    QVERIFY(save->code.isEmpty() && queued->code.isEmpty());
    QCOMPARE(notified, before);
}

void TestHomeDashboardController::streamErrorsAndMissingFunctionsAreLogged()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    service.deliver(layoutWith({DashMetric::roas}));
    // Must come before the message is logged. Qt Test fails the test if an announced message never
    // appears, so this also checks the exact text.
    QTest::ignoreMessage(QtWarningMsg, "home dashboard config: The stream was lost. (unavailable)");
    service.onConfigError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("The stream was lost.")));
    QCOMPARE(controller.config().kpis, QList<DashMetric>{DashMetric::roas}); // the last layout stays

    // A "not-found" failure is taken as a function that does not exist on this workspace, and the
    // log names it.
    QTest::ignoreMessage(QtWarningMsg, "home dashboard: getHomeTopCreatives is not available on this workspace");
    FakeDashboard::fail(service.open(QStringLiteral("creatives")).first(), QStringLiteral("not-found"));
    QVERIFY(spinUntil([&] { return controller.creatives().error != nullptr; }));
    QCOMPARE(dashErrorText(controller.creatives().error, QStringLiteral("getHomeTopCreatives")),
             QStringLiteral("This part of the dashboard is not available on this workspace yet."));
}

void TestHomeDashboardController::viewSettings()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    QSignalSpy changed(&controller, &HomeDashboardController::changed);
    // Spend starts out as the secondary metric. Making it the chart metric clears the secondary,
    // so one metric is never drawn twice.
    controller.setChartMetric(DashMetric::spend); // the secondary metric
    QCOMPARE(controller.secondary(), std::nullopt);
    // Refused for the same reason from the other side: the secondary stays empty.
    controller.setSecondary(DashMetric::spend);    // the chart metric
    QCOMPARE(controller.secondary(), std::nullopt);
    controller.setSecondary(DashMetric::ctr);
    QCOMPARE(controller.secondary(), std::optional<DashMetric>(DashMetric::ctr));
    controller.toggleCompare();
    controller.toggleEvents();
    controller.setEditing(true);
    QVERIFY(!controller.compare() && !controller.showEvents() && controller.editing());
    // Six calls, six notices: the setSecondary() that left the value empty has sent one as well.
    QCOMPARE(changed.size(), 6);

    // The filter restricts the view, not the loaded series.
    FakeDashboard::answer(service.open(QStringLiteral("series")).first(),
                          HostedDashboard::seriesReply(QDate(2026, 3, 10), {HostedDashboard::steady(QStringLiteral("meta"), 7, 10, 0),
                                                                            HostedDashboard::steady(QStringLiteral("google"), 7, 1, 0)}));
    QVERIFY(spinUntil([&] { return controller.series().value.has_value(); }));
    controller.setPlatformFilter({AdPlatform::google});
    QCOMPARE(controller.view()->total(DashMetric::spend, 7), std::optional<double>(7));
    QCOMPARE(controller.series().value->total(DashMetric::spend, 7), std::optional<double>(77));
}

void TestHomeDashboardController::dataBundle()
{
    FakeDashboard service(fb());
    HomeDashboardController controller(QStringLiteral("p1"), service);
    Campaign sales;
    sales.status = EntityStatus::active;
    sales.objective = CampaignObjective::sales;
    // ROAS is left out of the key metrics, so an insight can propose adding it.
    service.deliver(layoutWith({DashMetric::spend}));

    const DashData before = DashData::of(controller, {sales});
    QCOMPARE(before.projectId, QStringLiteral("p1"));
    QCOMPARE(before.controller, &controller);
    // Without a series there is no view and there are no insights, but the project, the controller
    // and the campaigns are filled in already.
    QVERIFY(!before.view && before.insights.isEmpty());
    QCOMPARE(before.campaigns.size(), 1);

    FakeDashboard::answer(service.open(QStringLiteral("series")).first(),
                          HostedDashboard::seriesReply(QDate(2026, 3, 10), {HostedDashboard::steady(QStringLiteral("meta"), 7, 10, 40),
                                                                            HostedDashboard::steady(QStringLiteral("google"), 7, 10, 0)}));
    QVERIFY(spinUntil([&] { return controller.series().value.has_value(); }));
    const DashData all = DashData::of(controller, {sales});
    QCOMPARE(all.insights.size(), 1); // "Track ROAS on this dashboard"
    QCOMPARE(all.insights.at(0).addMetric, std::optional<DashMetric>(DashMetric::roas));
    controller.setPlatformFilter({AdPlatform::google});
    // The bundle is a snapshot, so it has to be built again after the filter changes. Its insights
    // come from the filtered view, not from the whole series.
    const DashData filtered = DashData::of(controller, {sales});
    QCOMPARE(filtered.view->platforms.size(), 1);
    QVERIFY(filtered.insights.isEmpty()); // Google reports no revenue: no ROAS to suggest
}

void TestHomeDashboardController::chartEventsOfChangesAndAnomalies()
{
    // 90 days ending on 10 March 2026, a chart of 30.
    const HomeSeries series = HomeSeries::fromMap(
        HostedDashboard::seriesReply(QDate(2026, 3, 10), {HostedDashboard::steady(QStringLiteral("meta"), 90, 1, 0)}));
    // QDateTime reads a date and time as local by default, so 23:00 on 9 February is the last hour
    // of that local day, and the event must not slip to the 10th.
    const auto at = [](const QDate &date, int hour) { return QDateTime(date, QTime(hour, 0)).toMSecsSinceEpoch(); };
    const auto change = [&](const QDate &date, int hour, const QString &title, const QString &kind = QStringLiteral("person")) {
        // The result is dereferenced unchecked, so the entry must be one that fromMap accepts.
        return *ChangeEntry::fromMap(Map{{QStringLiteral("atMs"), at(date, hour)}, {QStringLiteral("title"), title},
                                         {QStringLiteral("actorKind"), kind}});
    };
    // Day 89 of the series is 10 March, so a chart of 30 begins at day 60, 9 February. 29 January
    // is day 49 and falls out, the three changes of 8 March share one event, and the platform's
    // own change gets none.
    const QList<ChangeEntry> changes{
        change(QDate(2026, 1, 29), 9, QStringLiteral("Forty days ago")),
        change(QDate(2026, 3, 8), 9, QStringLiteral("Budget raised")),
        change(QDate(2026, 3, 8), 11, QStringLiteral("Second that day")),
        change(QDate(2026, 3, 8), 12, QStringLiteral("Third that day")),
        change(QDate(2026, 3, 9), 9, QStringLiteral("Platform's own"), QStringLiteral("platform")),
        change(QDate(2026, 2, 9), 23, QStringLiteral("First day of the window")),
    };
    DashInsight anomaly;
    anomaly.kind = InsightKind::anomaly;
    anomaly.title = QStringLiteral("CPA up");
    // Counted from the start of the whole series, not of the chart: 83 - 60 gives chart index 23.
    // The early anomaly at 10 lies before day 60 and is left out.
    anomaly.dayIndex = 83;
    DashInsight early = anomaly;
    early.dayIndex = 10;
    DashInsight opportunity = anomaly;
    // Its day is inside the window, so it is left out for its kind alone: among insights, the
    // anomaly gets the mark.
    opportunity.kind = InsightKind::opportunity;

    const QList<ChartEvent> events = chartEvents(series, 30, changes, {anomaly, early, opportunity});
    QCOMPARE(events.size(), 3);
    // Events come back in order of day, although the change of 9 February stands last in the input
    // and the insights are passed separately.
    QCOMPARE(events.at(0).index, 0);
    QCOMPARE(events.at(0).label, QStringLiteral("First day of the window"));
    QCOMPARE(events.at(1).index, 23);
    QVERIFY(events.at(1).insight && !events.at(1).change);
    QCOMPARE(events.at(2).index, 27);
    QCOMPARE(events.at(2).label, QStringLiteral("Budget raised"));
    QVERIFY(events.at(2).change.has_value());

    // A series shorter than the range starts the window at its first day.
    const HomeSeries five = HomeSeries::fromMap(
        HostedDashboard::seriesReply(QDate(2026, 3, 10), {HostedDashboard::steady(QStringLiteral("meta"), 5, 1, 0)}));
    DashInsight fiveDays = anomaly;
    // Five days in a chart of 7 would put the start at 5 - 7 = -2. Unless the start is held at 0,
    // this anomaly would land on index 0 and the change of 6 March on index 2.
    fiveDays.dayIndex = -2;
    const QList<ChartEvent> short_ = chartEvents(five, 7, {change(QDate(2026, 3, 6), 8, QStringLiteral("Day one"))}, {fiveDays});
    QCOMPARE(short_.size(), 1);
    QCOMPARE(short_.first().index, 0);
}

// The QCoreApplication created here supplies the event loop for the coroutines. The .moc include
// covers both Q_OBJECT classes of this .cpp file, the gate and the test.
QTEST_GUILESS_MAIN(TestHomeDashboardController)
#include "test_home_dashboard_controller.moc"
