/*
 * Checks the server's "trackEvents" function against an embedded workspace on disk. call() builds
 * a call context and runs the registered handler directly, with no network between. An accepted
 * call with events becomes one batch document in the log collection and one numbered entry in a
 * second collection that lists the kept batches; logged() and listed() read these back. The tests
 * cover the limits on a request, which batch goes when the log is full, damaged batches and logs
 * from older workspaces. init() gives every run its own folder, and a workspace has to be closed
 * before its folder is opened again.
 */
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/analytics_functions.h"
#include "server/functions/analytics_log.h"

#include "cloud/embedded_keys.h"
#include "cloud/embedded_workspace.h"
#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <QTemporaryDir>
#include <QTest>

#include <leveldb/db.h>

#include <algorithm>

using Map = QVariantMap;

namespace {

// Builds an event that passes validation, so a refusal test can spoil exactly one thing in it and
// know what caused the refusal.
Map trackedEvent(const QString &name, qint64 micros = 1'700'000'000'000'000)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("params"), Map{{QStringLiteral("os"), QStringLiteral("linux")}, {QStringLiteral("n"), 2}}},
            {QStringLiteral("timestampMicros"), micros}};
}

// Wraps the events with a valid client id, which leaves the events as the only possible reason for
// a refusal.
Map request(const QVariantList &events)
{
    return {{QStringLiteral("clientId"), QStringLiteral("123.456")}, {QStringLiteral("events"), events}};
}

Map eventWithParams(const Map &params, const QString &name = QStringLiteral("screen_view"))
{
    Map event = trackedEvent(name);
    // insert() replaces the value already under "params", so the event holds only the given
    // parameters.
    event.insert(QStringLiteral("params"), params);
    return event;
}

} // namespace

class TestTrackEventsFunction : public QObject {
    Q_OBJECT
private:
    // Declared before m_db and so destroyed after it: the workspace is closed before its folder is
    // deleted.
    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<cloud::Firestore> m_db;
    server::FunctionRegistry m_registry;

    // Replaces the stored bytes of a document with bytes no reader accepts, as a workspace holds
    // them when a batch could be written but not read back; then opens the workspace again.
    void damage(const QString &batchId)
    {
        // LevelDB locks its folder for one open database at a time, so the workspace has to let go
        // before the raw open below can succeed.
        m_db.reset();
        leveldb::DB *raw = nullptr;
        // The default options do not create a missing database, so a wrong folder fails here
        // instead of yielding an empty one.
        QVERIFY(leveldb::DB::Open(leveldb::Options(), m_folder.toStdString(), &raw).ok());
        std::unique_ptr<leveldb::DB> rawDb(raw);
        // Built with the workspace's own key function, so that Put() overwrites the existing
        // document rather than adding an unrelated key.
        const QByteArray key = cloud::keys::documentKey({server::kAnalyticsCollection, batchId});
        QVERIFY(rawDb->Put(leveldb::WriteOptions(), key.toStdString(), "\x01m\x05garbage").ok());
        // Releases the folder lock again; the workspace could not be reopened while the raw handle
        // is alive.
        rawDb.reset();
        m_db = cloud::openEmbeddedWorkspace(m_folder);
    }

    // A log written before this call: `owners[i]` sent the i-th oldest batch.
    void seedLog(const QStringList &owners)
    {
        cloud::WriteBatch batch = m_db->batch();
        // Starts 1000 s in the past. Batches are 1 ms apart, so even 200 of them end well before
        // the time of any call the test makes afterwards.
        const qint64 start = cloud::Timestamp::now().toMillis() - 1'000'000;
        for (qsizetype i = 0; i < owners.size(); ++i) {
            // Pads the number to three digits, so i = 7 gives "old-007" and the ids sort in the
            // same order as the arrival times. Only the batch is written, with no entry in the
            // kept list, which is what makes the log look older than that list.
            batch.set(m_db->collection(server::kAnalyticsCollection).doc(QStringLiteral("old-%1").arg(i, 3, 10, QLatin1Char('0'))),
                      {{QStringLiteral("userId"), owners.at(i)},
                       {QStringLiteral("receivedAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(start + i))},
                       {QStringLiteral("events"), QVariantList{}}});
        }
        batch.commitNow();
    }

    // Counts by the userId in the batches themselves and not by the kept list, so a wrong list
    // cannot hide a wrong eviction.
    QHash<QString, int> batchesPerUser() const
    {
        QHash<QString, int> held;
        const cloud::QuerySnapshot log = logged();
        for (const cloud::DocumentSnapshot &batch : log.docs())
            ++held[batch.get(QStringLiteral("userId")).toString()];
        return held;
    }

    // Returns the handler's result, or lets its FunctionError through when the call is refused.
    QVariant call(const QVariant &data, const QString &uid = QStringLiteral("u1"))
    {
        server::CallContext context;
        context.function = QStringLiteral("trackEvents");
        context.data = data;
        // An empty uid leaves the caller unset, which is how a signed-out call looks to the
        // handler.
        if (!uid.isEmpty())
            context.caller = server::Caller{uid, uid + QStringLiteral("@example.com")};
        context.firestore = m_db.get();
        return m_registry.find(QStringLiteral("trackEvents"))->handler(context);
    }
    // The entries of the kept batches, oldest first.
    QList<cloud::DocumentSnapshot> listed() const
    {
        // The query asks for no order, so the entries are sorted here by "seq", the number that
        // carries the order of the batches.
        QList<cloud::DocumentSnapshot> entries = m_db->collection(server::kAnalyticsKeptCollection).getNow().docs();
        std::ranges::sort(entries, {}, [](const cloud::DocumentSnapshot &entry) { return entry.get(QStringLiteral("seq")).toLongLong(); });
        return entries;
    }
    // Ordered by arrival, so first() is the oldest batch and last() the newest; the eviction tests
    // depend on this.
    cloud::QuerySnapshot logged() const
    {
        return m_db->collection(server::kAnalyticsCollection).orderBy(QStringLiteral("receivedAt")).getNow();
    }

private slots:
    void init()
    {
        // All tests share m_dir, so the counter gives each run a folder of its own: ws-1, ws-2 and
        // so on. A data row counts as a run too.
        static int run = 0;
        m_folder = m_dir.filePath(QStringLiteral("ws-%1").arg(++run));
        m_db = cloud::openEmbeddedWorkspace(m_folder);
        // Emptied first, because the registry is a member and would otherwise still hold the
        // registration of the run before.
        m_registry = {};
        server::registerAnalyticsFunctions(m_registry);
    }
    void cleanup() { m_db.reset(); }

    void keepsEachCallAsOneLogEntry()
    {
        const QVariant result = call(request({trackedEvent(QStringLiteral("app_launched")), trackedEvent(QStringLiteral("login"))}));
        QCOMPARE(result.toMap().value(QStringLiteral("accepted")).toInt(), 2);
        call(request({trackedEvent(QStringLiteral("sign_out"))}), QStringLiteral("u2"));

        const cloud::QuerySnapshot log = logged();
        QCOMPARE(log.size(), 2);
        const QVariantMap first = log.docs().at(0).data();
        QCOMPARE(first.value(QStringLiteral("userId")).toString(), QStringLiteral("u1"));
        QCOMPARE(first.value(QStringLiteral("clientId")).toString(), QStringLiteral("123.456"));
        const QVariantList events = first.value(QStringLiteral("events")).toList();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("login"));
        // Microseconds of this size do not fit in 32 bits, so this also shows that the timestamp
        // is stored at full width.
        QCOMPARE(events.at(0).toMap().value(QStringLiteral("timestampMicros")).toLongLong(), 1'700'000'000'000'000);
        QCOMPARE(events.at(0).toMap().value(QStringLiteral("params")).toMap().value(QStringLiteral("n")).toLongLong(), 2);
        QCOMPARE(log.docs().at(1).data().value(QStringLiteral("userId")).toString(), QStringLiteral("u2"));
    }

    // An empty list is a valid call that reports 0 accepted, and it must not use up a place in the
    // capped log.
    void emptyBatchWritesNothing()
    {
        QCOMPARE(call(request({})).toMap().value(QStringLiteral("accepted")).toInt(), 0);
        QCOMPARE(logged().size(), 0);
    }

    void logIsCapped()
    {
        // A full log: the oldest entry goes when the next call comes in.
        const cloud::CollectionReference log = m_db->collection(server::kAnalyticsCollection);
        // The seeded batches lie in the past, so the new call's batch is certain to sort last.
        const qint64 start = cloud::Timestamp::now().toMillis() - 1'000'000;
        for (int i = 0; i < server::kAnalyticsBatchesKept; ++i)
            log.doc(QStringLiteral("old-%1").arg(i, 3, 10, QLatin1Char('0')))
                .setNow({{QStringLiteral("receivedAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(start + i))},
                         {QStringLiteral("events"), QVariantList{}}});
        call(request({trackedEvent(QStringLiteral("newest"))}));

        const cloud::QuerySnapshot kept = logged();
        QCOMPARE(kept.size(), server::kAnalyticsBatchesKept);
        // old-000 made room, so the log now runs from old-001 to the new batch and its size is
        // unchanged.
        QCOMPARE(kept.docs().first().id(), QStringLiteral("old-001"));
        QCOMPARE(kept.docs().last().data().value(QStringLiteral("events")).toList().at(0).toMap().value(QStringLiteral("name")),
                 QVariant(QStringLiteral("newest")));
    }

    // Each row spoils one thing in an otherwise valid call. refusals() checks the error code and
    // that nothing was stored.
    void refusals_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("code");

        const QString signedIn = QStringLiteral("u1");
        const QString bad = QStringLiteral("invalid-argument");
        QTest::newRow("signed out") << QVariant(request({trackedEvent(QStringLiteral("x"))})) << QString() << "unauthenticated";
        QTest::newRow("not a map") << QVariant(QVariantList{}) << signedIn << bad;
        // The events list is empty, yet the call is refused: the client id is required even when
        // there is nothing to store.
        QTest::newRow("no client id") << QVariant(Map{{QStringLiteral("events"), QVariantList{}}}) << signedIn << bad;
        QTest::newRow("numeric client id")
            << QVariant(Map{{QStringLiteral("clientId"), 5}, {QStringLiteral("events"), QVariantList{}}}) << signedIn << bad;
        QTest::newRow("overlong client id")
            << QVariant(Map{{QStringLiteral("clientId"), QString(65, QLatin1Char('1'))}, {QStringLiteral("events"), QVariantList{}}})
            << signedIn << bad;
        QTest::newRow("events not a list")
            << QVariant(Map{{QStringLiteral("clientId"), QStringLiteral("1.2")}, {QStringLiteral("events"), Map{}}}) << signedIn << bad;
        // One more than the 25 events the other rows and the client's batches stay within.
        QTest::newRow("26 events") << QVariant(request(QVariantList(26, trackedEvent(QStringLiteral("x"))))) << signedIn << bad;
        QTest::newRow("event not a map") << QVariant(request({QStringLiteral("x")})) << signedIn << bad;
        Map noName = trackedEvent(QString());
        QTest::newRow("empty name") << QVariant(request({noName})) << signedIn << bad;
        Map listParams = trackedEvent(QStringLiteral("x"));
        listParams.insert(QStringLiteral("params"), QVariantList{1});
        QTest::newRow("params not a map") << QVariant(request({listParams})) << signedIn << bad;
        Map textTime = trackedEvent(QStringLiteral("x"));
        textTime.insert(QStringLiteral("timestampMicros"), QStringLiteral("now"));
        // The first event is valid and only the second is bad. As nothing may be stored, this
        // shows that a call is taken whole or not at all.
        QTest::newRow("timestamp as text") << QVariant(request({trackedEvent(QStringLiteral("ok")), textTime})) << signedIn << bad;
        QTest::newRow("negative timestamp") << QVariant(request({trackedEvent(QStringLiteral("x"), -1)})) << signedIn << bad;

        // Parameters hold flat values only.
        const auto withParam = [&](const char *row, const QVariant &value) {
            // The good event in front serves the same purpose: the bad parameter sits in the
            // second event and must still sink the whole call.
            QTest::newRow(row) << QVariant(request({trackedEvent(QStringLiteral("ok")), eventWithParams({{QStringLiteral("p"), value}})}))
                               << signedIn << bad;
        };
        withParam("nested map param", Map{{QStringLiteral("a"), Map{{QStringLiteral("b"), 1}}}});
        withParam("one level of map param", Map{{QStringLiteral("a"), 1}});
        withParam("list param", QVariantList{1, 2});
        // This variant is valid and holds a null pointer value, unlike a default-constructed
        // QVariant, which holds no value.
        withParam("null param", QVariant::fromValue(nullptr));
        // One character over the 500 that flatParametersAreKept() shows to be accepted.
        withParam("overlong text param", QString(501, QLatin1Char('x')));
        // Covers an empty key, a space, a leading digit, 41 characters where 40 are accepted, a
        // dot and a letter outside ASCII.
        for (const QString &key : {QString(), QStringLiteral("two words"), QStringLiteral("1st"), QString(41, QLatin1Char('k')),
                                   QStringLiteral("a.b"), QStringLiteral("ü")}) {
            // The key is cut to 12 characters for the row name only; the request carries it in
            // full.
            QTest::addRow("parameter key \"%s\"", qPrintable(key.left(12)))
                << QVariant(request({eventWithParams({{key, 1}})})) << signedIn << bad;
        }
        for (const QString &name : {QString(41, QLatin1Char('n')), QStringLiteral("screen view"), QStringLiteral("_x"), QStringLiteral("a/b")})
            QTest::addRow("event name \"%s\"", qPrintable(name.left(12))) << QVariant(request({trackedEvent(name)})) << signedIn << bad;
        Map tooMany;
        // One parameter more than the 50 that flatParametersAreKept() gets accepted.
        for (int i = 0; i < 51; ++i)
            tooMany.insert(QStringLiteral("p%1").arg(i), i);
        QTest::newRow("51 parameters") << QVariant(request({eventWithParams(tooMany)})) << signedIn << bad;
        // Each event is within its own limits, the call is not: 25 x 40 x 100 characters.
        Map wide;
        for (int i = 0; i < 40; ++i)
            wide.insert(QStringLiteral("p%1").arg(i), QString(100, QLatin1Char('v')));
        // The values alone come to 100,000 characters, and keys and names add to that, while 40
        // parameters of 100 characters would pass in a single event.
        QTest::newRow("call over the byte cap") << QVariant(request(QVariantList(25, eventWithParams(wide)))) << signedIn << bad;
    }

    // The accepting side of the limits in refusals_data(): a text of 500 characters, a key and an
    // event name of 40, 50 parameters in one event, and an event with none. An empty text, a
    // fraction, a boolean and a negative number are allowed as values.
    void flatParametersAreKept()
    {
        const Map params{{QStringLiteral("engagement_time_msec"), qlonglong(60000)}, {QStringLiteral("ratio"), 0.5},
                         {QStringLiteral("first"), true},           {QStringLiteral("screen_name"), QString(500, QLatin1Char('s'))},
                         {QStringLiteral("n"), QStringLiteral("")}, {QString(40, QLatin1Char('k')), qlonglong(-3)}};
        Map wide;
        for (int i = 0; i < 50; ++i)
            wide.insert(QStringLiteral("p%1").arg(i), QStringLiteral("value"));
        QVariantList events{eventWithParams(params, QString(40, QLatin1Char('e'))), eventWithParams(wide), eventWithParams({})};
        QCOMPARE(call(request(events)).toMap().value(QStringLiteral("accepted")).toInt(), 3);
        const QVariantList stored = logged().docs().first().get(QStringLiteral("events")).toList();
        QCOMPARE(stored.at(0).toMap().value(QStringLiteral("params")).toMap(), params);
        QCOMPARE(stored.at(1).toMap().value(QStringLiteral("params")).toMap().size(), 50);
    }

    // One damaged batch must not fail every later call: calls never read the batches.
    void damagedBatchFailsNoCall_data()
    {
        // True when the batches came in through calls and so have list entries; false when
        // seedLog() wrote them without any.
        QTest::addColumn<bool>("listed");
        QTest::newRow("batch of the current log") << true;
        QTest::newRow("batch of a log from before the list") << false;
    }

    void damagedBatchFailsNoCall()
    {
        QFETCH(bool, listed);
        if (listed) {
            call(request({trackedEvent(QStringLiteral("first"))}));
            call(request({trackedEvent(QStringLiteral("second"))}));
            // Damages the older batch and leaves "second" readable, so the export below has
            // something to keep as well as something to skip.
            damage(logged().docs().first().id());
        } else {
            seedLog({QStringLiteral("u1"), QStringLiteral("u2")});
            damage(QStringLiteral("old-000"));
            // Has to be set up before the call that warns. Qt Test fails the test if the announced
            // message never comes, so this also proves that the old log was looked at.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^trackEvents: the batch log cannot be read")));
        }
        QCOMPARE(call(request({trackedEvent(QStringLiteral("after"))})).toMap().value(QStringLiteral("accepted")).toInt(), 1);
        // The second call shows that the first one did not leave the log in a state that fails
        // later.
        QCOMPARE(call(request({trackedEvent(QStringLiteral("again"))})).toMap().value(QStringLiteral("accepted")).toInt(), 1);

        if (listed) {
            // What can be read of the caller's batches is still there for an export.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be read and is left out")));
            // Here the batches themselves are read, unlike in a call, so the damaged one is met,
            // reported and skipped. "first" is therefore missing below, and the others keep their
            // order of arrival.
            const QVariantList mine = server::AnalyticsLog(*m_db).batchesOf(QStringLiteral("u1"));
            QStringList names;
            for (const QVariant &batch : mine)
                names << batch.toMap().value(QStringLiteral("events")).toList().first().toMap().value(QStringLiteral("name")).toString();
            QCOMPARE(names, (QStringList{"second", "after", "again"}));
        }
    }

    // One busy caller cannot push out everyone else's batches: when the log is full, the batch
    // that goes is the oldest one of whoever holds the most.
    void busyCallerPushesOutOnlyTheirOwnBatches()
    {
        // 20 batches of u2 and 179 of busy make 199, one short of full. The first of the five
        // calls fills the log and the other four each push out one of busy's: 179 + 5 - 4 = 180.
        QStringList owners(20, QStringLiteral("u2"));
        owners += QStringList(179, QStringLiteral("busy"));
        seedLog(owners);
        for (int i = 0; i < 5; ++i)
            call(request({trackedEvent(QStringLiteral("again"))}), QStringLiteral("busy"));
        QHash<QString, int> held = batchesPerUser();
        QCOMPARE(held.value(QStringLiteral("u2")), 20);
        QCOMPARE(held.value(QStringLiteral("busy")), 180);
        // u2 owns old-000 to old-019, so old-020 is the first of busy's, although u2's batches are
        // all older.
        QVERIFY(!m_db->doc(server::kAnalyticsCollection + QStringLiteral("/old-020")).getNow().exists()); // busy's oldest

        // A quiet user's batch comes in: the biggest holder makes room.
        call(request({trackedEvent(QStringLiteral("hello"))}), QStringLiteral("u3"));
        held = batchesPerUser();
        QCOMPARE(held.value(QStringLiteral("u2")), 20);
        QCOMPARE(held.value(QStringLiteral("u3")), 1);
        // busy held 180 before this call, more than anyone else, and loses one; u3 gets its place
        // without u2 losing anything.
        QCOMPARE(held.value(QStringLiteral("busy")), 179);
        QCOMPARE(logged().size(), server::kAnalyticsBatchesKept);
    }

    // Whoever holds the most is counted over all their batches, however interleaved with others':
    // one long run of a user's batches does not make them the biggest holder.
    void interleavedCallersAreCountedInFull()
    {
        QStringList owners(50, QStringLiteral("steady")); // 50 in one run
        // The even values of i from 0 to 148 are 75 and the odd ones 74, so busy leads by a single
        // batch. With the 50 of steady that makes 199.
        for (int i = 0; i < 149; ++i)
            owners << (i % 2 == 0 ? QStringLiteral("busy") : QStringLiteral("other")); // 75 and 74, one at a time
        seedLog(owners);
        call(request({trackedEvent(QStringLiteral("fills"))}), QStringLiteral("new"));
        // The call before took the last free place; this one forces an eviction. Judged by the
        // longest run, steady would lose a batch with its 50 in a row, but by the full count busy
        // does with 75.
        call(request({trackedEvent(QStringLiteral("overflows"))}), QStringLiteral("new"));
        const QHash<QString, int> held = batchesPerUser();
        QCOMPARE(held.value(QStringLiteral("steady")), 50);
        QCOMPARE(held.value(QStringLiteral("busy")), 74);
        QCOMPARE(held.value(QStringLiteral("other")), 74);
        // The first batch after steady's 50 is number 50, which belongs to busy because i is 0
        // there.
        QVERIFY(!m_db->doc(server::kAnalyticsCollection + QStringLiteral("/old-050")).getNow().exists()); // busy's oldest
    }

    // The list a call writes never brings back batches that were removed since the last call.
    void removedBatchesStayRemoved()
    {
        call(request({trackedEvent(QStringLiteral("first"))}), QStringLiteral("u1"));
        call(request({trackedEvent(QStringLiteral("second"))}), QStringLiteral("u2"));
        cloud::WriteBatch batch = m_db->batch();
        // The deletions are added to the caller's write batch, so they take effect with
        // commitNow() on the next line.
        server::AnalyticsLog(*m_db).removeBatchesOf(QStringLiteral("u1"), batch);
        batch.commitNow();
        call(request({trackedEvent(QStringLiteral("third"))}), QStringLiteral("u2"));

        // Only "second" and "third" are left, both from u2. The list is checked separately below,
        // since an entry could come back without its batch.
        QCOMPARE(batchesPerUser(), (QHash<QString, int>{{QStringLiteral("u2"), 2}}));
        QStringList owners;
        for (const cloud::DocumentSnapshot &entry : listed())
            owners << entry.get(QStringLiteral("userId")).toString();
        QCOMPARE(owners, (QStringList{QStringLiteral("u2"), QStringLiteral("u2")}));
    }

    // A full log from an older workspace: its list (the one list document, or only the batches
    // by arrival) becomes one entry per batch at the first call, and the order of the batches is
    // the same after the workspace is opened again.
    void olderListsKeepTheirOrder_data()
    {
        // Says whether the old workspace has the single list document; "evicted" names the batches
        // that go, one per call, in that order.
        QTest::addColumn<bool>("listDocument");
        QTest::addColumn<QStringList>("evicted");
        // The list document names the batches newest first: its order is the one that counts.
        QTest::newRow("list document") << true << QStringList{"old-199", "old-198", "old-197"};
        // Without a list document the arrival times decide, so the batches go from old-000
        // upwards.
        QTest::newRow("batches only") << false << QStringList{"old-000", "old-001", "old-002"};
    }

    void olderListsKeepTheirOrder()
    {
        QFETCH(bool, listDocument);
        QFETCH(QStringList, evicted);
        // Seeds a full log, so each call that follows has to push out exactly one batch. With a
        // single owner the choice of user plays no part and only the order counts.
        seedLog(QStringList(server::kAnalyticsBatchesKept, QStringLiteral("u1")));
        if (listDocument) {
            QVariantList batches;
            // Runs from the last batch to the first, so the list contradicts the arrival times.
            // The first eviction then tells which order was used: old-199 by the list, old-000 by
            // receivedAt.
            for (int i = server::kAnalyticsBatchesKept - 1; i >= 0; --i)
                batches << Map{{QStringLiteral("id"), QStringLiteral("old-%1").arg(i, 3, 10, QLatin1Char('0'))}, {QStringLiteral("userId"), QStringLiteral("u1")}};
            m_db->doc(QStringLiteral("analytics_log/kept")).setNow({{QStringLiteral("batches"), batches}});
        }
        // Returns those of the expected ids whose batch and list entry are both gone; an id with
        // either one left does not count. The ids keep the order of "evicted", so the result can
        // be compared with its beginning.
        const auto gone = [&] {
            QStringList ids;
            for (const QString &id : evicted) {
                if (!m_db->doc(server::kAnalyticsCollection + u'/' + id).getNow().exists()
                    && !m_db->doc(server::kAnalyticsKeptCollection + u'/' + id).getNow().exists())
                    ids << id;
            }
            return ids;
        };
        call(request({trackedEvent(QStringLiteral("first"))}));
        QCOMPARE(gone(), evicted.mid(0, 1));
        // The first call replaces the old list document with single entries. If it stayed, there
        // would be two lists that could disagree.
        QVERIFY(!m_db->doc(QStringLiteral("analytics_log/kept")).getNow().exists());
        QCOMPARE(listed().size(), server::kAnalyticsBatchesKept);

        // The reset cannot be left to the assignment below: that opens the new workspace before it
        // destroys the old one, while the folder is still locked.
        m_db.reset();
        m_db = cloud::openEmbeddedWorkspace(m_folder);
        call(request({trackedEvent(QStringLiteral("second"))}));
        call(request({trackedEvent(QStringLiteral("third"))}));
        // The two calls after reopening carry on where the first one stopped, so the order was
        // read from disk and not from memory.
        QCOMPARE(gone(), evicted);
        QCOMPARE(logged().size(), server::kAnalyticsBatchesKept);
        const QList<cloud::DocumentSnapshot> entries = listed();
        QCOMPARE(entries.size(), server::kAnalyticsBatchesKept);
        QCOMPARE(logged().docs().last().id(), entries.last().id()); // the newest batch is listed last

    }

    // Runs once for each row of refusals_data(). QFAIL covers the case where no exception comes,
    // and an exception of another type is not caught here and fails the test as well.
    void refusals()
    {
        QFETCH(QVariant, data);
        QFETCH(QString, uid);
        QFETCH(QString, code);
        try {
            call(data, uid);
            QFAIL("the call was accepted");
        } catch (const server::FunctionError &e) {
            QCOMPARE(e.code(), code);
            // A code alone would not tell the client what was wrong, so an empty message fails
            // too.
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(logged().size(), 0); // nothing of a refused call is kept
    }
};

QTEST_MAIN(TestTrackEventsFunction)
#include "test_track_events_function.moc"
