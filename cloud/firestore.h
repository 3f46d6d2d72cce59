#pragma once

// The document database as features see it: collections and documents addressed by path,
// one-time reads, queries, live listeners, writes, batches and transactions. Which backend
// stores the data (the embedded workspace, see cloud/embedded_workspace.h) is chosen once where
// the application starts; nothing here depends on it.
//
// Values: null, bool, 64-bit integer, double, text, cloud::Timestamp, list, map. Document data
// is a QVariantMap. Integers are read back as qlonglong and reals as double, whatever their form
// (1500 stays an integer, 1500.0 stays a real); null is read back as QVariant::fromValue(nullptr).
// QDateTime is accepted on write and stored as a Timestamp; any other type is rejected with
// cloud::Error("invalid-argument") and nothing is written.
//
// Asynchronous forms return QCoro::Task and throw cloud::Error when awaited. Every operation also
// has a synchronous form (...Now) for code that must not wait on the event loop (the local
// server's handlers); the embedded backend completes both at once. Listener callbacks always run
// later on the event loop, never inside the call that wrote.

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"
#include "cloud/timestamp.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace cloud {

class CollectionReference;
class DocumentSnapshot;
class FirestoreBackend;
class ListenerRegistration;
class QuerySnapshot;

using DocumentListener = std::function<void(const DocumentSnapshot &)>;
using QueryListener = std::function<void(const QuerySnapshot &)>;
using ErrorListener = std::function<void(const Error &)>;

// Whether a listener also hears about changes of the metadata alone.
enum class MetadataChanges { Exclude, Include };

struct SetOptions {
    // Merge the given fields (nested maps key by key) into the stored document instead of
    // replacing it.
    bool merge = false;
    static SetOptions mergeAll() { return SetOptions{true}; }
};

// Field path -> new value (or a FieldValue operation), as taken by update().
using FieldUpdates = QList<std::pair<FieldPath, QVariant>>;

// Throws cloud::Error("invalid-argument") for a document or collection id that is empty, "."
// or "..", or contains "/". Use it on every id that comes from outside (an address, a reply).
void checkId(const QString &id);

class DocumentReference {
public:
    DocumentReference() = default; // addresses nothing; isValid() is false

    bool isValid() const { return m_backend != nullptr; }
    QString id() const;
    QString path() const;                      // "projects/p1/chats/c1"
    const QStringList &segments() const { return m_segments; }
    CollectionReference parent() const;
    CollectionReference collection(const QString &id) const; // a sub-collection

    QCoro::Task<DocumentSnapshot> get() const;
    DocumentSnapshot getNow() const;

    QCoro::Task<> set(QVariantMap data, SetOptions options = {}) const;
    void setNow(const QVariantMap &data, SetOptions options = {}) const;

    // Fails with "not-found" when the document does not exist. Keys of the map are dotted field
    // paths ("a.b"); map values replace the whole field.
    QCoro::Task<> update(QVariantMap fields) const;
    QCoro::Task<> update(FieldUpdates fields) const;
    void updateNow(const QVariantMap &fields) const;
    void updateNow(const FieldUpdates &fields) const;

    // Deletes the document (not its sub-collections); succeeds on a missing document.
    QCoro::Task<> remove() const;
    void removeNow() const;

    // Deletes the document together with every document of its sub-collections, at any depth,
    // in one commit.
    QCoro::Task<> removeRecursive() const;
    void removeRecursiveNow() const;

    // Ids of the sub-collections that hold at least one document, in id order.
    QStringList listCollectionIdsNow() const;

    [[nodiscard]] ListenerRegistration addSnapshotListener(
        DocumentListener onNext, ErrorListener onError = {},
        MetadataChanges metadataChanges = MetadataChanges::Exclude) const;

    friend bool operator==(const DocumentReference &a, const DocumentReference &b)
    {
        return a.m_backend == b.m_backend && a.m_segments == b.m_segments;
    }

private:
    friend class CollectionReference;
    friend class Firestore;
    friend class FirestoreBackend;
    friend class Query;
    friend class Transaction;
    friend class WriteBatch;
    DocumentReference(std::shared_ptr<FirestoreBackend> backend, QStringList segments);

    std::shared_ptr<FirestoreBackend> m_backend;
    QStringList m_segments;
};

// What a query asks for; read by backends.
struct QueryFilter {
    FieldPath field;
    QVariant value; // equality
};
struct QueryOrder {
    FieldPath field;
    bool descending = false;
};
struct QuerySpec {
    QStringList collection; // segments of the collection path
    QList<QueryFilter> filters;
    QList<QueryOrder> orders;
    int limit = -1; // -1: no limit
};

// Equality filters, orders and a limit on one collection. Semantics follow the hosted database:
// a document lacking an ordered field is left out; ties and a limit without an order go by
// document id ascending; numbers compare by value whether integer or real; values of different
// kinds are never equal.
class Query {
public:
    Query() = default;

    Query where(const FieldPath &field, const QVariant &value) const;
    Query where(const QString &dottedField, const QVariant &value) const;
    Query orderBy(const FieldPath &field, bool descending = false) const;
    Query orderBy(const QString &dottedField, bool descending = false) const;
    Query limit(int count) const;

    QCoro::Task<QuerySnapshot> get() const;
    QuerySnapshot getNow() const;

    [[nodiscard]] ListenerRegistration addSnapshotListener(
        QueryListener onNext, ErrorListener onError = {},
        MetadataChanges metadataChanges = MetadataChanges::Exclude) const;

    const QuerySpec &shape() const { return m_spec; }

protected:
    friend class FirestoreBackend;
    Query(std::shared_ptr<FirestoreBackend> backend, QuerySpec shape);

    std::shared_ptr<FirestoreBackend> m_backend;
    QuerySpec m_spec;
};

class CollectionReference : public Query {
public:
    CollectionReference() = default;

    bool isValid() const { return m_backend != nullptr; }
    QString id() const;
    QString path() const;
    const QStringList &segments() const { return m_spec.collection; }
    // The document that holds this sub-collection; nullopt for a top-level collection.
    std::optional<DocumentReference> parent() const;

    // A new document with a random 20-character id (known before anything is written).
    DocumentReference doc() const;
    DocumentReference doc(const QString &id) const; // checkId(id)

    // Writes a new document with a random id and returns its reference.
    QCoro::Task<DocumentReference> add(QVariantMap data) const;
    DocumentReference addNow(const QVariantMap &data) const;

    friend bool operator==(const CollectionReference &a, const CollectionReference &b)
    {
        return a.m_backend == b.m_backend && a.m_spec.collection == b.m_spec.collection;
    }

private:
    friend class DocumentReference;
    friend class Firestore;
    CollectionReference(std::shared_ptr<FirestoreBackend> backend, QStringList segments);
};

class SnapshotMetadata {
public:
    SnapshotMetadata() = default;
    SnapshotMetadata(bool hasPendingWrites, bool isFromCache)
        : m_hasPendingWrites(hasPendingWrites), m_isFromCache(isFromCache) {}
    bool hasPendingWrites() const { return m_hasPendingWrites; }
    bool isFromCache() const { return m_isFromCache; }
    friend bool operator==(const SnapshotMetadata &, const SnapshotMetadata &) = default;

private:
    bool m_hasPendingWrites = false;
    bool m_isFromCache = false;
};

class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(DocumentReference reference, std::optional<QVariantMap> data,
                     SnapshotMetadata metadata = {});

    QString id() const { return m_reference.id(); }
    bool exists() const { return m_exists; }
    const QVariantMap &data() const { return m_data; } // empty when the document does not exist
    // The field's value; an invalid QVariant when the field is missing (a stored null is
    // QVariant::fromValue(nullptr)). The dotted form throws "invalid-argument" for a bad path.
    QVariant get(const FieldPath &field) const;
    QVariant get(const QString &dottedField) const;
    bool contains(const FieldPath &field) const;
    const DocumentReference &reference() const { return m_reference; }
    const SnapshotMetadata &metadata() const { return m_metadata; }

private:
    DocumentReference m_reference;
    QVariantMap m_data;
    bool m_exists = false;
    SnapshotMetadata m_metadata;
};

class QuerySnapshot {
public:
    QuerySnapshot() = default;
    QuerySnapshot(QList<DocumentSnapshot> docs, SnapshotMetadata metadata = {})
        : m_docs(std::move(docs)), m_metadata(metadata) {}

    const QList<DocumentSnapshot> &docs() const { return m_docs; }
    qsizetype size() const { return m_docs.size(); }
    bool empty() const { return m_docs.isEmpty(); }
    const SnapshotMetadata &metadata() const { return m_metadata; }

private:
    QList<DocumentSnapshot> m_docs;
    SnapshotMetadata m_metadata;
};

// Keeps a live listener running. Destroying it or calling remove() stops the listener: no
// callback runs afterwards, also when remove() is called from inside the listener's own callback.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(std::function<void()> stop) : m_stop(std::move(stop)) {}
    ~ListenerRegistration() { remove(); }

    ListenerRegistration(ListenerRegistration &&other) noexcept : m_stop(std::exchange(other.m_stop, {})) {}
    ListenerRegistration &operator=(ListenerRegistration &&other) noexcept
    {
        if (this != &other) {
            remove();
            m_stop = std::exchange(other.m_stop, {});
        }
        return *this;
    }
    ListenerRegistration(const ListenerRegistration &) = delete;
    ListenerRegistration &operator=(const ListenerRegistration &) = delete;

    bool isActive() const { return bool(m_stop); }
    void remove()
    {
        if (auto stop = std::exchange(m_stop, {}))
            stop();
    }

private:
    std::function<void()> m_stop;
};

// One write of a batch or transaction, as handed to the backend.
struct Write {
    enum class Kind { Set, Update, Delete, DeleteRecursive };
    Kind kind = Kind::Set;
    QStringList document;
    QVariantMap data;       // Set
    bool merge = false;     // Set
    FieldUpdates fields;    // Update
};

// Writes that commit all together or not at all.
class WriteBatch {
public:
    WriteBatch &set(const DocumentReference &ref, const QVariantMap &data, SetOptions options = {});
    WriteBatch &update(const DocumentReference &ref, const QVariantMap &fields);
    WriteBatch &update(const DocumentReference &ref, const FieldUpdates &fields);
    WriteBatch &remove(const DocumentReference &ref);
    WriteBatch &removeRecursive(const DocumentReference &ref);

    QCoro::Task<> commit();
    void commitNow();
    qsizetype size() const { return m_writes.size(); }

private:
    friend class Firestore;
    explicit WriteBatch(std::shared_ptr<FirestoreBackend> backend) : m_backend(std::move(backend)) {}
    void add(const DocumentReference &ref, Write write);

    std::shared_ptr<FirestoreBackend> m_backend;
    QList<Write> m_writes;
    bool m_committed = false;
};

// Reads, then writes, applied all together when the body returns; when a document read in
// the transaction changed before the commit, the body runs again (up to 5 runs in all, then
// "aborted"). An exception thrown by the body reaches the caller unchanged and nothing is written.
class Transaction {
public:
    // Throws "failed-precondition" when called after a write of this transaction.
    DocumentSnapshot get(const DocumentReference &ref);
    Transaction &set(const DocumentReference &ref, const QVariantMap &data, SetOptions options = {});
    Transaction &update(const DocumentReference &ref, const QVariantMap &fields);
    Transaction &update(const DocumentReference &ref, const FieldUpdates &fields);
    Transaction &remove(const DocumentReference &ref);

private:
    friend class Firestore;
    explicit Transaction(std::shared_ptr<FirestoreBackend> backend) : m_backend(std::move(backend)) {}
    void addWrite(const DocumentReference &ref, Write write);

    struct Read {
        QStringList document;
        quint64 version = 0;
    };
    std::shared_ptr<FirestoreBackend> m_backend;
    QList<Read> m_reads;
    QList<Write> m_writes;
};

class Firestore {
public:
    explicit Firestore(std::shared_ptr<FirestoreBackend> backend);
    ~Firestore();
    Firestore(const Firestore &) = delete;
    Firestore &operator=(const Firestore &) = delete;

    // "projects" or "projects/p1/chats": an odd number of non-empty segments.
    CollectionReference collection(const QString &path) const;
    // "app_config/release": an even number of non-empty segments.
    DocumentReference doc(const QString &path) const;
    WriteBatch batch() const;

    // body: (Transaction &) -> R. Returns what the body returned from its successful run.
    // maxAttempts counts every run of the body, the first one included.
    template <typename F>
    auto runTransactionNow(F &&body, int maxAttempts = kTransactionAttempts)
        -> std::invoke_result_t<F &, Transaction &>
    {
        using R = std::invoke_result_t<F &, Transaction &>;
        if constexpr (std::is_void_v<R>) {
            runTransactionCore([&body](Transaction &t) { body(t); }, maxAttempts);
        } else {
            std::optional<R> result;
            runTransactionCore([&body, &result](Transaction &t) { result.emplace(body(t)); }, maxAttempts);
            return std::move(*result);
        }
    }

    template <typename F>
    auto runTransaction(F body, int maxAttempts = kTransactionAttempts)
        -> QCoro::Task<std::invoke_result_t<F &, Transaction &>>
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F &, Transaction &>>) {
            runTransactionNow(body, maxAttempts);
            co_return;
        } else {
            co_return runTransactionNow(body, maxAttempts);
        }
    }

    static constexpr int kTransactionAttempts = 5;

    const std::shared_ptr<FirestoreBackend> &backend() const { return m_backend; }

private:
    void runTransactionCore(const std::function<void(Transaction &)> &body, int maxAttempts);

    std::shared_ptr<FirestoreBackend> m_backend;
};

} // namespace cloud
