/*
 * Tests the controller behind the list of chats against a fake service whose streams and calls the
 * test controls by hand. The controller opens a stream the first time something is asked for,
 * keeps the last data when the stream breaks, and reopens it after a growing delay. Deletes are
 * hidden at once but reach the server only after an undo window, which disposing or destroying the
 * controller cuts short. The tests shorten both times to milliseconds and look at the calls the
 * fake recorded and at the number of change signals.
 */
#include "tests/features/agent/agent_test_support.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/controllers/chat_rail_controller.h"
#include "src/features/agent/services/chat_service.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Releases the calls that are waiting when it is emitted; a later call waits for the next
// emission.
class RailGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A chat service whose streams and calls the test drives by hand.
class FakeChats : public ChatService {
public:
    using ChatService::ChatService;

    // One subscription of the controller. Its handlers are kept so that the test can play the
    // server's part, and active turns false when the controller cancels.
    template <typename T>
    struct Stream {
        Handler<T> onData;
        ErrorHandler onError;
        bool active = true;
    };
    // Holds the subscriptions of a project in the order they were opened, cancelled ones included.
    // The size therefore tells how often the controller subscribed.
    QHash<QString, QList<std::shared_ptr<Stream<QList<Chat>>>>> chatStreams;
    // Keyed by the chat's id alone, so tests must not use one id in two projects.
    QHash<QString, QList<std::shared_ptr<Stream<ChatActivity>>>> activityStreams;

    QStringList deletes;      // "project/chat"
    // Looked at after the gate, so together with holdDelete the failure arrives only when the gate
    // opens.
    bool failDelete = false;
    bool holdDelete = false;
    RailGate deleteGate;
    // Counts calls as they start, whether they later succeed, fail or hang.
    int scans = 0;
    bool failScan = false;
    bool holdScan = false;
    RailGate scanGate;
    QStringList scanResult;
    QStringList marks;        // "chat/message/user"
    QStringList renames;
    QStringList pins;

    // The stream is shared by the list and the cancelling lambda, so the test can still inspect it
    // after the controller has let go of its registration.
    cloud::ListenerRegistration watchChats(const QString &projectId, Handler<QList<Chat>> onData, ErrorHandler onError) override
    {
        auto s = std::make_shared<Stream<QList<Chat>>>(Stream<QList<Chat>>{std::move(onData), std::move(onError)});
        chatStreams[projectId] << s;
        return cloud::ListenerRegistration([s] { s->active = false; });
    }
    cloud::ListenerRegistration watchActivity(const QString &, const QString &chatId, Handler<ChatActivity> onData,
                                              ErrorHandler onError) override
    {
        auto s = std::make_shared<Stream<ChatActivity>>(Stream<ChatActivity>{std::move(onData), std::move(onError)});
        activityStreams[chatId] << s;
        return cloud::ListenerRegistration([s] { s->active = false; });
    }

    // Calls the handler directly on the newest stream, so the controller has taken in the data by
    // the time this returns.
    void deliver(const QString &projectId, const QList<Chat> &chats) { live(chatStreams[projectId])->onData(chats); }
    // Reports the error but leaves active alone. When a test later finds the stream inactive, it
    // was the controller that cancelled it.
    void failChats(const QString &projectId) { live(chatStreams[projectId])->onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("stream broke"))); }
    void deliverActivity(const QString &chatId, const ChatActivity &a) { live(activityStreams[chatId])->onData(a); }
    void failActivity(const QString &chatId) { live(activityStreams[chatId])->onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("stream broke"))); }
    // Uses value and not the index operator, which could not be called in a const method and would
    // add an entry for an unknown chat. A chat never watched counts as not open.
    bool activityOpen(const QString &chatId) const
    {
        const auto list = activityStreams.value(chatId);
        return !list.isEmpty() && list.last()->active;
    }

    // Recorded before the wait and the failure, so the list shows attempts and not successes. With
    // no hold set, the call finishes without suspending.
    QCoro::Task<> deleteChat(QString projectId, QString chatId) override
    {
        deletes << projectId + QLatin1Char('/') + chatId;
        if (holdDelete)
            co_await qCoro(&deleteGate, &RailGate::opened);
        if (failDelete)
            throw ServerFunctionError(QStringLiteral("permission-denied"), QStringLiteral("Only members can delete."));
    }
    QCoro::Task<QStringList> scanPlatforms(QString, QString) override
    {
        ++scans;
        if (holdScan)
            co_await qCoro(&scanGate, &RailGate::opened);
        if (failScan)
            throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("offline"));
        QStringList result = scanResult; // GCC 12 would move from the member itself
        co_return result;
    }
    // The mark is recorded as soon as the method is called, so tests can check it without running
    // the event loop. An empty message id gives two slashes in a row, as in "c1//u1".
    QCoro::Task<> markRead(QString, QString chatId, QString messageId, QString userId) override
    {
        marks << chatId + QLatin1Char('/') + messageId + QLatin1Char('/') + userId;
        co_return;
    }
    QCoro::Task<> renameChat(QString, QString chatId, QString title) override
    {
        renames << chatId + QLatin1Char('=') + title;
        co_return;
    }
    // Writes the chat, then a plus for pinning or a minus for unpinning, then the user.
    QCoro::Task<> setPinned(QString, QString chatId, bool pinned, QString userId) override
    {
        pins << chatId + (pinned ? QStringLiteral("+") : QStringLiteral("-")) + userId;
        co_return;
    }

private:
    // Only the newest stream can deliver. In debug builds the assertion stops a test that would
    // send data over a stream the controller has not opened or has already cancelled.
    template <typename S>
    static std::shared_ptr<S> live(const QList<std::shared_ptr<S>> &list)
    {
        Q_ASSERT(!list.isEmpty() && list.last()->active);
        return list.last();
    }
};

// The first value stands in for the one-second unit of the retry delays, the second is the undo
// window. A third retry thus waits 4 ms instead of 4 s.
const ChatRailController::Timing kFast{1ms, 40ms};

Chat chat(const QString &id, const QString &title = QStringLiteral("Chat"))
{
    Chat c;
    c.id = id;
    c.title = title;
    return c;
}

// A list that has not arrived and an empty list both give no ids, so tests that care about the
// difference check the optional itself.
QStringList ids(const std::optional<QList<Chat>> &chats)
{
    QStringList out;
    for (const Chat &c : chats.value_or(QList<Chat>{}))
        out << c.id;
    return out;
}

// A completed assistant message, which is what the controller can count as unread or mark as read.
ChatActivity finishedReply(const QString &messageId)
{
    return {messageId, MessageRole::assistant, MessageStatus::complete};
}
} // namespace

// A test that has to reach the end of a window or delay uses a short timing; one that must not
// reach it uses a long one.
class TestChatRailController : public QObject {
    Q_OBJECT
private slots:
    void streamsOpenLazilyOnce();
    void retryDelays();
    void reopenBacksOff();
    void activityStreamReopens();
    void undoableDelete();
    void failedDeleteShowsChatAgain();
    void secondScheduleRestartsWindow();
    void disposeCarriesOutPendingDeletes();
    void destructionMidFlight();
    void readMarks();
    void platformScans();
    void renameAndPins();
    void groups();
};

void TestChatRailController::streamsOpenLazilyOnce()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    QSignalSpy changed(&rail, &ChatRailController::changed);
    // The first request opens the stream and has no list to return yet. The repeat must find that
    // stream and not open another.
    QVERIFY(!rail.chatsFor(QStringLiteral("p1")));
    QVERIFY(!rail.chatsFor(QStringLiteral("p1")));
    QCOMPARE(chats.chatStreams.value(QStringLiteral("p1")).size(), 1);
    chats.deliver(QStringLiteral("p1"), {chat(QStringLiteral("c2")), chat(QStringLiteral("c1"))});
    QCOMPARE(changed.count(), 1);
    // The order is the service's own, c2 before c1; the controller does not sort.
    QCOMPARE(ids(rail.chatsFor(QStringLiteral("p1"))), (QStringList{QStringLiteral("c2"), QStringLiteral("c1")}));
    QCOMPARE(chats.chatStreams.value(QStringLiteral("p1")).size(), 1);
    // Before anything is delivered the activity is an empty value, not an optional as for the chat
    // list.
    QVERIFY(rail.activityFor(QStringLiteral("p1"), QStringLiteral("c1")).isEmpty());
    rail.activityFor(QStringLiteral("p1"), QStringLiteral("c1"));
    QCOMPARE(chats.activityStreams.value(QStringLiteral("c1")).size(), 1);
}

// Attempts count from 1 and the delay doubles: 1, 2, 4, 8, 16 seconds. The sixth would be 32 and
// is capped at 30, as are later ones.
void TestChatRailController::retryDelays()
{
    const QList<int> expected{1, 2, 4, 8, 16, 30, 30, 30};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(ChatRailController::retryDelay(i + 1), std::chrono::milliseconds(expected[i] * 1000));
}

void TestChatRailController::reopenBacksOff()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    // Retry state is kept under one string per stream, here the kind and the project.
    const QString p = QStringLiteral("p1"), key = QStringLiteral("chats/p1");
    rail.chatsFor(p);
    chats.deliver(p, {chat(QStringLiteral("c1"))});

    const QList<int> expected{1, 2, 4, 8, 16, 30, 30};
    // In each round the open stream breaks, the delay is checked, and a new stream is opened. In
    // the third round (i = 2) the count is 3, the delay 4 ms, and the fourth stream opens at the
    // end.
    for (int i = 0; i < expected.size(); ++i) {
        chats.failChats(p);
        QCOMPARE(rail.retryCount(key), i + 1);
        QCOMPARE(rail.pendingRetry(key), std::optional<std::chrono::milliseconds>(expected[i]));
        // While waiting, the last list stays and nothing resubscribes.
        QCOMPARE(ids(rail.chatsFor(p)), QStringList{QStringLiteral("c1")});
        QCOMPARE(chats.chatStreams.value(p).size(), i + 1);
        // The controller has to cancel the broken subscription itself, as the fake does not.
        QVERIFY(!chats.chatStreams.value(p).last()->active);
        // The end of the delay only permits a new stream. The next chatsFor call is what opens it.
        QTRY_VERIFY(!rail.pendingRetry(key));
        rail.chatsFor(p);
        QCOMPARE(chats.chatStreams.value(p).size(), i + 2);
    }
    // One list on the reopened stream resets the schedule.
    chats.deliver(p, {chat(QStringLiteral("c1")), chat(QStringLiteral("c0"))});
    QCOMPARE(rail.retryCount(key), 0);
    chats.failChats(p);
    // Back to the first delay of 1 ms instead of the 30 ms reached before, since the successful
    // delivery set the count to zero.
    QCOMPARE(rail.pendingRetry(key), std::optional<std::chrono::milliseconds>(1));
}

void TestChatRailController::activityStreamReopens()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    const QString c = QStringLiteral("c1");
    rail.activityFor(QStringLiteral("p1"), c);
    chats.deliverActivity(c, finishedReply(QStringLiteral("m1")));
    chats.failActivity(c);
    QCOMPARE(rail.pendingRetry(QStringLiteral("activity/c1")), std::optional<std::chrono::milliseconds>(1));
    // The last known activity outlives the broken stream, so a chat's state does not vanish during
    // the delay.
    QCOMPARE(rail.activityFor(QStringLiteral("p1"), c).messageId, std::optional<QString>(QStringLiteral("m1")));
    // Created after the delivery and the failure, so the single signal it counts comes from the
    // end of the delay.
    QSignalSpy changed(&rail, &ChatRailController::changed);
    QTRY_COMPARE(changed.count(), 1); // the reopen asks the rail to look again
    rail.activityFor(QStringLiteral("p1"), c);
    QCOMPARE(chats.activityStreams.value(c).size(), 2);
    QVERIFY(chats.activityOpen(c));
}

// Takes one chat through schedule and undo, then through a schedule that runs out. The chat is
// hidden from the start, while the server is called only at the end of the window.
void TestChatRailController::undoableDelete()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    const QString p = QStringLiteral("p1");
    rail.chatsFor(p);
    chats.deliver(p, {chat(QStringLiteral("c2")), chat(QStringLiteral("c1"))});
    // Opened only so that the test can see it closed once the chat is deleted.
    rail.activityFor(p, QStringLiteral("c1"));
    int failures = 0;
    auto onFailure = [&failures](const QString &) { ++failures; };

    QSignalSpy changed(&rail, &ChatRailController::changed);
    rail.scheduleDelete(p, chat(QStringLiteral("c1")), onFailure);
    QCOMPARE(changed.count(), 1);
    QVERIFY(rail.isDeleting(QStringLiteral("c1")));
    QCOMPARE(ids(rail.chatsFor(p)), QStringList{QStringLiteral("c2")});
    rail.undoDelete(QStringLiteral("c1"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ids(rail.chatsFor(p)), (QStringList{QStringLiteral("c2"), QStringLiteral("c1")}));
    // Twice the 40 ms window: had undo left the timer running, the delete would have been recorded
    // by now.
    QTest::qWait(80);
    QVERIFY(chats.deletes.isEmpty());

    rail.scheduleDelete(p, chat(QStringLiteral("c1")), onFailure);
    QTRY_COMPARE(chats.deletes, QStringList{QStringLiteral("p1/c1")});
    // No longer pending, yet still filtered from the list below, so the controller must remember
    // deleted chats separately from those that can be undone.
    QVERIFY(!rail.isDeleting(QStringLiteral("c1")));
    QCOMPARE(ids(rail.chatsFor(p)), QStringList{QStringLiteral("c2")});
    QVERIFY(!chats.activityOpen(QStringLiteral("c1")));
    QCOMPARE(failures, 0);
    // The chat stays gone also when the stream still lists it.
    chats.deliver(p, {chat(QStringLiteral("c2")), chat(QStringLiteral("c1"))});
    QCOMPARE(ids(rail.chatsFor(p)), QStringList{QStringLiteral("c2")});
}

// Hiding is provisional until the server agrees. On failure the chat returns from the list already
// held, with no new delivery, and the caller's callback gets the error's text.
void TestChatRailController::failedDeleteShowsChatAgain()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    chats.failDelete = true;
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    const QString p = QStringLiteral("p1");
    rail.chatsFor(p);
    chats.deliver(p, {chat(QStringLiteral("c1"))});
    QStringList errors;
    rail.scheduleDelete(p, chat(QStringLiteral("c1")), [&errors](const QString &e) { errors << e; });
    QCOMPARE(ids(rail.chatsFor(p)), QStringList());
    QTRY_COMPARE(errors.size(), 1);
    // The callback receives the error code along with the message, unlike the chat controller's
    // error text, which holds the message alone.
    QCOMPARE(errors[0], QStringLiteral("[functions/permission-denied] Only members can delete."));
    QCOMPARE(ids(rail.chatsFor(p)), QStringList{QStringLiteral("c1")});
    QVERIFY(!rail.isDeleting(QStringLiteral("c1")));
}

void TestChatRailController::secondScheduleRestartsWindow()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    // A long window, so that the sleep below ends well inside it and the two possible end times
    // lie 200 ms apart.
    ChatRailController rail(chats, QStringLiteral("u1"), ChatRailController::Timing{1ms, 400ms});
    rail.scheduleDelete(QStringLiteral("p1"), chat(QStringLiteral("c1")), {});
    // Halfway through the first window, with no event handled meanwhile, so that window cannot
    // have ended however busy the machine is.
    QTest::qSleep(200);
    // Scheduling the same chat again must replace the running timer and not add a second one.
    rail.scheduleDelete(QStringLiteral("p1"), chat(QStringLiteral("c1")), {});
    QElapsedTimer second;
    second.start();
    QTRY_COMPARE(chats.deletes.size(), 1);
    // The first window would have ended 200 ms into the second; the delete came well after that,
    // at the second's end (a coarse timer may come up to 5% early).
    QVERIFY2(second.elapsed() >= 300, qPrintable(QString::number(second.elapsed())));
    // Leaves time for a leftover timer to cause a second delete.
    QTest::qWait(50);
    QCOMPARE(chats.deletes.size(), 1);
}

// After dispose the controller must be silent: pending deletes go out at once, streams and retries
// end, and later calls change nothing.
void TestChatRailController::disposeCarriesOutPendingDeletes()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    // With 10 s the window cannot run out during the test, so the recorded delete can only come
    // from dispose.
    ChatRailController rail(chats, QStringLiteral("u1"), ChatRailController::Timing{1ms, 10s});
    const QString p = QStringLiteral("p1");
    rail.chatsFor(p);
    chats.deliver(p, {chat(QStringLiteral("c1"))});
    rail.activityFor(p, QStringLiteral("c1"));
    chats.failChats(p); // a reopen is pending too
    QSignalSpy changed(&rail, &ChatRailController::changed);
    rail.scheduleDelete(p, chat(QStringLiteral("c1")), {});
    // Drops the signal from scheduling, so the count below covers dispose and what follows.
    changed.clear();

    rail.dispose();
    QCOMPARE(chats.deletes, QStringList{QStringLiteral("p1/c1")}); // at once, not after 10 s
    QVERIFY(!chats.activityOpen(QStringLiteral("c1")));
    QVERIFY(!rail.pendingRetry(QStringLiteral("chats/p1")));
    rail.setOpen(p, true);
    rail.toggleShowAll(p);
    // Would normally open a stream, but a disposed controller must not subscribe again.
    rail.chatsFor(QStringLiteral("p2"));
    QVERIFY(chats.chatStreams.value(QStringLiteral("p2")).isEmpty());
    // Longer than the 1 ms retry delay, so a retry timer still alive would have fired and
    // notified.
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);
    // A second dispose finds nothing pending and must not send the delete again.
    rail.dispose();
    QCOMPARE(chats.deletes.size(), 1);
}

// Deletes the controller while a scan and a delete wait on the service and another delete is still
// in its window. The coroutines resume afterwards and must not touch the controller or call its
// callbacks.
void TestChatRailController::destructionMidFlight()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    chats.holdScan = true;
    chats.holdDelete = true;
    chats.failDelete = true;
    int failures = 0;
    {
        auto *rail = new ChatRailController(chats, QStringLiteral("u1"), kFast);
        rail->platformsFor(QStringLiteral("p1"), chat(QStringLiteral("c1")));
        rail->scheduleDelete(QStringLiteral("p1"), chat(QStringLiteral("c2")), [&failures](const QString &) { ++failures; });
        QTRY_COMPARE(chats.deletes.size(), 1); // the server call is in flight
        // Still inside its undo window when the controller goes, so the destructor has to send it.
        rail->scheduleDelete(QStringLiteral("p1"), chat(QStringLiteral("c3")), {});
        delete rail; // never disposed: its pending delete is still carried out
    }
    QCOMPARE(chats.deletes, (QStringList{QStringLiteral("p1/c2"), QStringLiteral("p1/c3")}));
    // Both calls resume only now, after the controller is gone. The delete of c2 then fails, and
    // its callback must stay silent, as the count below checks.
    emit chats.scanGate.opened();
    emit chats.deleteGate.opened();
    QTest::qWait(10);
    QCOMPARE(failures, 0);
    QCOMPARE(chats.scans, 1);
}

// A read mark stores the id of the newest finished reply for a user. The controller also remembers
// what it has marked, so a repeat is dropped even though the chat object still holds the old
// value.
void TestChatRailController::readMarks()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    const QString p = QStringLiteral("p1");
    Chat c = chat(QStringLiteral("c1"));

    // No messages yet: an empty mark, once.
    rail.markRead(p, c);
    rail.markRead(p, c);
    QCOMPARE(chats.marks, QStringList{QStringLiteral("c1//u1")});

    // The test never asked for this chat's activity, so markRead itself must have opened the
    // stream that this delivery needs.
    chats.deliverActivity(QStringLiteral("c1"), finishedReply(QStringLiteral("m1")));
    QCOMPARE(rail.statusFor(p, c), ChatRailStatus::idle); // never opened with this reply
    // An empty entry still says that the user has opened the chat. That is what makes the finished
    // reply m1 count as unread rather than being ignored.
    c.readBy.insert(QStringLiteral("u1"), QString());
    QCOMPARE(rail.statusFor(p, c), ChatRailStatus::unread);
    rail.markRead(p, c);
    rail.markRead(p, c);
    QCOMPARE(chats.marks.size(), 2);
    QCOMPARE(chats.marks.last(), QStringLiteral("c1/m1/u1"));
    // The stored mark now names the newest reply, so nothing is unread.
    c.readBy.insert(QStringLiteral("u1"), QStringLiteral("m1"));
    QCOMPARE(rail.statusFor(p, c), ChatRailStatus::idle);

    // A running turn has no finished reply; a new finished one is marked again.
    chats.deliverActivity(QStringLiteral("c1"), {QStringLiteral("m2"), MessageRole::assistant, MessageStatus::running});
    QCOMPARE(rail.statusFor(p, c), ChatRailStatus::running);
    chats.deliverActivity(QStringLiteral("c1"), finishedReply(QStringLiteral("m2")));
    rail.markRead(p, c);
    QCOMPARE(chats.marks.last(), QStringLiteral("c1/m2/u1"));
    // One mark each for the empty state, m1 and m2; the repeats added none.
    QCOMPARE(chats.marks.size(), 3);

    // Without a user id there is nobody to store a mark or a pin for, so neither call may reach
    // the service.
    ChatRailController anonymous(chats, QString(), kFast);
    anonymous.markRead(p, c);
    agent_test::run(anonymous.setPinned(p, c, true));
    QCOMPARE(chats.marks.size(), 3);
    QVERIFY(chats.pins.isEmpty());
}

// A chat's platforms come from the chat itself if it has some, and otherwise from a scan that runs
// once per chat and whose result is kept.
void TestChatRailController::platformScans()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    chats.holdScan = true;
    chats.scanResult = {QStringLiteral("meta"), QStringLiteral("google")};
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    const QString p = QStringLiteral("p1");

    Chat recorded = chat(QStringLiteral("c0"));
    recorded.platforms = {QStringLiteral("tiktok")};
    QCOMPARE(rail.platformsFor(p, recorded), std::optional<QStringList>(QStringList{QStringLiteral("tiktok")}));
    QCOMPARE(chats.scans, 0);

    QSignalSpy changed(&rail, &ChatRailController::changed);
    // No value means that the scan is still running, which differs from an empty list. The second
    // request must join that scan and not start another.
    QVERIFY(!rail.platformsFor(p, chat(QStringLiteral("c1"))));
    QVERIFY(!rail.platformsFor(p, chat(QStringLiteral("c1"))));
    QCOMPARE(chats.scans, 1);
    emit chats.scanGate.opened();
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(rail.platformsFor(p, chat(QStringLiteral("c1"))), std::optional<QStringList>(chats.scanResult));
    QCOMPARE(chats.scans, 1);

    // Without the hold the scan ends inside the call, so even the first request already has an
    // answer.
    chats.holdScan = false;
    chats.failScan = true;
    // A failed scan is kept as an empty list. The repeat gives the same without a new scan, so the
    // total stays at 2: one for c1 and one for c2.
    QCOMPARE(rail.platformsFor(p, chat(QStringLiteral("c2"))), std::optional<QStringList>(QStringList{}));
    QCOMPARE(rail.platformsFor(p, chat(QStringLiteral("c2"))), std::optional<QStringList>(QStringList{}));
    QCOMPARE(chats.scans, 2);
}

void TestChatRailController::renameAndPins()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    QSignalSpy changed(&rail, &ChatRailController::changed);
    const Chat c = chat(QStringLiteral("c1"), QStringLiteral("Budgets"));
    rail.startRename(QStringLiteral("c1"));
    QCOMPARE(rail.renamingChatId(), std::optional<QString>(QStringLiteral("c1")));
    // After trimming the title is unchanged, so the service is not called. The rename still ends,
    // which gives the second signal after that of startRename.
    agent_test::run(rail.rename(QStringLiteral("p1"), c, QStringLiteral("  Budgets ")));
    QVERIFY(!rail.renamingChatId());
    QCOMPARE(changed.count(), 2);
    // A blank title is refused as well, and with no rename open there is nothing to signal.
    agent_test::run(rail.rename(QStringLiteral("p1"), c, QStringLiteral("   ")));
    QCOMPARE(changed.count(), 2); // nothing was being renamed
    QVERIFY(chats.renames.isEmpty());
    agent_test::run(rail.rename(QStringLiteral("p1"), c, QStringLiteral(" Q3 budgets ")));
    QCOMPARE(chats.renames, QStringList{QStringLiteral("c1=Q3 budgets")});
    agent_test::run(rail.setPinned(QStringLiteral("p1"), c, true));
    QCOMPARE(chats.pins, QStringList{QStringLiteral("c1+u1")});
}

void TestChatRailController::groups()
{
    TestWorkspace ws;
    FakeChats chats(*ws.fb);
    ChatRailController rail(chats, QStringLiteral("u1"), kFast);
    QSignalSpy changed(&rail, &ChatRailController::changed);
    // With nothing stored for the project, the caller's default is the answer. Once a value is
    // stored it wins, as the check after setOpen false shows.
    QVERIFY(rail.isOpen(QStringLiteral("p1"), true));
    rail.setOpen(QStringLiteral("p1"), true); // the first store always notifies
    QCOMPARE(changed.count(), 1);
    rail.setOpen(QStringLiteral("p1"), true);
    QCOMPARE(changed.count(), 1);
    rail.setOpen(QStringLiteral("p1"), false);
    QVERIFY(!rail.isOpen(QStringLiteral("p1"), true));
    QCOMPARE(changed.count(), 2);
    rail.toggleShowAll(QStringLiteral("p1"));
    QVERIFY(rail.showsAll(QStringLiteral("p1")));
    rail.toggleShowAll(QStringLiteral("p1"));
    QVERIFY(!rail.showsAll(QStringLiteral("p1")));
    // Two signals from the open state and two from the toggles.
    QCOMPARE(changed.count(), 4);
}

QTEST_GUILESS_MAIN(TestChatRailController)
#include "test_chat_rail_controller.moc"
