/*
 * These tests drive the dashboard's tile bodies the way a user does, with taps, clicks and keys,
 * against a local workspace whose server database, write rules and played hosted functions stand
 * in for the real backend. Figures flow from the fixture through a service and controller into a
 * data snapshot, which a test hands to a widget and hands again after a change. Approval tests
 * instead watch the pending actions on the server and pass each list to the body. Server answers
 * arrive through the event loop, so state set by a tap is checked at once and its outcome is
 * waited for. The first slot fixes the time zone on which the date labels depend.
 */
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/dashboard/widgets/approval_rows.h"
#include "src/features/dashboard/widgets/change_rows.h"
#include "src/features/dashboard/widgets/creatives_body.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_host.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/insights_body.h"
#include "src/features/dashboard/widgets/kpi_bodies.h"
#include "src/features/dashboard/widgets/platform_bodies.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/rolling_number.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include "cloud/cloud_error.h"

#include <QApplication>
#include <QTest>

#include <ctime>

using Map = QVariantMap;
using List = QVariantList;

namespace {

// Account ids count from 1 and pixel and conversion ids from 0. A selected account is the second
// one, so `selected` makes sense only with two or more accounts: with 2 the options are act_1 and
// act_2 and the choice is act_2.
AgentAction actionWith(int accounts, bool selected, int pixels, int conversions)
{
    AgentAction a;
    a.id = QStringLiteral("a1");
    for (int i = 0; i < accounts; ++i)
        a.accountOptions.append({QStringLiteral("act_%1").arg(i + 1), QStringLiteral("Account %1").arg(i + 1)});
    // Choosing the second option rather than the first lets a test tell a chosen account from a
    // fallback to the first in the list.
    if (selected)
        a.selectedAccountId = QStringLiteral("act_2");
    for (int i = 0; i < pixels; ++i)
        a.pixelOptions.append({QStringLiteral("px%1").arg(i), QStringLiteral("Pixel")});
    for (int i = 0; i < conversions; ++i)
        a.conversionOptions.append({QStringLiteral("c%1").arg(i), QStringLiteral("Purchase")});
    return a;
}

// The id is the time in milliseconds, so two entries made for the same instant would share an id.
// Callers that put several in one feed give each its own time.
ChangeEntry change(const QDateTime &at, ChangeActorKind kind, std::optional<QString> actor = {},
                   std::optional<AdPlatform> platform = {}, std::optional<QString> approvedBy = {})
{
    ChangeEntry e;
    e.id = QString::number(at.toMSecsSinceEpoch());
    e.at = at;
    e.actorKind = kind;
    e.actor = std::move(actor);
    e.platform = platform;
    e.approvedBy = std::move(approvedBy);
    return e;
}

HostedDashboard::Platform withLeads(HostedDashboard::Platform p, double leads)
{
    // The parentheses pick the size-and-value constructor, which gives one leads figure for each
    // spend figure. Braces would be read as a list of two elements.
    p.leads = QList<double>(p.spend.size(), leads);
    return p;
}

// A workspace with figures played by the hosted fixture and a controller over it.
struct Board {
    // The fixture's handlers and the series for p1 go in before the service and controller exist,
    // so the first request already finds an answer. The project id given to the controller must be
    // the one the series was set for. Tests then wait with loaded() and need no load() for the
    // first figures.
    Board()
    {
        hosted.playOn(ws.server->registry());
        hosted.setSeries(QStringLiteral("p1"),
                         HostedDashboard::seriesReply(QDate::currentDate(), {HostedDashboard::steady(QStringLiteral("meta"), 60, 100, 400, 20000, 400, 10),
                                                                            HostedDashboard::steady(QStringLiteral("google"), 60, 50, 100, 8000, 160, 4)}));
        service = std::make_unique<HomeDashboardService>(*ws.fb);
        controller = std::make_unique<HomeDashboardController>(QStringLiteral("p1"), *service);
    }
    // Waits for a series and for the end of any save. Tests also call it after a tap that stores
    // something, so that they read the server only once the write is over.
    bool loaded() { return spinUntil([this] { return controller->series().value.has_value() && !controller->saving(); }); }
    // Makes a new snapshot at each call, with no campaigns. A widget does not follow the
    // controller through it: after a change the test has to pass a new one to setData().
    DashData data() { return DashData::of(*controller, {}); }

    // Members are destroyed in reverse order, so the controller goes before the service it was
    // made from, and both go before the workspace. Keep this order when adding members.
    DashboardWorkspace ws;
    HostedDashboard hosted;
    std::unique_ptr<HomeDashboardService> service;
    std::unique_ptr<HomeDashboardController> controller;
};

} // namespace

// Qt Test runs each private slot as a test, initTestCase() first, and feeds a slot from the one
// with the same name and `_data`. The test body then runs once for each row, with fresh locals
// each time.
class TestDashBodies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void kpiStripChartsATappedMetric();
    void kpiRows_data();
    void kpiRows();
    void checklistLimits_data();
    void checklistLimits();
    void checklistStoresThroughTheWriteRules();
    void insightButtons();
    void needsDock_data();
    void needsDock();
    void decidingOnTheLocalServer();
    void rowDestroyedMidDecision();
    void refreshDuringADecision();
    void decidedRowLeavesTheKeyboardOnNoButton();
    void rowMovedUnderThePointerIgnoresTheDoubleClick();
    void failureMessages_data();
    void failureMessages();
    void changeTimes_data();
    void changeTimes();
    void actorTexts_data();
    void actorTexts();
    void changesFilterAndNotes();
    void platformRowsAndWeights();
    void creativesNotes();
    void pendingBodies();
};

void TestDashBodies::initTestCase()
{
    // Daylight-saving days fall on known dates here.
    qputenv("TZ", "Europe/London");
    // tzset() makes the C library take up the new TZ value. This slot runs before the other tests
    // and their data functions, so the QDateTime values they build without a zone are read as
    // London time.
    tzset();
}

void TestDashBodies::kpiStripChartsATappedMetric()
{
    Board b;
    QVERIFY(b.loaded());
    KpiStrip strip(b.data(), [] {}, 6);
    // This is how new controller data reaches the strip. Naming the strip as context drops the
    // connection when it is destroyed, which happens before `b` goes, so the lambda never runs on
    // a dead strip.
    QObject::connect(b.controller.get(), &HomeDashboardController::changed, &strip, [&] { strip.setData(b.data()); });
    strip.resize(1240, 200);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QCOMPARE(strip.tiles().size(), 6);
    QCOMPARE(strip.perRow(), 6);
    KpiTile *cpa = strip.tileFor(DashMetric::cpa);
    QVERIFY(cpa && !cpa->isCharted());
    // The expected text is worked out from the controller's own 30-day total with the same format
    // options, so this checks that tile and controller agree, not one fixed number.
    QCOMPARE(cpa->valueText(), format(DashMetric::cpa, b.controller->view()->total(DashMetric::cpa, 30), {.currency = QStringLiteral("USD"), .compact = true}));
    QCOMPARE(strip.tileFor(DashMetric::spend)->pill()->tone(), DashTokens::Tone::neutral); // spend has no better way
    QTest::mouseClick(cpa, Qt::LeftButton);
    QCOMPARE(b.controller->chartMetric(), DashMetric::cpa);
    QTRY_VERIFY(strip.tileFor(DashMetric::cpa)->isCharted());
    QCOMPARE(strip.tileFor(DashMetric::cpa), cpa); // the same tile, its digits kept
    QCOMPARE(cpa->borderTarget(), DashTokens::of(cpa).muted());
    QCOMPARE(*cpa->sparkline()->fillColor(), DashTokens::of(cpa).s1Fill());

    // A metric the series does not report reads "—" with a neutral "—" pill and no sparkline.
    const HomeSeries series = *b.controller->view();
    KpiTile leads(DashMetric::leads, series, 30, false, {});
    QCOMPARE(leads.valueText(), QStringLiteral("—"));
    QCOMPARE(leads.pill()->text(), QStringLiteral("—"));
    // No points means the sparkline draws nothing: a series made up of gaps must not turn into a
    // flat line at zero.
    QVERIFY(dashSparkPoints(leads.sparkline()->values(), QSizeF(100, 24)).isEmpty());
}

void TestDashBodies::kpiRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("perRow");
    // The numbers are the width, the count of key metrics and the expected tiles per row. Five at
    // three per row leave a last row of two, the case that matters for equal slots. Two metrics at
    // 1240 expect 2 per row, since a row holds no more than there are tiles. Six at 500 make three
    // full rows of two.
    QTest::newRow("five in a middle cell") << 700 << 5 << 3;
    QTest::newRow("two in a wide cell") << 1240 << 2 << 2;
    QTest::newRow("six narrow") << 500 << 6 << 2;
}

void TestDashBodies::kpiRows()
{
    QFETCH(int, width);
    QFETCH(int, keys);
    QFETCH(int, perRow);
    Board b;
    QVERIFY(b.loaded());
    // The shorter list has to be saved before the strip is built, because the strip takes its data
    // once here and is not connected to the controller. The list is the first `keys` metrics, so
    // the metric at `keys - 1` is the one on the last tile.
    awaitTask(b.controller->updateConfig(b.controller->config().copyWith({.kpis = allDashMetrics().mid(0, keys)})));
    KpiStrip strip(b.data(), [] {}, KpiStrip::columnsFor(width));
    QCOMPARE(strip.perRow(), perRow);
    strip.resize(width, 400);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    const QList<KpiTile *> tiles = strip.tiles();
    QCOMPARE(tiles.size(), keys);
    // Equal slots: the last row's tiles are as wide as the first row's.
    QVERIFY(std::abs(strip.tileFor(allDashMetrics().at(keys - 1))->width() - strip.tileFor(allDashMetrics().at(0))->width()) <= 1);
}

void TestDashBodies::checklistLimits_data()
{
    using Keys = QList<DashMetric>;
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<DashMetric>("metric");
    // An empty optional means the tap changes nothing, which differs from a new list that happens
    // to be empty. The rows hold the list between one and six metrics.
    QTest::addColumn<std::optional<Keys>>("next");
    const Keys six{DashMetric::spend, DashMetric::revenue, DashMetric::roas, DashMetric::conversions, DashMetric::cpa, DashMetric::ctr};
    QTest::newRow("six: another is inert") << six << DashMetric::leads << std::optional<Keys>();
    // Unticking the third of six closes the gap and leaves the other five in their order, while a
    // ticked metric goes to the end. The order matters, since the comparison covers the whole
    // list.
    QTest::newRow("six: untick keeps order") << six << DashMetric::roas
                                             << std::optional<Keys>(Keys{DashMetric::spend, DashMetric::revenue, DashMetric::conversions,
                                                                         DashMetric::cpa, DashMetric::ctr});
    QTest::newRow("the only one is inert") << Keys{DashMetric::cpa} << DashMetric::cpa << std::optional<Keys>();
    QTest::newRow("adds at the end") << Keys{DashMetric::cpa} << DashMetric::spend
                                     << std::optional<Keys>(Keys{DashMetric::cpa, DashMetric::spend});
}

void TestDashBodies::checklistLimits()
{
    using Keys = QList<DashMetric>;
    QFETCH(Keys, keys);
    QFETCH(DashMetric, metric);
    QFETCH(std::optional<Keys>, next);
    QCOMPARE(MetricsChecklist::toggled(keys, metric), next);
}

void TestDashBodies::checklistStoresThroughTheWriteRules()
{
    Board b;
    QVERIFY(b.loaded());
    QStringList notices;
    // Only the notice callback is filled in; the other members of the host keep their defaults.
    // The lambda writes to `notices` by reference, so that list has to be declared before the host
    // and the checklist.
    DashHost host{.notice = [&](QWidget *, const QString &text) { notices << text; }};
    MetricsChecklist list(b.data(), {DashMetric::leads, DashMetric::cpa}, host);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.counterText(), QStringLiteral("6 / 6"));
    QCOMPARE(list.suggestionText(), QStringLiteral("Suggested from your campaign objectives: Leads, CPA."));
    // The cast is unchecked, so it holds only as long as the checklist's rows really are
    // DashControl objects.
    auto *leads = static_cast<DashControl *>(list.rowFor(DashMetric::leads));
    QVERIFY(!leads->hasAction()); // full: unchosen rows are inert and dimmed
    // Two different gaps: "n/a" when a series is there but does not report the metric, "—" when
    // there is no series at all.
    QCOMPARE(MetricsChecklist::valueText(DashMetric::leads, b.controller->view(), 30), QStringLiteral("n/a"));
    QCOMPARE(MetricsChecklist::valueText(DashMetric::leads, std::nullopt, 30), QStringLiteral("—"));

    static_cast<DashControl *>(list.rowFor(DashMetric::ctr))->tap();
    QTRY_COMPARE(list.counterText(), QStringLiteral("5 / 6"));
    // The counter can change before the write has ended, so this waits for the save before the
    // stored document is read from the server's own database.
    QVERIFY(b.loaded());
    // Stored for every member: the project document holds the new list.
    const QVariantMap stored = b.ws.serverDb->doc(QStringLiteral("projects/p1")).getNow().data();
    QCOMPARE(DashboardConfig::fromMap(stored.value(QStringLiteral("dashboard"))).kpis.size(), 5);
    QVERIFY(static_cast<DashControl *>(list.rowFor(DashMetric::leads))->hasAction());
    QVERIFY(notices.isEmpty());

    // An outsider's store is refused by the rules: the notice carries the refusal's own sentence.
    b.ws.actAs(QStringLiteral("outsider"));
    // Spend is still among the five chosen, so this tap asks for four. After the refusal the
    // counter has to stand at 5 again, which shows that the checklist follows the stored list and
    // not the attempted one.
    static_cast<DashControl *>(list.rowFor(DashMetric::spend))->tap();
    QTRY_COMPARE(notices.size(), 1);
    QVERIFY(notices.first().startsWith(QStringLiteral("Could not save the dashboard: ")));
    QVERIFY(!notices.first().contains(QStringLiteral("[")));
    QTRY_COMPARE(list.counterText(), QStringLiteral("5 / 6")); // back to the stored list
}

void TestDashBodies::insightButtons()
{
    Board b;
    b.hosted.setSeries(QStringLiteral("p1"),
                       HostedDashboard::seriesReply(QDate::currentDate(), {withLeads(HostedDashboard::steady(QStringLiteral("meta"), 60, 100, 400), 3)}));
    QVERIFY(b.loaded());
    // The controller may already have fetched the series set by Board's constructor. This second
    // load brings in the one with leads, on which the insight below depends.
    awaitTask(b.controller->load());
    QVERIFY(b.loaded());
    Campaign lead;
    lead.status = EntityStatus::active;
    lead.objective = CampaignObjective::leads;
    // The insight needs both sides: an active campaign that aims at leads, and a series that
    // reports leads while leads is not yet a key metric. It comes last in the list, which the
    // checks below rely on.
    DashData data = DashData::of(*b.controller, {lead});
    QVERIFY(!data.insights.isEmpty());
    QCOMPARE(data.insights.last().addMetric, std::optional<DashMetric>(DashMetric::leads));
    QStringList sent;
    DashHost host{.sendToAgent = [&](const QString &prompt, const QString &source) { sent << prompt << source; }};
    InsightsBody body(data, {}, host);
    // At most three cards are drawn, however many insights there are. The explicit qsizetype is
    // needed because the literal 3 is an int and std::min wants one type for both.
    QCOMPARE(body.cards().size(), std::min<qsizetype>(3, data.insights.size()));
    DashButton *add = nullptr;
    for (DashButton *button : body.findChildren<DashButton *>()) {
        if (button->label() == QLatin1String("Add metric"))
            add = button;
    }
    QVERIFY(add);
    QVERIFY(!add->hasAction()); // six key metrics: drawn, disabled

    awaitTask(b.controller->updateConfig(b.controller->config().copyWith({.kpis = QList<DashMetric>{DashMetric::spend, DashMetric::cpa}})));
    // `data` keeps the insights from before the save and only its controller is set again, so the
    // two-metric list has to be reached through the controller when the body takes the data.
    data.controller = b.controller.get();
    body.setData(data);
    add = nullptr;
    for (DashButton *button : body.findChildren<DashButton *>()) {
        // isHidden() is used and not isVisible() because the body is never shown, so isVisible()
        // would be false for every child. Buttons that were explicitly hidden are skipped, since
        // they may still be children after setData().
        if (button->label() == QLatin1String("Add metric") && !button->isHidden())
            add = button;
    }
    QVERIFY(add && add->hasAction());
    add->tap();
    QTRY_VERIFY(b.controller->config().kpis.contains(DashMetric::leads));
    body.setData(data);
    bool added = false;
    for (DashButton *button : body.findChildren<DashButton *>())
        added = added || (button->label() == QLatin1String("Added") && !button->isHidden() && !button->hasAction());
    QVERIFY(added);

    // The loop ends on the last link that is not hidden, which is matched below with the last
    // insight. That pairing needs all insights to fit into the three cards.
    DashAgentLink *ask = nullptr;
    for (DashAgentLink *link : body.findChildren<DashAgentLink *>()) {
        if (!link->isHidden())
            ask = link;
    }
    QCOMPARE(ask->label(), QStringLiteral("Ask agent"));
    ask->tap();
    // One tap adds two strings, the prompt and then its source. The list is in its own parentheses
    // because the macro would otherwise split the braces at the comma.
    QCOMPARE(sent, (QStringList{data.insights.last().prompt, QStringLiteral("Home · insight")}));
    QCOMPARE(InsightsBody::agentLabelOf(InsightKind::anomaly), QStringLiteral("Draft a fix"));
    QCOMPARE(InsightsBody::chartLabelOf(InsightKind::opportunity), QStringLiteral("Compare"));
}

void TestDashBodies::needsDock_data()
{
    QTest::addColumn<int>("accounts");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("conversions");
    QTest::addColumn<bool>("dock");
    QTest::addColumn<std::optional<QString>>("account");
    // The dock is needed when a choice is still open. Two accounts with act_2 chosen leave none,
    // while two with none chosen do, and no account is decided. A single account counts as decided
    // without being selected, so the third row gives act_1. Two pixels or two conversions ask for
    // the dock whatever the account is, and one of each does not.
    QTest::newRow("two accounts, one chosen") << 2 << true << 1 << 0 << false << std::optional<QString>(QStringLiteral("act_2"));
    QTest::newRow("two accounts, none chosen") << 2 << false << 1 << 0 << true << std::optional<QString>();
    QTest::newRow("the only account") << 1 << false << 0 << 0 << false << std::optional<QString>(QStringLiteral("act_1"));
    QTest::newRow("two pixels") << 1 << false << 2 << 0 << true << std::optional<QString>(QStringLiteral("act_1"));
    QTest::newRow("two conversions") << 0 << false << 0 << 2 << true << std::optional<QString>();
    QTest::newRow("nothing to choose") << 0 << false << 1 << 1 << false << std::optional<QString>();
}

void TestDashBodies::needsDock()
{
    QFETCH(int, accounts);
    QFETCH(bool, selected);
    QFETCH(int, pixels);
    QFETCH(int, conversions);
    QFETCH(bool, dock);
    QFETCH(std::optional<QString>, account);
    const AgentAction action = actionWith(accounts, selected, pixels, conversions);
    QCOMPARE(ApprovalRow::needsDock(action), dock);
    QCOMPARE(ApprovalRow::decidedAccount(action), account);
    QCOMPARE(ApprovalRow::successNotice({}, QStringLiteral("approve")), QStringLiteral("Action approve"));
}

// Walks one list of actions through a refused approval, a rejection that goes through, the way to
// the dock and an action that is being applied. The steps build on each other: the notice counts
// and the number of pending actions carry over from one to the next.
void TestDashBodies::decidingOnTheLocalServer()
{
    DashboardWorkspace ws;
    // Four actions against a body that shows three rows: after one is rejected, three are still
    // pending and the body has to fill up to three rows again.
    for (const char *id : {"a1", "a2", "a3", "a4"})
        ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/") + QLatin1String(id))
            .setNow({{"title", QStringLiteral("Raise the budget of %1").arg(QLatin1String(id))}, {"platform", "meta"},
                     {"lifecycle", "awaiting_approval"}, {"confidenceLabel", "high"}, {"estimateText", "+$120/day"}});
    CampaignActionService actions(*ws.fb);
    QStringList notices;
    int docks = 0;
    DashHost host{.notice = [&](QWidget *, const QString &text) { notices << text; },
                  .openApprovals = [&] { ++docks; }, .actions = &actions};
    // Empty until the first list arrives, which keeps "nothing yet" apart from "no actions". The
    // watcher writes here by reference, so this has to outlive it.
    std::optional<QList<AgentAction>> pending;
    auto watch = actions.watchPending(QStringLiteral("p1"), [&](const QList<AgentAction> &list) { pending = list; }, [](const cloud::Error &) {});
    QVERIFY(spinUntil([&] { return pending && pending->size() == 4; }));

    // The body has three states: no list yet shows the loading look, an empty list shows no rows,
    // and a list shows rows. The calls below go through them in that order.
    ApprovalsBody body(std::nullopt, QStringLiteral("p1"), host);
    QVERIFY(body.findChild<DashLoading *>());
    body.setPending(QList<AgentAction>{});
    QVERIFY(body.rows().isEmpty());
    body.setPending(pending);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    QTRY_COMPARE(body.rows().size(), 3);

    ApprovalRow *row = body.rows().first();
    row->approveButton()->tap();
    // Checked with no wait: the row has to lock during the tap itself, before the event loop can
    // deliver a second one. Edit stays live, since it only opens the dock and decides nothing.
    QVERIFY(row->isDeciding());
    QVERIFY(!row->approveButton()->hasAction() && !row->rejectLink()->hasAction());
    QVERIFY(row->editButton()->hasAction());
    QTRY_COMPARE(notices.size(), 1);
    QCOMPARE(notices.first(), QStringLiteral("Failed: Approving applies the change on the ad platform, which needs the hosted "
                                             "Brisko service. This local workspace can only reject it."));
    // No further wait is given, so the row has to be released by the time its failure notice is
    // seen.
    QVERIFY(!row->isDeciding());
    QVERIFY(row->approveButton()->hasAction()); // works again

    row->rejectLink()->tap();
    QTRY_COMPARE(notices.size(), 2);
    QCOMPARE(notices.last(), QStringLiteral("Action rejected"));
    QVERIFY(spinUntil([&] { return pending->size() == 3; }));
    // In this test the watcher only fills `pending`, so each new list has to be handed to the body
    // by hand.
    body.setPending(pending);
    QTRY_COMPARE(body.rows().size(), 3);

    // An action with two pixels goes to the dock's Approvals tab.
    AgentAction pixels = actionWith(1, false, 2, 0);
    ApprovalRow dockRow(pixels, QStringLiteral("p1"), host);
    // With two pixels the approval cannot be decided in the row, so the tap opens the dock during
    // the call and the row never enters the deciding state. Edit uses the same callback, which is
    // why the count goes from 1 to 2.
    dockRow.approveButton()->tap();
    QCOMPARE(docks, 1);
    QVERIFY(!dockRow.isDeciding());
    dockRow.editButton()->tap();
    QCOMPARE(docks, 2);

    // While the server applies an action the row shows "APPLYING…", no buttons, but the estimate.
    AgentAction applying = pending->first();
    applying.lifecycle = ActionLifecycle::executing;
    ApprovalRow busy(applying, QStringLiteral("p1"), host);
    QVERIFY(!busy.approveButton());
    QStringList texts;
    for (DsText *t : busy.findChildren<DsText *>())
        texts << t->text();
    QVERIFY(texts.contains(QStringLiteral("APPLYING…")));
    QVERIFY(texts.contains(QStringLiteral("+$120/day")));
}

void TestDashBodies::rowDestroyedMidDecision()
{
    DashboardWorkspace ws;
    ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/a1"))
        .setNow({{"title", "Pause the ad set"}, {"platform", "google"}, {"lifecycle", "awaiting_approval"}});
    CampaignActionService actions(*ws.fb);
    QStringList notices;
    QWidget window;
    // QCOMPARE returns from the function it stands in, here the lambda. A wrong anchor therefore
    // records a failure and also keeps the text out of `notices`, so the wait at the end fails as
    // well.
    DashHost host{.notice = [&](QWidget *anchor, const QString &text) {
                      QCOMPARE(anchor, &window);
                      notices << text;
                  },
                  .actions = &actions};
    auto *row = new ApprovalRow(AgentAction::fromMap(QStringLiteral("a1"), {{"title", "Pause"}, {"platform", "google"}}),
                                QStringLiteral("p1"), host, &window);
    window.show();
    row->rejectLink()->tap();
    // The event loop has not run since the tap, so the answer is still to come when the row goes.
    // It has to arrive without touching the deleted row. Deleting a child also takes it off its
    // parent, so the window does not delete it again.
    delete row;
    // The notice still shows over the window the row was in.
    QTRY_COMPARE(notices, QStringList{QStringLiteral("Action rejected")});
}

// The page refreshes the tile on any range, filter, layout or stream change: a row on its way to a
// decision stays inert through it, in the same body and in a body built anew, and one decision
// goes out.
void TestDashBodies::refreshDuringADecision()
{
    DashboardWorkspace ws;
    for (const char *id : {"a1", "a2"})
        ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/") + QLatin1String(id))
            .setNow({{"title", "Pause the ad set"}, {"platform", "google"}, {"lifecycle", "awaiting_approval"}});
    CampaignActionService actions(*ws.fb);
    QStringList notices;
    DashHost host{.notice = [&](QWidget *, const QString &text) { notices << text; }, .actions = &actions};
    std::optional<QList<AgentAction>> pending;
    auto watch = actions.watchPending(QStringLiteral("p1"), [&](const QList<AgentAction> &list) { pending = list; }, [](const cloud::Error &) {});
    QVERIFY(spinUntil([&] { return pending && pending->size() == 2; }));
    // A copy, because the watcher replaces `pending` as soon as the rejection reaches the list,
    // while the test goes on to show the old list.
    const QList<AgentAction> before = *pending;
    // Finds a row by its action's id, so the checks do not depend on the order in which the server
    // lists the actions. Gives null when the body has no such row.
    const auto rowFor = [](const ApprovalsBody &body, const QString &id) -> ApprovalRow * {
        for (ApprovalRow *row : body.rows()) {
            if (row->action().id == id)
                return row;
        }
        return nullptr;
    };

    ApprovalsBody body(before, QStringLiteral("p1"), host);
    body.show();
    ApprovalRow *row = rowFor(body, QStringLiteral("a1"));
    QVERIFY(row);
    row->rejectLink()->tap();
    QVERIFY(row->isDeciding());

    // The same list again, and a list in which the other action changed.
    body.setPending(before);
    QList<AgentAction> changed = before;
    for (AgentAction &a : changed) {
        if (a.id == QLatin1String("a2"))
            a.title = QStringLiteral("Pause the ad set today");
    }
    body.setPending(changed);
    // The new body shares no rows with the first, only the project id, the host and the list. To
    // show a1 as deciding it has to learn that from state kept outside the body.
    ApprovalsBody rebuilt(changed, QStringLiteral("p1"), host);
    QCoreApplication::processEvents(); // rows added to a shown body show on the next turn
    for (const ApprovalsBody *b : {&body, &rebuilt}) {
        ApprovalRow *deciding = rowFor(*b, QStringLiteral("a1"));
        QVERIFY(deciding && deciding->isDeciding());
        QVERIFY(!deciding->rejectLink()->hasAction() && !deciding->approveButton()->hasAction());
        // tap() returns false on an inert control, so no second rejection is sent from either
        // body.
        QVERIFY(!deciding->rejectLink()->tap());
        QVERIFY(rowFor(*b, QStringLiteral("a2"))->rejectLink()->hasAction()); // another action decides on its own
    }
    QCOMPARE(rowFor(body, QStringLiteral("a1")), row); // kept, not made again

    QTRY_COMPARE(notices, QStringList{QStringLiteral("Action rejected")});
    QVERIFY(!rowFor(rebuilt, QStringLiteral("a1"))->isDeciding()); // answered: live again until the list drops it
    QVERIFY(spinUntil([&] { return pending->size() == 1; }));
    // Counted again after the list has caught up: a second decision sent from the other body would
    // have had time to bring its own notice.
    QCOMPARE(notices.size(), 1);
}

namespace {

// Four actions waiting on the local server, the tile over the real pending stream, and a clock
// the test moves.
struct PendingTile {
    // The actions are stored before the watch starts, and the watcher feeds the body directly, so
    // rows come and go with the server and tests never call setPending() themselves.
    PendingTile()
    {
        for (const char *id : {"a1", "a2", "a3", "a4"})
            ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/") + QLatin1String(id))
                .setNow({{"title", QStringLiteral("Pause %1").arg(QLatin1String(id))}, {"platform", "google"},
                         {"lifecycle", "awaiting_approval"}});
        watch = actions.watchPending(QStringLiteral("p1"), [this](const QList<AgentAction> &list) { body.setPending(list); },
                                     [](const cloud::Error &) {});
        body.resize(380, 400);
        body.show();
    }
    QStringList shown() const
    {
        QStringList ids;
        for (ApprovalRow *row : body.rows())
            ids << row->action().id;
        return ids;
    }

    // The order of these members is part of the design. The host's callbacks capture `this` and
    // read `notices` and `now`, and the body is built from the host, so each comes after what it
    // uses. The registration comes last and is destroyed first, while the body its callback writes
    // to still exists. Because of the captured `this`, the struct must not be copied or moved.
    DashboardWorkspace ws;
    CampaignActionService actions{*ws.fb};
    QStringList notices;
    // This clock stands still unless a test moves it, so presses made one after another happen at
    // the same instant, however slow the machine is.
    QDateTime now{QDate(2026, 4, 10), QTime(12, 0)};
    DashHost host{.notice = [this](QWidget *, const QString &text) { notices << text; }, .actions = &actions,
                  .now = [this] { return now; }};
    ApprovalsBody body{std::nullopt, QStringLiteral("p1"), host};
    cloud::ListenerRegistration watch;
};

} // namespace

// Return on Reject, then Return again: the row that moved into the decided one's place has the
// keyboard on its text, where Return decides nothing; only the first action is decided.
void TestDashBodies::decidedRowLeavesTheKeyboardOnNoButton()
{
    PendingTile tile;
    // An exposed window is not enough here: keyboard focus belongs to the active window, and
    // focusWidget() would be null without one.
    QVERIFY(QTest::qWaitForWindowActive(&tile.body));
    QTRY_COMPARE(tile.shown().size(), 3);
    const QStringList before = tile.shown();
    tile.body.rows().first()->rejectLink()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Waits for both halves of the change. The rows go from the first three of four to the second,
    // third and fourth, so the count is three again and the old second action is now first.
    QTRY_VERIFY(!tile.shown().contains(before.first()) && tile.shown().size() == 3);
    ApprovalRow *moved = tile.body.rows().first();
    QCOMPARE(moved->action().id, before.at(1));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(moved));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!moved->isDeciding());
    // The decided row can leave the list before its notice comes: wait for the notice.
    QTRY_COMPARE(tile.notices, QStringList{QStringLiteral("Action rejected")});
    // Tab from there reaches the row's own buttons, a deliberate step.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // isAncestorOf() is false for the widget itself, so this holds only once the focus has left
    // the row for a control inside it.
    QVERIFY(moved->isAncestorOf(QApplication::focusWidget()));
}

// The second click of a double-click on Reject lands on the row that moved up under the pointer:
// it is dropped, and so is a press soon after; a press once the double-click interval has passed
// decides.
void TestDashBodies::rowMovedUnderThePointerIgnoresTheDoubleClick()
{
    PendingTile tile;
    QVERIFY(QTest::qWaitForWindowExposed(&tile.body));
    QTRY_COMPARE(tile.shown().size(), 3);
    const QStringList before = tile.shown();
    DashLink *reject = tile.body.rows().first()->rejectLink();
    // Taken before the click, in the body's coordinates, because the row that was clicked is gone
    // when the point is looked up again. childAt() must then find the next row's Reject there, or
    // the test would not be pressing where the pointer was.
    const QPoint at = reject->mapTo(&tile.body, reject->rect().center());
    QTest::mouseClick(reject, Qt::LeftButton);
    QTRY_VERIFY(!tile.shown().contains(before.first()) && tile.shown().size() == 3);
    ApprovalRow *moved = tile.body.rows().first();
    QCOMPARE(moved->action().id, before.at(1));
    QWidget *under = tile.body.childAt(at);
    QCOMPARE(under, static_cast<QWidget *>(moved->rejectLink())); // the next Reject is where the pointer is
    QTest::mouseDClick(under, Qt::LeftButton);
    QTest::mouseClick(under, Qt::LeftButton);
    QVERIFY(!moved->isDeciding());

    // The clock has not moved since the row changed place, so the time passed is now exactly the
    // double-click interval. The press below is accepted, so reaching the interval is already
    // enough.
    tile.now = tile.now.addMSecs(QApplication::doubleClickInterval());
    QTest::mouseClick(moved->rejectLink(), Qt::LeftButton);
    QVERIFY(moved->isDeciding());
    QTRY_COMPARE(tile.shown().size(), 2);
    QCOMPARE(tile.notices, (QStringList{QStringLiteral("Action rejected"), QStringLiteral("Action rejected")}));
}

// What follows "Failed: " and "Could not save the dashboard: ": the error's message, never its
// whole text form; a time-out says the outcome is not confirmed.
void TestDashBodies::failureMessages_data()
{
    // `kind` picks the type of exception that is thrown into the message function, and the other
    // columns give its code and text. For the last two kinds the code is not used.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("function error") << "function" << "failed-precondition" << "  Budget is locked.  " << "Budget is locked.";
    // With an empty message the code is all there is to show, so it goes into the text. The row
    // above shows that spaces around a message are cut off.
    QTest::newRow("function error without a message") << "function" << "internal" << "" << "Request failed (internal).";
    // For a time-out the error's own message, "late", is dropped in favour of the fixed sentence.
    QTest::newRow("time-out") << "function" << "deadline-exceeded" << "late"
                              << "The server did not answer in time, so this is not confirmed — the list shows whether it went through.";
    QTest::newRow("store error") << "cloud" << "permission-denied" << "Not a member of this client." << "Not a member of this client.";
    QTest::newRow("other exception, first line") << "std" << "" << "Disk full\nat write()" << "Disk full";
    QTest::newRow("anything else") << "other" << "" << "" << "Something went wrong.";
}

void TestDashBodies::failureMessages()
{
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    std::exception_ptr error;
    if (kind == QLatin1String("function"))
        error = std::make_exception_ptr(ServerFunctionError(code, message));
    else if (kind == QLatin1String("cloud"))
        error = std::make_exception_ptr(cloud::Error(code, message));
    else if (kind == QLatin1String("std"))
        error = std::make_exception_ptr(std::runtime_error(message.toStdString()));
    else
        error = std::make_exception_ptr(42);
    QCOMPARE(dashFailureMessage(error), shown);
    // No error gives empty text, not the last fallback "Something went wrong.", so the function
    // can be called without checking for an error first.
    QVERIFY(dashFailureMessage(nullptr).isEmpty());
}

void TestDashBodies::changeTimes_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("label");
    // Labels go by calendar day, not by hours passed. Against this noon, 23:50 the day before is
    // only 12 h 10 min ago and still reads "Yest.", while 23:50 two days before is 36 h 10 min ago
    // and reads as a date.
    const QDateTime noon(QDate(2026, 6, 10), QTime(12, 0));
    QTest::newRow("today") << QDateTime(QDate(2026, 6, 10), QTime(9, 5)) << noon << "Today 09:05";
    QTest::newRow("yesterday late") << QDateTime(QDate(2026, 6, 9), QTime(23, 50)) << noon << "Yest. 23:50";
    QTest::newRow("two days ago") << QDateTime(QDate(2026, 6, 8), QTime(23, 50)) << noon << "Jun 8";
    // The day after the spring change (London, 29 March 2026): yesterday was 23 hours long.
    QTest::newRow("after spring forward") << QDateTime(QDate(2026, 3, 29), QTime(23, 50))
                                          << QDateTime(QDate(2026, 3, 30), QTime(10, 0)) << "Yest. 23:50";
    // From 00:30 to 00:10 the next day looks like 23 h 40 min on the clock, but only 22 h 40 min
    // pass because an hour was skipped. The label still has to be yesterday's. In the autumn row
    // 32 h 30 min pass for the same label.
    QTest::newRow("spring day itself") << QDateTime(QDate(2026, 3, 29), QTime(0, 30))
                                       << QDateTime(QDate(2026, 3, 30), QTime(0, 10)) << "Yest. 00:30";
    // The day after the autumn change (25 October 2026): yesterday was 25 hours long.
    QTest::newRow("after fall back") << QDateTime(QDate(2026, 10, 25), QTime(0, 30))
                                     << QDateTime(QDate(2026, 10, 26), QTime(8, 0)) << "Yest. 00:30";
}

void TestDashBodies::changeTimes()
{
    QFETCH(QDateTime, at);
    QFETCH(QDateTime, now);
    QFETCH(QString, label);
    QCOMPARE(ChangeRow::timeLabel(at, now), label);
    // The same label is checked through a built row. The clock is passed in and holds `now` by
    // value, so the row does not depend on the real time.
    ChangeRow row(change(at, ChangeActorKind::person), [now] { return now; });
    QCOMPARE(row.property("timeLabel").toString(), label);
}

void TestDashBodies::actorTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::optional<QString>>("actor");
    QTest::addColumn<std::optional<AdPlatform>>("platform");
    QTest::addColumn<std::optional<QString>>("approver");
    QTest::addColumn<QString>("text");
    // Without a name the whole text is the fallback, and the "via" part is left out too. An entry
    // made by a platform uses the platform's name, or "Platform" when that is unknown, and an
    // approver is added after it.
    QTest::newRow("product, no name") << int(ChangeActorKind::brisko) << std::optional<QString>() << std::optional<AdPlatform>()
                                      << std::optional<QString>() << "Someone";
    QTest::newRow("product, Jane") << int(ChangeActorKind::brisko) << std::optional<QString>(QStringLiteral("Jane"))
                                   << std::optional<AdPlatform>() << std::optional<QString>() << "Jane · via Brisko";
    QTest::newRow("platform, none") << int(ChangeActorKind::platform) << std::optional<QString>() << std::optional<AdPlatform>()
                                    << std::optional<QString>() << "Platform";
    QTest::newRow("platform, Google, Sam") << int(ChangeActorKind::platform) << std::optional<QString>()
                                           << std::optional<AdPlatform>(AdPlatform::google) << std::optional<QString>(QStringLiteral("Sam"))
                                           << "Google Ads · approved by Sam";
    QTest::newRow("agent named") << int(ChangeActorKind::agent) << std::optional<QString>(QStringLiteral("Brisko agent"))
                                 << std::optional<AdPlatform>() << std::optional<QString>() << "Brisko agent";
}

void TestDashBodies::actorTexts()
{
    QFETCH(int, kind);
    QFETCH(std::optional<QString>, actor);
    QFETCH(std::optional<AdPlatform>, platform);
    QFETCH(std::optional<QString>, approver);
    QFETCH(QString, text);
    QCOMPARE(ChangeRow::actorText(change(QDateTime::currentDateTime(), ChangeActorKind(kind), actor, platform, approver)), text);
}

void TestDashBodies::changesFilterAndNotes()
{
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0));
    ChangeFeed feed;
    feed.changes << change(now.addSecs(-3600), ChangeActorKind::person, QStringLiteral("Jane"))
                 << change(now.addDays(-1), ChangeActorKind::brisko, QStringLiteral("Sam"))
                 << change(now.addDays(-2), ChangeActorKind::platform, {}, AdPlatform::meta);
    // Ten more entries by people, from 3 to 12 days back, bring the feed to 13, more than the
    // seven rows the body may show.
    for (int i = 0; i < 10; ++i)
        feed.changes << change(now.addDays(-3 - i), ChangeActorKind::person);
    feed.unsupported = {AdPlatform::linkedin};
    ChangesBody body(Loadable<ChangeFeed>::loaded(feed), 7, [now] { return now; });
    QCOMPARE(body.chips().size(), 4);
    QCOMPARE(ChangesBody::countOf(feed, ChangeFilter::all), 13);
    // Entries made through the product count as people: 1 person, 1 through the product and 10
    // from the loop make 12. The platform's own entry makes up the 13.
    QCOMPARE(ChangesBody::countOf(feed, ChangeFilter::people), 12);
    QCOMPARE(ChangesBody::countOf(feed, ChangeFilter::agent), 0);
    QCOMPARE(ChangesBody::countOf(feed, ChangeFilter::platform), 1);
    QCOMPARE(body.rows().size(), 7);
    QCOMPARE(body.notes(), QStringList{QStringLiteral("LinkedIn Ads has no change-log API; only changes made through Brisko appear for it.")});

    static_cast<DashControl *>(body.chips().at(2))->tap(); // Agent
    QCOMPARE(body.filter(), ChangeFilter::agent);
    // The feed has no agent entries, so this filter is how the test reaches the empty message
    // while the history itself is not empty.
    QTRY_VERIFY(body.rows().isEmpty());
    auto *empty = body.findChild<DashEmpty *>();
    QVERIFY(empty && !empty->isHidden());
    QCOMPARE(empty->message(), QStringLiteral("No changes in the last 30 days."));

    // New history keeps the chosen chip.
    feed.unsupported = {AdPlatform::meta, AdPlatform::tiktok};
    feed.errors = {AdPlatform::google};
    body.setHistory(Loadable<ChangeFeed>::loaded(feed));
    QCOMPARE(body.filter(), ChangeFilter::agent);
    // Platforms without a change log share one sentence, with the names joined by "and" and the
    // plural form, while a failed platform gets a note of its own after it.
    QCOMPARE(body.notes(), (QStringList{QStringLiteral("Meta Ads and TikTok Ads have no change-log API; only changes made through Brisko "
                                                       "appear for them."),
                                        QStringLiteral("Google Ads history failed to load.")}));

    // A failed history shows a fixed sentence followed by the error's own message, so the reader
    // learns the reason and not just that loading failed.
    ChangesBody failed(Loadable<ChangeFeed>::failed(std::make_exception_ptr(ServerFunctionError(
                           QStringLiteral("failed-precondition"),
                           QStringLiteral("Performance figures need the hosted Brisko service, which this local workspace does not reach.")))),
                       7, {});
    QCOMPARE(failed.findChild<DashEmpty *>()->message(),
             QStringLiteral("Change history did not load. Performance figures need the hosted Brisko service, which this local "
                            "workspace does not reach."));
    ChangesBody loading(Loadable<ChangeFeed>::loadingState(), 7, {});
    QCOMPARE(loading.findChild<DashLoading *>()->rows(), 4);
}

void TestDashBodies::platformRowsAndWeights()
{
    const HomeSeries series = HomeSeries::fromMap(HostedDashboard::seriesReply(
        QDate(2026, 6, 10), {HostedDashboard::steady(QStringLiteral("meta"), 14, 0, 0), HostedDashboard::steady(QStringLiteral("google"), 14, 10, 30),
                             HostedDashboard::steady(QStringLiteral("tiktok"), 14, 20, 10)}));
    const QList<PlatformRow> rows = platformRows(series, 7);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).series.platform, AdPlatform::tiktok); // by spend
    QCOMPARE(rows.at(2).series.platform, AdPlatform::meta);   // zero spend still has a row
    QCOMPARE(rows.at(2).spend, 0.0);
    // Weights are parts of 1000 by spend. Spend stands at 20 to 10 to 0, so the shares are 666.7,
    // 333.3 and 0, which round to 667, 333 and 0, and the last is lifted to 1. The sum can
    // therefore be a little over 1000.
    QCOMPARE(shareWeights(rows), (QList<int>{667, 333, 1}));  // a sliver, never nothing
    // Steady figures give the same return in both periods, so the change is a real 0. An empty
    // value would mean that there is nothing to compare with.
    QCOMPARE(rows.at(1).roasChange, std::optional<double>(0));

    PlatformRow zero;
    // With no spend at all there is no total to divide by, and each row gets the minimum weight of
    // 1.
    QCOMPARE(shareWeights({zero, zero}), (QList<int>{1, 1}));
    // From 3.0 to 2.4 is a fall of 0.6, or 20 percent. The text uses the true minus sign U+2212,
    // so a comparison with a plain hyphen would fail.
    QCOMPARE(roasChangeText((2.4 - 3.0) / 3.0 * 100), QStringLiteral("\u221220.0%"));
    QCOMPARE(roasChangeText(std::nullopt), QStringLiteral("—"));

    QCOMPARE(breakdownEntries(series, DashMetric::reach, 7).size(), 0); // not reported anywhere
    BreakdownBars bars(series, DashMetric::reach, 7);
    QCOMPARE(bars.findChild<DashEmpty *>()->message(), QStringLiteral("Reach is not reported by the connected platforms."));
    const QList<BreakdownEntry> spend = breakdownEntries(series, DashMetric::spend, 7);
    QCOMPARE(spend.first().platform, AdPlatform::tiktok);
}

void TestDashBodies::creativesNotes()
{
    CreativeFeed feed;
    QCOMPARE(CreativesBody::emptyMessage(feed), QStringLiteral("No ads delivered in this range."));
    feed.errors = {AdPlatform::meta};
    QCOMPARE(CreativesBody::emptyMessage(feed), QStringLiteral("Meta Ads ads did not load, so they are missing here."));
    // Errors are cleared first so that the note speaks only of the platforms without ranking.
    feed.errors.clear();
    feed.unsupported = {AdPlatform::pinterest, AdPlatform::linkedin};
    QCOMPARE(CreativesBody::noteOf(feed), QStringLiteral("Pinterest Ads and LinkedIn Ads ad-level ranking is not available yet."));

    // Seven creatives for a body that shows five. The first has an address the loader refuses, the
    // second is a studio video, and the rest have no thumbnail. None sets a platform or a ROAS, so
    // the third tile shows the default platform's name and "—".
    for (int i = 0; i < 7; ++i) {
        TopCreative c;
        c.name = QStringLiteral("Ad %1").arg(i);
        c.ctr = 1.2;
        if (i == 0)
            c.thumbnailUrl = QStringLiteral("http://example.com/expired.jpg"); // refused: not https
        if (i == 1) {
            c.studio = true;
            c.isVideo = true;
        }
        feed.creatives << c;
    }
    CreativesBody body(Loadable<CreativeFeed>::loaded(feed));
    QCOMPARE(body.tiles().size(), 5);
    QCOMPARE(body.tiles().at(0)->creative().name, QStringLiteral("Ad 0"));
    QTRY_COMPARE(body.tiles().at(0)->thumbnailState(), QStringLiteral("preview expired"));
    QCOMPARE(body.tiles().at(2)->thumbnailState(), QStringLiteral("no preview from Meta Ads"));
    QCOMPARE(body.tiles().at(2)->statsText(), QStringLiteral("ROAS —  CTR 1.20%"));

    // An address the loader would fetch, which fails (nothing listens there): a refresh makes the
    // tile again, and it shows its failed look at once instead of fetching again.
    CreativeFeed gone;
    TopCreative expired;
    expired.name = QStringLiteral("Spring sale");
    // The time in the address makes it new to the loader on each run. An address whose failure is
    // already known would skip the "loading" state that is checked first.
    expired.thumbnailUrl = QStringLiteral("https://127.0.0.1:9/expired-%1.jpg").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(thumbnail_loader::canLoad(*expired.thumbnailUrl));
    gone.creatives << expired;
    CreativesBody first(Loadable<CreativeFeed>::loaded(gone));
    QCOMPARE(first.tiles().at(0)->thumbnailState(), QStringLiteral("loading"));
    // The connection has to fail by itself, which can take longer than the default wait of the
    // macro, so a longer limit is given.
    QTRY_COMPARE_WITH_TIMEOUT(first.tiles().at(0)->thumbnailState(), QStringLiteral("preview expired"), 20000);
    CreativesBody again(Loadable<CreativeFeed>::loaded(gone));
    // Compared with no wait: the failure is remembered outside the body, so a tile made anew knows
    // it from the start.
    QCOMPARE(again.tiles().at(0)->thumbnailState(), QStringLiteral("preview expired"));
}

void TestDashBodies::pendingBodies()
{
    Board b;
    // The failure is set after Board's constructor has set a good series, so an explicit load is
    // needed to meet it, and the wait below looks for the error, not for a value.
    b.hosted.failWith(QStringLiteral("getHomeDashboard"), QStringLiteral("failed-precondition"), QStringLiteral("Needs the hosted service."));
    awaitTask(b.controller->load());
    QVERIFY(spinUntil([&] { return b.controller->series().error != nullptr; }));
    InsightsBody insights(b.data(), {}, {});
    QCOMPARE(insights.findChild<DashEmpty *>()->message(), QStringLiteral("Metrics unavailable. See the message above."));
    PlatformsBody platforms(b.data());
    QVERIFY(platforms.findChild<DashEmpty *>());
    KpiStrip strip(b.data(), [] {}, 6);
    QVERIFY(strip.tiles().isEmpty());
    QVERIFY(strip.findChildren<ShimmerBlock *>().isEmpty()); // "—", never a skeleton

    // This board is never waited for. The event loop does not run between its construction and the
    // snapshot, so no answer can have arrived and the body shows its loading look.
    Board loading;
    MetricBody metric(loading.data(), DashMetric::spend, true);
    QCOMPARE(metric.findChild<DashLoading *>()->rows(), 2);
}

// QTEST_MAIN makes the QApplication the widgets need and runs the slots. The test class has
// Q_OBJECT in a .cpp file, so its moc output has to be included here, after the class.
QTEST_MAIN(TestDashBodies)
#include "test_dash_bodies.moc"
