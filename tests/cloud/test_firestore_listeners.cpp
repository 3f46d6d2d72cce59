/*
 * Runs snapshot listeners against a Firestore-style store and checks what they deliver, when, and
 * when they stop. A test opens its own fixture, registers listeners, and usually writes documents
 * and lets the event loop run, because delivery happens there and not inside the registering or
 * writing call. Expected arrivals are awaited with the QTRY macros; where a snapshot must not
 * come, the test drains events, or waits for a second listener to receive the same write, before
 * it checks the count. QueryProbe gathers the results of query listeners, while document listeners
 * use lambdas over local variables.
 */
#include "firestore_fixture.h"

#include "cloud/values.h"
#include "cloud/write_rules_backend.h"

#include <QRandomGenerator>

namespace {
// Collects what one listener receives.
struct QueryProbe {
    // Snapshots are kept in order of arrival, so the size counts deliveries and the last entry is
    // the current result.
    QList<cloud::QuerySnapshot> snapshots;
    QList<cloud::Error> errors;
    // Declared after the lists so that it is destroyed before them: members go in reverse order,
    // and the listener has to end while the lists its callbacks append to still exist.
    cloud::ListenerRegistration registration;

    // Both callbacks capture this, so the probe must stay at the same address while it listens.
    // Tests that keep probes in a vector hold them through unique_ptr for that reason.
    void listen(const cloud::Query &query)
    {
        registration = query.addSnapshotListener([this](const cloud::QuerySnapshot &s) { snapshots.append(s); },
                                                 [this](const cloud::Error &e) { errors.append(e); });
    }
    QStringList lastIds() const { return snapshots.isEmpty() ? QStringList{QStringLiteral("<none>")} : idsOf(snapshots.last()); }
};

// The number is passed as a QVariant so that its type survives: 1 stays an int and 1.0 a double, a
// difference that snapshotOnlyWhenResultChanges relies on.
QVariantMap item(const QString &kind, const QVariant &n)
{
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("n"), n}};
}
} // namespace

// Qt Test calls the private slots in the order they are declared, so a new test has to be listed
// here to run.
class TestFirestoreListeners : public QObject {
    Q_OBJECT
private slots:
    void firstSnapshotAlwaysArrives();
    void callbacksRunLaterOnTheEventLoop();
    void snapshotOnlyWhenResultChanges();
    void documentListener();
    void errorsReachTheErrorCallback();
    void destroyingTheRegistrationStops();
    void removingInsideTheCallbackStops();
    void identicalQueriesFanOut();
    // Not run as a test: Qt Test calls a slot with the _data suffix to fill the table for the test
    // of the same name, which then runs once per row.
    void distinctQueriesNeverShareATarget_data();
    void distinctQueriesNeverShareATarget();
    void liveResultsMatchFreshQueries();
    void recursiveDeleteReachesSubCollectionListeners();
    void closingTheWorkspaceStopsListeners();
    void snapshotReferencesKeepTheWriteRules();
};

// Covers a query that matches nothing and a document that does not exist. Both still owe the
// listener one snapshot, so a caller can tell "empty" from "still loading".
void TestFirestoreListeners::firstSnapshotAlwaysArrives()
{
    FirestoreFixture db;
    QueryProbe empty;
    empty.listen(db->collection(QStringLiteral("nothing")).where(QStringLiteral("a"), 1));
    int docCalls = 0;
    // Starts as true so that the final check passes only if the callback really stored false.
    bool existed = true;
    auto docReg = db->doc(QStringLiteral("app_config/release")).addSnapshotListener([&](const cloud::DocumentSnapshot &s) {
        ++docCalls;
        existed = s.exists();
        QCOMPARE(s.id(), QStringLiteral("release"));
        QVERIFY(s.data().isEmpty());
    });
    QTRY_COMPARE(empty.snapshots.size(), 1);
    QVERIFY(empty.snapshots.first().empty());
    QTRY_COMPARE(docCalls, 1);
    QVERIFY(!existed);
}

void TestFirestoreListeners::callbacksRunLaterOnTheEventLoop()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    int calls = 0;
    auto reg = ref.addSnapshotListener([&](const cloud::DocumentSnapshot &) { ++calls; });
    // The event loop has not run since registration, so even the first snapshot must still be
    // pending.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    ref.setNow({{QStringLiteral("x"), 1}});
    QCOMPARE(calls, 1); // not inside the write
    QTRY_COMPARE(calls, 2);
}

void TestFirestoreListeners::snapshotOnlyWhenResultChanges()
{
    FirestoreFixture db;
    const auto items = db->collection(QStringLiteral("items"));
    items.doc(QStringLiteral("a")).setNow(item(QStringLiteral("x"), 1));
    items.doc(QStringLiteral("b")).setNow(item(QStringLiteral("x"), 2));
    items.doc(QStringLiteral("c")).setNow(item(QStringLiteral("x"), 3));
    QueryProbe probe;
    // With a=1, b=2 and c=3 the limit of 2 shows a and b. The writes below are chosen around this
    // window.
    probe.listen(items.where(QStringLiteral("kind"), QStringLiteral("x")).orderBy(QStringLiteral("n")).limit(2));
    QTRY_COMPARE(probe.snapshots.size(), 1);
    QCOMPARE(probe.lastIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // With n = 0 this document would sort first, so it would show up at once if the filter on kind
    // were ignored.
    items.doc(QStringLiteral("other")).setNow(item(QStringLiteral("y"), 0));      // does not match
    // Moving c from 3 to 4 leaves it third, behind a=1 and b=2, so the visible result stays the
    // same although a matching document changed.
    items.doc(QStringLiteral("c")).setNow(item(QStringLiteral("x"), 4));          // beyond the limit
    items.doc(QStringLiteral("a")).setNow(item(QStringLiteral("x"), 1));          // same data
    // This one has a matching kind and the lowest n, but lives in items/a/sub. It must not count
    // as a member of items.
    items.doc(QStringLiteral("a")).collection(QStringLiteral("sub")).doc(QStringLiteral("s")).setNow(item(QStringLiteral("x"), 0));
    // A change that alters the result: exactly one more snapshot arrives for all of the above.
    items.doc(QStringLiteral("a")).setNow(item(QStringLiteral("x"), 1.0));        // 1 -> 1.0 is a change
    QTRY_COMPARE(probe.snapshots.size(), 2);
    // Gives a surplus third snapshot the chance to arrive; without it the next check could pass
    // merely by being early.
    drainEvents();
    QCOMPARE(probe.snapshots.size(), 2);
    // 1 and 1.0 are numerically equal, so the type is what proves that the second snapshot carries
    // the last write.
    QCOMPARE(probe.snapshots.last().docs().first().get(QStringLiteral("n")).metaType().id(), QMetaType::Double);
    QVERIFY(!probe.snapshots.last().metadata().hasPendingWrites());
    QVERIFY(probe.errors.isEmpty());
}

void TestFirestoreListeners::documentListener()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("projects/p1"));
    QList<cloud::DocumentSnapshot> seen;
    // The empty braces leave out the error callback. Metadata changes are requested here, yet the
    // total below still allows no extra snapshots beyond the data changes.
    auto reg = ref.addSnapshotListener([&](const cloud::DocumentSnapshot &s) { seen.append(s); }, {},
                                       cloud::MetadataChanges::Include);
    QTRY_COMPARE(seen.size(), 1);
    ref.setNow({{QStringLiteral("name"), QStringLiteral("Acme")}});
    ref.setNow({{QStringLiteral("name"), QStringLiteral("Acme")}}); // unchanged: nothing
    ref.collection(QStringLiteral("chats")).doc(QStringLiteral("c")).setNow({}); // not this document
    ref.updateNow(QVariantMap{{QStringLiteral("name"), QStringLiteral("Beta")}});
    ref.removeNow();
    // One first snapshot plus the set, the update and the delete make four. The writes are made
    // without running the event loop between them, so this also shows that changes are delivered
    // one by one, each with the state of its own write, and not merged into the final one.
    QTRY_COMPARE(seen.size(), 4);
    drainEvents();
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.at(1).get(QStringLiteral("name")), QVariant(QStringLiteral("Acme")));
    QCOMPARE(seen.at(2).get(QStringLiteral("name")), QVariant(QStringLiteral("Beta")));
    QVERIFY(!seen.at(3).exists());
    QVERIFY(!seen.at(3).metadata().hasPendingWrites());
}

void TestFirestoreListeners::errorsReachTheErrorCallback()
{
    FirestoreFixture db;
    QueryProbe probe;
    // A byte array is not accepted as a filter value here. The failure has to come through the
    // error callback, not as an exception from the registration.
    probe.listen(db->collection(QStringLiteral("items")).where(QStringLiteral("kind"), QByteArray("bytes")));
    QTRY_COMPARE(probe.errors.size(), 1);
    QCOMPARE(probe.errors.first().code(), QStringLiteral("invalid-argument"));
    // After the error the listener must stay silent, so a later write to the same collection may
    // not produce a snapshot.
    db->doc(QStringLiteral("items/a")).setNow(item(QStringLiteral("x"), 1));
    drainEvents();
    QVERIFY(probe.snapshots.isEmpty());
}

void TestFirestoreListeners::destroyingTheRegistrationStops()
{
    FirestoreFixture db;
    const auto items = db->collection(QStringLiteral("items"));
    int calls = 0;
    {
        auto reg = items.addSnapshotListener([&](const cloud::QuerySnapshot &) { ++calls; });
        items.doc(QStringLiteral("a")).setNow(item(QStringLiteral("x"), 1));
    } // gone before even the first snapshot was delivered
    QueryProbe witness; // an unrelated listener proves deliveries happened meanwhile
    witness.listen(items);
    items.doc(QStringLiteral("b")).setNow(item(QStringLiteral("x"), 2));
    // The first snapshot and the write of b make two. Once both have reached the witness, a zero
    // in calls means the listener was stopped, not that delivery was late.
    QTRY_COMPARE(witness.snapshots.size(), 2);
    QCOMPARE(calls, 0);

    // Moving a registration keeps the listener; remove() on the new owner stops it.
    auto first = items.addSnapshotListener([&](const cloud::QuerySnapshot &) { ++calls; });
    cloud::ListenerRegistration moved = std::move(first);
    // Reads the moved-from registration on purpose: it must report that it no longer holds a
    // listener.
    QVERIFY(!first.isActive());
    QVERIFY(moved.isActive());
    QTRY_COMPARE(calls, 1);
    moved.remove();
    items.doc(QStringLiteral("c")).setNow(item(QStringLiteral("x"), 3));
    // The witness receiving c shows that the write was delivered, so calls staying at 1 is the
    // effect of remove().
    QTRY_COMPARE(witness.snapshots.size(), 3);
    QCOMPARE(calls, 1);
}

void TestFirestoreListeners::removingInsideTheCallbackStops()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    int calls = 0;
    // Declared before it is assigned so that the lambda can refer to it. This works because the
    // callback runs later from the event loop, when the assignment is complete.
    cloud::ListenerRegistration reg;
    reg = ref.addSnapshotListener([&](const cloud::DocumentSnapshot &) {
        ++calls;
        reg.remove();
        // Writing the counter makes the data differ on every call. If remove() had no effect, the
        // listener would keep triggering itself and calls would grow past 1.
        ref.setNow({{QStringLiteral("written"), calls}}); // writing from inside is fine
    });
    int witnessCalls = 0;
    auto witness = ref.addSnapshotListener([&](const cloud::DocumentSnapshot &) { ++witnessCalls; });
    QTRY_COMPARE(witnessCalls, 2); // the first snapshot, then the write made inside the callback
    drainEvents();
    QCOMPARE(calls, 1);
    QVERIFY(!reg.isActive());
}

void TestFirestoreListeners::identicalQueriesFanOut()
{
    FirestoreFixture db;
    const auto chats = db->collection(QStringLiteral("projects/p1/chats"));
    chats.doc(QStringLiteral("c1")).setNow({{QStringLiteral("archived"), false}, {QStringLiteral("at"), 1}});
    const auto query = chats.where(QStringLiteral("archived"), false).orderBy(QStringLiteral("at"), true).limit(50);
    // Held by pointer because growing the vector moves its elements, while the callbacks keep the
    // address of their probe.
    std::vector<std::unique_ptr<QueryProbe>> same;
    for (int i = 0; i < 5; ++i) {
        same.push_back(std::make_unique<QueryProbe>());
        same.back()->listen(query);
    }
    // Same collection but the opposite filter: it gets its one empty snapshot and must not be
    // woken by writes that match only the shared query.
    QueryProbe different;
    different.listen(chats.where(QStringLiteral("archived"), true));
    QTRY_VERIFY(std::all_of(same.begin(), same.end(), [](const auto &p) { return p->snapshots.size() == 1; }));
    chats.doc(QStringLiteral("c2")).setNow({{QStringLiteral("archived"), false}, {QStringLiteral("at"), 2}});
    QTRY_VERIFY(std::all_of(same.begin(), same.end(), [](const auto &p) { return p->snapshots.size() == 2; }));
    for (const auto &p : same)
        QCOMPARE(p->lastIds(), (QStringList{QStringLiteral("c2"), QStringLiteral("c1")}));
    // Leaving one subscriber does not stop the others.
    same.front()->registration.remove();
    chats.doc(QStringLiteral("c3")).setNow({{QStringLiteral("archived"), false}, {QStringLiteral("at"), 3}});
    QTRY_COMPARE(same.back()->snapshots.size(), 3);
    drainEvents();
    // The removed probe stays at the two snapshots it had, while the last one, on the same query,
    // has received the third.
    QCOMPARE(same.front()->snapshots.size(), 2);
    QCOMPARE(different.snapshots.size(), 1);
}

void TestFirestoreListeners::distinctQueriesNeverShareATarget_data()
{
    // Each row: a query, and a collection whose name spells that query's remaining key parts.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QString>("hostileCollection");
    // The filter value is encoded and written as hex so that a collection name can contain the
    // same text a filter on "v" would contribute to a key.
    QByteArray encoded;
    cloud::values::encode(QStringLiteral("v"), encoded);
    const QString hex = QString::fromLatin1(encoded.toHex());
    // Filtering c by x = "v" and listening to the whole of the oddly named collection would
    // collide if key parts were joined without keeping names apart from separators.
    QTest::newRow("collection named like a filter") << QStringLiteral("x") << QStringLiteral("v") << false
                                                     << QStringLiteral("c|w:x=") + hex;
    // The empty value makes the test skip the filter, so this row's query is only ordered.
    QTest::newRow("collection named like an order") << QStringLiteral("x") << QString() << true
                                                     << QStringLiteral("c|a:x");
    // Here the separator characters sit in the field name as well, so a field must not be readable
    // as a field followed by a limit.
    QTest::newRow("field named like a limit") << QStringLiteral("x|l:-1") << QStringLiteral("v") << false
                                               << QStringLiteral("c|w:`x|l:-1`=") + hex;
}

// Live queries share one evaluation only when they are the same query, whatever the names.
void TestFirestoreListeners::distinctQueriesNeverShareATarget()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, ordered);
    QFETCH(QString, hostileCollection);
    FirestoreFixture db;
    const auto plain = db->collection(QStringLiteral("c"));
    const auto hostile = db->collection(hostileCollection);
    // The path has to name the very key that the documents below are written with, even when it
    // contains characters such as | and :.
    const cloud::FieldPath path{field};
    plain.doc(QStringLiteral("mine")).setNow({{field, QStringLiteral("v")}});
    hostile.doc(QStringLiteral("theirs")).setNow({{field, QStringLiteral("v")}});
    cloud::Query query = plain;
    if (!value.isEmpty())
        query = query.where(path, value);
    if (ordered)
        query = query.orderBy(path);
    QueryProbe first;
    first.listen(query);
    // Registered second, so if the two were mistaken for one query it would be served the first
    // one's result and show "mine".
    QueryProbe second;
    second.listen(hostile);
    QTRY_VERIFY(!first.snapshots.isEmpty() && !second.snapshots.isEmpty());
    QCOMPARE(first.lastIds(), QStringList{QStringLiteral("mine")});
    QCOMPARE(second.lastIds(), QStringList{QStringLiteral("theirs")});
    // And each keeps following its own collection only.
    hostile.doc(QStringLiteral("more")).setNow({{field, QStringLiteral("v")}});
    QTRY_COMPARE(second.lastIds(), (QStringList{QStringLiteral("more"), QStringLiteral("theirs")}));
    drainEvents();
    QCOMPARE(first.lastIds(), QStringList{QStringLiteral("mine")});
    // Still only the first snapshot: the write to the other collection must not even cause a
    // repeated delivery of an unchanged result.
    QCOMPARE(first.snapshots.size(), 1);
}

// After any sequence of writes, what a live query shows equals a fresh read of the same query.
void TestFirestoreListeners::liveResultsMatchFreshQueries()
{
    FirestoreFixture db;
    const auto items = db->collection(QStringLiteral("items"));
    const QList<cloud::Query> queries{
        items,
        items.limit(3),
        items.orderBy(QStringLiteral("n")).limit(3),
        items.where(QStringLiteral("kind"), QStringLiteral("x")).orderBy(QStringLiteral("n"), true).limit(2),
        items.where(QStringLiteral("kind"), QStringLiteral("y")).orderBy(QStringLiteral("n")),
    };
    std::vector<std::unique_ptr<QueryProbe>> probes;
    for (const auto &q : queries) {
        probes.push_back(std::make_unique<QueryProbe>());
        probes.back()->listen(q);
    }
    // A fixed seed repeats the same writes from run to run, so a failing step can be reproduced.
    QRandomGenerator random(20261214);
    for (int step = 0; step < 150; ++step) {
        // Only eight ids, d0 to d7, over 150 steps, so writes often replace or delete documents
        // that exist. Deleting one that is absent happens too, as the store starts empty.
        const auto ref = items.doc(QStringLiteral("d%1").arg(random.bounded(8)));
        // Of the values 0 to 3, one deletes, one writes a document without n, and two write a full
        // one. Documents lacking the field put the ordered queries to the test, and n from 0 to 4
        // across eight documents forces ties whose order must agree as well.
        switch (random.bounded(4)) {
        case 0: ref.removeNow(); break;
        case 1: ref.setNow({{QStringLiteral("kind"), random.bounded(2) ? QStringLiteral("x") : QStringLiteral("y")}}); break;
        default:
            ref.setNow(item(random.bounded(2) ? QStringLiteral("x") : QStringLiteral("y"), random.bounded(5)));
        }
        // Snapshots arrive only through the event loop, so they have to be delivered before the
        // comparison. On the first step this also brings the first snapshots.
        drainEvents();
        for (std::size_t i = 0; i < probes.size(); ++i) {
            const auto fresh = queries.at(qsizetype(i)).getNow();
            // Comparing ids first also establishes equal lengths, which the indexing in the loop
            // below depends on, since QCOMPARE leaves the test on a mismatch.
            QCOMPARE(probes[i]->lastIds(), idsOf(fresh));
            for (qsizetype d = 0; d < fresh.size(); ++d)
                QCOMPARE(probes[i]->snapshots.last().docs().at(d).data(), fresh.docs().at(d).data());
        }
    }
}

void TestFirestoreListeners::recursiveDeleteReachesSubCollectionListeners()
{
    FirestoreFixture db;
    const auto chat = db->doc(QStringLiteral("projects/p1/chats/c1"));
    // An empty map still creates the document: it exists without fields, which is why the chat
    // listener first reports true.
    chat.setNow({});
    chat.collection(QStringLiteral("messages")).doc(QStringLiteral("m1")).setNow({{QStringLiteral("at"), 1}});
    QueryProbe transcript;
    transcript.listen(chat.collection(QStringLiteral("messages")).orderBy(QStringLiteral("at")));
    QList<bool> chatExists;
    auto chatReg = chat.addSnapshotListener([&](const cloud::DocumentSnapshot &s) { chatExists.append(s.exists()); });
    QTRY_COMPARE(transcript.snapshots.size(), 1);
    QTRY_COMPARE(chatExists.size(), 1);
    // One call must reach two listeners: the query on messages below the chat becomes empty, and
    // the chat document itself ceases to exist.
    chat.removeRecursiveNow();
    QTRY_COMPARE(transcript.snapshots.size(), 2);
    QVERIFY(transcript.snapshots.last().empty());
    QTRY_COMPARE(chatExists, (QList<bool>{true, false}));
}

void TestFirestoreListeners::closingTheWorkspaceStopsListeners()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    int calls = 0;
    auto reg = ref.addSnapshotListener([&](const cloud::DocumentSnapshot &) { ++calls; });
    // Closes the store while the first snapshot is still waiting for the event loop. That pending
    // delivery must be dropped, so calls stays at 0.
    db.db.reset();
    drainEvents();
    QCOMPARE(calls, 0);
    // A reference may outlive its store; using it then fails with an error code.
    QCOMPARE(errorCodeOf([&] { ref.setNow({}); }), QStringLiteral("unavailable"));
    reg.remove(); // safe after the close
    // The folder can be opened again at once.
    auto reopened = cloud::openEmbeddedWorkspace(db.dir.filePath(QStringLiteral("workspace")));
    // The refused write above must have left nothing behind, so the document is absent in the
    // reopened workspace.
    QVERIFY(!reopened->doc(QStringLiteral("c/d")).getNow().exists());
}

// Supplies a main() with a core application but no GUI, which is enough for the event loop that
// delivers the snapshots.
QTEST_GUILESS_MAIN(TestFirestoreListeners)
#include "test_firestore_listeners.moc"

// A handle behind write rules: the references its listeners deliver write through the same rules
// as the handle itself, never past them to the store underneath.
void TestFirestoreListeners::snapshotReferencesKeepTheWriteRules()
{
    FirestoreFixture store;
    // Seeded through the store itself, because the guarded handle would refuse this write.
    store->doc(QStringLiteral("locked/a")).setNow(item(QStringLiteral("x"), 1));
    cloud::Firestore guarded(std::make_shared<cloud::WriteRulesBackend>(store->backend(), [](const QList<cloud::Write> &writes) {
        for (const cloud::Write &write : writes) {
            // The first path segment decides: "locked/a" gives "locked" and is refused. Throwing
            // rejects the write before it reaches the store, and value(0) yields an empty string
            // for an empty path instead of failing.
            if (write.document.value(0) == u"locked")
                throw cloud::Error(QStringLiteral("permission-denied"), QStringLiteral("locked"));
        }
    }));

    // Optional so that waiting for has_value() tells "nothing delivered yet" from any snapshot
    // that did arrive.
    std::optional<cloud::DocumentSnapshot> fromDocument;
    auto documentRegistration = guarded.doc(QStringLiteral("locked/a")).addSnapshotListener([&](const cloud::DocumentSnapshot &s) {
        fromDocument = s;
    });
    QueryProbe query;
    query.listen(guarded.collection(QStringLiteral("locked")));
    QTRY_VERIFY(fromDocument.has_value());
    QTRY_COMPARE(query.snapshots.size(), 1);

    const cloud::DocumentReference fromQuery = query.snapshots.last().docs().value(0).reference();
    // Tries both ways of obtaining a reference, from a document listener and from a query result,
    // since either could otherwise lead to the unguarded store.
    for (const cloud::DocumentReference &reference : {fromDocument->reference(), fromQuery}) {
        QCOMPARE(reference.path(), QStringLiteral("locked/a"));
        QCOMPARE(errorCodeOf([&] { reference.setNow(item(QStringLiteral("y"), 2)); }), QStringLiteral("permission-denied"));
        QCOMPARE(errorCodeOf([&] { reference.removeNow(); }), QStringLiteral("permission-denied"));
    }
    // Read from the underlying store: kind is still "x" and n still 1, so neither the refused
    // overwrites nor the deletes took effect.
    QCOMPARE(store->doc(QStringLiteral("locked/a")).getNow().data(), item(QStringLiteral("x"), 1));
}
