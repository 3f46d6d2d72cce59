/*
 * Turns references, queries, batches and transactions into calls on one shared FirestoreBackend.
 * References and queries are values made of a backend pointer and a path or QuerySpec; paths given
 * as text are split and checked before the backend sees them. A change becomes a Write that
 * reaches commit() alone, in a batch's list, or together with the versions a transaction has read.
 * The coroutine methods run their Now counterparts without suspending, so they block the calling
 * thread just as long. Destroying the Firestore closes the backend even while references still
 * share it.
 */
#include "cloud/firestore.h"

#include "cloud/firestore_backend.h"
#include "cloud/last_holds.h"
#include "cloud/values.h"

#include <QRandomGenerator>

#include <algorithm>

#include <thread>

namespace cloud {

namespace {
Error invalid(const QString &message)
{
    return Error(QStringLiteral("invalid-argument"), message);
}

// Guards against default-constructed references and queries, which hold no backend. Some callers
// drop the result and call this for the check alone, so that a bad reference fails where it is
// used and not in a later read or write.
FirestoreBackend &backendOf(const std::shared_ptr<FirestoreBackend> &backend)
{
    if (!backend)
        throw invalid(QStringLiteral("The reference does not address any document or collection."));
    return *backend;
}

QStringList splitPath(const QString &path)
{
    if (path.isEmpty())
        throw invalid(QStringLiteral("A path must not be empty."));
    // split() keeps empty parts, so a leading, trailing or doubled slash shows up as an empty
    // segment: "a//b" gives {a, "", b} and is refused with the whole path in the message.
    const QStringList segments = path.split(u'/');
    for (const QString &segment : segments) {
        if (segment.isEmpty())
            throw invalid(QStringLiteral("The path \"%1\" has an empty segment.").arg(path));
        checkId(segment);
    }
    return segments;
}

// Draws 20 characters from an alphabet of 62, about 7e35 possible ids. Nothing looks up whether
// the id is taken; uniqueness rests on that number and on the system's random source.
QString autoId()
{
    static const QLatin1StringView alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString id(20, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (qsizetype i = 0; i < id.size(); ++i)
        id[i] = QChar(alphabet.at(generator->bounded(qsizetype(alphabet.size()))));
    return id;
}

// Keys are read as dotted paths, so "a.b" addresses field b inside map a, while a key that itself
// holds a dot needs back-ticks. A malformed key throws here, before any write is built.
FieldUpdates toFieldUpdates(const QVariantMap &fields)
{
    FieldUpdates updates;
    updates.reserve(fields.size());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        updates.append({FieldPath::fromDotted(it.key()), it.value()});
    return updates;
}

// Unlike an update, the keys of `data` are passed on as they are and not parsed as dotted paths.
// As in the other write builders, the document path is left empty for the caller to fill in.
Write setWrite(const QVariantMap &data, SetOptions options)
{
    Write w;
    w.kind = Write::Kind::Set;
    w.data = data;
    w.merge = options.merge;
    return w;
}

// Refuses an empty list, so an update without fields throws before it reaches a batch, a
// transaction or the backend.
Write updateWrite(FieldUpdates fields)
{
    if (fields.isEmpty())
        throw invalid(QStringLiteral("An update needs at least one field."));
    Write w;
    w.kind = Write::Kind::Update;
    w.fields = std::move(fields);
    return w;
}

Write deleteWrite(Write::Kind kind)
{
    Write w;
    w.kind = kind;
    return w;
}
} // namespace

// Checks one path segment. The slash is refused because paths are joined and split on it: an id
// "a/b" would read back as two segments and turn a document path into a collection path.
void checkId(const QString &id)
{
    if (id.isEmpty())
        throw invalid(QStringLiteral("A document or collection id must not be empty."));
    if (id == u"." || id == u"..")
        throw invalid(QStringLiteral("\"%1\" is not a valid document or collection id.").arg(id));
    if (id.contains(u'/'))
        throw invalid(QStringLiteral("The id \"%1\" must not contain \"/\".").arg(id));
}

// --- DocumentReference ---------------------------------------------------------------------

DocumentReference::DocumentReference(std::shared_ptr<FirestoreBackend> backend, QStringList segments)
    : m_backend(std::move(backend)), m_segments(std::move(segments))
{
}

QString DocumentReference::id() const
{
    return m_segments.isEmpty() ? QString() : m_segments.last();
}

QString DocumentReference::path() const
{
    return m_segments.join(u'/');
}

// Drops the document's id and keeps the same backend: users/u1 gives users.
CollectionReference DocumentReference::parent() const
{
    return CollectionReference(m_backend, m_segments.mid(0, m_segments.size() - 1));
}

CollectionReference DocumentReference::collection(const QString &id) const
{
    backendOf(m_backend);
    checkId(id);
    return CollectionReference(m_backend, m_segments + QStringList{id});
}

// A document that does not exist is not an error: the read then carries no data, and the snapshot
// reports that it does not exist and holds an empty map.
DocumentSnapshot DocumentReference::getNow() const
{
    auto read = backendOf(m_backend).readDocument(m_segments);
    return DocumentSnapshot(*this, std::move(read.data));
}

// The task has finished by the time it is returned, since nothing in the body suspends. An error
// from getNow() is kept in the task and thrown when it is awaited. The other coroutine methods
// here work the same way.
QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    co_return getNow();
}

void DocumentReference::setNow(const QVariantMap &data, SetOptions options) const
{
    Write w = setWrite(data, options);
    w.document = m_segments;
    // The empty second argument means no preconditions: the write does not depend on what was read
    // before. Only transactions pass any.
    backendOf(m_backend).commit({w}, {});
}

QCoro::Task<> DocumentReference::set(QVariantMap data, SetOptions options) const
{
    setNow(data, options);
    co_return;
}

void DocumentReference::updateNow(const QVariantMap &fields) const
{
    // Picks the FieldUpdates overload, where the write is built and committed.
    updateNow(toFieldUpdates(fields));
}

void DocumentReference::updateNow(const FieldUpdates &fields) const
{
    Write w = updateWrite(fields);
    w.document = m_segments;
    backendOf(m_backend).commit({w}, {});
}

QCoro::Task<> DocumentReference::update(QVariantMap fields) const
{
    updateNow(fields);
    co_return;
}

QCoro::Task<> DocumentReference::update(FieldUpdates fields) const
{
    updateNow(fields);
    co_return;
}

void DocumentReference::removeNow() const
{
    Write w = deleteWrite(Write::Kind::Delete);
    w.document = m_segments;
    backendOf(m_backend).commit({w}, {});
}

QCoro::Task<> DocumentReference::remove() const
{
    removeNow();
    co_return;
}

// Differs from removeNow() only in the kind of the write; finding what lies below the document is
// left to the backend.
void DocumentReference::removeRecursiveNow() const
{
    Write w = deleteWrite(Write::Kind::DeleteRecursive);
    w.document = m_segments;
    backendOf(m_backend).commit({w}, {});
}

QCoro::Task<> DocumentReference::removeRecursive() const
{
    removeRecursiveNow();
    co_return;
}

QStringList DocumentReference::listCollectionIdsNow() const
{
    return backendOf(m_backend).listCollectionIds(m_segments);
}

ListenerRegistration DocumentReference::addSnapshotListener(DocumentListener onNext, ErrorListener onError,
                                                            MetadataChanges metadataChanges) const
{
    return backendOf(m_backend).listenDocument(m_segments, std::move(onNext), std::move(onError), metadataChanges);
}

// --- Query -----------------------------------------------------------------------------------

Query::Query(std::shared_ptr<FirestoreBackend> backend, QuerySpec shape)
    : m_backend(std::move(backend)), m_spec(std::move(shape))
{
}

// Works on a copy, as orderBy() and limit() do, so a base query can be kept and refined in several
// ways. Repeated filters and orders add up in call order, whereas a later limit() replaces the
// earlier one.
Query Query::where(const FieldPath &field, const QVariant &value) const
{
    Query q = *this;
    q.m_spec.filters.append({field, value});
    return q;
}

Query Query::where(const QString &dottedField, const QVariant &value) const
{
    return where(FieldPath::fromDotted(dottedField), value);
}

Query Query::orderBy(const FieldPath &field, bool descending) const
{
    Query q = *this;
    q.m_spec.orders.append({field, descending});
    return q;
}

Query Query::orderBy(const QString &dottedField, bool descending) const
{
    return orderBy(FieldPath::fromDotted(dottedField), descending);
}

Query Query::limit(int count) const
{
    Query q = *this;
    q.m_spec.limit = count;
    return q;
}

QuerySnapshot Query::getNow() const
{
    auto &backend = backendOf(m_backend);
    // Filters, orders and limit go to the backend as one QuerySpec; the result is not filtered or
    // sorted again here.
    auto found = backend.runQuery(m_spec);
    QList<DocumentSnapshot> docs;
    docs.reserve(found.size());
    // The snapshots share their path and data with `found` through Qt's implicit sharing, so this
    // loop copies no document contents. It has to run before `found` is moved away below.
    for (const auto &[segments, data] : found)
        docs.append(DocumentSnapshot(DocumentReference(m_backend, segments), data));
    // The caller lets go of the result wherever it likes, the window's thread among them: each
    // document's path and data are held here too and go on the keeper's thread once the
    // snapshots have all gone. (The snapshots themselves hold the workspace, whose last hold must
    // not go there.)
    if (found.size() >= kManyDocuments) {
        last_holds::keep(std::move(found), [](const auto &held) {
            return std::all_of(held.cbegin(), held.cend(), [](const auto &document) {
                const auto &[segments, data] = document;
                // Detached means that no snapshot shares the block any more, so this hold is the
                // last one. Empty containers are let through separately because one without a
                // block of its own does not report itself as detached, and would keep the whole
                // result held.
                return (segments.isEmpty() || segments.isDetached()) && (data.isEmpty() || data.isDetached());
            });
        });
    }
    return QuerySnapshot(std::move(docs));
}

QCoro::Task<QuerySnapshot> Query::get() const
{
    co_return getNow();
}

ListenerRegistration Query::addSnapshotListener(QueryListener onNext, ErrorListener onError,
                                                MetadataChanges metadataChanges) const
{
    return backendOf(m_backend).listenQuery(m_spec, std::move(onNext), std::move(onError), metadataChanges);
}

// --- CollectionReference -----------------------------------------------------------------------

CollectionReference::CollectionReference(std::shared_ptr<FirestoreBackend> backend, QStringList segments)
    : Query(std::move(backend), QuerySpec{std::move(segments), {}, {}, -1})
{
}

QString CollectionReference::id() const
{
    return m_spec.collection.isEmpty() ? QString() : m_spec.collection.last();
}

QString CollectionReference::path() const
{
    return m_spec.collection.join(u'/');
}

// A top-level collection has one segment and no parent document; users/u1/notes gives users/u1.
std::optional<DocumentReference> CollectionReference::parent() const
{
    if (m_spec.collection.size() < 2)
        return std::nullopt;
    return DocumentReference(m_backend, m_spec.collection.mid(0, m_spec.collection.size() - 1));
}

// Makes up an id without reading or writing anything; the document exists only once something is
// set on it.
DocumentReference CollectionReference::doc() const
{
    backendOf(m_backend);
    return DocumentReference(m_backend, m_spec.collection + QStringList{autoId()});
}

DocumentReference CollectionReference::doc(const QString &id) const
{
    backendOf(m_backend);
    checkId(id);
    return DocumentReference(m_backend, m_spec.collection + QStringList{id});
}

// The reference is returned only after the commit succeeded. If setNow() throws, the caller does
// not learn the generated id.
DocumentReference CollectionReference::addNow(const QVariantMap &data) const
{
    DocumentReference ref = doc();
    ref.setNow(data);
    return ref;
}

QCoro::Task<DocumentReference> CollectionReference::add(QVariantMap data) const
{
    co_return addNow(data);
}

// --- Snapshots ---------------------------------------------------------------------------------

DocumentSnapshot::DocumentSnapshot(DocumentReference reference, std::optional<QVariantMap> data,
                                   SnapshotMetadata metadata)
    : m_reference(std::move(reference))
    , m_data(data ? std::move(*data) : QVariantMap())
    , m_exists(data.has_value())
    , m_metadata(metadata)
{
}

// Follows the path through nested maps by pointer, without copying them. With {a: {b: 1}}, the
// path a.b gives 1, while a.x (no such key) and a.b.c (1 is not a map) give an invalid QVariant.
// An empty path gives an invalid one too, not the whole document.
QVariant DocumentSnapshot::get(const FieldPath &field) const
{
    const QVariantMap *map = &m_data;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto it = map->constFind(field.segments().at(i));
        if (it == map->cend())
            return {};
        if (i + 1 == field.size())
            return *it;
        if (it->metaType() != QMetaType::fromType<QVariantMap>())
            return {};
        map = static_cast<const QVariantMap *>(it->constData());
    }
    return {};
}

QVariant DocumentSnapshot::get(const QString &dottedField) const
{
    return get(FieldPath::fromDotted(dottedField));
}

// A field holding a valid null value, such as a QVariant made from nullptr, counts as present; one
// holding an invalid QVariant looks the same as a missing field.
bool DocumentSnapshot::contains(const FieldPath &field) const
{
    return get(field).isValid();
}

// --- WriteBatch --------------------------------------------------------------------------------

void WriteBatch::add(const DocumentReference &ref, Write write)
{
    if (m_committed)
        throw Error(QStringLiteral("failed-precondition"), QStringLiteral("This write batch was already committed."));
    // Compares the backend objects, so a reference has to come from the same open Firestore as the
    // batch. All writes of a batch go to one commit() call on that backend.
    if (!ref.isValid() || ref.m_backend != m_backend)
        throw invalid(QStringLiteral("The document reference belongs to another database."));
    write.document = ref.segments();
    m_writes.append(std::move(write));
}

WriteBatch &WriteBatch::set(const DocumentReference &ref, const QVariantMap &data, SetOptions options)
{
    add(ref, setWrite(data, options));
    return *this;
}

WriteBatch &WriteBatch::update(const DocumentReference &ref, const QVariantMap &fields)
{
    // The write is built before add() runs, so a bad field path or an empty update throws and
    // leaves the batch as it was.
    add(ref, updateWrite(toFieldUpdates(fields)));
    return *this;
}

WriteBatch &WriteBatch::update(const DocumentReference &ref, const FieldUpdates &fields)
{
    add(ref, updateWrite(fields));
    return *this;
}

WriteBatch &WriteBatch::remove(const DocumentReference &ref)
{
    add(ref, deleteWrite(Write::Kind::Delete));
    return *this;
}

WriteBatch &WriteBatch::removeRecursive(const DocumentReference &ref)
{
    add(ref, deleteWrite(Write::Kind::DeleteRecursive));
    return *this;
}

void WriteBatch::commitNow()
{
    if (m_committed)
        throw Error(QStringLiteral("failed-precondition"), QStringLiteral("This write batch was already committed."));
    // Set before the commit, so a batch whose commit throws is used up as well: it takes no more
    // writes and cannot be committed again. An empty batch is used up without a call to the
    // backend.
    m_committed = true;
    if (!m_writes.isEmpty())
        backendOf(m_backend).commit(m_writes, {});
}

QCoro::Task<> WriteBatch::commit()
{
    commitNow();
    co_return;
}

// --- Transaction -------------------------------------------------------------------------------

DocumentSnapshot Transaction::get(const DocumentReference &ref)
{
    // Reads go to the backend and would not see the writes queued in this transaction, so a read
    // after the first write is refused.
    if (!m_writes.isEmpty())
        throw Error(QStringLiteral("failed-precondition"),
                    QStringLiteral("A transaction must read all documents before it writes."));
    if (!ref.isValid() || ref.m_backend != m_backend)
        throw invalid(QStringLiteral("The document reference belongs to another database."));
    auto read = m_backend->readDocument(ref.segments());
    // The version is noted for a missing document too. runTransactionCore() hands these entries to
    // commit() as preconditions; a document read twice has two entries.
    m_reads.append({ref.segments(), read.version});
    return DocumentSnapshot(ref, std::move(read.data));
}

// Only queues the write, in call order. Nothing reaches the backend until the transaction's body
// has returned.
void Transaction::addWrite(const DocumentReference &ref, Write write)
{
    if (!ref.isValid() || ref.m_backend != m_backend)
        throw invalid(QStringLiteral("The document reference belongs to another database."));
    write.document = ref.segments();
    m_writes.append(std::move(write));
}

Transaction &Transaction::set(const DocumentReference &ref, const QVariantMap &data, SetOptions options)
{
    addWrite(ref, setWrite(data, options));
    return *this;
}

Transaction &Transaction::update(const DocumentReference &ref, const QVariantMap &fields)
{
    addWrite(ref, updateWrite(toFieldUpdates(fields)));
    return *this;
}

Transaction &Transaction::update(const DocumentReference &ref, const FieldUpdates &fields)
{
    addWrite(ref, updateWrite(fields));
    return *this;
}

Transaction &Transaction::remove(const DocumentReference &ref)
{
    addWrite(ref, deleteWrite(Write::Kind::Delete));
    return *this;
}

// --- Firestore ---------------------------------------------------------------------------------

Firestore::Firestore(std::shared_ptr<FirestoreBackend> backend) : m_backend(std::move(backend)) {}

// References, queries and batches share the backend and may outlive this object, so dropping the
// pointer would not be enough to shut it down; close() does it explicitly.
Firestore::~Firestore()
{
    if (m_backend)
        m_backend->close();
}

CollectionReference Firestore::collection(const QString &path) const
{
    // Collections and documents alternate along a path, so an odd number of segments names a
    // collection (users, users/u1/notes) and an even number a document (users/u1).
    QStringList segments = splitPath(path);
    if (segments.size() % 2 == 0)
        throw invalid(QStringLiteral("\"%1\" is a document path, not a collection path.").arg(path));
    return CollectionReference(m_backend, std::move(segments));
}

DocumentReference Firestore::doc(const QString &path) const
{
    QStringList segments = splitPath(path);
    if (segments.size() % 2 != 0)
        throw invalid(QStringLiteral("\"%1\" is a collection path, not a document path.").arg(path));
    return DocumentReference(m_backend, std::move(segments));
}

WriteBatch Firestore::batch() const
{
    return WriteBatch(m_backend);
}

namespace {
// The pause after a transaction's attempt `attempt` lost to another commit: between half and all
// of 2 ms doubled per attempt, at most 100 ms.
std::chrono::microseconds transactionBackoff(int attempt)
{
    constexpr qint64 kBaseUs = 2'000;
    constexpr qint64 kMaxUs = 100'000;
    // Attempt 1 has a ceiling of 2000 us and pauses 1000 to 2000 us; attempt 6 reaches 64000, and
    // from attempt 7 on the cap of 100000 holds. Limiting the shift to 16 keeps the doubling from
    // overflowing at high attempt numbers.
    const qint64 ceiling = std::min<qint64>(kMaxUs, kBaseUs << std::min(attempt - 1, 16));
    return std::chrono::microseconds(ceiling / 2 + QRandomGenerator::global()->bounded(ceiling / 2 + 1));
}
} // namespace

// Runs `body` anew on a fresh Transaction for each attempt, so its reads are repeated and queued
// writes of a lost attempt are dropped. The body may therefore run several times, and effects
// outside the transaction are repeated with it. What the body itself throws ends the call at once,
// as it runs outside the try block.
void Firestore::runTransactionCore(const std::function<void(Transaction &)> &body, int maxAttempts)
{
    for (int attempt = 1;; ++attempt) {
        Transaction transaction(m_backend);
        body(transaction);
        QList<FirestoreBackend::Precondition> preconditions;
        preconditions.reserve(transaction.m_reads.size());
        for (const auto &read : std::as_const(transaction.m_reads))
            preconditions.append({read.document, read.version});
        try {
            // A transaction that only reads is committed as well, so that its preconditions are
            // checked; one that did nothing skips the backend.
            if (!transaction.m_writes.isEmpty() || !preconditions.isEmpty())
                m_backend->commit(transaction.m_writes, preconditions);
            return;
        } catch (const Error &error) {
            // Only "aborted" is retried. The last permitted attempt passes that error on too, so
            // maxAttempts of 1 means no retry.
            if (error.code() != u"aborted" || attempt >= maxAttempts)
                throw;
        }
        // Whoever won the race gets time to finish, and the losers spread out instead of meeting
        // again at once: a random pause, growing with each attempt.
        std::this_thread::sleep_for(transactionBackoff(attempt));
    }
}

// --- FirestoreBackend --------------------------------------------------------------------------

FirestoreBackend::~FirestoreBackend() = default;

// Runs one query per parent and collection id. Parents keep the given order, and one listed twice
// is read twice: parents {p2, p1} with collections {b, a, b} give p2/a, p2/b, p1/a, p1/b.
QList<std::pair<QStringList, QVariantMap>> FirestoreBackend::readChildren(const QStringList &parentCollection,
                                                                          const QStringList &parentIds,
                                                                          const QStringList &collectionIds)
{
    QStringList ids = collectionIds;
    ids.sort(); // each parent's documents by collection id, as one pass over the keys gives them
    ids.removeDuplicates();
    QList<std::pair<QStringList, QVariantMap>> out;
    for (const QString &parent : parentIds) {
        for (const QString &id : std::as_const(ids))
            out += runQuery(QuerySpec{parentCollection + QStringList{parent, id}, {}, {}, -1});
    }
    return out;
}

void FirestoreBackend::visitChildren(const QStringList &parentCollection, const QStringList &parentIds,
                                     const QStringList &collectionIds, const StoredFieldsVisitor &visit)
{
    const auto found = readChildren(parentCollection, parentIds, collectionIds);
    for (const auto &[segments, data] : found) {
        // Encodes the decoded fields again because the visitor takes the stored form. The bytes
        // live in `stored` for one round of the loop only.
        const QByteArray stored = values::encodeDocument(data);
        visit(segments, StoredFields(stored.constData(), size_t(stored.size())));
    }
}

QList<DocumentSnapshot> FirestoreBackend::childSnapshots(const QStringList &parentCollection, const QStringList &parentIds,
                                                        const QStringList &collectionIds)
{
    const auto found = readChildren(parentCollection, parentIds, collectionIds);
    QList<DocumentSnapshot> docs;
    docs.reserve(found.size());
    for (const auto &[segments, data] : found)
        docs.append(documentSnapshot(segments, data));
    return docs;
}

// shared_from_this() needs the backend to be owned by a shared_ptr already, so this must not be
// called from a constructor or destructor. The reference then keeps the backend object alive.
DocumentReference FirestoreBackend::documentReference(const QStringList &segments)
{
    return DocumentReference(shared_from_this(), segments);
}

DocumentSnapshot FirestoreBackend::documentSnapshot(const QStringList &segments, std::optional<QVariantMap> data,
                                                    SnapshotMetadata metadata)
{
    return DocumentSnapshot(documentReference(segments), std::move(data), metadata);
}

} // namespace cloud
