/*
 * Checks how a document store answers queries: which documents match, in what order, and how
 * results, sub-collections and deletes behave. A table of filters, orders and limits is run by one
 * test against the same nine documents, once with the documents stored before the query and once
 * after it. That test and the one for invalid queries share a store that is filled before either
 * runs; the other store tests open their own, so their writes and closing don't reach it. The last
 * test needs no store: it compares the byte form of index entries with the comparison of the
 * values themselves.
 */
#include "firestore_fixture.h"

#include "cloud/child_reads.h"
#include "cloud/embedded_index.h"
#include "cloud/firestore_backend.h"
#include "cloud/last_holds.h"
#include "cloud/values.h"

#include <cmath>
#include <limits>

using cloud::FieldPath;
using cloud::Timestamp;

namespace {
// One equality condition of a table row. The field is text, so a dotted name such as
// "nested.owner" reaches into a map.
struct Filter {
    QString field;
    QVariant value;
};
struct Order {
    QString field;
    // Ascending by default, so a row can write O{{n}} for ascending and O{{n, true}} for
    // descending.
    bool descending = false;
};
} // namespace

// QTest::addColumn and QFETCH carry these lists as QVariants, which needs their metatypes
// declared. The macro specialises a Qt template, so it has to stand at global scope, after the
// structs and before their first use in a table.
Q_DECLARE_METATYPE(QList<Filter>)
Q_DECLARE_METATYPE(QList<Order>)

class TestFirestoreQueries : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot before the test slots, so the shared store is filled by the time
    // they read it.
    void initTestCase();
    // Qt Test pairs this with semantics() by the _data suffix and runs semantics() once for each
    // row. Renaming one without the other breaks the pair.
    void semantics_data();
    void semantics();
    void subCollectionsStayApart();
    void aLargeResultsDataIsFreedOffTheCallersThread();
    void childrenOfManyDocumentsInOneRead();
    void recursiveDelete();
    void invalidQueries();
    void indexFormKeepsTheQueryOrder();

private:
    static void seedItems(const cloud::CollectionReference &items);
    // Shared by semantics() and invalidQueries(). Once seeded, its "items" collection must stay
    // unchanged, because the expected ids in the table are worked out from exactly those
    // documents.
    FirestoreFixture m_db;
};

// The extra document z below a has kind x and n 0, so if it leaked into the parent's queries, rows
// such as "text equality" would show a z and fail.
void TestFirestoreQueries::initTestCase()
{
    seedItems(m_db->collection(QStringLiteral("items")));
    // Documents of a sub-collection never show up in the parent's queries.
    m_db->collection(QStringLiteral("items")).doc(QStringLiteral("a")).collection(QStringLiteral("children"))
        .doc(QStringLiteral("z")).setNow({{QStringLiteral("kind"), QStringLiteral("x")}, {QStringLiteral("n"), 0}});
}

// The fields are chosen together with the expected ids in semantics_data(): changing a value or
// adding a document changes the results of several rows. semantics() also calls this on a fresh
// collection for each row.
void TestFirestoreQueries::seedItems(const cloud::CollectionReference &items)
{
    const auto ts = [](qint64 s) { return QVariant::fromValue(Timestamp(s, 0)); };
    const QString kind = QStringLiteral("kind"), n = QStringLiteral("n"), t = QStringLiteral("t"), s = QStringLiteral("s");
    const QString x = QStringLiteral("x");
    // The integer 2 here and the real 2.0 of d must count as equal. Both also have the same t, so
    // only their ids decide which comes first.
    items.doc(QStringLiteral("a")).setNow({{kind, x}, {n, 2}, {t, ts(100)}, {s, QStringLiteral("b")}});
    items.doc(QStringLiteral("b")).setNow({{kind, x}, {n, 1.5}, {t, ts(50)}, {s, QStringLiteral("a")}});
    items.doc(QStringLiteral("c")).setNow({{kind, QStringLiteral("y")}, {n, 3}, {s, QStringLiteral("c")}});
    items.doc(QStringLiteral("d")).setNow({{kind, x}, {n, 2.0}, {t, ts(100)}});
    // Has neither n, t nor s, so it is found by kind but drops out of a query ordered by one of
    // those fields.
    items.doc(QStringLiteral("e")).setNow({{kind, x}, {QStringLiteral("other"), true}});
    // The integer 1, against which a filter for the text "1" must find nothing.
    items.doc(QStringLiteral("f")).setNow({{kind, 1}});
    // The text "2" must not match the number 2, and it sorts after the numbers, even after the 10
    // of h.
    items.doc(QStringLiteral("g")).setNow({{kind, x}, {n, QStringLiteral("2")}});
    items.doc(QStringLiteral("h")).setNow({{kind, x}, {n, 10}, {QStringLiteral("nested"), QVariantMap{{QStringLiteral("owner"), QStringLiteral("u1")}}}});
    // A stored null is a value that a filter can match, unlike a field that is missing.
    items.doc(QStringLiteral("i")).setNow({{kind, QVariant::fromValue(nullptr)}, {n, -1}});
}

void TestFirestoreQueries::semantics_data()
{
    QTest::addColumn<QList<Filter>>("filters");
    QTest::addColumn<QList<Order>>("orders");
    // The value -1 stands for no limit; semantics() passes on only limits above zero.
    QTest::addColumn<int>("limit");
    // The ids in result order, separated by single spaces; an empty text means no documents.
    QTest::addColumn<QString>("expected");
    const QString kind = QStringLiteral("kind"), n = QStringLiteral("n"), x = QStringLiteral("x");
    using F = QList<Filter>;
    using O = QList<Order>;
    QTest::newRow("everything in id order") << F{} << O{} << -1 << QStringLiteral("a b c d e f g h i");
    QTest::newRow("limit without order by id") << F{} << O{} << 3 << QStringLiteral("a b c");
    QTest::newRow("text equality") << F{{kind, x}} << O{} << -1 << QStringLiteral("a b d e g h");
    QTest::newRow("integer matches real") << F{{n, 2}} << O{} << -1 << QStringLiteral("a d");
    QTest::newRow("real matches integer") << F{{n, 2.0}} << O{} << -1 << QStringLiteral("a d");
    QTest::newRow("kinds never equal") << F{{kind, 1}} << O{} << -1 << QStringLiteral("f");
    QTest::newRow("text is not a number") << F{{kind, QStringLiteral("1")}} << O{} << -1 << QString();
    QTest::newRow("null equality") << F{{kind, QVariant::fromValue(nullptr)}} << O{} << -1 << QStringLiteral("i");
    QTest::newRow("two equalities") << F{{kind, x}, {n, 2}} << O{} << -1 << QStringLiteral("a d");
    QTest::newRow("nested field") << F{{QStringLiteral("nested.owner"), QStringLiteral("u1")}} << O{} << -1 << QStringLiteral("h");
    // By n: i has -1, b 1.5, a and d 2, c 3, h 10, then g with its text. Documents e and f have no
    // n and are left out.
    QTest::newRow("ascending numbers, then texts; missing left out")
        << F{} << O{{n}} << -1 << QStringLiteral("i b a d c h g");
    // The values are reversed but the tie is not: a still comes before d.
    QTest::newRow("descending, ties by id ascending") << F{} << O{{n, true}} << -1 << QStringLiteral("g h c a d b i");
    QTest::newRow("equality with order on another field") << F{{kind, x}} << O{{QStringLiteral("t")}} << -1 << QStringLiteral("b a d");
    QTest::newRow("timestamps descending") << F{} << O{{QStringLiteral("t"), true}} << -1 << QStringLiteral("a d b");
    QTest::newRow("texts ascending") << F{} << O{{QStringLiteral("s")}} << -1 << QStringLiteral("b a c");
    // The limit applies after filtering and sorting. Among the documents of kind x, n descending
    // starts with g (text) and h (10); c is of kind y and never competes.
    QTest::newRow("equality, order, limit") << F{{kind, x}} << O{{n, true}} << 2 << QStringLiteral("g h");
    // The second order can't part a and d either, as 2 equals 2.0, so the id decides again.
    QTest::newRow("two orders") << F{} << O{{QStringLiteral("t"), true}, {n}} << -1 << QStringLiteral("a d b");
    QTest::newRow("nothing matches") << F{{kind, QStringLiteral("zzz")}} << O{{n}} << 5 << QString();
}

void TestFirestoreQueries::semantics()
{
    QFETCH(QList<Filter>, filters);
    QFETCH(QList<Order>, orders);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    // Builds the row's query on whichever collection it is given, so both halves of the test ask
    // the same question. Each call returns a new query, hence the reassignment.
    const auto shaped = [&](cloud::Query query) {
        for (const auto &f : filters)
            query = query.where(f.field, f.value);
        for (const auto &o : orders)
            query = query.orderBy(o.field, o.descending);
        return limit > 0 ? query.limit(limit) : query;
    };
    // The documents were stored before this query first ran: its index was filled from them.
    const cloud::Query query = shaped(m_db->collection(QStringLiteral("items")));
    const auto snapshot = query.getNow();
    QCOMPARE(idsOf(snapshot).join(u' '), expected);
    // One more than the separators: "a d" has one space and two documents. The empty text needs
    // its own case, or it would count as one.
    QCOMPARE(snapshot.size(), expected.isEmpty() ? 0 : expected.count(u' ') + 1);
    QCOMPARE(snapshot.empty(), expected.isEmpty());
    QVERIFY(!snapshot.metadata().hasPendingWrites());
    // The asynchronous form gives the same.
    QCOMPARE(idsOf(QCoro::waitFor(query.get())).join(u' '), expected);
    // Here the query runs first, and the writes that follow keep its index up to date.
    const auto later = m_db->collection(QStringLiteral("later/%1/items").arg(QString::fromLatin1(QTest::currentDataTag())));
    // Each row has its own collection named after its tag, so it starts out empty. A tag must not
    // contain a slash, which would add a segment to the path.
    QVERIFY(shaped(later).getNow().empty());
    seedItems(later);
    QCOMPARE(idsOf(shaped(later).getNow()).join(u' '), expected);
}

// The caller of a query of many documents lets go of it wherever it likes: its documents' data is
// held by the keeper too, so the caller's snapshot is not the only hold on it, and it goes on the
// keeper's thread once the caller's snapshot has gone. A small result is the caller's alone.
void TestFirestoreQueries::aLargeResultsDataIsFreedOffTheCallersThread()
{
    FirestoreFixture f;
    // The count isn't tied to one store, so holds left by earlier tests must drain first or the
    // exact counts below would be off.
    QTRY_COMPARE(cloud::heldUntilLetGo(), 0);
    // Writes in batches of 512. The inner loop always fills a whole batch, so kManyDocuments has
    // to be a multiple of 512; otherwise more documents than that would be stored and the size
    // check below would fail.
    for (int first = 0; first < cloud::kManyDocuments; first += 512) {
        cloud::WriteBatch batch = f.db->batch();
        for (int i = first; i < first + 512; ++i)
            batch.set(f.db->doc(QStringLiteral("many/d%1").arg(i)), {{QStringLiteral("n"), i}});
        batch.commitNow();
    }
    f.db->doc(QStringLiteral("few/d")).setNow({{QStringLiteral("n"), 1}});

    cloud::QuerySnapshot result = f.db->collection(QStringLiteral("many")).getNow();
    QCOMPARE(result.size(), cloud::kManyDocuments);
    QVERIFY2(!result.docs().last().data().isDetached(), "the caller's snapshot holds the only hold on the data: it would be freed on its thread");
    // One hold covers the whole result, not one per document.
    QCOMPARE(cloud::heldUntilLetGo(), 1);
    // Drops the caller's share. The keeper lets go on its own thread some time later, so the next
    // line polls instead of comparing once.
    result = cloud::QuerySnapshot();
    QTRY_COMPARE(cloud::heldUntilLetGo(), 0);

    const cloud::QuerySnapshot few = f.db->collection(QStringLiteral("few")).getNow();
    // Detached means that nobody else shares the data, so a small result was not handed to the
    // keeper.
    QVERIFY(few.docs().first().data().isDetached());
    QCOMPARE(cloud::heldUntilLetGo(), 0);
}

void TestFirestoreQueries::subCollectionsStayApart()
{
    FirestoreFixture db;
    const auto chats = db->collection(QStringLiteral("projects/p1/chats"));
    chats.doc(QStringLiteral("c1")).setNow({{QStringLiteral("n"), 1}});
    const auto messages = chats.doc(QStringLiteral("c1")).collection(QStringLiteral("messages"));
    messages.doc(QStringLiteral("m1")).setNow({{QStringLiteral("n"), 2}});
    // An empty map still creates a document, one without fields.
    messages.doc(QStringLiteral("m1")).collection(QStringLiteral("events")).doc(QStringLiteral("e1")).setNow({});
    // A document may have sub-collections without existing itself.
    chats.doc(QStringLiteral("ghost")).collection(QStringLiteral("messages")).doc(QStringLiteral("m")).setNow({});
    chats.doc(QStringLiteral("c1")).collection(QStringLiteral("ratings")).doc(QStringLiteral("r")).setNow({});
    // "chatsX" begins with "chats", so a lookup by bare text prefix would mix the two up.
    db->collection(QStringLiteral("projects/p1/chatsX")).doc(QStringLiteral("c1")).setNow({});
    // Ids with a NUL character and ids sharing a prefix keep their own collections.
    db->collection(QStringLiteral("projects/p1/chats")).doc(QStringLiteral("c1\u0000x")).setNow({});

    // The ghost is not listed, since only documents below it were stored, and neither are the
    // messages further down.
    QCOMPARE(idsOf(chats.getNow()), (QStringList{QStringLiteral("c1"), QStringLiteral("c1\u0000x")}));
    QCOMPARE(idsOf(messages.getNow()), QStringList{QStringLiteral("m1")});
    QCOMPARE(chats.doc(QStringLiteral("c1")).listCollectionIdsNow(),
             (QStringList{QStringLiteral("messages"), QStringLiteral("ratings")}));
    QCOMPARE(chats.doc(QStringLiteral("ghost")).listCollectionIdsNow(), QStringList{QStringLiteral("messages")});
    QVERIFY(!chats.doc(QStringLiteral("ghost")).getNow().exists());
    QCOMPARE(messages.doc(QStringLiteral("m1")).listCollectionIdsNow(), QStringList{QStringLiteral("events")});
    QCOMPARE(db->doc(QStringLiteral("projects/p1")).listCollectionIdsNow(),
             (QStringList{QStringLiteral("chats"), QStringLiteral("chatsX")}));
    // A document with nothing stored at or below it gives an empty list, not an error.
    QCOMPARE(chats.doc(QStringLiteral("none")).listCollectionIdsNow(), QStringList());
    QCOMPARE(*messages.parent(), chats.doc(QStringLiteral("c1")));
    // A top-level collection has no document above it, so the parent is empty and must not be
    // dereferenced.
    QVERIFY(!db->collection(QStringLiteral("projects")).parent().has_value());
    QCOMPARE(messages.path(), QStringLiteral("projects/p1/chats/c1/messages"));
}

// One read of the sub-collections of several documents gives what a query of each sub-collection
// gives, parent by parent in the order asked, collections by id; deeper documents, other
// sub-collections and look-alike ids stay out, and a parent with no document still counts.
void TestFirestoreQueries::childrenOfManyDocumentsInOneRead()
{
    FirestoreFixture db;
    const auto campaigns = db->collection(QStringLiteral("projects/p1/campaigns"));
    // Deliberately not in id order, so a result sorted by parent id would fail. "ghost" has
    // children but no document, "none" has neither.
    const QStringList parents{QStringLiteral("c2"), QStringLiteral("ghost"), QStringLiteral("c1"), QStringLiteral("none"),
                              QStringLiteral("c1\u0000x")};
    // Asked for as ads, ad_groups, but returned by id: '_' sorts before 's', so ad_groups comes
    // first, as in the loop that builds the expected list.
    const QStringList wanted{QStringLiteral("ads"), QStringLiteral("ad_groups")};
    for (const QString &id : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c1\u0000x")})
        campaigns.doc(id).setNow({{QStringLiteral("n"), 0}});
    // Gives each child document its own n, from 1 to 48, so data attached to the wrong path shows
    // up in the comparison.
    int n = 0;
    for (const QString &parent : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("ghost"), QStringLiteral("c1\u0000x")}) {
        for (const QString &collection : {QStringLiteral("ads"), QStringLiteral("ad_groups"), QStringLiteral("ads2"), QStringLiteral("notes")}) {
            for (const QString &id : {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("\u00e9t\u00e9")})
                campaigns.doc(parent).collection(collection).doc(id).setNow({{QStringLiteral("n"), ++n}});
        }
    }
    // A collection also called ads, but one level deeper, must not be taken for the campaign's
    // own.
    campaigns.doc(QStringLiteral("c1")).collection(QStringLiteral("ads")).doc(QStringLiteral("a")).collection(QStringLiteral("ads"))
        .doc(QStringLiteral("deep")).setNow({});
    db->collection(QStringLiteral("projects/p1/campaignsX")).doc(QStringLiteral("c1")).collection(QStringLiteral("ads"))
        .doc(QStringLiteral("other")).setNow({});

    QList<std::pair<QString, QVariantMap>> expected;
    for (const QString &parent : parents) {
        for (const QString &collection : {QStringLiteral("ad_groups"), QStringLiteral("ads")}) {
            const cloud::QuerySnapshot one = campaigns.doc(parent).collection(collection).getNow();
            for (const cloud::DocumentSnapshot &doc : one.docs())
                expected.append({doc.reference().path(), doc.data()});
        }
    }
    // Guards the comparison below, which would also pass if both lists were empty.
    QCOMPARE(expected.size(), 4 * 2 * 3); // four parents with children, two collections, three documents
    QList<std::pair<QString, QVariantMap>> read;
    for (const cloud::DocumentSnapshot &doc : cloud::readChildrenNow(db->backend(), campaigns.segments(), parents, wanted)) {
        QVERIFY(doc.exists());
        read.append({doc.reference().path(), doc.data()});
    }
    QCOMPARE(read, expected);
    // The references address the database: a write through one lands.
    const auto docs = cloud::readChildrenNow(db->backend(), campaigns.segments(), {QStringLiteral("c2")}, {QStringLiteral("ads")});
    docs.first().reference().setNow({{QStringLiteral("n"), -1}});
    QCOMPARE(campaigns.doc(QStringLiteral("c2")).collection(QStringLiteral("ads")).doc(docs.first().id()).getNow().data().value(QStringLiteral("n")),
             QVariant(-1));

    // A parent id is a single path segment, so a slash in it is refused.
    QCOMPARE(errorCodeOf([&] { cloud::readChildrenNow(db->backend(), campaigns.segments(), {QStringLiteral("a/b")}, wanted); }),
             QStringLiteral("invalid-argument"));
    // Two segments name a document; a collection path has an odd number of them.
    QCOMPARE(errorCodeOf([&] { cloud::readChildrenNow(db->backend(), {QStringLiteral("projects"), QStringLiteral("p1")}, parents, wanted); }),
             QStringLiteral("invalid-argument"));
    // Closing comes last because reads on this store fail from here on.
    db->backend()->close();
    QCOMPARE(errorCodeOf([&] { cloud::readChildrenNow(db->backend(), campaigns.segments(), parents, wanted); }),
             QStringLiteral("unavailable"));
}

void TestFirestoreQueries::recursiveDelete()
{
    FirestoreFixture db;
    const auto chat = db->doc(QStringLiteral("projects/p1/chats/c1"));
    const auto sibling = db->doc(QStringLiteral("projects/p1/chats/c2"));
    chat.setNow({});
    sibling.setNow({});
    sibling.collection(QStringLiteral("messages")).doc(QStringLiteral("keep")).setNow({});
    for (int i = 0; i < 5; ++i) {
        const auto message = chat.collection(QStringLiteral("messages")).doc(QStringLiteral("m%1").arg(i));
        message.setNow({{QStringLiteral("i"), i}});
        message.collection(QStringLiteral("events")).doc(QStringLiteral("e")).setNow({});
    }
    QCOMPARE(chat.collection(QStringLiteral("messages")).getNow().size(), 5); // cached before the delete

    chat.removeRecursiveNow();
    QVERIFY(!chat.getNow().exists());
    // The query already ran before the delete, so this also shows that its earlier result isn't
    // served again.
    QVERIFY(chat.collection(QStringLiteral("messages")).getNow().empty());
    QVERIFY(!chat.collection(QStringLiteral("messages")).doc(QStringLiteral("m1")).collection(QStringLiteral("events"))
                 .doc(QStringLiteral("e")).getNow().exists());
    QCOMPARE(chat.listCollectionIdsNow(), QStringList());
    QVERIFY(sibling.getNow().exists());
    QCOMPARE(sibling.collection(QStringLiteral("messages")).getNow().size(), 1);

    // In a batch, a later write below the deleted document stays.
    const auto project = db->doc(QStringLiteral("projects/p1"));
    auto batch = db->batch();
    // Deleting the project also takes c2 and its messages, which the first delete left alone, so
    // "new" is the only chat left.
    batch.removeRecursive(project).set(project.collection(QStringLiteral("chats")).doc(QStringLiteral("new")), {});
    batch.commitNow();
    QCOMPARE(idsOf(project.collection(QStringLiteral("chats")).getNow()), QStringList{QStringLiteral("new")});
}

void TestFirestoreQueries::invalidQueries()
{
    const auto items = m_db->collection(QStringLiteral("items"));
    QCOMPARE(errorCodeOf([&] { items.where(FieldPath{}, 1).getNow(); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { items.where(QStringLiteral("kind"), QByteArray("x")).getNow(); }), QStringLiteral("invalid-argument"));
    // A limit must be positive, which is why semantics() leaves it out for -1.
    QCOMPARE(errorCodeOf([&] { items.limit(0).getNow(); }), QStringLiteral("invalid-argument"));
    // There is no getNow() here: the empty segment between the dots is already refused when the
    // filter is added.
    QCOMPARE(errorCodeOf([&] { items.where(QStringLiteral("a..b"), 1); }), QStringLiteral("invalid-argument"));
}

// Index entries sort by bytes: the ordered form of any two values must compare as the values do,
// inverted for a descending order, with equal bytes exactly for equal values.
void TestFirestoreQueries::indexFormKeepsTheQueryOrder()
{
    const auto ts = [](qint64 s, qint32 ns) { return QVariant::fromValue(Timestamp(s, ns)); };
    const auto list = [](QVariantList l) { return QVariant(l); };
    const auto map = [](QVariantMap m) { return QVariant(m); };
    // From 2^53 on, a double can't hold every integer: big + 1 turned into a double becomes big.
    // An encoding that went through double would make these two equal.
    const qlonglong big = qlonglong(1) << 53;
    // As a double this rounds up to 2^63, one above the integer, so max must sort just below
    // double(max). The minimum, -2^63, converts exactly and must equal its double.
    const qlonglong max = std::numeric_limits<qlonglong>::max();
    const qlonglong min = std::numeric_limits<qlonglong>::min();
    const QList<QVariant> samples{
        QVariant::fromValue(nullptr), false, true,
        std::nan(""), -std::numeric_limits<double>::infinity(), -1e300, min, double(min), -big - 1, -double(big), -1,
        -0.5, -0.0, qlonglong(0), 0.0, 1, 1.0, 1.5, big, big + 1, double(big), max - 1, max, double(max), 1e300,
        std::numeric_limits<double>::infinity(),
        ts(-1, 5), ts(0, 0), ts(0, 1), ts(1, 0),
        QString(), QStringLiteral("\u0000"), QStringLiteral("a"), QStringLiteral("a\u0000"), QStringLiteral("ab"),
        QStringLiteral("é"), QStringLiteral("\uffff"), QStringLiteral("😀"),
        list({}), list({QVariant::fromValue(nullptr)}), list({1}), list({1.0, 2}), list({2}), list({list({})}),
        map({}), map({{QStringLiteral("a"), 1}}), map({{QStringLiteral("a"), 2.0}}),
        map({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}}), map({{QStringLiteral("b"), 0}}),
        map({{QStringLiteral("\uffff"), 1}}), map({{QStringLiteral("😀"), 1}}),
        map({{QStringLiteral("\uffff"), 1}, {QStringLiteral("😀"), 1}}),
    };
    // Reduces a comparison result to -1, 0 or 1, so that it can be negated and matched against the
    // byte comparison.
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (const QVariant &a : samples) {
        // Takes each pair in both directions and each value with itself, so equal bytes for equal
        // values are covered as well.
        for (const QVariant &b : samples) {
            const int expected = sign(cloud::values::compare(a, b));
            for (const bool descending : {false, true}) {
                // New buffers for each round, because appendOrdered adds to what is already there.
                QByteArray x, y;
                cloud::index::appendOrdered(a, descending, x);
                cloud::index::appendOrdered(b, descending, y);
                const int got = x < y ? -1 : (y < x ? 1 : 0); // bytes compared unsigned, as LevelDB does
                // For 1 and 1.5 the comparison gives -1, so the ascending bytes must give -1 and
                // the descending ones 1. Equal values give 0 either way.
                QVERIFY2(got == (descending ? -expected : expected),
                         qPrintable(QDebug::toString(a) + u' ' + QDebug::toString(b) + (descending ? u" desc" : u" asc")));
                // Ties values::equal to the same bytes: it must hold exactly where the comparison
                // gives 0, in both directions.
                QCOMPARE(x == y, cloud::values::equal(a, b));
            }
        }
    }
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestFirestoreQueries)
#include "test_firestore_queries.moc"
