/*
 * Checks the campaign action service in two ways. Request and failure tests use a subclass that
 * records what would be sent and answers from a prepared reply, while the queue and draft-rights
 * tests let the service work against a workspace's local server. Queue tests write documents on
 * the server side and wait for the service's watch to deliver them, so their results are polled
 * rather than read straight after the write. The reply parsers and the queue merge are static and
 * are checked with plain values, without a workspace.
 */
#include "tests/features/campaigns/campaign_workspace.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/campaigns/services/campaign_action_service.h"

#include <QTest>

using Map = QVariantMap;

namespace {

// Records every call and answers with a prepared reply (or throws a prepared error).
class RecordingActionService : public CampaignActionService {
public:
    using CampaignActionService::CampaignActionService;
    // Holds the latest call and nothing older, so a test that makes several calls compares between
    // them.
    QString lastName;
    Map lastData;
    int calls = 0;
    // Left unset it is an invalid QVariant, which the parsers treat as a reply without content; a
    // test sets it before the call it is meant for.
    QVariant reply;
    // Takes precedence over the reply and stays in force until it is replaced, so a test can set a
    // reply first and switch to failures later.
    std::optional<ServerFunctionError> failure;

protected:
    // The co_return makes this a coroutine: the error thrown inside is kept in the task and rises
    // where the task is awaited, as a failed server call would. The time limit is ignored, and
    // nothing here suspends.
    QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds) override
    {
        // Counted before the failure is thrown, so a failed call counts too and zero means that
        // the service never got this far.
        ++calls;
        lastName = name;
        lastData = data;
        if (failure)
            throw *failure;
        co_return reply;
    }
};

// Arguments of a budget change that suit drafting, creating and status changes alike. Only the
// platform varies, so a refusal in the platform tests can come from nothing else. The 150.0 is
// read back from the stored action in the last test.
Map budgetArgs(const QString &platform = QStringLiteral("meta"))
{
    return {{QStringLiteral("platform"), platform},
            {QStringLiteral("campaignId"), QStringLiteral("123")},
            {QStringLiteral("budgetAmount"), 150.0},
            {QStringLiteral("budgetType"), QStringLiteral("daily")},
            {QStringLiteral("name"), QStringLiteral("Spring sale")},
            {QStringLiteral("reason"), QStringLiteral("Changed from Campaign Manager")}};
}

// The queue stores createdAt as a Timestamp rather than a number, and a custom type has to be
// wrapped with fromValue to travel in a QVariantMap.
QVariant stamp(qint64 ms)
{
    return QVariant::fromValue(cloud::Timestamp::fromMillis(ms));
}

// Keeps the order of the list, so comparing ids checks the sorting as well as the membership.
QStringList idsOf(const QList<AgentAction> &actions)
{
    QStringList ids;
    for (const AgentAction &a : actions)
        ids << a.id;
    return ids;
}

} // namespace

// A test that needs a workspace builds its own, so none relies on documents or a signed-in user
// left by another.
class TestCampaignActionService : public QObject {
    Q_OBJECT
private slots:
    void queueOfSixtyKeepsEveryPendingAction();
    void queueFollowsDecisionsAndStopsWithItsRegistration();
    void mergeKeepsTheLaterLifecycle();
    void replies();
    void requestKeys();
    void unknownPlatformIsRefusedBeforeAnyCall_data();
    void unknownPlatformIsRefusedBeforeAnyCall();
    void unconfirmedCreateAndCopy();
    void decideLogsOnlyAfterSuccess();
    void draftRightsThroughTheLocalServer_data();
    void draftRightsThroughTheLocalServer();
    void draftedActionShowsAndRejectsOnce();
};

// 60 actions, 55 of them decided and newer than every pending one, with ids that sort the pending
// ones last: a stream of "any 50" or "the newest 50" would hide all five.
void TestCampaignActionService::queueOfSixtyKeepsEveryPendingAction()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference queue = ws.serverDb->collection(QStringLiteral("projects/p1/campaignActions"));
    const QStringList decided{QStringLiteral("completed"), QStringLiteral("failed"), QStringLiteral("rejected")};
    // Zero padding makes the ids sort as text in the order of i. The times run from 2,000,000 ms
    // for a00 to 2,054,000 ms for a54, and even a00 is newer than z1 at 1,000,300 ms.
    for (int i = 0; i < 55; ++i) {
        queue.doc(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')))
            .setNow({{QStringLiteral("lifecycle"), decided[i % 3]},
                     {QStringLiteral("createdAt"), stamp(2'000'000 + i * 1000)}});
    }
    queue.doc(QStringLiteral("z1")).setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                                            {QStringLiteral("createdAt"), stamp(1'000'300)}});
    queue.doc(QStringLiteral("z2")).setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                                            {QStringLiteral("createdAt"), stamp(1'000'200)}});
    queue.doc(QStringLiteral("z3")).setNow({{QStringLiteral("lifecycle"), QStringLiteral("queued")},
                                            {QStringLiteral("createdAt"), stamp(1'000'100)}});
    // In Firestore a query ordered by a field leaves out documents that lack it. This action
    // therefore checks that a pending one is found without relying on its time, and also that
    // "executing" still counts as pending.
    queue.doc(QStringLiteral("z4")).setNow({{QStringLiteral("lifecycle"), QStringLiteral("executing")}}); // no createdAt
    queue.doc(QStringLiteral("z5")).setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                                            {QStringLiteral("createdAt"), stamp(1'000'000)}});

    CampaignActionService service(*ws.fb);
    // Optionals tell "nothing delivered yet" from "an empty list was delivered". They are declared
    // before the registrations, so they outlive them while the callbacks hold references to them.
    std::optional<QList<AgentAction>> pending, all;
    auto pendingReg = service.watchPending(QStringLiteral("p1"), [&](const QList<AgentAction> &a) { pending = a; }, {});
    auto allReg = service.watchActions(QStringLiteral("p1"), [&](const QList<AgentAction> &a) { all = a; }, {});
    // Waits for both watches, because each delivers by itself and the checks below read both
    // lists.
    QTRY_VERIFY(pending && all);

    // By time the order is 1,000,300, 1,000,200, 1,000,100 and 1,000,000 ms, so z5 comes fourth;
    // z4 has no time and goes behind it.
    QCOMPARE(idsOf(*pending), (QStringList{QStringLiteral("z1"), QStringLiteral("z2"), QStringLiteral("z3"),
                                           QStringLiteral("z5"), QStringLiteral("z4")}));
    // The 50 newest, then the pending ones; newest first, the one without a time last.
    QCOMPARE(all->size(), 55);
    QCOMPARE(all->first().id, QStringLiteral("a54"));
    // Index i holds the action numbered 54 - i, so index 49 is a05, the fiftieth newest. a04 is
    // the first decided one cut off, and 50 decided plus 5 pending give the 55 above.
    QCOMPARE(all->at(49).id, QStringLiteral("a05"));
    QCOMPARE(all->last().id, QStringLiteral("z4"));
    QVERIFY(!idsOf(*all).contains(QStringLiteral("a04")));
}

void TestCampaignActionService::queueFollowsDecisionsAndStopsWithItsRegistration()
{
    CampaignWorkspace ws;
    const cloud::CollectionReference queue = ws.serverDb->collection(QStringLiteral("projects/p1/campaignActions"));
    // Times 1000, 1001 and 1002 put the newest first as p2, p1, p0, so p1 stands in the middle at
    // index 1.
    for (int i = 0; i < 3; ++i)
        queue.doc(QStringLiteral("p%1").arg(i)).setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                                                         {QStringLiteral("createdAt"), stamp(1000 + i)}});
    CampaignActionService service(*ws.fb);
    QList<AgentAction> pending;
    int deliveries = 0;
    auto reg = service.watchPending(QStringLiteral("p1"), [&](const QList<AgentAction> &a) { pending = a; ++deliveries; }, {});
    QTRY_COMPARE(pending.size(), 3);

    // A queued action is still pending: it keeps its place, as its createdAt did not change, and
    // only its lifecycle is new.
    queue.doc(QStringLiteral("p1")).updateNow(QVariantMap{{QStringLiteral("lifecycle"), QStringLiteral("queued")}});
    // value(1) gives a default action when the index is missing, so polling during a shorter
    // delivery does not run out of range.
    QTRY_COMPARE(pending.value(1).lifecycle, ActionLifecycle::queued);
    // Completed is a decided state, so the action has to leave the list while the two others keep
    // their order.
    queue.doc(QStringLiteral("p1")).updateNow(QVariantMap{{QStringLiteral("lifecycle"), QStringLiteral("completed")}});
    QTRY_COMPARE(idsOf(pending), (QStringList{QStringLiteral("p2"), QStringLiteral("p0")}));

    reg.remove();
    // Counted after the removal, so that deliveries made up to that point do not disturb the
    // comparison.
    const int before = deliveries;
    // This action would belong in the pending list, so a watch that was still attached would raise
    // the count.
    queue.doc(QStringLiteral("p9")).setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")}});
    settle();
    QCOMPARE(deliveries, before);
}

void TestCampaignActionService::mergeKeepsTheLaterLifecycle()
{
    // Sets only what the merge is checked on: the id to match copies, the lifecycle to choose
    // between them and the time to sort by.
    auto action = [](const QString &id, ActionLifecycle lifecycle, qint64 at) {
        AgentAction a;
        a.id = id;
        a.lifecycle = lifecycle;
        a.createdAtMs = at;
        return a;
    };
    // One query still holds the action as awaiting, the other already saw it completed.
    const QList<AgentAction> merged = CampaignActionService::mergeQueue(
        {{action(QStringLiteral("b"), ActionLifecycle::completed, 5), action(QStringLiteral("a"), ActionLifecycle::awaitingApproval, 5)},
         {action(QStringLiteral("b"), ActionLifecycle::awaitingApproval, 5), action(QStringLiteral("c"), ActionLifecycle::queued, 0)}});
    // Action b is in both inputs but comes out once. a and b share time 5 and come out as a, b
    // although each input begins with b; c has time 0, which counts as no time, and goes last.
    QCOMPARE(idsOf(merged), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The completed copy is in the first list, so a merge in which the last list simply overwrites
    // would give awaiting here.
    QCOMPARE(merged[1].lifecycle, ActionLifecycle::completed);
}

void TestCampaignActionService::replies()
{
    // setStatus
    QCOMPARE(CampaignActionService::statusReply(Map{{QStringLiteral("status"), QStringLiteral("completed")}}), std::nullopt);
    // A returned text means failure and nullopt means the change was confirmed, as for "completed"
    // above.
    QCOMPARE(CampaignActionService::statusReply(Map{{QStringLiteral("error"), Map{{QStringLiteral("reason"), QStringLiteral("Token expired.")}}}}),
             std::optional<QString>(QStringLiteral("Token expired.")));
    // The suggestion is put after the reason with one space between them.
    QCOMPARE(CampaignActionService::statusReply(Map{{QStringLiteral("error"), Map{{QStringLiteral("reason"), QStringLiteral("No access.")},
                                                                                 {QStringLiteral("suggestion"), QStringLiteral("Reconnect.")}}}}),
             std::optional<QString>(QStringLiteral("No access. Reconnect.")));
    // An error without a reason is still an error: the result is an empty text, not nullopt, so a
    // caller has to test whether there is a value and not whether the text is empty.
    QCOMPARE(CampaignActionService::statusReply(Map{{QStringLiteral("error"), Map{}}}), std::optional<QString>(QString()));
    // Only "completed" confirms a status change. A queued one, or a reply that is no map at all,
    // gets the general text instead of passing as success.
    QCOMPARE(CampaignActionService::statusReply(Map{{QStringLiteral("status"), QStringLiteral("queued")}}),
             std::optional<QString>(QStringLiteral("The platform did not confirm the change.")));
    QCOMPARE(CampaignActionService::statusReply(QStringLiteral("ok")),
             std::optional<QString>(QStringLiteral("The platform did not confirm the change.")));
    // draft
    QCOMPARE(CampaignActionService::draftReply(Map{{QStringLiteral("actionId"), 17}}), QStringLiteral("17"));
    QCOMPARE(CampaignActionService::draftReply(Map{{QStringLiteral("actionId"), QStringLiteral("x1")}}), QStringLiteral("x1"));
    // Three shapes of a missing id: no key, a key holding null, and no reply at all. Each must
    // raise the same error, since an empty id would point to no action.
    for (const QVariant &reply : {QVariant(Map{}), QVariant(Map{{QStringLiteral("actionId"), QVariant::fromValue(nullptr)}}), QVariant()}) {
        try {
            CampaignActionService::draftReply(reply);
            QFAIL("a reply without an action id must fail");
        } catch (const ServerFunctionError &e) {
            QCOMPARE(e.code(), QStringLiteral("internal"));
            QCOMPARE(e.message(), QStringLiteral("Draft did not return an action id."));
        }
    }
    // decide, create and copy
    QCOMPARE(CampaignActionService::mapReply(QStringLiteral("done"), QStringLiteral("reject")),
             (Map{{QStringLiteral("status"), QStringLiteral("reject")}}));
    // A map is handed on untouched and the fallback status is not added to it; the fallback serves
    // only replies of another type, as above.
    QCOMPARE(CampaignActionService::mapReply(Map{{QStringLiteral("x"), 1}}, QStringLiteral("completed")), (Map{{QStringLiteral("x"), 1}}));
    // search
    const QList<Map> results = CampaignActionService::targetingReply(
        Map{{QStringLiteral("results"), QVariantList{Map{{QStringLiteral("id"), 1}}, QStringLiteral("text"), Map{{QStringLiteral("id"), 2}}}}});
    // The text entry between the two maps is dropped and the rest keep their order, so the second
    // result is the one with id 2.
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[1].value(QStringLiteral("id")).toInt(), 2);
    // A "results" value that is not a list reads as no matches rather than as an error.
    QVERIFY(CampaignActionService::targetingReply(Map{{QStringLiteral("results"), QStringLiteral("none")}}).isEmpty());
}

void TestCampaignActionService::requestKeys()
{
    CampaignWorkspace ws;
    RecordingActionService service(*ws.fb);
    // An empty map is enough for both functions called here: the copy hands it on and the search
    // finds no results in it. The test looks at what was sent.
    service.reply = Map{};
    awaitTask(service.copyAcrossPlatforms(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("tiktok"), QString(),
                                          QStringLiteral("   ")));
    QCOMPARE(service.lastName, QStringLiteral("copyCampaignAcrossPlatforms"));
    // Comparing the whole map proves that the missing account and the blank name leave no key
    // behind, not even one with an empty value.
    QCOMPARE(service.lastData, (Map{{QStringLiteral("projectId"), QStringLiteral("p1")},
                                    {QStringLiteral("sourceCampaignId"), QStringLiteral("c1")},
                                    {QStringLiteral("targetPlatform"), QStringLiteral("tiktok")}}));
    awaitTask(service.copyAcrossPlatforms(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("google"),
                                          QStringLiteral("acc"), QStringLiteral("  Copy ")));
    // The name is trimmed before it is sent, so "  Copy " arrives as "Copy".
    QCOMPARE(service.lastData.value(QStringLiteral("newName")), QVariant(QStringLiteral("Copy")));
    QCOMPARE(service.lastData.value(QStringLiteral("targetAccountId")), QVariant(QStringLiteral("acc")));

    awaitTask(service.searchTargeting(QStringLiteral("p1"), QStringLiteral("meta"), QStringLiteral("yoga"),
                                      QStringLiteral("interest"), QString(), QStringLiteral("GB")));
    // The empty argument before the country leaves no key either; the five keys here are the whole
    // request.
    QCOMPARE(service.lastData, (Map{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("platform"), QStringLiteral("meta")},
                                    {QStringLiteral("query"), QStringLiteral("yoga")}, {QStringLiteral("type"), QStringLiteral("interest")},
                                    {QStringLiteral("countryCode"), QStringLiteral("GB")}}));
}

void TestCampaignActionService::unknownPlatformIsRefusedBeforeAnyCall_data()
{
    QTest::addColumn<QString>("platform");
    QTest::newRow("unknown id") << "snapchat";
    QTest::newRow("no id") << QString();
    // Ids are matched by exact case, so "Meta" is as unknown as a name that is on no list.
    QTest::newRow("wrong case") << "Meta";
}

void TestCampaignActionService::unknownPlatformIsRefusedBeforeAnyCall()
{
    QFETCH(QString, platform);
    // The record shows an unknown platform as Meta but keeps the id it read, and the requests
    // are built from that id.
    QVariantMap stored{{QStringLiteral("name"), QStringLiteral("X")}};
    // For the empty row the key is left out altogether, as in a stored campaign that never had a
    // platform.
    if (!platform.isEmpty())
        stored.insert(QStringLiteral("platform"), platform);
    const Campaign campaign = Campaign::fromMap(QStringLiteral("c1"), stored);
    QCOMPARE(campaign.platform, AdPlatform::meta);
    QCOMPARE(campaign.platformId, platform);
    // This is what separates a real Meta campaign from one merely shown as Meta; code that acts on
    // a campaign has to ask here and not read the platform field.
    QCOMPARE(campaign.knownPlatform(), std::nullopt);
    QCOMPARE(Campaign::fromMap(QStringLiteral("c2"), {{QStringLiteral("platform"), QStringLiteral("tiktok")}}).knownPlatform(),
             std::optional<AdPlatform>(AdPlatform::tiktok));

    CampaignWorkspace ws;
    RecordingActionService service(*ws.fb);
    // This reply would let a status change and a draft succeed, so an operation that slipped past
    // the platform check would show up as a success and fail the test.
    service.reply = Map{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("actionId"), QStringLiteral("a")}};

    // A status change reports its refusal as the returned text, where the three operations below
    // throw.
    const std::optional<QString> status = awaitTask(service.setStatus(QStringLiteral("p1"), QStringLiteral("marketing.pauseCampaign"),
                                                                      budgetArgs(campaign.platformId)));
    QVERIFY(status && status->contains(QLatin1String("nothing was changed")));
    for (int op = 0; op < 3; ++op) {
        try {
            if (op == 0)
                awaitTask(service.draft(QStringLiteral("p1"), QStringLiteral("marketing.updateBudget"), budgetArgs(platform)));
            else if (op == 1)
                awaitTask(service.createCampaign(QStringLiteral("p1"), budgetArgs(platform)));
            else
                awaitTask(service.copyAcrossPlatforms(QStringLiteral("p1"), QStringLiteral("c1"), platform));
            QFAIL("an unknown platform must be refused");
        } catch (const ServerFunctionError &e) {
            QCOMPARE(e.code(), QStringLiteral("invalid-argument"));
        }
    }
    // Covers all four operations: the refusal came before callFunction, so nothing reached a
    // server.
    QCOMPARE(service.calls, 0);
}

void TestCampaignActionService::unconfirmedCreateAndCopy()
{
    CampaignWorkspace ws;
    RecordingActionService service(*ws.fb);
    // After a time-out nobody knows whether the campaign was created. A plain failure text would
    // invite a second try and perhaps a second campaign.
    service.failure = ServerFunctionError(QStringLiteral("deadline-exceeded"), QStringLiteral("createCampaignFromManager timed out"));
    try {
        awaitTask(service.createCampaign(QStringLiteral("p1"), budgetArgs()));
        QFAIL("a time-out is not a result");
    } catch (const ServerFunctionError &e) {
        // The code stays as it was, so callers can still recognise the time-out; only the message
        // is replaced with one that says the result is open and asks to check.
        QCOMPARE(e.code(), QStringLiteral("deadline-exceeded"));
        QVERIFY(e.message().contains(QLatin1String("not confirmed")));
        QVERIFY(e.message().contains(QLatin1String("check")));
    }
    service.failure = ServerFunctionError(QStringLiteral("permission-denied"), QStringLiteral("No access to that account."));
    try {
        awaitTask(service.copyAcrossPlatforms(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("google")));
        QFAIL("the failure reaches the caller");
    } catch (const ServerFunctionError &e) {
        QCOMPARE(e.message(), QStringLiteral("No access to that account.")); // other failures unchanged
    }
}

void TestCampaignActionService::decideLogsOnlyAfterSuccess()
{
    CampaignWorkspace ws;
    QList<std::pair<QString, Map>> logged;
    // The second argument receives the analytics events; the recorder inherits the service's
    // constructors, so it takes the same callback.
    RecordingActionService service(*ws.fb, [&](const QString &name, const Map &params) { logged.append({name, params}); });
    // A reply that is not a map falls back to the decision itself, which is why the result below
    // has status "reject".
    service.reply = QStringLiteral("not a map");
    const Map result = awaitTask(service.decide(QStringLiteral("p1"), QStringLiteral("a1"), QStringLiteral("reject")));
    QCOMPARE(result, (Map{{QStringLiteral("status"), QStringLiteral("reject")}}));
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged[0].first, QStringLiteral("campaign_action_executed"));
    QCOMPARE(logged[0].second, (Map{{QStringLiteral("action_type"), QStringLiteral("reject")}}));

    service.failure = ServerFunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Already decided."));
    QVERIFY_THROWS_EXCEPTION(ServerFunctionError,
                             awaitTask(service.decide(QStringLiteral("p1"), QStringLiteral("a1"), QStringLiteral("approve"))));
    // Still the one event from the rejection: the failed approval threw before anything was
    // logged.
    QCOMPARE(logged.size(), 1);
}

void TestCampaignActionService::draftRightsThroughTheLocalServer_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("code"); // empty: drafted
    QTest::newRow("owner") << "owner@example.com" << "marketing.updateBudget" << QString();
    QTest::newRow("member") << "member@example.com" << "marketing.updateBudget" << QString();
    QTest::newRow("outsider") << "outsider@example.com" << "marketing.updateBudget" << "permission-denied";
    // No user at all gives "unauthenticated", while a signed-in user outside the project gives
    // "permission-denied".
    QTest::newRow("signed out") << QString() << "marketing.updateBudget" << "unauthenticated";
    QTest::newRow("tool outside the list") << "member@example.com" << "marketing.createCampaign" << "invalid-argument";
    QTest::newRow("pause is not drafted") << "member@example.com" << "marketing.pauseCampaign" << "invalid-argument";
}

void TestCampaignActionService::draftRightsThroughTheLocalServer()
{
    QFETCH(QString, who);
    QFETCH(QString, tool);
    QFETCH(QString, code);
    CampaignWorkspace ws;
    // A fresh workspace already has a signed-in user, as the last test drafts without signing in,
    // so this row has to sign out explicitly.
    if (who.isEmpty())
        ws.auth->signOut();
    else
        ws.signInAs(who);
    CampaignActionService service(*ws.fb);
    // Stays empty when nothing is thrown, which matches the empty code of the rows that expect a
    // draft. One comparison then covers success and refusal.
    QString got;
    try {
        const QString id = awaitTask(service.draft(QStringLiteral("p1"), tool, budgetArgs(), QStringLiteral("act_1")));
        QVERIFY(!id.isEmpty());
        // Read from the server's own store rather than through the service, so it shows what was
        // really written.
        const cloud::DocumentSnapshot doc = ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/") + id).getNow();
        QCOMPARE(doc.get(QStringLiteral("lifecycle")), QVariant(QStringLiteral("awaiting_approval")));
        QCOMPARE(doc.get(QStringLiteral("tool")), QVariant(tool));
        // The time has to be a Timestamp, not a number or a text, because the queue is sorted by
        // it.
        QCOMPARE(doc.get(QStringLiteral("createdAt")).metaType(), QMetaType::fromType<cloud::Timestamp>());
    } catch (const ServerFunctionError &e) {
        got = e.code();
    }
    QCOMPARE(got, code);
    // A refused draft must leave no document behind, or it would turn up in the queue for
    // approval.
    if (!code.isEmpty())
        QCOMPARE(ws.serverDb->collection(QStringLiteral("projects/p1/campaignActions")).getNow().size(), 0);
}

// The scenario: a member drafts a budget change, the pending stream shows it, a reject marks it
// rejected once, and approving is refused offline.
void TestCampaignActionService::draftedActionShowsAndRejectsOnce()
{
    CampaignWorkspace ws;
    QList<std::pair<QString, Map>> logged;
    CampaignActionService service(*ws.fb, [&](const QString &name, const Map &params) { logged.append({name, params}); });
    std::optional<QList<AgentAction>> pending;
    auto reg = service.watchPending(QStringLiteral("p1"), [&](const QList<AgentAction> &a) { pending = a; }, {});
    // Waits for the first, empty delivery, so the draft below has to arrive as a live update and
    // not as part of the initial read.
    QTRY_VERIFY(pending && pending->isEmpty());

    const QString id = awaitTask(service.draft(QStringLiteral("p1"), QStringLiteral("marketing.updateBudget"), budgetArgs()));
    QTRY_COMPARE(pending->size(), 1);
    QCOMPARE(pending->first().id, id);
    QCOMPARE(pending->first().tool, QStringLiteral("marketing.updateBudget"));
    QCOMPARE(pending->first().budgetAmount, std::optional<double>(150.0));
    // The arguments carry no time, so a value above zero was added when the draft was stored.
    QVERIFY(pending->first().createdAtMs > 0);

    try {
        awaitTask(service.decide(QStringLiteral("p1"), id, QStringLiteral("approve")));
        QFAIL("approving needs the ad platform");
    } catch (const ServerFunctionError &e) {
        QCOMPARE(e.code(), QStringLiteral("failed-precondition"));
    }
    // The refused approval logs nothing and leaves the action undecided, so the rejection below
    // can still succeed.
    QVERIFY(logged.isEmpty());

    const Map result = awaitTask(service.decide(QStringLiteral("p1"), id, QStringLiteral("reject")));
    // "rejected" is the server's own word. The fallback for a reply without a map would have been
    // "reject", so this shows that the reply was passed on.
    QCOMPARE(result.value(QStringLiteral("status")), QVariant(QStringLiteral("rejected")));
    QTRY_VERIFY(pending->isEmpty());
    QCOMPARE(logged.size(), 1);

    // The action no longer awaits a decision, so a repeat is an error and, as the count below
    // shows, adds no second event.
    try {
        awaitTask(service.decide(QStringLiteral("p1"), id, QStringLiteral("reject")));
        QFAIL("an action is rejected once");
    } catch (const ServerFunctionError &e) {
        QCOMPARE(e.code(), QStringLiteral("failed-precondition"));
    }
    QCOMPARE(logged.size(), 1);
}

// Runs on a QCoreApplication: the streams and tasks need an event loop, but no widget is made
// here.
QTEST_GUILESS_MAIN(TestCampaignActionService)
#include "test_campaign_action_service.moc"
