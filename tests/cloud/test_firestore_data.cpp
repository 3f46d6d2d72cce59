/*
 * Checks a Firestore-style store, opened in-process, from single values up to transactions: what a
 * value becomes once written, which input is refused, and what remains after a refusal. Test slots
 * ending in `_data` fill a table, and the slot with the same name before that suffix runs once per
 * row. Stored results are compared through a strict helper wherever the type matters, because
 * QVariant's own equality treats an integer and an equal real as the same. Failures are compared
 * as error code strings, where an empty string means that the call succeeded. Tests share no
 * state; most open their own fixture, while those about persistence open one folder twice in turn.
 */
#include "firestore_fixture.h"

#include "cloud/child_reads.h"
#include "cloud/cloud_error.h"
#include "cloud/firestore_backend.h"
#include "cloud/values.h"
#include "cloud/write_rules_backend.h"

#include <QSize>

#include <cmath>
#include <limits>

using cloud::FieldPath;
using cloud::FieldValue;
using cloud::Timestamp;

namespace {
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    // A key given twice keeps its last value, since QMap's insert replaces the earlier one.
    QVariantMap m;
    for (const auto &[k, v] : entries)
        m.insert(k, v);
    return m;
}

// Stored values compared strictly: same type and same value.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // QVariant's == compares numbers across types, so 1500 and 1500.0 would pass as equal.
    // Checking the type first is what lets a test see an integer that came back as a real.
    if (a.metaType() != b.metaType())
        return false;
    // Containers are walked by hand, because comparing two lists with == would use the loose
    // comparison again for their elements.
    if (a.metaType().id() == QMetaType::QVariantList) {
        const auto x = a.toList();
        const auto y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.metaType().id() == QMetaType::QVariantMap) {
        const auto x = a.toMap();
        const auto y = b.toMap();
        // QMap keeps its keys sorted, so this compares the key sets whatever the order of
        // insertion. Once they match, the lookup by key below cannot fall back to a default value.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameValue(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    // NaN is unequal to itself, so == would reject a NaN that was stored correctly. Both sides are
    // known to be doubles here, as the types already matched.
    if (a.metaType().id() == QMetaType::Double && std::isnan(a.toDouble()))
        return std::isnan(b.toDouble());
    if (a.metaType().id() == QMetaType::Nullptr)
        return true;
    return a == b;
}

// A value whose innermost scalar lies `levels` deep once stored as a document field (1: the
// scalar itself), wrapped in maps or lists. Built without recursion.
QVariant nested(const QString &container, int levels)
{
    // Starts at one level, so the loop adds `levels` - 1 containers: 3 levels of "map" give {k:
    // {k: 7}}. Any container name other than "map" builds lists, and a count of 1 or less leaves
    // the bare number.
    QVariant value = qlonglong(7);
    for (int i = 1; i < levels; ++i) {
        if (container == u"map")
            value = QVariantMap{{QStringLiteral("k"), value}};
        else
            value = QVariantList{value};
    }
    return value;
}

// Drops a deeply nested value level by level: letting Qt destroy it in one go recurses once
// per level and would overflow the stack of the test itself.
void release(QVariant &value)
{
    // Follows the first entry of each container, which is enough for the single-entry chains
    // `nested` builds; other entries of a wider container would be destroyed the ordinary way. The
    // loop ends at a scalar or an empty container.
    while (true) {
        QVariant inner;
        if (value.metaType().id() == QMetaType::QVariantMap && !value.toMap().isEmpty())
            inner = value.toMap().first();
        else if (value.metaType().id() == QMetaType::QVariantList && !value.toList().isEmpty())
            inner = value.toList().first();
        else
            break;
        value = inner; // the outer container dies here; it shares, not owns, what `inner` holds
    }
    value = QVariant();
}

// How many levels a stored field value spans (1 for a scalar).
int levelsOf(QVariant value)
{
    int levels = 1;
    // Like `release`, this goes down through first entries in a loop, so depth costs no stack.
    // [[7]] counts 1, 2, 3. An empty container ends the walk and counts as one level, just as a
    // scalar does.
    while (true) {
        if (value.metaType().id() == QMetaType::QVariantMap && !value.toMap().isEmpty())
            value = value.toMap().first();
        else if (value.metaType().id() == QMetaType::QVariantList && !value.toList().isEmpty())
            value = value.toList().first();
        else
            return levels;
        ++levels;
    }
}

// A type of its own lets `bodyErrorOf` catch exactly the error a test threw from its transaction
// body, and not some other std::runtime_error.
class CounterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here; a `_data` slot must be named exactly after its test to be paired with it. The class has no
// data members, so a test cannot depend on what an earlier one left behind.
class TestFirestoreData : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void storedFieldsRead_data();
    void storedFieldsRead();
    void storedFieldsByName();
    void damagedStoredFieldsFail_data();
    void damagedStoredFieldsFail();
    void storedFieldsPassTheReadRule();
    void unsupportedValueWritesNothing_data();
    void unsupportedValueWritesNothing();
    void timestampConversions();
    void fieldPathFromDotted_data();
    void fieldPathFromDotted();
    void idChecks_data();
    void idChecks();
    void autoIds();
    void mergeSet_data();
    void mergeSet();
    void updateFieldPaths();
    void updateMissingDocumentFails();
    void nestingLimit_data();
    void nestingLimit();
    void nestingLimitCountsFieldPaths();
    void specialValues_data();
    void specialValues();
    void serverTimestampResolvesAtCommit();
    void deleteFieldNeedsUpdateOrMerge();
    void batchIsAllOrNothing();
    void transactionRetriesOnConflict();
    void transactionGivesUpAfterFiveRuns();
    void transactionPassesBodyErrorsThrough();
    void transactionReadsBeforeWrites();
};

// Each row pairs what is handed to the store with what must come back, type included. Integers
// return as qlonglong and reals as double, whatever width they were written with, which is why the
// expected side spells out qlonglong.
void TestFirestoreData::roundTrip_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("expected");
    const Timestamp micro(1'700'000'000, 123'456'000);
    QTest::newRow("integer stays integer") << QVariant(1500) << QVariant(qlonglong(1500));
    QTest::newRow("real stays real") << QVariant(1500.0) << QVariant(1500.0);
    // This value, 9223372036854775807, has no exact double. A path that went through a real would
    // round it up to 2^63 and fail the row.
    QTest::newRow("largest int64") << QVariant(std::numeric_limits<qlonglong>::max())
                                   << QVariant(std::numeric_limits<qlonglong>::max());
    // 0.5 is exact in both float and double, so widening it leaves nothing to round.
    QTest::newRow("float becomes double") << QVariant(0.5f) << QVariant(0.5);
    QTest::newRow("nan") << QVariant(std::nan("")) << QVariant(std::nan(""));
    QTest::newRow("explicit null") << QVariant::fromValue(nullptr) << QVariant::fromValue(nullptr);
    // An invalid variant and a nullptr variant have different types for `sameValue`, so the row
    // passes only if the store turns the first into the second.
    QTest::newRow("invalid variant is null") << QVariant() << QVariant::fromValue(nullptr);
    QTest::newRow("bool") << QVariant(false) << QVariant(false);
    // The NUL sits inside the text: code that treated it as a C string would return just "a".
    QTest::newRow("text with NUL and emoji") << QVariant(QStringLiteral("a\u0000b 😀 é")) << QVariant(QStringLiteral("a\u0000b 😀 é"));
    QTest::newRow("timestamp keeps microseconds") << QVariant::fromValue(micro) << QVariant::fromValue(micro);
    // 1'700'000'000'123 ms is 1'700'000'000 s and 123'000'000 ns, so the milliseconds must survive
    // the change of type.
    QTest::newRow("date-time becomes timestamp")
        << QVariant(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123))
        << QVariant::fromValue(Timestamp::fromMillis(1'700'000'000'123));
    QTest::newRow("string list becomes list") << QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")})
                                              << QVariant(QVariantList{QStringLiteral("x"), QStringLiteral("y")});
    // The conversion has to reach into containers: the int 1 becomes a qlonglong, while the real,
    // the map and the list inside it keep their types.
    QTest::newRow("nested list and map")
        << QVariant(QVariantList{1, 2.5, map({{QStringLiteral("k"), QVariantList{true}}})})
        << QVariant(QVariantList{qlonglong(1), 2.5, map({{QStringLiteral("k"), QVariantList{true}}})});
    // Dots, slashes and back-ticks are plain characters in the key of a map value. They mean
    // something only where a text is parsed as a field path, as in `fieldPathFromDotted`.
    QTest::newRow("map keys with any character")
        << QVariant(map({{QStringLiteral("a.b/c d"), 1}, {QStringLiteral("`x`"), QVariant::fromValue(nullptr)}}))
        << QVariant(map({{QStringLiteral("a.b/c d"), qlonglong(1)}, {QStringLiteral("`x`"), QVariant::fromValue(nullptr)}}));
}

void TestFirestoreData::roundTrip()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, expected);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ws"));
    {
        // The first handle is confined to this block, so it is gone before the same folder is
        // opened again. The second read therefore depends on what reached the disk.
        auto db = cloud::openEmbeddedWorkspace(folder);
        db->doc(QStringLiteral("c/d")).setNow({{QStringLiteral("v"), written}});
        const QVariant live = db->doc(QStringLiteral("c/d")).getNow().get(FieldPath{QStringLiteral("v")});
        QVERIFY2(sameValue(live, expected), qPrintable(QDebug::toString(live)));
    }
    // And from disk, through a fresh process-level open.
    auto reopened = cloud::openEmbeddedWorkspace(folder);
    const auto snapshot = reopened->doc(QStringLiteral("c/d")).getNow();
    QVERIFY(snapshot.exists());
    // Asks for the key itself, so that in the null rows a field stored as null is told apart from
    // one that was dropped.
    QVERIFY(snapshot.data().contains(QStringLiteral("v")));
    const QVariant stored = snapshot.get(FieldPath{QStringLiteral("v")});
    QVERIFY2(sameValue(stored, expected), qPrintable(QDebug::toString(stored)));
}

// A field read where it lies gives, for each kind, what the map read gives, and its own accessor
// the value while the others give their empty value; the fields around it are passed over whole.
void TestFirestoreData::storedFieldsRead_data()
{
    using Kind = cloud::StoredValue::Kind;
    QTest::addColumn<QVariant>("written");
    // The kind travels through the table as an int; `storedFieldsRead` casts it back to the enum.
    QTest::addColumn<int>("kindNumber");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("null") << QVariant::fromValue(nullptr) << int(Kind::Null) << QVariant::fromValue(nullptr);
    QTest::newRow("false") << QVariant(false) << int(Kind::Bool) << QVariant(false);
    QTest::newRow("true") << QVariant(true) << int(Kind::Bool) << QVariant(true);
    QTest::newRow("smallest int64") << QVariant(std::numeric_limits<qlonglong>::min()) << int(Kind::Integer)
                                    << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("integer") << QVariant(1500) << int(Kind::Integer) << QVariant(qlonglong(1500));
    QTest::newRow("real") << QVariant(-2.25) << int(Kind::Double) << QVariant(-2.25);
    QTest::newRow("nan") << QVariant(std::nan("")) << int(Kind::Double) << QVariant(std::nan(""));
    // 999'999'999 is the largest nanosecond part below a full second, so any rounding to
    // microseconds would show.
    QTest::newRow("timestamp with nanoseconds") << QVariant::fromValue(Timestamp(1'700'000'000, 999'999'999)) << int(Kind::Timestamp)
                                                << QVariant::fromValue(Timestamp(1'700'000'000, 999'999'999));
    // One day before the epoch plus 5 ns: the seconds are negative, while the nanoseconds still
    // count forwards from that second.
    QTest::newRow("before the epoch") << QVariant::fromValue(Timestamp(-86'400, 5)) << int(Kind::Timestamp)
                                      << QVariant::fromValue(Timestamp(-86'400, 5));
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << int(Kind::Text) << QVariant(QString(QLatin1String("")));
    QTest::newRow("text in many scripts") << QVariant(QStringLiteral("שלום · Ωμέγα · 日本 😀 a\u0000b")) << int(Kind::Text)
                                          << QVariant(QStringLiteral("שלום · Ωμέγα · 日本 😀 a\u0000b"));
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("x"), QVariantList{}, map({{QStringLiteral("k"), true}})}) << int(Kind::List)
                          << QVariant(QVariantList{qlonglong(1), QStringLiteral("x"), QVariantList{}, map({{QStringLiteral("k"), true}})});
    QTest::newRow("map with unicode keys") << QVariant(map({{QStringLiteral("ключ"), 2.5}, {QStringLiteral("😀"), QVariantMap{}}}))
                                           << int(Kind::Map) << QVariant(map({{QStringLiteral("ключ"), 2.5}, {QStringLiteral("😀"), QVariantMap{}}}));
}

void TestFirestoreData::storedFieldsRead()
{
    using Kind = cloud::StoredValue::Kind;
    QFETCH(QVariant, written);
    QFETCH(int, kindNumber);
    const auto kind = Kind(kindNumber);
    QFETCH(QVariant, expected);
    FirestoreFixture db;
    // The tested field lies between two others. To reach "z", a reader must step over "v" by
    // exactly its stored size whatever its kind, and a wrong step would misread the name or value
    // that follows.
    const QVariantMap data{{QStringLiteral("a"), QVariantList{map({{QStringLiteral("deep"), QVariantList{1, 2}}}), 3}},
                           {QStringLiteral("v"), written},
                           {QStringLiteral("z"), map({{QStringLiteral("n"), QStringLiteral("after")}})}};
    const auto doc = db->doc(QStringLiteral("c/p/d/x"));
    doc.setNow(data);
    // The ordinary map read is the reference that both passes below must agree with.
    const QVariantMap mapRead = doc.getNow().data();

    // The store's own pass, and the one every other backend has (the map read, encoded).
    const auto backend = db->backend();
    for (const bool own : {true, false}) {
        // Counts the calls, because checks inside a visitor that is not called would pass
        // silently. A failing check in the lambda also leaves only the lambda, so the code after
        // the visit still runs.
        int documents = 0;
        const cloud::StoredFieldsVisitor visit = [&](const QStringList &path, const cloud::StoredFields &fields) {
            ++documents;
            QCOMPARE(path, doc.segments());
            QCOMPARE(fields.size(), 3);
            QStringList names;
            for (const cloud::StoredField &field : fields)
                names << field.name.toString();
            // The fields come in key order, the same order a QVariantMap gives.
            QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("v"), QStringLiteral("z")}));
            QVERIFY(sameValue(QVariant(fields.toMap()), QVariant(mapRead)));
            const std::optional<cloud::StoredValue> found = fields.value("v");
            // The optional has to be checked before it is dereferenced on the next line.
            QVERIFY(found);
            const cloud::StoredValue v = *found;
            QCOMPARE(v.kind(), kind);
            QVERIFY2(sameValue(v.toVariant(), expected), qPrintable(QDebug::toString(v.toVariant())));
            // From here on, each accessor is called whatever the kind. One that does not fit must
            // give its empty value: for the row "true", toInteger() is 0 and toText() is an empty
            // string.
            QCOMPARE(v.isNull(), kind == Kind::Null);
            QCOMPARE(v.toBool(), kind == Kind::Bool && expected.toBool());
            QCOMPARE(v.toInteger(), kind == Kind::Integer ? expected.toLongLong() : 0);
            if (kind == Kind::Double && std::isnan(expected.toDouble()))
                QVERIFY(std::isnan(v.toDouble()));
            else
                QCOMPARE(v.toDouble(), kind == Kind::Integer || kind == Kind::Double ? expected.toDouble() : 0.0);
            QCOMPARE(v.toTimestamp(), kind == Kind::Timestamp ? expected.value<Timestamp>() : Timestamp());
            QCOMPARE(v.toText(), kind == Kind::Text ? expected.toString() : QString());
            QCOMPARE(v.textView().toString(), kind == Kind::Text ? expected.toString() : QString());
            QVERIFY(sameValue(fields.value("z")->toVariant(), mapRead.value(QStringLiteral("z"))));
        };
        // The qualified call in the other branch bypasses virtual dispatch and runs the base
        // class's visit even though this backend may override it. Both must hand out the same
        // fields.
        if (own)
            cloud::visitChildrenNow(backend, {QStringLiteral("c")}, {QStringLiteral("p")}, {QStringLiteral("d")}, visit);
        else
            backend->FirestoreBackend::visitChildren({QStringLiteral("c")}, {QStringLiteral("p")}, {QStringLiteral("d")}, visit);
        QCOMPARE(documents, 1);
    }
}

// Fields are found by their exact name: not by a prefix, another case, or another form of the same
// letters; a document without fields has none.
void TestFirestoreData::storedFieldsByName()
{
    FirestoreFixture db;
    // Both texts look like "café", but é is one code point here (UTF-8 c3 a9) and "e" plus a
    // combining accent in the next (65 cc 81). Just the composed form is stored, so finding the
    // other would mean that names were normalised.
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    db->doc(QStringLiteral("c/p/d/x")).setNow({{composed, 1}, {QStringLiteral("name"), QStringLiteral("n")}, {QStringLiteral("名前"), 2}});
    db->doc(QStringLiteral("c/p/d/y")).setNow({});
    // Collects the visited ids, so that the comparison at the end proves the checks in the visitor
    // ran for both documents.
    QStringList seen;
    cloud::visitChildrenNow(db->backend(), {QStringLiteral("c")}, {QStringLiteral("p")}, {QStringLiteral("d")},
                            [&](const QStringList &path, const cloud::StoredFields &fields) {
        seen << path.last();
        // A document written without fields exists all the same and is visited, with an empty
        // range of fields.
        if (path.last() == u"y") {
            QCOMPARE(fields.size(), 0);
            QVERIFY(fields.begin() == fields.end());
            QVERIFY(!fields.value("name"));
            QVERIFY(fields.toMap().isEmpty());
            return;
        }
        // QUtf8StringView points at bytes it does not own, so the encoded names are kept in locals
        // that outlive the lookups.
        const QByteArray composedName = composed.toUtf8();
        const QByteArray decomposedName = decomposed.toUtf8();
        QCOMPARE(fields.value(QUtf8StringView(composedName.constData(), composedName.size()))->toInteger(), 1);
        QVERIFY(!fields.value(QUtf8StringView(decomposedName.constData(), decomposedName.size())));
        QCOMPARE(fields.value("名前")->toInteger(), 2);
        QCOMPARE(fields.value("name")->toText(), QStringLiteral("n"));
        // Near misses of the stored "name": one letter short, one letter long, and another case.
        QVERIFY(!fields.value("nam"));
        QVERIFY(!fields.value("names"));
        QVERIFY(!fields.value("Name"));
    });
    QCOMPARE(seen, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

// Stored bytes that do not hold a whole document are refused as the map read refuses them, before
// any field is handed out.
void TestFirestoreData::damagedStoredFieldsFail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Builds the bytes from numbers, since a string literal taken as a C string would end at the
    // first zero byte, and several rows contain zeros.
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (const int v : values)
            out.append(char(v));
        return out;
    };
    // A document is its format (1), then a map ('m'): its field count, each field's name (length,
    // UTF-8) and value (a tag, then what it holds).
    const QByteArray good = cloud::values::encodeDocument({{QStringLiteral("a"), QStringLiteral("text")},
                                                           {QStringLiteral("t"), QVariant::fromValue(Timestamp(1, 2))}});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown format") << bytes({2, 'm', 0});
    QTest::newRow("not a map") << bytes({1, 'l', 0});
    QTest::newRow("cut short") << good.left(good.size() - 1);
    QTest::newRow("bytes after it") << good + 'n';
    // The count says 2, but the bytes end after the single field "a".
    QTest::newRow("more fields counted than held") << bytes({1, 'm', 2, 1, 'a', 'n'});
    QTest::newRow("unknown tag") << bytes({1, 'm', 1, 1, 'a', '?'});
    // The text claims 9 bytes where 2 follow. The length must be checked against what is left
    // before anything is read.
    QTest::newRow("text longer than the bytes") << bytes({1, 'm', 1, 1, 'a', 's', 9, 'a', 'b'});
    QTest::newRow("name longer than the bytes") << bytes({1, 'm', 1, 9, 'a', 'n'});
    // 1 000 000 000 nanoseconds, little-endian.
    QTest::newRow("nanoseconds out of range") << bytes({1, 'm', 1, 1, 'a', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xca, 0x9a, 0x3b});
    // Wraps a scalar in kMaxDepth one-element lists, which puts it at level kMaxDepth + 1. That is
    // the first depth `nestingLimit` expects the writer to refuse, so reader and writer share one
    // limit.
    QByteArray deep = bytes({1, 'm', 1, 1, 'a'});
    for (int i = 0; i < cloud::values::kMaxDepth; ++i)
        deep += bytes({'l', 1});
    deep += 'n';
    QTest::newRow("nested too deep") << deep;
}

void TestFirestoreData::damagedStoredFieldsFail()
{
    QFETCH(QByteArray, bytes);
    // Both ways into the bytes must refuse them with the same code. For StoredFields the
    // constructor itself has to throw: no field is asked for, so a check postponed until iteration
    // would fail this test.
    QCOMPARE(errorCodeOf([&] { cloud::values::decodeDocument(bytes.constData(), size_t(bytes.size())); }), QStringLiteral("data-loss"));
    QCOMPARE(errorCodeOf([&] { cloud::StoredFields(bytes.constData(), size_t(bytes.size())); }), QStringLiteral("data-loss"));
}

// Behind the read rule, a stored-fields read shows the rule the documents it answers for (as maps)
// and no others, and a refusal fails the read as it fails the map read.
void TestFirestoreData::storedFieldsPassTheReadRule()
{
    FirestoreFixture db;
    db->doc(QStringLiteral("c/p/d/open")).setNow({{QStringLiteral("n"), 1}});
    db->doc(QStringLiteral("c/p/d/secret")).setNow({{QStringLiteral("n"), 2}});
    // Records each question put to the rule, which shows both which documents it was asked about
    // and what data it saw.
    QList<std::pair<QString, QVariantMap>> checked;
    // Captured by reference, so the same backend can be switched from allowing to refusing between
    // two reads.
    bool refuse = false;
    const auto rules = std::make_shared<cloud::WriteRulesBackend>(
        db->backend(), cloud::WriteRulesBackend::Rules{},
        [&](const QStringList &document, const std::optional<QVariantMap> &data) {
            checked.append({document.last(), data.value_or(QVariantMap{})});
            if (refuse)
                throw cloud::Error(QStringLiteral("permission-denied"), QStringLiteral("Not yours."));
        },
        [](const QStringList &document) { return document.last() == u"secret"; });
    QStringList seen;
    const auto read = [&] {
        // The read runs more than once, so results of the previous run must not remain.
        seen.clear();
        cloud::visitChildrenNow(rules, {QStringLiteral("c")}, {QStringLiteral("p")}, {QStringLiteral("d")},
                                [&](const QStringList &path, const cloud::StoredFields &fields) {
            seen << path.last() + u'=' + QString::number(fields.value("n")->toInteger());
        });
    };
    read();
    QCOMPARE(seen, (QStringList{QStringLiteral("open=1"), QStringLiteral("secret=2")}));
    // One entry for two documents read: the rule was not asked about "open". The size is checked
    // first because first() needs a non-empty list.
    QCOMPARE(checked.size(), 1);
    QCOMPARE(checked.first().first, QStringLiteral("secret"));
    QCOMPARE(checked.first().second, (QVariantMap{{QStringLiteral("n"), qlonglong(2)}}));
    refuse = true;
    // Refusing the one document "secret" fails the whole read, although "open" is allowed. The map
    // read on the next line must give the same code.
    QCOMPARE(errorCodeOf(read), QStringLiteral("permission-denied"));
    QCOMPARE(errorCodeOf([&] { rules->readChildren({QStringLiteral("c")}, {QStringLiteral("p")}, {QStringLiteral("d")}); }),
             QStringLiteral("permission-denied"));
}

// Each row holds one value or key that cannot be stored. Some sit beside a good field or inside a
// container, so neither storing the good part nor checking just the top level would be enough.
void TestFirestoreData::unsupportedValueWritesNothing_data()
{
    QTest::addColumn<QVariantMap>("data");
    QTest::newRow("byte array") << map({{QStringLiteral("ok"), 1}, {QStringLiteral("bad"), QByteArray("x")}});
    QTest::newRow("size inside a nested map")
        << map({{QStringLiteral("m"), map({{QStringLiteral("s"), QSize(1, 2)}})}});
    QTest::newRow("special value inside a list") << map({{QStringLiteral("l"), QVariantList{FieldValue::serverTimestamp()}}});
    QTest::newRow("empty map key") << map({{QString(), 1}});
    // 18446744073709551615 is beyond the largest qlonglong, and a plain cast would turn it into
    // -1. It has to be refused rather than stored as another number.
    QTest::newRow("too large unsigned") << map({{QStringLiteral("u"), QVariant(std::numeric_limits<qulonglong>::max())}});
}

void TestFirestoreData::unsupportedValueWritesNothing()
{
    QFETCH(QVariantMap, data);
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    // Gives the document known content first, so that a partial write by either refused call would
    // show in the final comparison.
    ref.setNow({{QStringLiteral("before"), true}});
    QCOMPARE(errorCodeOf([&] { ref.setNow(data); }), QStringLiteral("invalid-argument"));
    // The merge goes through the same checks as the plain set. It matters separately because it
    // would otherwise add the row's good fields to the existing ones.
    QCOMPARE(errorCodeOf([&] { ref.setNow(data, cloud::SetOptions::mergeAll()); }), QStringLiteral("invalid-argument"));
    QCOMPARE(ref.getNow().data(), map({{QStringLiteral("before"), true}}));
}

void TestFirestoreData::timestampConversions()
{
    // On this night Central European clocks jump from 02:00 to 03:00, so in that zone the round
    // trip runs through a local time the clock skips.
    const QDateTime local = QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15, 250));
    const Timestamp ts = Timestamp::fromDateTime(local);
    QCOMPARE(ts.toDateTime(), local);
    QCOMPARE(ts.toDateTime().timeSpec(), Qt::LocalTime);
    // Seconds round down and nanoseconds stay non-negative: -1 ms is -1 s plus 999 ms, not 0 s
    // minus 1 ms.
    QCOMPARE(Timestamp::fromMillis(-1), Timestamp(-1, 999'000'000));
    QCOMPARE(Timestamp::fromMillis(-1).toMillis(), qint64(-1));
    QCOMPARE(Timestamp::fromMicros(1'500'001).toMicros(), qint64(1'500'001));
    // Nanoseconds beyond a full second carry over: 2'500'000'000 ns become 2 s and 500'000'000 ns.
    // The argument does not fit a signed 32-bit integer, so the parameter has to be wider than
    // that.
    QCOMPARE(Timestamp(0, 2'500'000'000), Timestamp(2, 500'000'000));
    // Nanoseconds decide between equal seconds. In the next line the seconds win, although the
    // earlier time has the larger nanosecond part.
    QVERIFY(Timestamp(1, 1) < Timestamp(1, 2));
    QVERIFY(Timestamp(0, 999'999'999) < Timestamp(1, 0));
    const Timestamp before = Timestamp::now();
    // Equality is allowed, since two calls in a row may read the same clock value.
    QVERIFY(Timestamp::now() >= before);
    QVERIFY(std::llabs(Timestamp::now().toMillis() - QDateTime::currentMSecsSinceEpoch()) < 1000);
}

void TestFirestoreData::fieldPathFromDotted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("segments"); // empty: invalid
    QTest::newRow("one") << QStringLiteral("a") << QStringList{QStringLiteral("a")};
    QTest::newRow("nested") << QStringLiteral("a.b.c") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Back-ticks quote a segment, so the dot inside them does not split it: the result is two
    // segments, not three.
    QTest::newRow("quoted dot") << QStringLiteral("readBy.`u.1`") << QStringList{QStringLiteral("readBy"), QStringLiteral("u.1")};
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("leading dot") << QStringLiteral(".a") << QStringList();
    QTest::newRow("double dot") << QStringLiteral("a..b") << QStringList();
    QTest::newRow("trailing dot") << QStringLiteral("a.") << QStringList();
    QTest::newRow("open back-tick") << QStringLiteral("a.`b") << QStringList();
}

void TestFirestoreData::fieldPathFromDotted()
{
    QFETCH(QString, text);
    QFETCH(QStringList, segments);
    // An empty list marks a row whose text must be refused; no valid path in the table has zero
    // segments, so the two cases cannot be confused.
    if (segments.isEmpty()) {
        QCOMPARE(errorCodeOf([&] { FieldPath::fromDotted(text); }), QStringLiteral("invalid-argument"));
        return;
    }
    const FieldPath path = FieldPath::fromDotted(text);
    QCOMPARE(path.segments(), segments);
    // toString() must quote what needs quoting. If ["readBy", "u.1"] were written without
    // back-ticks, it would parse back as three segments.
    QCOMPARE(FieldPath::fromDotted(path.toString()), path);
}

void TestFirestoreData::idChecks_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("only slash") << QStringLiteral("/");
}

void TestFirestoreData::idChecks()
{
    QFETCH(QString, id);
    FirestoreFixture db;
    // The same bad id is tried at each place an id can enter: the bare check, a document id, a
    // subcollection id, and the end of a path. Each has to refuse it.
    const auto chats = db->collection(QStringLiteral("projects/p1/chats"));
    QCOMPARE(errorCodeOf([&] { cloud::checkId(id); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { chats.doc(id); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { chats.doc(QStringLiteral("c1")).collection(id); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { db->doc(QStringLiteral("projects/") + id); }), QStringLiteral("invalid-argument"));
    // A valid neighbour is accepted, and nothing above was written.
    QCOMPARE(errorCodeOf([&] { chats.doc(QStringLiteral("a.b")).setNow({}); }), QString());
    QCOMPARE(idsOf(chats.getNow()), QStringList{QStringLiteral("a.b")});
    // Collection paths have an odd number of segments and document paths an even number.
    // "projects/p1" has two, so it names a document, and "projects" has one, so it names a
    // collection.
    QCOMPARE(errorCodeOf([&] { db->collection(QStringLiteral("projects/p1")); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { db->doc(QStringLiteral("projects")); }), QStringLiteral("invalid-argument"));
}

void TestFirestoreData::autoIds()
{
    FirestoreFixture db;
    const auto coll = db->collection(QStringLiteral("items"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        // Asking the collection for a document without an id generates one. Nothing is stored by
        // that, which is why addNow() further down is checked for existence.
        const QString id = coll.doc().id();
        QCOMPARE(id.size(), 20);
        for (const QChar c : id)
            QVERIFY(c.isLetterOrNumber() && c.unicode() < 128);
        seen.insert(id);
    }
    // A repeated id would leave the set with fewer than 200 entries.
    QCOMPARE(seen.size(), 200);
    const auto added = coll.addNow({{QStringLiteral("x"), 1}});
    QVERIFY(added.getNow().exists());
    QCOMPARE(added.parent(), coll);
}

void TestFirestoreData::mergeSet_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("written");
    QTest::addColumn<QVariantMap>("expected");
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), m = QStringLiteral("m");
    QTest::newRow("adds and keeps") << map({{a, 1}}) << map({{b, 2}}) << map({{a, qlonglong(1)}, {b, qlonglong(2)}});
    // Merging goes down into maps: {a: 1, b: 1} with {b: 2, c: 3} gives {a: 1, b: 2, c: 3}. The
    // untouched "a" shows that the map was not replaced as a whole.
    QTest::newRow("nested maps key by key")
        << map({{m, map({{a, 1}, {b, 1}})}}) << map({{m, map({{b, 2}, {c, 3}})}})
        << map({{m, map({{a, qlonglong(1)}, {b, qlonglong(2)}, {c, qlonglong(3)}})}});
    // There is nothing to merge with when the stored value is not a map, so 5 gives way to the new
    // map.
    QTest::newRow("map over a non-map") << map({{m, 5}}) << map({{m, map({{a, 1}})}}) << map({{m, map({{a, qlonglong(1)}})}});
    // In a merge the delete marker also works inside a nested map: "a" goes and its neighbour "b"
    // stays.
    QTest::newRow("delete field nested")
        << map({{m, map({{a, 1}, {b, 1}})}}) << map({{m, map({{a, FieldValue::deleteField()}})}})
        << map({{m, map({{b, qlonglong(1)}})}});
    QTest::newRow("missing document is created") << QVariantMap() << map({{a, map({{b, 1}})}})
                                                 << map({{a, map({{b, qlonglong(1)}})}});
    // Null is a value to be stored, unlike the delete marker, so the field remains and holds null.
    QTest::newRow("explicit null kept") << map({{a, 1}}) << map({{a, QVariant::fromValue(nullptr)}})
                                        << map({{a, QVariant::fromValue(nullptr)}});
}

void TestFirestoreData::mergeSet()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, written);
    QFETCH(QVariantMap, expected);
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    // An empty `stored` stands for a missing document. Writing it would create an empty document
    // instead, and the row about creation would no longer test that.
    if (!stored.isEmpty())
        ref.setNow(stored);
    ref.setNow(written, cloud::SetOptions::mergeAll());
    const QVariantMap actual = ref.getNow().data();
    QVERIFY2(sameValue(actual, expected), qPrintable(QDebug::toString(actual)));
}

void TestFirestoreData::updateFieldPaths()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("chats/c1"));
    ref.setNow({{QStringLiteral("readBy"), map({{QStringLiteral("old"), 1}})}, {QStringLiteral("title"), QStringLiteral("t")}});
    // As a segment of a FieldPath, the odd name needs no quoting and stays one key. The map form
    // of the update below is different: it parses its keys, so "meta.count" creates a map "meta"
    // that holds "count".
    const QString oddUser = QStringLiteral("user.with/odd `chars`");
    ref.updateNow(cloud::FieldUpdates{{FieldPath{QStringLiteral("readBy"), oddUser}, QStringLiteral("m9")}});
    ref.updateNow(QVariantMap{{QStringLiteral("meta.count"), 2}, {QStringLiteral("title"), QStringLiteral("new")}});
    const auto snap = ref.getNow();
    QCOMPARE(snap.get(FieldPath{QStringLiteral("readBy"), oddUser}), QVariant(QStringLiteral("m9")));
    QCOMPARE(snap.get(FieldPath{QStringLiteral("readBy"), QStringLiteral("old")}), QVariant(qlonglong(1)));
    QCOMPARE(snap.get(QStringLiteral("meta.count")), QVariant(qlonglong(2)));
    QCOMPARE(snap.get(QStringLiteral("title")), QVariant(QStringLiteral("new")));
    // A map value in an update replaces the whole field.
    ref.updateNow(QVariantMap{{QStringLiteral("readBy"), map({{QStringLiteral("x"), 1}})}});
    QCOMPARE(ref.getNow().get(QStringLiteral("readBy")).toMap().keys(), QStringList{QStringLiteral("x")});

    // The refused updates: a path without segments, a path with an empty segment, two paths where
    // one contains the other, and no update at all. "a" and "a.b" conflict because the first makes
    // "a" a number while the second needs it to be a map.
    QCOMPARE(errorCodeOf([&] { ref.updateNow(cloud::FieldUpdates{{FieldPath{}, 1}}); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { ref.updateNow(cloud::FieldUpdates{{FieldPath{QStringLiteral("a"), QString()}, 1}}); }),
             QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { ref.updateNow(QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("a.b"), 2}}); }),
             QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] { ref.updateNow(QVariantMap{}); }), QStringLiteral("invalid-argument"));
    // The conflicting pair must fail before either half is written, so not even the valid "a" may
    // appear.
    QVERIFY(!ref.getNow().data().contains(QStringLiteral("a")));
}

void TestFirestoreData::updateMissingDocumentFails()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/missing"));
    // An update needs an existing document, unlike the merging set, which creates one (see
    // `mergeSet_data`). The failed call must not leave an empty document behind either.
    QCOMPARE(errorCodeOf([&] { ref.updateNow(QVariantMap{{QStringLiteral("a"), 1}}); }), QStringLiteral("not-found"));
    QVERIFY(!ref.getNow().exists());
    QCOMPARE(errorCodeOf([&] { ref.removeNow(); }), QString()); // deleting a missing document succeeds
}

void TestFirestoreData::nestingLimit_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("accepted");
    for (const QString &container : {QStringLiteral("map"), QStringLiteral("list")}) {
        const QByteArray tag = container.toUtf8();
        QTest::newRow(QByteArray(tag + " at the limit").constData()) << container << cloud::values::kMaxDepth << true;
        QTest::newRow(QByteArray(tag + " one past the limit").constData()) << container << cloud::values::kMaxDepth + 1 << false;
        // Far beyond the limit, code that recursed to the bottom before comparing depths could
        // exhaust the stack. The row passes when the refusal comes while the value is still being
        // descended.
        QTest::newRow(QByteArray(tag + " 100 000 levels").constData()) << container << 100'000 << false;
    }
}

void TestFirestoreData::nestingLimit()
{
    QFETCH(QString, container);
    QFETCH(int, levels);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ws"));
    QVariant deep = nested(container, levels);
    {
        auto db = cloud::openEmbeddedWorkspace(folder);
        const auto items = db->collection(QStringLiteral("items"));
        // Gives the update below an existing document to act on, and leaves one document to count
        // when the deep value is refused.
        items.doc(QStringLiteral("plain")).setNow({{QStringLiteral("n"), 1}});
        const auto ref = items.doc(QStringLiteral("deep"));
        const QString expected = accepted ? QString() : QStringLiteral("invalid-argument");
        // The same value goes through set, merge, update and a query filter. Each must draw the
        // line at the same depth, so a single expected code serves all four.
        QCOMPARE(errorCodeOf([&] { ref.setNow({{QStringLiteral("v"), deep}}); }), expected);
        QCOMPARE(errorCodeOf([&] { ref.setNow({{QStringLiteral("v"), deep}}, cloud::SetOptions::mergeAll()); }), expected);
        QCOMPARE(errorCodeOf([&] { items.doc(QStringLiteral("plain")).updateNow(cloud::FieldUpdates{{FieldPath{QStringLiteral("v")}, deep}}); }),
                 expected);
        QCOMPARE(errorCodeOf([&] { items.where(QStringLiteral("v"), deep).getNow(); }), expected);
        // Whatever was refused, the collection still reads.
        QCOMPARE(items.getNow().size(), accepted ? 2 : 1);
    }
    // Comes before the early return, so the rows past the limit are taken apart too. From here on
    // `deep` is empty and `levels` stands in for it.
    release(deep);
    if (!accepted)
        return;
    // Read back from disk: the reader's limit is the writer's.
    auto db = cloud::openEmbeddedWorkspace(folder);
    const auto items = db->collection(QStringLiteral("items"));
    // "deep" was written by a set and "plain" by an update, so both ways of writing are read back
    // at full depth.
    QCOMPARE(levelsOf(items.doc(QStringLiteral("deep")).getNow().get(QStringLiteral("v"))), levels);
    QCOMPARE(levelsOf(items.doc(QStringLiteral("plain")).getNow().get(QStringLiteral("v"))), levels);
    QCOMPARE(items.getNow().size(), 2);
}

void TestFirestoreData::nestingLimitCountsFieldPaths()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    ref.setNow({{QStringLiteral("n"), 1}});
    // A path of the given length in which every segment is "k", so a successful update builds a
    // chain of nested maps.
    const auto pathOf = [](int segments) {
        QStringList keys;
        for (int i = 0; i < segments; ++i)
            keys << QStringLiteral("k");
        return FieldPath(keys);
    };
    const int limit = cloud::values::kMaxDepth;
    // An update path places its value below its segments.
    QCOMPARE(errorCodeOf([&] { ref.updateNow(cloud::FieldUpdates{{pathOf(limit - 1), nested(QStringLiteral("list"), 2)}}); }),
             QString());
    QCOMPARE(levelsOf(ref.getNow().get(FieldPath{QStringLiteral("k")})), limit);
    QCOMPARE(errorCodeOf([&] { ref.updateNow(cloud::FieldUpdates{{pathOf(limit), nested(QStringLiteral("list"), 2)}}); }),
             QStringLiteral("invalid-argument"));
    // The value is a plain number, so all of the depth comes from the path itself.
    QCOMPARE(errorCodeOf([&] { ref.updateNow(cloud::FieldUpdates{{pathOf(100'000), 1}}); }), QStringLiteral("invalid-argument"));
    // Elements of an array operation lie one level below the field.
    QCOMPARE(errorCodeOf([&] {
                 // The element alone would be allowed, being exactly `limit` levels deep, but the
                 // list around it adds one.
                 ref.updateNow(cloud::FieldUpdates{{FieldPath{QStringLiteral("l")},
                                                    FieldValue::arrayUnion({nested(QStringLiteral("map"), limit)})}});
             }),
             QStringLiteral("invalid-argument"));
    // The refused updates left the accepted chain as it was, and the array operation did not
    // create its field.
    QCOMPARE(levelsOf(ref.getNow().get(FieldPath{QStringLiteral("k")})), limit);
    QVERIFY(!ref.getNow().contains(FieldPath{QStringLiteral("l")}));
}

void TestFirestoreData::specialValues_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QVariantMap>("update");
    QTest::addColumn<QVariantMap>("expected");
    const QString l = QStringLiteral("l"), m = QStringLiteral("m");
    // Elements are matched by value across number types: 1.0 finds the stored integer 1, so
    // nothing is added and the stored type stays. "y" is given twice but appended once, as the
    // union also checks against what it has just added.
    QTest::newRow("union appends missing, by value")
        << map({{l, QVariantList{1, QStringLiteral("x")}}})
        << map({{l, FieldValue::arrayUnion({1.0, QStringLiteral("y"), QStringLiteral("y")})}})
        << map({{l, QVariantList{qlonglong(1), QStringLiteral("x"), QStringLiteral("y")}}});
    // A value that is not a list counts as an empty one: 5 is dropped and the result is [2].
    QTest::newRow("union on a non-list") << map({{l, 5}}) << map({{l, FieldValue::arrayUnion({2})}})
                                         << map({{l, QVariantList{qlonglong(2)}}});
    // Both 1s go, and 3.0 also matches the integer 3, which leaves [2].
    QTest::newRow("remove every occurrence")
        << map({{l, QVariantList{1, 2, 1, 3}}}) << map({{l, FieldValue::arrayRemove({1, 3.0})}})
        << map({{l, QVariantList{qlonglong(2)}}});
    // Removing from a missing field still writes it, as an empty list.
    QTest::newRow("remove on missing field") << QVariantMap() << map({{l, FieldValue::arrayRemove({1})}})
                                             << map({{l, QVariantList{}}});
    QTest::newRow("delete field") << map({{l, 1}, {m, 2}}) << map({{l, FieldValue::deleteField()}})
                                  << map({{m, qlonglong(2)}});
    QTest::newRow("union inside nested field path")
        << map({{m, map({{l, QVariantList{QStringLiteral("a")}}})}})
        << map({{QStringLiteral("m.l"), FieldValue::arrayUnion({QStringLiteral("b")})}})
        << map({{m, map({{l, QVariantList{QStringLiteral("a"), QStringLiteral("b")}}})}});
    // Here the marker sits inside a map that is the new value of "m". Nothing is stored there, so
    // the union starts from an empty list.
    QTest::newRow("union inside a map value")
        << QVariantMap() << map({{m, map({{l, FieldValue::arrayUnion({QStringLiteral("b")})}})}})
        << map({{m, map({{l, QVariantList{QStringLiteral("b")}}})}});
}

void TestFirestoreData::specialValues()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, update);
    QFETCH(QVariantMap, expected);
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    // Written even when `stored` is empty, because the update that follows needs the document to
    // exist.
    ref.setNow(stored);
    ref.updateNow(update);
    const QVariantMap actual = ref.getNow().data();
    // The strict comparison matters here: it would catch a union or removal that turned a stored
    // integer into a real.
    QVERIFY2(sameValue(actual, expected), qPrintable(QDebug::toString(actual)));
}

void TestFirestoreData::serverTimestampResolvesAtCommit()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    // The two clock readings enclose the write, so the stored time must fall between them, ends
    // included.
    const Timestamp before = Timestamp::now();
    ref.setNow({{QStringLiteral("at"), FieldValue::serverTimestamp()},
                {QStringLiteral("nested"), map({{QStringLiteral("at"), FieldValue::serverTimestamp()}})}});
    const Timestamp after = Timestamp::now();
    const auto snap = ref.getNow();
    const QVariant at = snap.get(QStringLiteral("at"));
    // Checks the type before the value, since value<Timestamp>() on another type could give a
    // default timestamp and hide the cause.
    QCOMPARE(at.metaType(), QMetaType::fromType<Timestamp>());
    QVERIFY(at.value<Timestamp>() >= before && at.value<Timestamp>() <= after);
    QCOMPARE(snap.get(QStringLiteral("nested.at")), at); // one time per commit
}

void TestFirestoreData::deleteFieldNeedsUpdateOrMerge()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("c/d"));
    ref.setNow({{QStringLiteral("a"), 1}});
    // A plain set replaces the whole document, so there is no stored field for the marker to
    // delete. In an update the marker is accepted as the value of a path, but not inside a map
    // value, since that map replaces its field entirely.
    QCOMPARE(errorCodeOf([&] { ref.setNow({{QStringLiteral("a"), FieldValue::deleteField()}}); }), QStringLiteral("invalid-argument"));
    QCOMPARE(errorCodeOf([&] {
                 ref.updateNow(QVariantMap{{QStringLiteral("m"), map({{QStringLiteral("x"), FieldValue::deleteField()}})}});
             }),
             QStringLiteral("invalid-argument"));
    QCOMPARE(ref.getNow().data(), map({{QStringLiteral("a"), qlonglong(1)}}));
}

void TestFirestoreData::batchIsAllOrNothing()
{
    FirestoreFixture db;
    const auto orgs = db->collection(QStringLiteral("organisations"));
    // The id is generated here and reused by all three batches, so each later check looks at the
    // same two documents.
    const auto org = orgs.doc();
    const auto member = org.collection(QStringLiteral("members")).doc(QStringLiteral("u1"));
    const auto existing = db->doc(QStringLiteral("organisations/old"));
    existing.setNow({{QStringLiteral("n"), 1}});

    auto failing = db->batch();
    // The failing update comes last, after two sets and a removal that are valid by themselves.
    // All three must be undone or withheld, which the checks on `org`, `member` and `existing`
    // confirm.
    failing.set(org, {{QStringLiteral("name"), QStringLiteral("Acme")}})
        .set(member, {{QStringLiteral("role"), QStringLiteral("owner")}})
        .remove(existing)
        .update(db->doc(QStringLiteral("organisations/missing")), QVariantMap{{QStringLiteral("x"), 1}});
    QCOMPARE(errorCodeOf([&] { failing.commitNow(); }), QStringLiteral("not-found"));
    QVERIFY(!org.getNow().exists());
    QVERIFY(!member.getNow().exists());
    QVERIFY(existing.getNow().exists());

    auto badValue = db->batch();
    // Adding the bad value happens outside errorCodeOf, so it must not throw; the error belongs to
    // the commit.
    badValue.set(org, {{QStringLiteral("name"), QStringLiteral("Acme")}}).set(member, {{QStringLiteral("b"), QByteArray("x")}});
    QCOMPARE(errorCodeOf([&] { badValue.commitNow(); }), QStringLiteral("invalid-argument"));
    QVERIFY(!org.getNow().exists());

    auto ok = db->batch();
    ok.set(org, {{QStringLiteral("name"), QStringLiteral("Acme")}}).set(member, {{QStringLiteral("role"), QStringLiteral("owner")}});
    ok.commitNow();
    QVERIFY(org.getNow().exists());
    QCOMPARE(member.getNow().get(QStringLiteral("role")), QVariant(QStringLiteral("owner")));
    // A batch can be committed once. The second attempt is refused instead of writing the same
    // changes again.
    QCOMPARE(errorCodeOf([&] { ok.commitNow(); }), QStringLiteral("failed-precondition"));
}

void TestFirestoreData::transactionRetriesOnConflict()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("reports/r1"));
    ref.setNow({{QStringLiteral("count"), 0}});
    int runs = 0;
    // The body may run several times, so whatever it does outside `t` is repeated. Run 1 reads 0,
    // then the count becomes 10 behind its back and its commit is refused; run 2 reads 10 and
    // writes 11.
    const qlonglong result = db->runTransactionNow([&](cloud::Transaction &t) {
        ++runs;
        const qlonglong count = t.get(ref).get(QStringLiteral("count")).toLongLong();
        if (runs == 1) // another writer commits between our read and our commit
            ref.setNow({{QStringLiteral("count"), 10}});
        t.update(ref, QVariantMap{{QStringLiteral("count"), count + 1}});
        return count + 1;
    });
    QCOMPARE(runs, 2);
    // The returned value comes from the run that was committed. The abandoned first run had
    // computed 1.
    QCOMPARE(result, qlonglong(11));
    QCOMPARE(ref.getNow().get(QStringLiteral("count")), QVariant(qlonglong(11)));
}

void TestFirestoreData::transactionGivesUpAfterFiveRuns()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("reports/r1"));
    const auto other = db->doc(QStringLiteral("reports/r2"));
    int runs = 0;
    const QString code = errorCodeOf([&] {
        db->runTransactionNow([&](cloud::Transaction &t) {
            ++runs;
            // Reading the document makes its state a condition of the commit. The write on the
            // next line goes around the transaction and breaks that condition in each run, with a
            // different value every time.
            t.get(ref);
            ref.setNow({{QStringLiteral("run"), runs}});
            t.set(other, {{QStringLiteral("written"), true}});
        });
    });
    QCOMPARE(code, QStringLiteral("aborted"));
    QCOMPARE(runs, cloud::Firestore::kTransactionAttempts);
    // `other` is written through the transaction alone, so it must not exist when no run could
    // commit. The direct writes to `ref` are separate and not undone.
    QVERIFY(!other.getNow().exists());
}

// QCoro 0.8's waitFor() never returns when the awaited task throws, so the error is caught
// inside a coroutine of our own.
QCoro::Task<QString> bodyErrorOf(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const CounterError &error) {
        co_return QString::fromUtf8(error.what());
    }
    // Reached when the task ends without an error. The empty text then fails the caller's
    // comparison, so a swallowed exception is noticed.
    co_return QString();
}

void TestFirestoreData::transactionPassesBodyErrorsThrough()
{
    FirestoreFixture db;
    const auto ref = db->doc(QStringLiteral("reports/r1"));
    // The lambda holds `ref` by reference, so `ref` has to stay alive until the task has finished;
    // waiting for it below, in the same scope, ensures that.
    auto transaction = db->runTransaction([&](cloud::Transaction &t) {
        t.set(ref, {{QStringLiteral("x"), 1}});
        // Thrown after a write was queued, so the test also shows that the write is dropped. The
        // error must arrive with its own type, as `bodyErrorOf` catches nothing else.
        throw CounterError("The report changed while you were editing it.");
    });
    QCOMPARE(QCoro::waitFor(bodyErrorOf(std::move(transaction))),
             QStringLiteral("The report changed while you were editing it."));
    QVERIFY(!ref.getNow().exists());
}

void TestFirestoreData::transactionReadsBeforeWrites()
{
    FirestoreFixture db;
    const auto a = db->doc(QStringLiteral("c/a"));
    const QString code = errorCodeOf([&] {
        db->runTransactionNow([&](cloud::Transaction &t) {
            // The write makes the read after it illegal, even for the same document. A body has to
            // do all its reads first, and breaking that rule discards the queued write too.
            t.set(a, {{QStringLiteral("x"), 1}});
            t.get(a);
        });
    });
    QCOMPARE(code, QStringLiteral("failed-precondition"));
    QVERIFY(!a.getNow().exists());
}

// Runs the tests with a QCoreApplication, so no display is needed. The generated moc source is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFirestoreData)
#include "test_firestore_data.moc"
