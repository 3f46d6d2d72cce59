/*
 * Drives the chat, agent-run and agent-AI services and the message stream reader against a
 * TestWorkspace that each test builds for itself. Document work goes through the real service code
 * and is then read back from the workspace's store, either raw or through the model's fromDoc.
 * Server-function work goes through Recording, which stands in at callFunction, so the request can
 * be compared and the reply chosen. Coroutines are run to their result by await, while watch
 * streams fill a Collector that the tests poll with the QTRY macros. AgentTurnFixture writes the
 * agent's side of a conversation straight to the database.
 */
#include "src/core/async/read_pool.h"
#include "tests/features/agent/agent_test_support.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/services/agent_ai_service.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/services/message_stream_reader.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QThreadPool>
#include <QTest>

using Map = QVariantMap;
using List = QVariantList;

namespace {
// Records every server-function call and answers with a canned reply.
struct CallLog {
    // The field order matters, because callFunction fills this struct with positional braces.
    QString name;
    QVariantMap data;
    std::chrono::milliseconds timeout{};
};

// Derives from the service under test and replaces just its callFunction, so the request building
// and reply reading around that call still run. The inherited constructors let a test build it
// with the same arguments as the plain service.
template <typename Base>
class Recording : public Base {
public:
    using Base::Base;
    QList<CallLog> calls;
    // Stays in place until a test assigns another value, so several calls in a row get the same
    // answer.
    QVariant reply;

protected:
    // The arguments are taken by value, so the coroutine owns them. The call is logged before the
    // reply is returned, so calls.last() is the request behind the result a test has just awaited.
    QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout) override
    {
        calls << CallLog{name, data, timeout};
        co_return reply;
    }
};

// Moves the task into the test runner and hands back its value. An exception thrown in the
// coroutine comes out here too, which the tests for failing calls depend on.
template <typename T>
T await(QCoro::Task<T> &&task)
{
    return agent_test::run(std::move(task));
}

// Collects the values of a stream until the test has what it waits for.
template <typename T>
struct Collector {
    // Each entry is one whole delivery, not an increment, so last() is the newest state of the
    // stream and earlier entries show what came before.
    QList<T> values;
    QList<QString> errors;
    // The returned lambda captures this, so the Collector must outlive the subscription. The tests
    // declare collectors before the watch handles, and locals are destroyed in reverse order, so
    // the handles go first.
    auto onData() { return [this](const T &v) { values << v; }; }
    auto onError() { return [this](const cloud::Error &e) { errors << e.code(); }; }
};
} // namespace

class TestAgentServices : public QObject {
    Q_OBJECT
private slots:
    void createChatWritesTitleAndTime();
    void createChatFailureReachesCaller();
    void messagesAndActivity();
    void largeChartsReadOnAWorker();
    void chatUpdates();
    void updatesOfMissingChatFail();
    void messageMerges();
    void scanPlatforms();
    void turnStreams();
    void functionRequests();
    void agentChatRequest_data();
    void agentChatRequest();
    void loadCampaigns();
};

void TestAgentServices::createChatWritesTitleAndTime()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    // Taken before the call, so it is a lower bound for the stored creation time.
    const QDateTime before = QDateTime::currentDateTime();
    const Chat chat = await(chats.createChat(QStringLiteral("p1")));
    QCOMPARE(chat.title, QStringLiteral("New conversation"));
    QVERIFY(chat.pinnedBy.isEmpty() && chat.readBy.isEmpty() && chat.platforms.isEmpty());
    const cloud::DocumentSnapshot doc = ws.fb->chats(QStringLiteral("p1")).doc(chat.id).getNow();
    QVERIFY(doc.exists());
    // A QVariantMap lists its keys sorted, hence the alphabetical order here. The exact match also
    // shows that the empty pin, read and platform collections are not written as fields.
    QCOMPARE(doc.data().keys(), (QStringList{QStringLiteral("createdAt"), QStringLiteral("title")}));
    // Looks at the raw stored value, so a time saved as a string or a number would fail here even
    // if the model could read it.
    QVERIFY(doc.data().value(QStringLiteral("createdAt")).canConvert<cloud::Timestamp>());
    // One millisecond of slack covers rounding between the local clock reading and the stored
    // time: with before at 10.005 s, a createdAt of 10.004 s still passes.
    QVERIFY(Chat::fromDoc(doc).createdAt >= before.addMSecs(-1));
}

void TestAgentServices::createChatFailureReachesCaller()
{
    // A chat that could not be written is reported, never handed out as created.
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    // Without this flag the test would pass when nothing is thrown, since the code check sits
    // inside the catch block.
    bool threw = false;
    try {
        // The slash in the project id is what makes this call fail; the plain id p1 works in the
        // other tests.
        await(chats.createChat(QStringLiteral("bad/project")));
    } catch (const cloud::Error &e) {
        threw = true;
        QCOMPARE(e.code(), QStringLiteral("invalid-argument"));
    }
    QVERIFY(threw);
}

void TestAgentServices::messagesAndActivity()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    const QString p = QStringLiteral("p1");
    const Chat chat = await(chats.createChat(p));

    Collector<QList<Message>> messages;
    Collector<ChatActivity> activity;
    auto m = chats.watchMessages(p, chat.id, messages.onData(), messages.onError());
    auto a = chats.watchActivity(p, chat.id, activity.onData(), activity.onError());
    // Waits for the first delivery, which comes even though the chat has no messages. Taking it
    // before anything is written proves that the empty state is reported as well.
    QTRY_COMPARE(activity.values.size(), 1);
    QVERIFY(activity.values.last().isEmpty());

    const Message first = await(chats.addMessage(p, chat.id, QStringLiteral("How is Meta doing?")));
    QCOMPARE(first.role, MessageRole::user);
    // Lets the clock move on, so the agent's messages get a later time than the user's. The index
    // checks below need that fixed order.
    QTest::qWait(2);
    AgentTurnFixture turn(*ws.db, p, chat.id);
    const QString reply = turn.startTurn();

    // Checks the size of the latest delivery, not the number of deliveries, because the two
    // messages may arrive in one snapshot or in several.
    QTRY_VERIFY(!messages.values.isEmpty() && messages.values.last().size() == 2);
    QCOMPARE(messages.values.last()[0].id, first.id);
    QCOMPARE(messages.values.last()[0].content, QStringLiteral("How is Meta doing?"));
    QCOMPARE(messages.values.last()[1].id, reply);
    // Activity is a separate stream and may lag behind the messages, so it gets its own wait. The
    // status on the next line belongs to the same value and needs none.
    QTRY_COMPARE(activity.values.last().messageId, std::optional<QString>(reply));
    QCOMPARE(activity.values.last().status, std::optional<MessageStatus>(MessageStatus::running));
    QVERIFY(messages.errors.isEmpty() && activity.errors.isEmpty());
}

namespace {
// A reply holding one ranking of `rows` rows, its JSON as the agent writes it.
QVariantMap rankingReply(int rows, qint64 at)
{
    // The roas values cycle through seven steps from 1.5 to 7.5; row 9, for instance, gets 1.5 + 2
    // = 3.5.
    QVariantList list;
    for (int i = 0; i < rows; ++i)
        list << Map{{"platform", "meta"}, {"name", QStringLiteral("Campaign %1").arg(i)}, {"values", Map{{"roas", 1.5 + i % 7}}}};
    const Map payload{{"id", "v1"}, {"format", "ranking"}, {"metrics", List{Map{{"metric", "roas"}, {"label", "ROAS"}}}}, {"rows", list}};
    // The chart is stored as JSON text inside the visual, not as a nested map, so a reader has to
    // parse it. That parsing cost is what the worker test measures.
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact));
    return {{"role", "assistant"},
            {"status", "complete"},
            {"content", "Here is the ranking."},
            {"visuals", List{Map{{"json", json}, {"id", "v1"}, {"format", "ranking"}}}},
            {"timestamp", QVariant::fromValue(cloud::Timestamp::fromMillis(at))}};
}
} // namespace

// A reply whose charts hold more JSON than a turn should parse is read on a worker and delivered
// on a later turn; the same charts in the next snapshot are not parsed again (it is delivered at
// once); a small snapshot is delivered at once; a reader that goes away first delivers nothing.
void TestAgentServices::largeChartsReadOnAWorker()
{
    TestWorkspace ws;
    const QString p = QStringLiteral("p1");
    const cloud::CollectionReference messages = ws.fb->messages(p, QStringLiteral("c1"));
    messages.doc(QStringLiteral("m1")).setNow({{"role", "user"}, {"content", "Rank them"}, {"timestamp", QVariant::fromValue(cloud::Timestamp::fromMillis(1000))}});
    // Taken before m2 is written, so it holds just the short prompt. Both snapshots are kept, and
    // the large one is read a second time further down.
    const cloud::QuerySnapshot small = messages.getNow();
    messages.doc(QStringLiteral("m2")).setNow(rankingReply(5000, 2000));
    const cloud::QuerySnapshot large = messages.getNow();
    // Guards the setup: if the inline limit grew past the size of this reply, the test would stop
    // here instead of failing confusingly at the isReading check.
    QVERIFY(MessageStreamReader::jsonToParse({{QStringLiteral("m2"), large.docs().at(1).data()}}, {}) > MessageStreamReader::kInlineJsonBytes);

    QList<QList<Message>> delivered;
    auto reader = std::make_unique<MessageStreamReader>([&](const QList<Message> &list) { delivered << list; });
    reader->read(small);
    // No event loop turn lies between read and this check, so a count of 1 proves that the
    // delivery happened inside the call.
    QCOMPARE(delivered.size(), 1);
    reader->read(large);
    QVERIFY(reader->isReading());
    // The worker's result needs the event loop to arrive, and nothing has spun it yet. The QTRY
    // below does that and lets the count reach 2.
    QCOMPARE(delivered.size(), 1);
    QTRY_COMPARE(delivered.size(), 2);
    QCOMPARE(delivered.last().size(), 2);
    QCOMPARE(delivered.last().at(1).visuals.size(), 1);
    QCOMPARE(AgentVisual::maps(delivered.last().at(1).visuals.first().json.value("rows")).size(), 5000);
    // The next snapshot of the same charts (the prompt edited above it) reads at once.
    messages.doc(QStringLiteral("m1")).setNow({{"role", "user"}, {"content", "Rank them all"}, {"timestamp", QVariant::fromValue(cloud::Timestamp::fromMillis(1000))}});
    reader->read(messages.getNow());
    QVERIFY(!reader->isReading());
    // The count is compared without waiting, so an asynchronous delivery would fail here even if
    // its content were right.
    QCOMPARE(delivered.size(), 3);
    QCOMPARE(delivered.last().at(0).content, QStringLiteral("Rank them all"));
    QCOMPARE(delivered.last().at(1).visuals, delivered.at(1).at(1).visuals);

    // Gone while its worker reads: nothing arrives.
    auto fresh = std::make_unique<MessageStreamReader>([&](const QList<Message> &list) { delivered << list; });
    // This reader has parsed nothing yet, so the same snapshot goes to a worker again. Parsed
    // charts are remembered per reader, not shared between them.
    fresh->read(large);
    QVERIFY(fresh->isReading());
    // Must come before any event loop turn, otherwise the result could be delivered while the
    // reader still exists and the test would prove nothing.
    fresh.reset();
    // Once the pool is idle, the worker has finished and can no longer post a late result after
    // the check. The event turns that follow give whatever is queued its chance to run.
    readPool().waitForDone();
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QCOMPARE(delivered.size(), 3);
}

void TestAgentServices::chatUpdates()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    const QString p = QStringLiteral("p1");
    const Chat chat = await(chats.createChat(p));
    // Holds a dot, a slash and a backtick, since a dot splits a field path, as feedback.at does in
    // messageMerges. Reading the entry back under the same uid shows that it was stored as one
    // whole key.
    const QString oddUid = QStringLiteral("user.with/odd`chars");
    await(chats.markRead(p, chat.id, QStringLiteral("m1"), oddUid));
    await(chats.setPinned(p, chat.id, true, oddUid));
    await(chats.setPinned(p, chat.id, true, QStringLiteral("u2")));
    // Pins for a user who is already pinned. The list below must still hold that uid once and in
    // its first position.
    await(chats.setPinned(p, chat.id, true, oddUid));
    await(chats.renameChat(p, chat.id, QStringLiteral("Q3 budgets")));
    Chat stored = Chat::fromDoc(ws.fb->chats(p).doc(chat.id).getNow());
    QCOMPARE(stored.readBy.value(oddUid), QStringLiteral("m1"));
    QCOMPARE(stored.pinnedBy, (QStringList{oddUid, QStringLiteral("u2")}));
    QCOMPARE(stored.title, QStringLiteral("Q3 budgets"));
    // Unpinning takes out this uid alone; u2 has to remain.
    await(chats.setPinned(p, chat.id, false, oddUid));
    stored = Chat::fromDoc(ws.fb->chats(p).doc(chat.id).getNow());
    QCOMPARE(stored.pinnedBy, QStringList{QStringLiteral("u2")});
    QVERIFY(stored.isPinnedBy(QStringLiteral("u2")));
    // An empty uid, as with no user signed in, must not count as having pinned the chat.
    QVERIFY(!stored.isPinnedBy(QString()));
}

void TestAgentServices::updatesOfMissingChatFail()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    // These three updates need an existing chat and throw for one that is gone, so they cannot
    // bring a deleted chat back as a partial document. The message merges in the next test behave
    // the other way.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, await(chats.renameChat(QStringLiteral("p"), QStringLiteral("gone"), QStringLiteral("x"))));
    QVERIFY_THROWS_EXCEPTION(cloud::Error, await(chats.markRead(QStringLiteral("p"), QStringLiteral("gone"), QStringLiteral("m"), QStringLiteral("u"))));
    QVERIFY_THROWS_EXCEPTION(cloud::Error, await(chats.setPinned(QStringLiteral("p"), QStringLiteral("gone"), true, QStringLiteral("u"))));
}

void TestAgentServices::messageMerges()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    AgentRunService runs(*ws.fb);
    const QString p = QStringLiteral("p"), c = QStringLiteral("c"), m = QStringLiteral("m");
    // Merges write whether or not the message exists.
    await(chats.requestCancel(p, c, m));
    await(runs.setFeedback(p, c, m, MessageFeedback{FeedbackRating::down, {QStringLiteral("wrong numbers")}, QStringLiteral("Off")}));
    await(runs.dismissResearch(p, c, m, QStringLiteral("r1")));
    // The repeat is deliberate: dismissing the same research twice must leave one id in the list,
    // as the size check below confirms.
    await(runs.dismissResearch(p, c, m, QStringLiteral("r1")));
    cloud::DocumentSnapshot doc = ws.fb->messages(p, c).doc(m).getNow();
    QVERIFY(doc.data().value(QStringLiteral("cancelRequestedAt")).canConvert<cloud::Timestamp>());
    Message read = Message::fromDoc(doc);
    QVERIFY(read.cancelRequested);
    QVERIFY(read.feedback && read.feedback->rating == FeedbackRating::down);
    // The feedback passed in carries no time, so the service adds this field itself.
    QVERIFY(doc.get(QStringLiteral("feedback.at")).canConvert<cloud::Timestamp>());
    QCOMPARE(doc.data().value(QStringLiteral("dismissedResearchIds")).toList().size(), 1);
    await(runs.clearFeedback(p, c, m));
    doc = ws.fb->messages(p, c).doc(m).getNow();
    // Tests for the key and not its value, so feedback left behind as null would fail. The cancel
    // request on the same message must survive the clearing.
    QVERIFY(!doc.data().contains(QStringLiteral("feedback")));
    QVERIFY(Message::fromDoc(doc).cancelRequested);
}

void TestAgentServices::scanPlatforms()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    const QString p = QStringLiteral("p"), c = QStringLiteral("c");
    // A chat without messages gives an empty list, not an error.
    QCOMPARE(await(chats.scanPlatforms(p, c)), QStringList());

    // A user message with steps of its own is never scanned.
    const cloud::DocumentReference user = ws.fb->messages(p, c).addNow({{QStringLiteral("role"), QStringLiteral("user")},
                                                                      {QStringLiteral("timestamp"), cloud::FieldValue::serverTimestamp()}});
    // Stays in the chat for the rest of the test, so pinterest would also show up in the final
    // result if user messages were scanned.
    user.collection(QStringLiteral("events")).addNow({{QStringLiteral("platform"), QStringLiteral("pinterest")}});
    // A turn without events or actions adds no platform, so the result is still empty.
    AgentTurnFixture quiet(*ws.db, p, c);
    quiet.startTurn();
    QCOMPARE(await(chats.scanPlatforms(p, c)), QStringList());

    AgentTurnFixture turn(*ws.db, p, c);
    turn.startTurn();
    turn.addEvent(QStringLiteral("Reading Meta"), QStringLiteral("ok"), 1, QStringLiteral("Meta"));
    // Differs from the event above just in case, and the two must come out as a single lower-case
    // meta.
    turn.addEvent(QStringLiteral("Reading Meta again"), QStringLiteral("ok"), 2, QStringLiteral("meta"));
    turn.addEvent(QStringLiteral("Thinking"), QStringLiteral("ok"), 3);
    // The platform google appears on this action and on no event, so finding it proves that
    // actions are scanned too.
    turn.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("google"), {}, 5);
    // A platform that is not a string has to be skipped without failing the scan or adding an
    // entry such as 7.
    ws.fb->messages(p, c).doc(turn.messageId()).collection(QStringLiteral("events")).addNow({{QStringLiteral("platform"), 7}});
    QStringList found = await(chats.scanPlatforms(p, c));
    // Sorted because the order of the scan result is not part of what is checked.
    found.sort();
    QCOMPARE(found, (QStringList{QStringLiteral("google"), QStringLiteral("meta")}));
}

void TestAgentServices::turnStreams()
{
    TestWorkspace ws;
    AgentRunService runs(*ws.fb);
    const QString p = QStringLiteral("p"), c = QStringLiteral("c");
    AgentTurnFixture turn(*ws.db, p, c);
    turn.startTurn();
    // Added in reverse, with 2 before 1, so that insertion order cannot pass for the expected
    // order.
    turn.addEvent(QStringLiteral("second"), QStringLiteral("ok"), 2);
    turn.addEvent(QStringLiteral("first"), QStringLiteral("running"), 1);
    const QString late = turn.addAction(QStringLiteral("marketing.pauseAd"), QStringLiteral("meta"), {}, 2000);
    const QString early = turn.addAction(QStringLiteral("marketing.createCampaign"), QStringLiteral("meta"), {}, 1000);
    // Has no time at all. Such an action must still be delivered, and it sorts ahead of the dated
    // ones, giving undated, 1000, 2000.
    const QString undated = turn.message().collection(QStringLiteral("actions")).addNow({{QStringLiteral("tool"), QStringLiteral("x")}}).id();

    Collector<QList<AgentEvent>> events;
    Collector<QList<AgentAction>> actions;
    auto e = runs.watchEvents(p, c, turn.messageId(), events.onData(), events.onError());
    auto a = runs.watchActions(p, c, turn.messageId(), actions.onData(), actions.onError());
    QTRY_VERIFY(!events.values.isEmpty() && !actions.values.isEmpty());
    QCOMPARE(events.values.last().size(), 2);
    QCOMPARE(events.values.last()[0].label, QStringLiteral("first"));
    QCOMPARE(events.values.last()[0].status, AgentEventStatus::running);
    QStringList order;
    for (const AgentAction &action : actions.values.last())
        order << action.id;
    QCOMPARE(order, (QStringList{undated, early, late}));
}

void TestAgentServices::functionRequests()
{
    TestWorkspace ws;
    Recording<AgentRunService> runs(*ws.fb);
    Recording<ChatService> chats(*ws.fb);
    const QString p = QStringLiteral("p"), c = QStringLiteral("c"), m = QStringLiteral("m");

    // With no status in the reply, the decision is reported as unknown instead of as an empty
    // string.
    runs.reply = Map{};
    QCOMPARE(await(runs.decideAction(p, c, m, QStringLiteral("a1"), true, QString(), QStringLiteral("px"), std::nullopt)),
             QStringLiteral("unknown"));
    QCOMPARE(runs.calls.last().name, QStringLiteral("executeAgentAction"));
    // The whole map is compared, so it also proves what is left out: the empty string and the
    // nullopt passed above add no keys.
    QCOMPARE(runs.calls.last().data, (Map{{QStringLiteral("projectId"), p}, {QStringLiteral("chatId"), c}, {QStringLiteral("messageId"), m},
                                          {QStringLiteral("actionId"), QStringLiteral("a1")}, {QStringLiteral("decision"), QStringLiteral("approve")},
                                          {QStringLiteral("pixelId"), QStringLiteral("px")}}));
    QCOMPARE(runs.calls.last().timeout, std::chrono::milliseconds(60000));

    runs.reply = Map{{QStringLiteral("status"), QStringLiteral("rejected")}};
    QCOMPARE(await(runs.decideAction(p, c, m, QStringLiteral("a1"), false)), QStringLiteral("rejected"));
    QCOMPARE(runs.calls.last().data.value(QStringLiteral("decision")).toString(), QStringLiteral("reject"));

    runs.reply = Map{{QStringLiteral("status"), QStringLiteral("revised")}};
    // The edits must travel as one nested map under their own key, not merged into the ids beside
    // them.
    const Map edits{{QStringLiteral("budgetAmount"), 80.0}};
    QCOMPARE(await(runs.reviseAction(p, c, m, QStringLiteral("a1"), edits)), QStringLiteral("revised"));
    QCOMPARE(runs.calls.last().name, QStringLiteral("reviseAgentAction"));
    QCOMPARE(runs.calls.last().data.value(QStringLiteral("edits")).toMap(), edits);

    DraftAudienceApplyRequest draft;
    draft.projectId = p; draft.chatId = c; draft.messageId = m;
    draft.mode = QStringLiteral("createAdSet");
    draft.platform = QStringLiteral("meta");
    draft.selected = {Map{{QStringLiteral("id"), QStringLiteral("6003")}, {QStringLiteral("name"), QStringLiteral("Trail running")}}};
    // An empty name is still sent for a draft, unlike the empty argument that decideAction drops.
    draft.name = QString();
    draft.budgetAmount = 25;
    draft.category = QStringLiteral("interests");
    draft.keywordMode = QStringLiteral("add");
    runs.reply = Map{};
    QCOMPARE(await(runs.draftAudienceApply(draft)), QString());
    const Map sent = runs.calls.last().data;
    QCOMPARE(runs.calls.last().name, QStringLiteral("draftAudienceApply"));
    QCOMPARE(sent.keys(), (QStringList{QStringLiteral("budgetAmount"), QStringLiteral("category"), QStringLiteral("chatId"),
                                       QStringLiteral("keywordMode"), QStringLiteral("messageId"), QStringLiteral("mode"),
                                       QStringLiteral("name"), QStringLiteral("platform"), QStringLiteral("projectId"),
                                       QStringLiteral("selected")}));
    // A missing key would read as an empty string too, so it is the key list above that proves
    // name was sent.
    QCOMPARE(sent.value(QStringLiteral("name")).toString(), QString());
    QCOMPARE(sent.value(QStringLiteral("selected")).toList().size(), 1);
    runs.reply = Map{{QStringLiteral("actionId"), QStringLiteral("act9")}};
    QCOMPARE(await(runs.draftAudienceApply(draft)), QStringLiteral("act9"));

    // The reply holds nothing of use, to show that deleteChat finishes without reading a result
    // from it.
    chats.reply = Map{{QStringLiteral("ignored"), true}};
    await(chats.deleteChat(p, c));
    QCOMPARE(chats.calls.last().name, QStringLiteral("deleteChat"));
    QCOMPARE(chats.calls.last().data, (Map{{QStringLiteral("projectId"), p}, {QStringLiteral("chatId"), c}}));
}

void TestAgentServices::agentChatRequest_data()
{
    QTest::addColumn<bool>("scoped");
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<QString>("text");
    // The spaces around the text must come back unchanged. Whitespace matters just for telling a
    // blank reply, as in the next row, where two spaces lead to the fallback text.
    QTest::newRow("unscoped reply kept untrimmed") << false << QVariant(Map{{QStringLiteral("reply"), QStringLiteral(" Done. ")}}) << QStringLiteral(" Done. ");
    QTest::newRow("scoped blank reply") << true << QVariant(Map{{QStringLiteral("reply"), QStringLiteral("  ")}}) << QStringLiteral("The agent returned no response.");
    QTest::newRow("no reply key") << false << QVariant(Map{}) << QStringLiteral("The agent returned no response.");
}

void TestAgentServices::agentChatRequest()
{
    QFETCH(bool, scoped);
    QFETCH(QVariant, reply);
    QFETCH(QString, text);
    TestWorkspace ws;
    QStringList events;
    // The second argument receives the names of analytics events. The lambda writes to the local
    // list by reference, so the list is declared before the service.
    Recording<AgentAiService> ai(*ws.fb, [&events](const QString &name) { events << name; });
    ai.reply = reply;
    AiCompletionRequest request{QStringLiteral("p"), QStringLiteral("c"), std::nullopt, std::nullopt,
                                QStringLiteral("Pause the worst ad"), QStringLiteral("auto")};
    if (scoped) {
        request.scopeAccountId = QStringLiteral("act_1");
        request.scopePlatform = QStringLiteral("meta");
    }
    QCOMPARE(await(ai.complete(request)), text);
    // One event per request, also in the rows where the reply is blank or missing.
    QCOMPARE(events, QStringList{QStringLiteral("agent_message_sent")});
    QCOMPARE(ai.calls.size(), 1);
    QCOMPARE(ai.calls[0].name, QStringLiteral("agentChat"));
    // This is five and a half minutes, against one minute for decideAction.
    QCOMPARE(ai.calls[0].timeout, std::chrono::milliseconds(330000));
    // Starts without the scope keys, so an unscoped request that sent them as empty or null values
    // would fail the comparison.
    Map expected{{QStringLiteral("projectId"), QStringLiteral("p")}, {QStringLiteral("chatId"), QStringLiteral("c")},
                 {QStringLiteral("model"), QStringLiteral("auto")}, {QStringLiteral("prompt"), QStringLiteral("Pause the worst ad")}};
    if (scoped) {
        expected.insert(QStringLiteral("scopeAccountId"), QStringLiteral("act_1"));
        expected.insert(QStringLiteral("scopePlatform"), QStringLiteral("meta"));
    }
    QCOMPARE(ai.calls[0].data, expected);
}

void TestAgentServices::loadCampaigns()
{
    TestWorkspace ws;
    AgentRunService runs(*ws.fb);
    const QString p = QStringLiteral("p");
    cloud::WriteBatch batch = ws.db->batch();
    // Writes meta_000 to meta_204, five more than one load reads. The padding to three digits
    // makes the text order of the ids match their number order.
    for (int i = 0; i < 205; ++i)
        batch.set(ws.fb->campaigns(p).doc(QStringLiteral("meta_%1").arg(i, 3, 10, QLatin1Char('0'))),
                  {{QStringLiteral("name"), QStringLiteral("C%1").arg(i)}, {QStringLiteral("platform"), QStringLiteral("meta")}});
    // A second write to the same document in the same batch, and the later one counts. Its budget
    // is text where a number belongs, so this campaign cannot be read.
    batch.set(ws.fb->campaigns(p).doc(QStringLiteral("meta_000")), {{QStringLiteral("budgetAmount"), QStringLiteral("lots")}});
    batch.commitNow();
    const QList<Campaign> campaigns = await(runs.loadCampaigns(p));
    QCOMPARE(campaigns.size(), 199); // 200 read, the mistyped one skipped
    // The load covers 000 to 199 and drops 000, so the list starts at 001; a skipped document is
    // not made up for by reading number 200. The id loses its platform prefix but keeps its zeros.
    QCOMPARE(campaigns.first().apiId(), QStringLiteral("001"));

    // The prefix tiktok differs from the parent's meta on purpose: the id must come out as 5
    // whichever platform name stands before the underscore.
    ws.fb->adGroups(p, QStringLiteral("meta_001")).doc(QStringLiteral("tiktok_5")).setNow({{QStringLiteral("name"), QStringLiteral("Set")}});
    const QList<AdGroup> groups = await(runs.loadAdGroups(p, QStringLiteral("meta_001")));
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].apiId(), QStringLiteral("5"));
}

// Runs with a core application and no GUI, which still supplies the event loop that the QTRY waits
// and the worker delivery need. The moc include below has to follow the class, since Q_OBJECT is
// used in a source file.
QTEST_GUILESS_MAIN(TestAgentServices)
#include "test_agent_services.moc"
