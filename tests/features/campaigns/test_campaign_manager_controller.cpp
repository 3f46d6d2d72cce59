#include "tests/features/campaigns/campaign_workspace.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tools/seed/seed_integrations.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/screens/campaign_manager_controller.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_metrics_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/integrations/services/integration_service.h"

#include <QCoroSignal>
#include <QTest>

#include <memory>

namespace {

// Opens once, letting a held server call answer.
class Gate : public QObject {
    Q_OBJECT
signals:
    // HeldMetrics waits for this signal with co_await, which hears only an emission that comes
    // after the wait has begun. A test must therefore see the call in the list before it answers
    // it.
    void opened();
};

// "getCampaignManagerMetrics" held until the test answers each call, in any order.
class HeldMetrics : public CampaignMetricsService {
public:
    using CampaignMetricsService::CampaignMetricsService;
    // One suspended server call. The list and the waiting coroutine share it, because Gate is a
    // QObject and cannot be copied, and because the coroutine still reads reply or failure after
    // the gate opens, even if the list has been cleared meanwhile.
    struct Call {
        QVariantMap data;
        Gate gate;
        QVariant reply;
        std::optional<ServerFunctionError> failure;
    };
    // In the order the calls were made; answer() and fail() take an index into it. Answered calls
    // stay in the list, so a test waits for size 2 to see its second load, and only runSync()
    // empties it.
    std::vector<std::shared_ptr<Call>> calls;

    // Sends back a single row for Meta. The tests look its spend up as "meta_1" or as plain "1".
    // The index must belong to a call already made, as there is no range check.
    void answer(size_t i, double spend, const QString &entityId = QStringLiteral("1"))
    {
        // The reply is stored before the signal goes out, because the coroutine reads it as soon
        // as it is resumed.
        calls[i]->reply = QVariantMap{{QStringLiteral("rows"), QVariantList{QVariantMap{
            {QStringLiteral("entityId"), entityId}, {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("spend"), spend}}}}};
        emit calls[i]->gate.opened();
    }
    // Ends the held call with an exception instead of a reply. callFunction looks at failure
    // first, so a reply is not needed here.
    void fail(size_t i)
    {
        calls[i]->failure = ServerFunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Needs the hosted service."));
        emit calls[i]->gate.opened();
    }

protected:
    // Takes the data by value, since the coroutine outlives the caller's expression while it is
    // held. The function name is ignored, so each server call of this service ends up in the same
    // list. There is no suspension between adding the call and waiting on its gate, so a test that
    // finds the call listed can answer it right away.
    QCoro::Task<QVariant> callFunction(QString, QVariantMap data) override
    {
        auto call = std::make_shared<Call>();
        call->data = data;
        calls.push_back(call);
        co_await qCoro(&call->gate, &Gate::opened);
        if (call->failure)
            throw *call->failure;
        co_return call->reply;
    }
};

// Takes the place of the server for drafts, status changes and copies. Unlike HeldMetrics it never
// suspends: the prepared result is there as soon as the call is made.
class RecordingActions : public CampaignActionService {
public:
    using CampaignActionService::CampaignActionService;
    QStringList names;
    QList<QVariantMap> data;
    QVariant reply;
    std::optional<ServerFunctionError> failure;

protected:
    // The call is recorded before a prepared failure is thrown, so names and data also hold the
    // calls that failed. Both lists grow together, and the same index in each belongs to the same
    // call. The failure stays set for later calls until a test changes it.
    QCoro::Task<QVariant> callFunction(QString name, QVariantMap d, std::chrono::milliseconds) override
    {
        names << name;
        data << d;
        if (failure)
            throw *failure;
        co_return reply;
    }
};

class FixedIntegrations : public IntegrationService {
public:
    using IntegrationService::IntegrationService;
    // Read afresh on each request, so a test can fill it after the fixture has built the
    // controller. The order counts too: with two Meta accounts, the one linked first is synced
    // first.
    QList<Integration> list;
    QCoro::Task<QList<Integration>> getIntegrations(QString) override
    {
        const QList<Integration> copy = list; // co_return of a member would move it away
        co_return copy;
    }
};

// The id joins platform and account so that links made in one test differ, for example "metam1"
// and "metam2".
Integration linked(AdPlatform platform, const QString &accountId)
{
    Integration i;
    i.id = toWire(platform) + accountId;
    i.platform = platform;
    i.accountId = accountId;
    return i;
}

// A campaign row built by the service's own conversion, so it has what the table's rows have.
// platformId has to be filled in: the controller refuses to send anything for a row whose stored
// platform is empty. The stored id is "meta_1" while the id on the platform is "1", which lets the
// tests see which of the two is sent.
CampaignEntityRow metaCampaignRow()
{
    Campaign c;
    c.id = QStringLiteral("meta_1");
    c.externalId = QStringLiteral("1");
    c.name = QStringLiteral("Spring sale");
    c.platformId = QStringLiteral("meta");
    c.accountId = QStringLiteral("act_9");
    c.budgetAmount = 50;
    return CampaignService::campaignRows({c}).first();
}

// Everything a controller needs, built fresh for one test. The order of the members matters: the
// services are made from the workspace above them, and the controller comes last so that it is
// destroyed first, while the services and the lists its hooks write to still exist.
struct Fixture {
    CampaignWorkspace ws;
    CampaignService campaigns{*ws.fb};
    HeldMetrics metrics{*ws.fb};
    RecordingActions actions{*ws.fb};
    FixedIntegrations integrations{*ws.fb, *ws.auth};
    QStringList syncCalls; // "<platform>:<account>"
    // Campaigns each account's sync brings, under the same "<platform>:<account>" key as
    // syncCalls. An account without an entry brings 0, which is where texts such as "Synced 0
    // campaign(s) from TikTok." come from.
    QHash<QString, int> syncResults;
    QHash<QString, ServerFunctionError> syncFailures;
    QStringList notices;
    QStringList reconnects;
    int approvalsOpened = 0;
    QList<std::pair<QString, QString>> agentPrompts;
    const QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 30));
    std::unique_ptr<CampaignManagerController> controller;

    Fixture()
    {
        // Sync times are kept per project outside any one controller, and the tests use the
        // project "p1" again and again. Without this, a time recorded by an earlier test would
        // still be found by syncedAt().
        CampaignManagerController::forgetSyncTimes();
        // The lambda is no coroutine itself; it hands on the task of the member function sync(),
        // so nothing suspended depends on the lambda's captures. The clock returns the fixed now,
        // which lets a test compare the recorded sync time exactly.
        CampaignManagerServices services{campaigns, metrics, actions, integrations,
            [this](AdPlatform platform, QString account, QString) -> QCoro::Task<CampaignSyncResult> {
                return sync(platform, account);
            },
            [this] { return now; }};
        CampaignManagerHooks hooks;
        // The hook does not take the notice; it returns the function that shows it. Only the text
        // is kept, and the second argument is ignored.
        hooks.noticeArea = [this] { return [this](const QString &text, int) { notices << text; }; };
        hooks.reconnectNotice = [this](const std::exception &e) { reconnects << QString::fromUtf8(e.what()); };
        hooks.openApprovals = [this] { ++approvalsOpened; };
        hooks.sendToAgent = [this](const QString &prompt, const QString &label) { agentPrompts.append({prompt, label}); };
        controller = std::make_unique<CampaignManagerController>(services, hooks, QStringLiteral("p1"), QStringLiteral("Acme"));
    }

    // Stands for one account's sync. The key is written down before the failure is looked up, so a
    // failing account still appears in syncCalls. With "meta:m1" failing, a list of just "meta:m1"
    // shows that the run stopped before "meta:m2".
    QCoro::Task<CampaignSyncResult> sync(AdPlatform platform, QString account)
    {
        const QString key = toWire(platform) + u':' + account;
        syncCalls << key;
        if (const auto failure = syncFailures.constFind(key); failure != syncFailures.constEnd())
            throw *failure;
        co_return CampaignSyncResult{syncResults.value(key)};
    }

    // Runs a sync to its end, answering the figures it loads afterwards.
    void runSync(std::optional<AdPlatform> platform, bool silent)
    {
        bool done = false;
        // The coroutine gets what it needs as parameters, which are copied into its frame.
        // Captures would live in the temporary lambda, which is gone at the end of this statement
        // while the coroutine may still be suspended. The returned task may be dropped, as a QCoro
        // task starts at once and runs on without its handle.
        [](Fixture *f, std::optional<AdPlatform> p, bool s, bool *flag) -> QCoro::Task<> {
            co_await f->controller->syncFor(p, s);
            *flag = true;
        }(this, platform, silent, &done);
        // Either the sync has reached the loading of figures and is held there, or it ended
        // without a load. Waiting for the call alone would time out in the second case.
        QTRY_VERIFY(!metrics.calls.empty() || done);
        for (size_t i = 0; i < metrics.calls.size(); ++i)
            metrics.answer(i, 1);
        QTRY_VERIFY(done);
        // Indices start at 0 again, so a second runSync() in the same test does not take the first
        // one's answered calls for its own.
        metrics.calls.clear();
    }
};

} // namespace

class TestCampaignManagerController : public QObject {
    Q_OBJECT
private slots:
    // Overlapping loads: the answer of an older load that arrives last is dropped.
    void aStaleMetricsReplyIsDropped()
    {
        // Call 0 is the load for the last 7 days and call 1 the one for 30 days. Call 1 is
        // answered first with 30, then call 0 with 7; the spend must still read 30 and the scope
        // must still name the 30 days.
        Fixture f;
        f.controller->loadMetrics();                               // last 7 days
        f.controller->choosePreset(CampaignDatePreset::last30d); // starts a second load
        QTRY_COMPARE(f.metrics.calls.size(), size_t(2));
        f.metrics.answer(1, 30);
        QTRY_VERIFY(!f.controller->state().metricsLoading);
        f.metrics.answer(0, 7);
        // That nothing changes cannot be polled for, so the event loop gets a short while in which
        // a wrongly accepted reply would show.
        QTest::qWait(20);
        QCOMPARE(f.controller->state().metrics.value(QStringLiteral("meta_1")).spend, 30.0);
        QCOMPARE(f.controller->state().metricsScope->preset, CampaignDatePreset::last30d);
    }

    // The older answer arriving first neither shows nor ends the loading.
    void anOlderReplyFirstKeepsLoading()
    {
        Fixture f;
        f.controller->loadMetrics();
        // The change of level starts call 1 while call 0 is still held, which makes call 0 the
        // outdated one. Its spend of 7 must not appear, and only the 12 of call 1 ends the
        // loading.
        f.controller->chooseLevel(CampaignEntityLevel::adSets);
        QTRY_COMPARE(f.metrics.calls.size(), size_t(2));
        f.metrics.answer(0, 7);
        QTest::qWait(20);
        QVERIFY(f.controller->state().metricsLoading);
        QVERIFY(f.controller->state().metrics.isEmpty());
        f.metrics.answer(1, 12);
        QTRY_VERIFY(!f.controller->state().metricsLoading);
        QCOMPARE(f.controller->state().metrics.value(QStringLiteral("1")).spend, 12.0);
    }

    // A failed load clears the figures only when they belong to another level, period or platform.
    void aFailedLoadClearsOnlyOtherFigures()
    {
        Fixture f;
        f.controller->loadMetrics();
        QTRY_COMPARE(f.metrics.calls.size(), size_t(1));
        f.metrics.answer(0, 7);
        QTRY_VERIFY(!f.controller->state().metricsLoading);

        // The 7 on show was loaded for all platforms. When the load for Meta alone fails, keeping
        // it would put the wrong figures under the new filter, so the map has to be empty.
        f.controller->choosePlatform(AdPlatform::meta); // other figures: the platform changed
        QTRY_COMPARE(f.metrics.calls.size(), size_t(2));
        f.metrics.fail(1);
        QTRY_VERIFY(!f.controller->state().metricsLoading);
        QVERIFY(f.controller->state().metrics.isEmpty());

        // Each repeat for an unchanged scope is preceded by an invalidate, and the test then waits
        // for a new server call: index 2 here and index 3 below.
        f.metrics.invalidate(QStringLiteral("p1"));
        f.controller->loadMetrics();
        QTRY_COMPARE(f.metrics.calls.size(), size_t(3));
        f.metrics.answer(2, 9);
        QTRY_VERIFY(!f.controller->state().metricsLoading);
        f.metrics.invalidate(QStringLiteral("p1"));
        f.controller->loadMetrics(); // the same scope again: the figures stay
        QTRY_COMPARE(f.metrics.calls.size(), size_t(4));
        f.metrics.fail(3);
        QTRY_VERIFY(!f.controller->state().metricsLoading);
        // The 9 from call 2 survives the failure of call 3, since both asked for the same level,
        // period and platform.
        QCOMPARE(f.controller->state().metrics.value(QStringLiteral("1")).spend, 9.0);
    }

    void syncAllRunsTheFiveInOrder()
    {
        Fixture f;
        // Linked in exactly the reverse of the expected order, so the order of the syncs can only
        // come from the controller. The Shopify link added below must cause no sync call.
        for (AdPlatform p : {AdPlatform::tiktok, AdPlatform::linkedin, AdPlatform::pinterest, AdPlatform::google, AdPlatform::meta})
            f.integrations.list << linked(p, QStringLiteral("a1"));
        f.integrations.list << linked(AdPlatform::shopify, QStringLiteral("shop"));
        f.syncResults.insert(QStringLiteral("meta:a1"), 3);
        f.runSync(std::nullopt, false);
        QCOMPARE(f.syncCalls, (QStringList{QStringLiteral("meta:a1"), QStringLiteral("google:a1"), QStringLiteral("pinterest:a1"),
                                           QStringLiteral("linkedin:a1"), QStringLiteral("tiktok:a1")}));
        QCOMPARE(f.notices.first(), QStringLiteral("Synced 3 campaign(s) from Meta."));
        QCOMPARE(f.notices.last(), QStringLiteral("Synced 0 campaign(s) from TikTok."));
        QCOMPARE(CampaignManagerController::syncedAt(QStringLiteral("p1")), std::optional(f.now));
        QVERIFY(!f.controller->state().syncing);
    }

    void syncFamily_data()
    {
        QTest::addColumn<std::optional<AdPlatform>>("platform");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("accounts"); // "<platform>:<account>", linked in this order
        QTest::addColumn<QString>("failing");      // the account whose sync fails
        QTest::addColumn<QString>("code");         // and its error code
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("notices");
        // Whether syncedAt() holds a time afterwards. In these rows only a failed sync leaves it
        // empty; a run that found nothing to sync still counts as done.
        QTest::addColumn<bool>("recorded");
        // How often the reconnect hook is called. The last two rows differ in the error code
        // alone: "internal" gives 0 and "permission-denied" gives 1, both without a notice.
        QTest::addColumn<int>("reconnects");

        QTest::newRow("pinterest filter syncs Pinterest only")
            << std::optional(AdPlatform::pinterest) << false
            << QStringList{QStringLiteral("meta:m1"), QStringLiteral("pinterest:p1")} << QString() << QString()
            << QStringList{QStringLiteral("pinterest:p1")} << QStringList{QStringLiteral("Synced 0 campaign(s) from Pinterest.")}
            << true << 0;
        QTest::newRow("nothing linked, explicit: told, still recorded")
            << std::optional(AdPlatform::meta) << false << QStringList{} << QString() << QString() << QStringList{}
            << QStringList{QStringLiteral("No Meta ad accounts linked. Connect one in Integrations first.")} << true << 0;
        QTest::newRow("nothing linked, silent: quiet")
            << std::optional(AdPlatform::tiktok) << true << QStringList{} << QString() << QString() << QStringList{}
            << QStringList{} << true << 0;
        QTest::newRow("shopify syncs nothing, recorded")
            << std::optional(AdPlatform::shopify) << false << QStringList{QStringLiteral("shopify:s1")} << QString() << QString()
            << QStringList{} << QStringList{} << true << 0;
        QTest::newRow("first of two Meta accounts fails: its message, no record")
            << std::optional(AdPlatform::meta) << false << QStringList{QStringLiteral("meta:m1"), QStringLiteral("meta:m2")}
            << QStringLiteral("meta:m1") << QStringLiteral("internal") << QStringList{QStringLiteral("meta:m1")}
            << QStringList{QStringLiteral("Meta did not answer.")} << false << 0;
        QTest::newRow("a silent failure is quiet and not recorded")
            << std::optional(AdPlatform::google) << true << QStringList{QStringLiteral("google:g1")}
            << QStringLiteral("google:g1") << QStringLiteral("internal") << QStringList{QStringLiteral("google:g1")}
            << QStringList{} << false << 0;
        QTest::newRow("expired access asks to reconnect, even silently")
            << std::optional(AdPlatform::google) << true << QStringList{QStringLiteral("google:g1")}
            << QStringLiteral("google:g1") << QStringLiteral("permission-denied") << QStringList{QStringLiteral("google:g1")}
            << QStringList{} << false << 1;
    }
    void syncFamily()
    {
        QFETCH(std::optional<AdPlatform>, platform);
        QFETCH(bool, silent);
        QFETCH(QStringList, accounts);
        QFETCH(QString, failing);
        QFETCH(QString, code);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, notices);
        QFETCH(bool, recorded);
        QFETCH(int, reconnects);
        Fixture f;
        // Splits at the first colon: "meta:m1" gives the platform "meta" and the account "m1".
        for (const QString &account : accounts)
            f.integrations.list << linked(adPlatformFromId(account.section(u':', 0, 0)), account.section(u':', 1));
        if (!failing.isEmpty()) {
            // Only this code carries the details that mark the access as expired. The message
            // below is the same for each failing row, but it is seen only in the explicit Meta
            // one, as the other two are silent.
            const QVariantMap details = code == QLatin1String("permission-denied")
                ? QVariantMap{{QStringLiteral("needsReconnect"), true}, {QStringLiteral("platform"), QStringLiteral("google")}}
                : QVariantMap{};
            f.syncFailures.insert(failing, ServerFunctionError(code, QStringLiteral("Meta did not answer."), details));
        }
        f.runSync(platform, silent);
        QCOMPARE(f.syncCalls, calls);
        QCOMPARE(f.notices, notices);
        QCOMPARE(CampaignManagerController::syncedAt(QStringLiteral("p1")).has_value(), recorded);
        QCOMPARE(f.reconnects.size(), reconnects);
        QVERIFY(!f.controller->state().syncing);
    }

    // The start-up sync includes Meta; later silent Meta syncs from the page are skipped while
    // explicit ones run; a silent sync that brings campaigns still reports them.
    void metaSyncsOnceSilently()
    {
        Fixture f;
        f.integrations.list = {linked(AdPlatform::meta, QStringLiteral("m1")), linked(AdPlatform::google, QStringLiteral("g1"))};
        f.syncResults.insert(QStringLiteral("google:g1"), 2);
        f.runSync(std::nullopt, true);
        QCOMPARE(f.syncCalls, (QStringList{QStringLiteral("meta:m1"), QStringLiteral("google:g1")}));
        // The whole list is compared, so this also shows that Meta's silent sync, which brought 0
        // campaigns, was not reported.
        QCOMPARE(f.notices, QStringList{QStringLiteral("Synced 2 campaign(s) from Google.")});
        f.syncCalls.clear();
        // Meta is still linked and would sync if asked; the empty call list comes from the silent
        // start-up sync having covered it already. The explicit run below goes through.
        f.runSync(AdPlatform::meta, true);
        QVERIFY(f.syncCalls.isEmpty());
        f.runSync(AdPlatform::meta, false);
        QCOMPARE(f.syncCalls, QStringList{QStringLiteral("meta:m1")});
    }

    void budgetDraftsForApproval()
    {
        Fixture f;
        f.actions.reply = QVariantMap{{QStringLiteral("actionId"), QStringLiteral("a1")}};
        // Both halves of the test use this row: the first drafts a budget of 75.5 for it, the
        // second sends it as an ad set to be duplicated.
        CampaignEntityRow row = metaCampaignRow();
        bool done = false;
        [](CampaignManagerController *c, CampaignEntityRow r, bool *flag) -> QCoro::Task<> {
            co_await c->queueBudget(r, 75.5);
            *flag = true;
        }(f.controller.get(), row, &done);
        QTRY_VERIFY(done);
        QCOMPARE(f.actions.names, QStringList{QStringLiteral("draftCampaignAction")});
        const QVariantMap sent = f.actions.data.first();
        QCOMPARE(sent.value(QStringLiteral("tool")).toString(), QStringLiteral("marketing.updateBudget"));
        const QVariantMap args = sent.value(QStringLiteral("args")).toMap();
        QCOMPARE(args.value(QStringLiteral("budgetAmount")).toDouble(), 75.5);
        // The platform's own id is sent here, not the stored "meta_1". The account travels beside
        // the args, not inside them.
        QCOMPARE(args.value(QStringLiteral("campaignId")).toString(), QStringLiteral("1"));
        QCOMPARE(args.value(QStringLiteral("budgetType")).toString(), QStringLiteral("daily"));
        QCOMPARE(args.value(QStringLiteral("reason")).toString(), QStringLiteral("Changed from Campaign Manager"));
        QCOMPARE(sent.value(QStringLiteral("accountId")).toString(), QStringLiteral("act_9"));
        QCOMPARE(f.notices, QStringList{QStringLiteral("Queued for approval")});
        QCOMPARE(f.approvalsOpened, 1);

        // A failed draft tells the error's message, not its whole text form, and opens nothing.
        f.actions.failure = ServerFunctionError(QStringLiteral("permission-denied"), QStringLiteral("Only members can draft."));
        // Must be reset, or the wait below would pass on the first coroutine's result. The reply
        // with the action id is still set, but the prepared failure is thrown before it is
        // returned.
        done = false;
        [](CampaignManagerController *c, CampaignEntityRow r, bool *flag) -> QCoro::Task<> {
            co_await c->duplicateAdSet(r);
            *flag = true;
        }(f.controller.get(), [&] { CampaignEntityRow s = row; s.level = CampaignEntityLevel::adSets; return s; }(), &done);
        QTRY_VERIFY(done);
        QCOMPARE(f.actions.data.last().value(QStringLiteral("tool")).toString(), QStringLiteral("marketing.duplicateAdSet"));
        QCOMPARE(f.actions.data.last().value(QStringLiteral("args")).toMap().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Spring sale copy"));
        QCOMPARE(f.notices.last(), QStringLiteral("Could not draft: Only members can draft."));
        // Still 1 from the budget draft: a failed draft must not open the approvals.
        QCOMPARE(f.approvalsOpened, 1);
    }

    void statusChanges_data()
    {
        // Empty means that the server answers with the reply; otherwise the call fails with this
        // code and the reply is never reached.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("notice");
        QTest::newRow("confirmed") << QString() << QVariant(QVariantMap{{QStringLiteral("status"), QStringLiteral("completed")}})
                                   << true << QString();
        QTest::newRow("refused offline")
            << QStringLiteral("failed-precondition") << QVariant() << false
            << QStringLiteral("Couldn’t pause “Spring sale” on Meta Ads. Needs the hosted Brisko service.");
        // After a time-out the platform may or may not have paused the campaign, so the sentence
        // asks for a check instead of calling the change failed. The result is still false, as
        // nothing was confirmed.
        QTest::newRow("time-out: not confirmed")
            << QStringLiteral("deadline-exceeded") << QVariant() << false
            << QStringLiteral("Pausing “Spring sale” on Meta Ads is not confirmed yet — check its status before retrying.");
    }
    void statusChanges()
    {
        QFETCH(QString, code);
        QFETCH(QVariant, reply);
        QFETCH(bool, confirmed);
        QFETCH(QString, notice);
        Fixture f;
        f.actions.reply = reply;
        if (!code.isEmpty())
            f.actions.failure = ServerFunctionError(code, QStringLiteral("Needs the hosted Brisko service."));
        // Empty until the coroutine ends. A plain bool could not tell a toggle that is still
        // running from one that returned false.
        std::optional<bool> result;
        [](CampaignManagerController *c, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await c->toggle(metaCampaignRow(), false);
        }(f.controller.get(), &result);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, confirmed);
        QCOMPARE(f.actions.names, QStringList{QStringLiteral("setCampaignStatusFromManager")});
        const QVariantMap args = f.actions.data.first().value(QStringLiteral("args")).toMap();
        QCOMPARE(f.actions.data.first().value(QStringLiteral("tool")).toString(), QStringLiteral("marketing.pauseCampaign"));
        QCOMPARE(args.value(QStringLiteral("reason")).toString(), QStringLiteral("Paused from Campaign Manager"));
        QCOMPARE(f.notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
        // Holds for all three rows: a switch left pending after a failure would stay marked as
        // changing.
        QVERIFY(f.controller->state().pendingToggles.isEmpty());
    }

    void anAdWithoutAdGroupSendsANullAdSet()
    {
        CampaignEntityRow row = metaCampaignRow();
        row.level = CampaignEntityLevel::ads;
        row.apiId = QStringLiteral("77");
        const QVariantMap args = CampaignManagerController::statusArgs(row, true);
        // The key has to be there with a null value. The check below cannot show this alone,
        // because value() gives a null QVariant for a missing key as well.
        QVERIFY(args.contains(QStringLiteral("adSetId")));
        QVERIFY(args.value(QStringLiteral("adSetId")).isNull());
        QCOMPARE(args.value(QStringLiteral("adId")).toString(), QStringLiteral("77"));
        QCOMPARE(CampaignManagerController::statusTool(CampaignEntityLevel::ads, true), QStringLiteral("marketing.enableAd"));
    }

    // A campaign stored with a platform Brisko does not know is shown as Meta, but nothing is
    // sent for it: pausing, a budget draft, a duplicate and a copy are refused before any call,
    // and a known platform's id travels as stored.
    void anUnknownPlatformIsRefusedBeforeAnyCall_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("snapchat") << "snapchat" << "Brisko does not know the ad platform “snapchat”, so nothing was changed.";
        QTest::newRow("missing") << "" << "This campaign names no ad platform Brisko knows, so nothing was changed.";
    }
    void anUnknownPlatformIsRefusedBeforeAnyCall()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sentence);
        Fixture f;
        Campaign c;
        c.id = QStringLiteral("x_1");
        c.externalId = QStringLiteral("1");
        c.name = QStringLiteral("Lenses");
        c.platformId = stored;
        // An id that is not known turns into Meta here, so platform alone cannot reveal it.
        // platformId keeps the stored text, and the refusal and the args go by that.
        c.platform = adPlatformFromId(stored);
        c.accountId = QStringLiteral("act_9");
        const CampaignEntityRow row = CampaignService::campaignRows({c}).first();
        QCOMPARE(row.platform, AdPlatform::meta); // shown as Meta...
        QCOMPARE(CampaignManagerController::statusArgs(row, false).value(QStringLiteral("platform")).toString(), stored);
        QCOMPARE(CampaignManagerController::budgetArgs(row, 10).value(QStringLiteral("platform")).toString(), stored);

        bool done = false;
        [](CampaignManagerController *controller, CampaignEntityRow r, bool *flag) -> QCoro::Task<> {
            // The four requests run one after another, which fixes the order of the notices
            // compared below.
            const bool confirmed = co_await controller->toggle(r, false);
            co_await controller->queueBudget(r, 80);
            CampaignEntityRow adSet = r;
            adSet.level = CampaignEntityLevel::adSets;
            co_await controller->duplicateAdSet(adSet);
            co_await controller->copyAcross(r);
            *flag = !confirmed;
        }(f.controller.get(), row, &done);
        // The flag is set to the opposite of the toggle's result, so a toggle that wrongly reports
        // success makes this wait time out.
        QTRY_VERIFY(done);
        QVERIFY(f.actions.names.isEmpty()); // ...and never sent, as Meta or otherwise
        QCOMPARE(f.approvalsOpened, 0);
        QCOMPARE(f.notices, (QStringList{QStringLiteral("Couldn’t pause “Lenses”. ") + sentence,
                                         QStringLiteral("Could not draft: ") + sentence,
                                         QStringLiteral("Could not draft: ") + sentence,
                                         QStringLiteral("Couldn’t copy “Lenses”. ") + sentence}));

        // A known platform's stored id travels as it is.
        c.platformId = QStringLiteral("google");
        c.platform = AdPlatform::google;
        const CampaignEntityRow google = CampaignService::campaignRows({c}).first();
        QCOMPARE(CampaignManagerController::budgetArgs(google, 10).value(QStringLiteral("platform")).toString(),
                 QStringLiteral("google"));
        // A known platform yields no refusal, so the check does not hold back ordinary rows.
        QVERIFY(!CampaignManagerController::unknownPlatformRefusal(google));
    }

    void copyNotices_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("full") << QVariantMap{{QStringLiteral("name"), QStringLiteral("Spring (Google Ads)")},
                                             {QStringLiteral("platform"), QStringLiteral("google")},
                                             {QStringLiteral("matchedCount"), 4}, {QStringLiteral("unmatchedCount"), 2}}
                              << QStringLiteral("Copied “Spring (Google Ads)” to google (paused) · 4 interests/keywords mapped · 2 unmatched.");
        // A reply without a name falls back to "Campaign". The unmatched part shows only for a
        // count above zero: 2 adds "· 2 unmatched" in the row above, while 0 leaves it out.
        QTest::newRow("bare") << QVariantMap{{QStringLiteral("matchedCount"), 0}, {QStringLiteral("unmatchedCount"), 0}}
                              << QStringLiteral("Copied “Campaign” to  (paused) · 0 interests/keywords mapped.");
    }
    void copyNotices()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QString, notice);
        QCOMPARE(CampaignManagerController::copyNotice(reply), notice);
    }

    // A campaigns stream error ends the loading with a sentence and the stream is opened again.
    void aFailedStreamEndsLoadingAndResubscribes()
    {
        Fixture f;
        HostedCampaigns(*f.ws.serverDb, QStringLiteral("p1")).syncSample(2, 1, 1);
        // Set before subscribe(), so that the first attempts to listen are the ones that fail.
        // Once the three failures are used up, opening the streams again succeeds.
        f.ws.backend->failListens.insert(QStringLiteral("campaigns"), 3); // the three streams over campaigns
        f.controller->subscribe();
        QTRY_VERIFY(f.controller->streams().campaignsFailed);
        QVERIFY(f.controller->streams().loaded);
        // A copy, since the controller goes on to recover while the checks below still describe
        // the failed view. A failure must not look like a workspace without campaigns, hence no
        // empty state but a message in the table.
        const CampaignManagerView failed = f.controller->view();
        QVERIFY(!failed.emptyState);
        QCOMPARE(failed.tableMessage, campaign_manager::loadFailedMessage());
        // The streams are opened again only after a while, so this waits longer than the usual
        // five seconds of QTRY_VERIFY.
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller->streams().campaignsFailed, 8000);
        QTRY_COMPARE(f.controller->view().rows.size(), 2);
        QTRY_COMPARE(f.controller->view().levelCount(CampaignEntityLevel::ads), 2);
    }

    // What the seeding tool writes is what the manager lists: every level's rows, the linked
    // accounts, and the Meta rows stale behind the account that needs reconnecting.
    void listsTheSeededWorkspace()
    {
        Fixture f;
        HostedCampaigns(*f.ws.serverDb, QStringLiteral("p1")).syncSample(10, 2, 3);
        QCOMPARE(seedIntegrations(*f.ws.serverDb, QStringLiteral("p1"), f.ws.memberUid, AdPlatform::meta), 5);
        // Reads the links the seeding tool wrote, which the fixture's fixed list would not show.
        // It is declared before the controller so that it outlives it.
        IntegrationService realIntegrations(*f.ws.fb, *f.ws.auth);
        // The sync function and the clock are left empty, as this test only subscribes and reads
        // the view.
        CampaignManagerServices services{f.campaigns, f.metrics, f.actions, realIntegrations, {}, {}};
        CampaignManagerController c(services, {}, QStringLiteral("p1"), QStringLiteral("Acme"));
        c.subscribe();
        // 10 campaigns with 2 ad sets each and 3 ads in each set make 60 ads and 20 ad sets.
        // Campaigns and links arrive over separate streams, so both are waited for before the view
        // is checked.
        QTRY_COMPARE(c.view().levelCount(CampaignEntityLevel::ads), 60);
        QTRY_COMPARE(c.view().connectedPlatforms.size(), 5);
        const CampaignManagerView &v = c.view();
        QCOMPARE(v.levelCount(CampaignEntityLevel::campaigns), 10);
        QCOMPARE(v.levelCount(CampaignEntityLevel::adSets), 20);
        QCOMPARE(v.reconnectPlatforms, QList<AdPlatform>{AdPlatform::meta});
        QCOMPARE(v.staleIds.size(), 2); // campaigns 1 and 6 are Meta's
        for (const QString &id : v.staleIds)
            QVERIFY(id.startsWith(QStringLiteral("meta_")));
        QCOMPARE(v.affectedCount, 2);
        QCOMPARE(v.childCounts.value(QStringLiteral("meta_100000")), 2);
        QVERIFY(v.subtitle.startsWith(QStringLiteral("Acme · ")));
        // The seeded accounts carry names of their own, so an account's label names its id once.
        const QList<cloud::DocumentSnapshot> links = f.ws.serverDb->collection(QStringLiteral("projects/p1/integrations")).getNow().docs();
        QCOMPARE(links.size(), 5);
        for (const cloud::DocumentSnapshot &doc : links) {
            const Integration link = Integration::fromDoc(doc);
            // A healthy link's label holds the account id exactly once, so it is not repeated as a
            // name. The label of a link that needs reconnecting does not hold it at all.
            QCOMPARE(WizardAccounts::entryLabel(link).count(link.accountId), link.needsReconnect() ? 0 : 1);
        }
    }

    // Going away mid-flight: nothing fires into the gone controller.
    void destroyedMidFlight()
    {
        Fixture f;
        f.controller->loadMetrics();
        QTRY_COMPARE(f.metrics.calls.size(), size_t(1));
        // The load is still suspended in the metrics service, which lives on. Answering it now
        // resumes a coroutine whose controller is gone; the test passes if that neither crashes
        // nor leaves a notice.
        f.controller.reset();
        f.metrics.answer(0, 1);
        QTest::qWait(20);
        QVERIFY(f.notices.isEmpty());
    }

    void agentPrompts()
    {
        Fixture f;
        f.controller->sendSelectionToAgent(); // nothing selected: nothing sent
        QVERIFY(f.agentPrompts.isEmpty());
        // Ids from two platforms: the label counts them, and the prompt ends with both in the
        // order they were selected.
        f.controller->setSelection({QStringLiteral("meta_1"), QStringLiteral("google_2")});
        f.controller->sendSelectionToAgent();
        QCOMPARE(f.agentPrompts.first().second, QStringLiteral("2 selected rows"));
        QVERIFY(f.agentPrompts.first().first.endsWith(QStringLiteral("Selection ids: meta_1, google_2")));
        f.controller->askAgentAbout(metaCampaignRow());
        QCOMPARE(f.agentPrompts.last().second, QStringLiteral("Spring sale"));
    }
};

// The controller needs no widgets, so a core application without a display is enough. It still
// provides the event loop that the waits and the streams depend on.
QTEST_GUILESS_MAIN(TestCampaignManagerController)
#include "test_campaign_manager_controller.moc"
