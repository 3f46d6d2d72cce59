/*
 * Drives the chat controller through whole sends, from prompt to stored reply, with the network
 * call replaced by a scripted agent. A send first writes the user's message through the chat
 * service and then calls the agent, which here plays a turn into the same test database, throws,
 * or waits at a gate. The tests then compare what the controller reports (sending, error, usage
 * limit, change signals) with what reached the database. Several tests keep the send's task in a
 * local, act while it is in flight, and await it last. Two further tests cover account scope and
 * model choice without a workspace.
 */
#include "tests/features/agent/agent_test_support.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/ai_service.h"
#include "src/features/agent/services/chat_service.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Map = QVariantMap;
using List = QVariantList;

namespace {
// A bare signal that a coroutine can wait on. An emission is not remembered, so a test must emit
// only once the call it wants to release is already waiting.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// The agent as the tests script it: plays a turn into the workspace through the fixture, fails
// with a given error, or waits at a gate.
class ScriptedAi : public AiService {
public:
    // Turn writes a full reply to the database, Fail throws a server error, Throw a plain runtime
    // error. Hold waits for the gate and then succeeds without writing a reply, so a held send
    // leaves just the user's message behind.
    enum class Mode { Turn, Fail, Throw, Hold };

    explicit ScriptedAi(cloud::Firestore &db) : m_db(db) {}

    // Read anew on each call, so a test can change the agent's behaviour between two sends of one
    // controller.
    Mode mode = Mode::Turn;
    QString failCode;
    QString failMessage;
    Gate gate;
    // Filled before the mode is looked at, so calls that fail or hang are counted as well. An
    // empty list proves that the agent was not reached.
    QList<AiCompletionRequest> requests;
    // Null until a Turn call starts. It stays alive after the call returns, because fullTurn still
    // needs it to find the reply's id and to change the action's lifecycle.
    std::unique_ptr<AgentTurnFixture> turn;
    QString actionId;

    // The request is taken by value, so the copy lives in the coroutine's frame and stays valid
    // across the suspensions below.
    QCoro::Task<QString> complete(AiCompletionRequest request) override
    {
        requests << request;
        switch (mode) {
        case Mode::Fail:
            throw ServerFunctionError(failCode, failMessage);
        case Mode::Throw:
            throw std::runtime_error("connection reset");
        case Mode::Hold:
            co_await qCoro(&gate, &Gate::opened);
            co_return QStringLiteral("held");
        case Mode::Turn:
            break;
        }
        co_return co_await playTurn(request);
    }

private:
    QCoro::Task<QString> playTurn(AiCompletionRequest request)
    {
        // Writes into the database that the test's services read, so the reply reaches the test
        // through the listeners and not through this call's return value.
        turn = std::make_unique<AgentTurnFixture>(m_db, request.projectId, request.chatId);
        turn->startTurn();
        // Suspending hands control back to the event loop, so listeners can deliver this stage as
        // its own snapshot while the send is still in flight. Without the pauses the stages could
        // run together.
        co_await QCoro::sleepFor(40ms);
        turn->addEvent(QStringLiteral("Reading Meta campaigns"), QStringLiteral("running"), 1, QStringLiteral("meta"));
        // The text stops in the middle of a visual marker on purpose. fullTurn expects the
        // streaming text to be "Spend rose 12%", with the unfinished marker and the space before
        // it cut off.
        turn->streamText(QStringLiteral("Spend rose 12% [[visual:spend_tr"), 400, 60);
        co_await QCoro::sleepFor(40ms);
        turn->addEvent(QStringLiteral("Drafting a budget change"), QStringLiteral("ok"), 2, QStringLiteral("meta"), QStringLiteral("draft"));
        // Two parameters with different fates: budgetAmount must come out as an editable field,
        // while accountId must come out as the action's selected account.
        actionId = turn->addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                   {{QStringLiteral("budgetAmount"), 80}, {QStringLiteral("accountId"), QStringLiteral("act_1")}}, 1000);
        turn->addResearch(QStringLiteral("meta"), QStringLiteral("interests"),
                          List{Map{{QStringLiteral("id"), QStringLiteral("6003")}, {QStringLiteral("name"), QStringLiteral("Trail running")},
                                   {QStringLiteral("audienceSizeLower"), 1200000}, {QStringLiteral("audienceSizeUpper"), 1500000}}});
        co_await QCoro::sleepFor(40ms);
        // The finished text holds the complete marker, and its name equals the id of the visual
        // passed along. That match is what lets the layout put the chart between the two
        // sentences.
        turn->finish(QStringLiteral("awaiting_approval"), QStringLiteral("Spend rose 12%. [[visual:spend_trend]] I propose a higher budget."),
                     {{QStringLiteral("id"), QStringLiteral("spend_trend")}, {QStringLiteral("format"), QStringLiteral("trend")},
                      {QStringLiteral("title"), QStringLiteral("Spend")}});
        // Differs from the stored content, which still has the marker and the second sentence. The
        // test checks the stored one.
        co_return QStringLiteral("Spend rose 12%.");
    }

    cloud::Firestore &m_db;
};

// A chat service whose message write fails.
class FailingWrites : public ChatService {
public:
    using ChatService::ChatService;
    // The co_return after the throw is never reached but makes this function a coroutine. The
    // error is therefore kept in the task and surfaces when it is awaited, instead of leaving the
    // call directly.
    QCoro::Task<Message> addMessage(QString, QString, QString) override
    {
        throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("disk full"));
        co_return Message{};
    }
};

// Filled by position, so the values must follow the field order of SendRequest. The project is
// fixed to p1, which messageCount relies on, and no account scope is set; fullTurn adds one
// itself.
ChatController::SendRequest request(const QString &chatId, const QString &prompt)
{
    return {chatId, QStringLiteral("auto"), QStringLiteral("p1"), prompt, std::nullopt, std::nullopt};
}

// Reads the stored messages at once, without a listener. In the modes that write no reply, the
// result is the number of user messages that were written.
int messageCount(TestWorkspace &ws, const QString &chatId)
{
    return int(ws.fb->messages(QStringLiteral("p1"), chatId).getNow().size());
}

// Sets just the two fields the scope test looks at.
Integration account(const QString &id, AdPlatform platform = AdPlatform::meta)
{
    Integration i;
    i.accountId = id;
    i.platform = platform;
    return i;
}
} // namespace

// Qt Test runs each private slot as a test, except that failures_data supplies the rows for
// failures, paired by name. The tests build their own objects, so no state passes from one to the
// next.
class TestChatController : public QObject {
    Q_OBJECT
private slots:
    void fullTurn();
    void refusedPrompts();
    void failures_data();
    void failures();
    void usageRefusalHoldsUntilLifted();
    void failedMessageWriteDoesNotCallAgent();
    void stopTurn();
    void earlyStopOnlyStopsItsOwnTurn();
    void clearError();
    void destroyedMidFlight();
    void accountScope();
    void modelSelection();
};

// Follows one scoped prompt through three stages: the reply while it streams, the finished turn
// with its events, action and research, and the later decision on the action.
void TestChatController::fullTurn()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    AgentRunService runs(*ws.fb);
    ScriptedAi ai(*ws.db);
    ChatController controller(chats, ai);
    QSignalSpy changed(&controller, &ChatController::changed);

    QList<QList<Message>> snapshots;
    QList<bool> sendingAt; // whether the send was in flight when each snapshot arrived
    // Both lists grow in the same callback, so one index gives a snapshot and the sending state at
    // the moment it arrived. Asking the controller afterwards could not prove that the text came
    // during the send.
    auto sub = chats.watchMessages(QStringLiteral("p1"), QStringLiteral("c1"),
                                   [&](const QList<Message> &m) { snapshots << m; sendingAt << controller.sending(); }, {});

    // The surrounding spaces check trimming: both the stored message and the agent's request must
    // read "How is Meta doing?".
    ChatController::SendRequest req = request(QStringLiteral("c1"), QStringLiteral("  How is Meta doing?  "));
    req.scopeAccountId = QStringLiteral("act_1");
    req.scopePlatform = QStringLiteral("meta");
    // The send runs up to its first suspension inside this call, so the sending state and the
    // first change signal are there before the event loop turns. The task is kept and awaited
    // further down.
    QCoro::Task<bool> sending = controller.send(req);
    QVERIFY(controller.sending());
    QCOMPARE(changed.count(), 1);

    // The live turn: the reply streams while the send is still in flight.
    auto liveSeen = [&] {
        // Searches the whole history and not just the newest snapshot, because the streaming stage
        // may already have been replaced by the time the condition is polled.
        for (qsizetype i = 0; i < snapshots.size(); ++i) {
            const QList<Message> &s = snapshots[i];
            // The running message can exist before it has usage figures, so liveUsage is tested
            // before it is read. The value 60 is the one given to streamText and singles out that
            // stage.
            if (s.size() == 2 && s[1].status == MessageStatus::running && s[1].liveUsage && s[1].liveUsage->outputTokens == 60)
                return s[1].streamingText() == QLatin1String("Spend rose 12%") && sendingAt[i];
        }
        return false;
    };
    QTRY_VERIFY(liveSeen());
    QCOMPARE(snapshots.last()[0].content, QStringLiteral("How is Meta doing?"));
    QCOMPARE(snapshots.last()[0].role, MessageRole::user);

    // The fixture pointer is set by now: the live snapshot just seen can only come from a turn
    // that has started.
    const QString replyId = ai.turn->messageId();
    QList<AgentEvent> events;
    QList<AgentAction> actions;
    QList<AudienceResearchArtifact> research;
    // The three watchers are declared after the lists they write to. Locals are destroyed in
    // reverse order, so the watchers go first and no callback is left with a dead list.
    auto e = runs.watchEvents(QStringLiteral("p1"), QStringLiteral("c1"), replyId, [&](const QList<AgentEvent> &v) { events = v; }, {});
    auto a = runs.watchActions(QStringLiteral("p1"), QStringLiteral("c1"), replyId, [&](const QList<AgentAction> &v) { actions = v; }, {});
    auto r = runs.watchResearch(QStringLiteral("p1"), QStringLiteral("c1"), replyId,
                                [&](const QList<AudienceResearchArtifact> &v) { research = v; }, {});

    // Runs the event loop until the send has finished. The task is moved in because this is its
    // one consumer.
    QVERIFY(agent_test::run(std::move(sending)));
    QVERIFY(!controller.sending());
    QVERIFY(controller.error().isEmpty());
    // One signal for the start and one for the end. The streamed stages reach the screen through
    // the message listener and cause no signal here.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ai.requests.size(), 1);
    QCOMPARE(ai.requests[0].prompt, QStringLiteral("How is Meta doing?"));
    QCOMPARE(ai.requests[0].scopeAccountId, std::optional<QString>(QStringLiteral("act_1")));

    // Polled, since a listener may deliver its last update after the send itself is done.
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events[0].label, QStringLiteral("Reading Meta campaigns"));
    QCOMPARE(events[1].durationLabel(), QStringLiteral("1.2s"));
    QTRY_COMPARE(actions.size(), 1);
    QCOMPARE(actions[0].lifecycle, ActionLifecycle::awaitingApproval);
    QCOMPARE(actions[0].editableFields(), QStringList{QStringLiteral("budgetAmount")});
    QCOMPARE(actions[0].currencySymbol(), QStringLiteral("€"));
    QCOMPARE(actions[0].selectedAccountId, std::optional<QString>(QStringLiteral("act_1")));
    QTRY_COMPARE(research.size(), 1);
    // The bounds 1200000 and 1500000 are shortened to millions with one decimal.
    QCOMPARE(research[0].results[0].metricLabel(), QStringLiteral("1.2M–1.5M"));

    QTRY_VERIFY(snapshots.last()[1].status == MessageStatus::awaitingApproval);
    const Message reply = snapshots.last()[1];
    QCOMPARE(reply.latestResearchId, std::optional<QString>(research[0].id));
    QCOMPARE(reply.usage->inputTokens, 1200);
    QCOMPARE(reply.usage->durationMs, std::optional<qint64>(9100));
    const VisualLayout layout = VisualLayout::of(reply.content, reply.visuals);
    QCOMPARE(layout.blocks.size(), 3);
    QCOMPARE(std::get<AgentVisual>(layout.blocks[1]).title(), std::optional<QString>(QStringLiteral("Spend")));
    QVERIFY(layout.unplaced.isEmpty());

    // The decision comes back only through the action's lifecycle.
    ai.turn->setActionLifecycle(ai.actionId, QStringLiteral("completed"));
    // Arrives through the watcher opened during the turn, which must therefore go on working after
    // the send has ended.
    QTRY_COMPARE(actions[0].lifecycle, ActionLifecycle::completed);
    QVERIFY(!actions[0].isOpen());
    QVERIFY(actions[0].decidedAtMs > 0);
}

// A refused send must leave no trace: no signal, no stored message and no agent call.
void TestChatController::refusedPrompts()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ai.mode = ScriptedAi::Mode::Hold;
    ChatController controller(chats, ai);
    QSignalSpy changed(&controller, &ChatController::changed);

    // Three spaces trim to an empty prompt, which is turned down before the sending state is ever
    // set.
    QVERIFY(!agent_test::run(controller.send(request(QStringLiteral("c1"), QStringLiteral("   ")))));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(messageCount(ws, QStringLiteral("c1")), 0);

    // Stays in flight until the gate opens, which leaves time to try a second send.
    QCoro::Task<bool> first = controller.send(request(QStringLiteral("c1"), QStringLiteral("first")));
    QVERIFY(controller.sending());
    // Another send, in any chat, while one is in flight.
    QVERIFY(!agent_test::run(controller.send(request(QStringLiteral("c2"), QStringLiteral("second")))));
    QCOMPARE(messageCount(ws, QStringLiteral("c2")), 0);
    QCOMPARE(ai.requests.size(), 1);
    emit ai.gate.opened();
    QVERIFY(agent_test::run(std::move(first)));
    // Just the user's message, since the held agent finishes without writing a reply.
    QCOMPARE(messageCount(ws, QStringLiteral("c1")), 1);
}

// The first three columns say what the agent throws, the rest what the controller must report. In
// each row exactly one of error and usageLimit has text, because a usage refusal is kept apart
// from ordinary errors.
void TestChatController::failures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("usageLimit");
    const int fail = int(ScriptedAi::Mode::Fail);
    // After a time-out the turn may still be running on the server, so the send counts as sent,
    // yet the user is told that it was not confirmed. This is the one row where sent is true.
    QTest::newRow("time-out counts as sent") << fail << "deadline-exceeded" << "deadline" << true
                                             << ChatController::notConfirmedSentence() << "";
    // The code resource-exhausted is what turns a failure into a usage limit. The server's wording
    // is used after trimming.
    QTest::newRow("usage refusal") << fail << "resource-exhausted" << "  Daily limit reached.  " << false << "" << "Daily limit reached.";
    QTest::newRow("usage refusal without message") << fail << "resource-exhausted" << "" << false << ""
                                                   << "You've used your message allowance for now.";
    QTest::newRow("other failure") << fail << "permission-denied" << "Not a member." << false << "Not a member." << "";
    // A message of blanks counts as no message, so the general sentence takes its place.
    QTest::newRow("other failure without message") << fail << "internal" << " " << false
                                                   << "Something went wrong sending your message." << "";
    // The second line looks like a stack frame, which makes the whole message unfit for display,
    // its first line included.
    QTest::newRow("stack text stays in the log") << fail << "internal" << "TypeError: x is undefined\n    at run (agent.js:12:3)"
                                                 << false << "Something went wrong sending your message." << "";
    QTest::newRow("usage refusal with stack") << fail << "resource-exhausted" << "Quota\n    at check (usage.js:4)" << false
                                              << "" << "You've used your message allowance for now.";
    // Code and message are ignored in this mode. The exception's own text, "connection reset",
    // must not reach the user.
    QTest::newRow("not a server failure") << int(ScriptedAi::Mode::Throw) << "" << "" << false
                                          << "Failed to send message. Please try again." << "";
}

void TestChatController::failures()
{
    QFETCH(int, mode);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, sent);
    QFETCH(QString, error);
    QFETCH(QString, usageLimit);
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    // The column holds an int, so the enum needs no registration with Qt's type system; here it is
    // turned back.
    ai.mode = ScriptedAi::Mode(mode);
    ai.failCode = code;
    ai.failMessage = message;
    ChatController controller(chats, ai);
    QSignalSpy changed(&controller, &ChatController::changed);

    // sendPrompt tells "sent" and "written" apart, where send gives a single bool. Here the
    // message is stored although the agent's call failed.
    const ChatController::SendResult result =
        agent_test::run(controller.sendPrompt(request(QStringLiteral("c1"), QStringLiteral("Hi"))));
    QCOMPARE(result.sent, sent);
    QVERIFY(result.written); // a retry would repeat the prompt, so the screen keeps it cleared
    QVERIFY(!controller.sending());
    QCOMPARE(controller.error(), error);
    // Turns "no limit" into an empty string, so that it can be compared with the empty column.
    QCOMPARE(controller.usageLimitMessage().value_or(QString()), usageLimit);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(messageCount(ws, QStringLiteral("c1")), 1); // the user's message stays written
}

// A usage refusal blocks further sends until it is cleared or the signed-in account changes. The
// controller is given the auth object here so that it can notice the latter.
void TestChatController::usageRefusalHoldsUntilLifted()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ai.mode = ScriptedAi::Mode::Fail;
    ai.failCode = QStringLiteral("resource-exhausted");
    ChatController controller(chats, ai, ws.auth.get());
    QSignalSpy changed(&controller, &ChatController::changed);

    QVERIFY(!agent_test::run(controller.send(request(QStringLiteral("c1"), QStringLiteral("one")))));
    QVERIFY(controller.usageLimitMessage());
    ai.mode = ScriptedAi::Mode::Turn;
    // The agent would answer now, but the stored refusal stops the send first. The message count
    // stays at 1 and the agent sees no second request.
    QVERIFY(!agent_test::run(controller.send(request(QStringLiteral("c1"), QStringLiteral("two")))));
    QCOMPARE(messageCount(ws, QStringLiteral("c1")), 1);
    QCOMPARE(ai.requests.size(), 1);

    // Lifted explicitly (the allowance reset) ...
    changed.clear();
    controller.clearUsageLimit();
    QVERIFY(!controller.usageLimitMessage());
    QCOMPARE(changed.count(), 1);
    // Clearing when there is nothing to clear must not notify.
    controller.clearUsageLimit();
    QCOMPARE(changed.count(), 1);

    // ... and never outliving the account that got it.
    ai.mode = ScriptedAi::Mode::Fail;
    QVERIFY(!agent_test::run(controller.send(request(QStringLiteral("c1"), QStringLiteral("three")))));
    QVERIFY(controller.usageLimitMessage());
    // Emitted by hand, and checked on the next line without running the event loop, so the refusal
    // has to be dropped directly in the signal's handler.
    emit ws.auth->authStateChanged();
    QVERIFY(!controller.usageLimitMessage());
    ai.mode = ScriptedAi::Mode::Turn;
    QVERIFY(agent_test::run(controller.send(request(QStringLiteral("c1"), QStringLiteral("four")))));
}

// The order matters: the message is stored before the agent is called, so a failed write ends the
// send with no request made. The storage error's own text, "disk full", is not shown to the user.
void TestChatController::failedMessageWriteDoesNotCallAgent()
{
    TestWorkspace ws;
    FailingWrites chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ChatController controller(chats, ai);
    const ChatController::SendResult result =
        agent_test::run(controller.sendPrompt(request(QStringLiteral("c1"), QStringLiteral("Hi"))));
    QVERIFY(!result.sent);
    QVERIFY(!result.written); // nothing was written: the screen may put the prompt back
    QCOMPARE(controller.error(), QStringLiteral("Failed to send message. Please try again."));
    QVERIFY(ai.requests.isEmpty());
    QVERIFY(!controller.sending());
}

// The fixture starts the turn here, without a send, which shows that a stop with a known message
// id does not depend on the controller sending.
void TestChatController::stopTurn()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ChatController controller(chats, ai);
    AgentTurnFixture turn(*ws.db, QStringLiteral("p1"), QStringLiteral("c1"));
    turn.startTurn();
    QSignalSpy changed(&controller, &ChatController::changed);
    controller.stopTurn(QStringLiteral("p1"), QStringLiteral("c1"), turn.messageId());
    // stopTurn hands back nothing to wait for, so the stored flag is polled until the write has
    // landed.
    QTRY_VERIFY(Message::fromDoc(turn.message().getNow()).cancelRequested);
    QCOMPARE(changed.count(), 0);
    // A failed request is only logged.
    controller.stopTurn(QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("bad/id"));
    QCOMPARE(changed.count(), 0);
}

// A stop pressed before the reply's id is known belongs to the send in flight. It must reach that
// turn once its message appears, or lapse when the send ends.
void TestChatController::earlyStopOnlyStopsItsOwnTurn()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ai.mode = ScriptedAi::Mode::Hold;
    ChatController controller(chats, ai);

    // Stop before the agent's message exists: held for this send, sent once the message shows.
    QCoro::Task<bool> first = controller.send(request(QStringLiteral("c1"), QStringLiteral("first")));
    // An empty id means that the message has not shown up yet, so the controller can only remember
    // the wish.
    controller.stopTurn(QStringLiteral("p1"), QStringLiteral("c1"), QString());
    QVERIFY(controller.hasPendingStop());
    AgentTurnFixture turn1(*ws.db, QStringLiteral("p1"), QStringLiteral("c1"));
    turn1.startTurn();
    // This call tells the controller the id it lacked, and the remembered stop goes out with it.
    controller.noteRunningMessage(QStringLiteral("p1"), QStringLiteral("c1"), turn1.messageId());
    QTRY_VERIFY(Message::fromDoc(turn1.message().getNow()).cancelRequested);
    emit ai.gate.opened();
    QVERIFY(agent_test::run(std::move(first)));

    // Stop pressed early in a turn that ends before its message appears ...
    QCoro::Task<bool> second = controller.send(request(QStringLiteral("c1"), QStringLiteral("second")));
    // No running message is reported during this send, so its end has to discard the stop.
    controller.stopTurn(QStringLiteral("p1"), QStringLiteral("c1"), QString());
    emit ai.gate.opened();
    QVERIFY(agent_test::run(std::move(second)));
    QVERIFY(!controller.hasPendingStop());

    // ... never reaches the next turn.
    QCoro::Task<bool> third = controller.send(request(QStringLiteral("c1"), QStringLiteral("third")));
    AgentTurnFixture turn3(*ws.db, QStringLiteral("p1"), QStringLiteral("c1"));
    turn3.startTurn();
    controller.noteRunningMessage(QStringLiteral("p1"), QStringLiteral("c1"), turn3.messageId());
    // Gives a stop sent by mistake time to arrive; checking at once could pass too early.
    QTest::qWait(20);
    QVERIFY(!Message::fromDoc(turn3.message().getNow()).cancelRequested);
    emit ai.gate.opened();
    QVERIFY(agent_test::run(std::move(third)));

    // A stop without a message id for a chat that is not sending is ignored.
    controller.stopTurn(QStringLiteral("p1"), QStringLiteral("c9"), QString());
    QVERIFY(!controller.hasPendingStop());
}

// Clearing notifies just when there was an error. The spy is emptied after the failed send, so the
// final count covers the clearing alone.
void TestChatController::clearError()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ai.mode = ScriptedAi::Mode::Throw;
    ChatController controller(chats, ai);
    QSignalSpy changed(&controller, &ChatController::changed);
    controller.clearError();
    QCOMPARE(changed.count(), 0);
    QVERIFY(!agent_test::run(controller.send(request(QStringLiteral("c1"), QStringLiteral("Hi")))));
    changed.clear();
    controller.clearError();
    QVERIFY(controller.error().isEmpty());
    QCOMPARE(changed.count(), 1);
}

// The controller is deleted while its send waits at the gate. The gate belongs to the agent, so
// the coroutine can still be resumed and must finish without using the deleted object.
void TestChatController::destroyedMidFlight()
{
    TestWorkspace ws;
    ChatService chats(*ws.fb);
    ScriptedAi ai(*ws.db);
    ai.mode = ScriptedAi::Mode::Hold;
    auto *controller = new ChatController(chats, ai);
    int notified = 0;
    connect(controller, &ChatController::changed, this, [&notified] { ++notified; });
    QCoro::Task<bool> task = controller->send(request(QStringLiteral("c1"), QStringLiteral("Hi")));
    QCOMPARE(notified, 1);
    delete controller;
    emit ai.gate.opened();
    QVERIFY(agent_test::run(std::move(task))); // the turn counted as sent; nothing touched the dead controller
    // Only the signal from the start was seen; the one that normally marks the end has no sender
    // any more.
    QCOMPARE(notified, 1);
}

// The chosen account belongs to one project: binding the same project again keeps it, and binding
// another drops it and notifies.
void TestChatController::accountScope()
{
    AccountScopeController scope;
    QSignalSpy changed(&scope, &AccountScopeController::changed);
    scope.select(std::nullopt);
    QCOMPARE(changed.count(), 0);
    scope.bindProject(QStringLiteral("p1"));
    QCOMPARE(changed.count(), 0);
    scope.select(account(QStringLiteral("act_1")));
    scope.select(account(QStringLiteral("act_1"), AdPlatform::google)); // compared by account id alone
    QCOMPARE(changed.count(), 1);
    // Still the first platform, because the second select had the same account id and was ignored
    // as a whole.
    QCOMPARE(scope.scopePlatform(), std::optional<QString>(QStringLiteral("meta")));
    QCOMPARE(scope.scopeAccountId(), std::optional<QString>(QStringLiteral("act_1")));
    scope.bindProject(QStringLiteral("p1"));
    QVERIFY(scope.account());
    QCOMPARE(changed.count(), 1);
    scope.bindProject(QStringLiteral("p2"));
    QVERIFY(!scope.account());
    QVERIFY(!scope.scopePlatform());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(scope.projectId(), std::optional<QString>(QStringLiteral("p2")));
}

void TestChatController::modelSelection()
{
    ModelSelectionController models;
    QSignalSpy changed(&models, &ModelSelectionController::changed);
    QCOMPARE(models.model().id, QStringLiteral("auto"));
    // Choosing the entry that is already selected is no change and gives no signal, unlike the
    // third entry below.
    models.select(AiModel::values()[0]);
    QCOMPARE(changed.count(), 0);
    models.select(AiModel::values()[2]);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(models.model().id, QStringLiteral("claude-sonnet-5"));
}

// Provides an event loop without a GUI. The moc file has to be included after it because classes
// in this .cpp declare Q_OBJECT.
QTEST_GUILESS_MAIN(TestChatController)
#include "test_chat_controller.moc"
