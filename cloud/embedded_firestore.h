#pragma once

// The embedded backend of cloud::Firestore: documents in a LevelDB database (keys in
// cloud/embedded_keys.h, values in cloud/values.h), queries served from ordered index entries
// written with the documents (cloud/embedded_index.h), every commit synced to disk (alone, or
// with the commits of a deferral that wait together, see FirestoreBackend::beginDeferredSync),
// and live listeners evaluated at commit and delivered on the event loop once the commit is on
// the disk. A deferral's group is synced on a thread of its own, beside the writes that go on
// meanwhile, and its writers hear of it on the event loop ahead of other queued work. Identical live queries share one target and its evaluation. After a failed write the
// database is closed and reopened (now, on the next call, or by a timer) before anything is
// written again; a lock file of its own keeps the workspace to this process all the while.
//
// Query indexes are declared when the workspace opens (cloud/declared_indexes.h): commits keep
// every declared index in step, a worker thread fills the entries of documents stored before an
// index was declared (stopping, to go on later, while the disk has little room left: that room is
// for writes), and indexes no declaration names any more are dropped. Until its index is
// filled, and for shapes nobody declared, a query reads its collection.

#include "cloud/derived_writes.h"
#include "cloud/embedded_index.h"
#include "cloud/firestore_backend.h"

#include <QHash>
#include <QObject>

class QThread;
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QLockFile;
class QTimer;

namespace leveldb {
class Iterator;
class DB;
class Snapshot;
class Status;
class WriteBatch;
struct ReadOptions;
}

namespace cloud {

class EmbeddedFirestore final : public FirestoreBackend {
public:
    struct Options {
        QList<QuerySpec> indexes;        // the declared query shapes (filter values are ignored)
        std::function<void()> onIndexBatch; // runs on the index worker before each batch it writes
        std::function<void()> onIndexRead;  // runs on the index worker for each document its pass reads
        std::function<void()> onSync;       // runs on the sync thread before each group's sync
        std::function<void()> onCollectionRead; // runs in a query reading its whole collection, after its first document
        DerivedWrites derive;               // writes each commit brings with it
        QThread *deliveryThread = nullptr;  // where listeners hear of changes: the opening thread unless set
    };
    // Throws cloud::Error, see openEmbeddedWorkspace().
    static std::shared_ptr<EmbeddedFirestore> open(const QString &folder, Options options);
    // Whether a declared index is not filled yet, a forgotten one's entries not all deleted, or
    // entries earlier versions left behind not looked for yet.
    bool indexesBuilding() const;
    ~EmbeddedFirestore() override;

    VersionedDocument readDocument(const QStringList &document) override;
    QList<std::pair<QStringList, QVariantMap>> runQuery(const QuerySpec &query) override;
    QStringList listCollectionIds(const QStringList &document) override;
    // One pass over a snapshot of the database, decoded without holding the workspace's lock.
    QList<std::pair<QStringList, QVariantMap>> readChildren(const QStringList &parentCollection, const QStringList &parentIds,
                                                            const QStringList &collectionIds) override;
    // The same pass, each document's stored bytes handed over as they lie.
    void visitChildren(const QStringList &parentCollection, const QStringList &parentIds, const QStringList &collectionIds,
                       const StoredFieldsVisitor &visit) override;
    // The stored documents below `document` (itself left out), at any depth, also those under a
    // document that does not exist: what a recursive delete of it removes.
    QList<QStringList> listDocumentsBelow(const QStringList &document);
    void commit(const QList<Write> &writes, const QList<Precondition> &preconditions) override;
    ListenerRegistration listenDocument(const QStringList &document, DocumentListener onNext,
                                        ErrorListener onError, MetadataChanges metadataChanges) override;
    ListenerRegistration listenQuery(const QuerySpec &query, QueryListener onNext, ErrorListener onError,
                                     MetadataChanges metadataChanges) override;
    void close() override;
    quint64 beginDeferredSync() override;
    void endDeferredSync() override;
    bool isDurable(quint64 since) override;
    void whenDurable(quint64 since, DurableCallback done) override;

private:
    explicit EmbeddedFirestore(std::shared_ptr<leveldb::DB> db);
    // One pass over a snapshot of the documents readChildren() reads, each handed to `each` with its
    // stored bytes.
    void passChildren(const QStringList &parentCollection, const QStringList &parentIds, const QStringList &collectionIds,
                      const std::function<void(const QStringList &document, const char *data, size_t size)> &each);
    static std::shared_ptr<EmbeddedFirestore> openUnregistered(const QString &folder, Options options);

    struct Change {
        QStringList document;
        std::optional<QVariantMap> after;
    };
    template <typename Listener>
    struct Subscriber {
        Listener onNext;
        ErrorListener onError;
        bool active = true;
    };
    using DocumentSubscriber = Subscriber<DocumentListener>;
    using QuerySubscriber = Subscriber<QueryListener>;
    struct DocumentTarget {
        DocumentSnapshot snapshot;
        QList<std::shared_ptr<DocumentSubscriber>> subscribers;
        bool delivered = true; // read under the lock: it has its snapshot from the start
    };
    struct ResultEntry {
        QByteArray idKey;
        DocumentSnapshot doc;
    };
    struct QueryTarget {
        QuerySpec shape;
        QString key;
        QString collectionKey;
        QList<ResultEntry> results;
        QuerySnapshot snapshot;
        QList<std::shared_ptr<QuerySubscriber>> subscribers;
        // While its result is read outside the lock (when it is added, or when a commit leaves a
        // hole in its window), the commits made meanwhile wait here and are applied on top of
        // what the read found; its subscribers hear of it once that is done.
        bool loading = false;
        bool delivered = false;  // its subscribers have had a snapshot of it
        quint64 ticket = 0;      // bumped by each read of its result, so that a stale one is dropped
        QList<Change> changesWhileLoading;
    };
    // A read of the database as of one moment, made without the lock: the handle, a snapshot of
    // it, and the filled index serving the query (none: the collection is read).
    struct PinnedRead {
        PinnedRead() = default;
        PinnedRead(PinnedRead &&other) noexcept;
        PinnedRead &operator=(PinnedRead &&other) noexcept;
        ~PinnedRead();
        std::shared_ptr<leveldb::DB> db;
        const leveldb::Snapshot *snapshot = nullptr;
        std::optional<index::Definition> index;
        std::function<void()> afterFirst;
    };
    struct TargetLoad {
        std::shared_ptr<QueryTarget> target;
        quint64 ticket = 0;
        PinnedRead read;
    };
    enum class Applied { Unchanged, Changed, Refill };

    // All private members expect m_mutex to be held.
    // Throws "unavailable" when the workspace is closed, or while it cannot be reopened after a
    // failed write (each call tries again).
    void checkOpen();
    // A write through the handle failed: the handle is closed (its log may end in a torn record)
    // and reopened, now or later. `touched` may or may not have been written.
    [[noreturn]] void failWrite(const leveldb::Status &status, const QStringList &touched);
    Error dropHandle(const leveldb::Status &status, QStringList touched);
    // Group commit: one sync for every commit written since the last one, here and now.
    void syncNow();
    void scheduleSettle();
    void settle();
    // A deferral's group: synced on the sync thread, up to the last commit written when it
    // starts; writes go on meanwhile and wait for the next group.
    void startGroupSync();
    void groupSynced(quint64 losses, quint64 upTo, const std::optional<QString> &failure);
    void runSyncThread();
    void stopSyncThread(); // without m_mutex held
    // Moves the waiters whose commits are all on the disk to m_settled, oldest first.
    void releaseDurableWaiters();
    bool reopen();
    // Why a write of `writeBytes` may not go on, or none when it may. After the index worker's
    // write failed, the handle still reads all it holds but takes no more writes: a write closes
    // it and opens a fresh one once the disk has room for the open and the write. While readers
    // of the old handle are still at work, it throws ReadersHoldTheHandle when `waitForReaders`
    // (the caller lets go of the lock and waits for them), else the write is refused as before.
    std::optional<Error> reopenForWrites(qint64 writeBytes = 0, bool waitForReaders = false);
    struct ReadersHoldTheHandle {
        std::weak_ptr<leveldb::DB> handle;
    };
    // The handle's write failed outside a commit (the index worker's): it goes on reading.
    void holdWritesAfter(const leveldb::Status &status);
    // The index worker stopped at a full disk: it tries again in a while.
    void retryIndexWorkLater();
    void reloadTargets();
    std::optional<QVariantMap> storedDocument(const QStringList &document);
    // The one place that writes to the database; a failure goes to failWrite.
    void write(leveldb::WriteBatch &batch, bool sync = true, const QStringList &touched = {});
    static leveldb::ReadOptions readOptions();

    // Queries and their indexes (embedded_queries.cpp).
    // Matches the stored definitions with the declared ones: new ones are defined, ones nobody
    // declares any more are forgotten (their entries go on the worker).
    void loadIndexes(const QList<QuerySpec> &declared);
    QList<ResultEntry> evaluate(const QuerySpec &shape); // under the lock: see evaluateAt()
    PinnedRead pinRead(const QuerySpec &shape);
    // Needs no m_mutex: what `read` sees of the query's result.
    QList<ResultEntry> evaluateAt(const PinnedRead &read, const QuerySpec &shape);
    // The matches of a query that reads its whole collection (no filters or orders, or no
    // filled index), each by its id's key, in the query's order, as `options` see the database.
    // Needs no m_mutex: a reader holds a handle and a snapshot of its own.
    static QList<std::pair<QByteArray, QVariantMap>> readCollection(leveldb::DB &db, const leveldb::ReadOptions &options,
                                                                     const QuerySpec &shape,
                                                                     const std::function<void()> &afterFirst = {});
    // Every match `index` lists for `shape` (which has no limit), in the index's order, `it`
    // reading from `options`. Needs no m_mutex, as evaluateAt().
    QList<ResultEntry> readIndexed(leveldb::DB &db, const leveldb::ReadOptions &options, leveldb::Iterator &it,
                                   const index::Definition &index, const QByteArray &prefix, const QuerySpec &shape);
    // The filled index serving `shape`, if any.
    const index::Definition *readyIndexFor(const QuerySpec &shape);
    // Starts the worker when indexes wait to be filled or entries to be dropped.
    void startIndexWork();
    void stopIndexWork(); // without m_mutex held
    struct IndexWork {
        std::shared_ptr<leveldb::DB> db;
        QList<index::Definition> fill;
        QList<quint32> drop;
        bool clearOldEntries = false;
        bool checkEntries = false;
        QList<index::Definition> check; // the declared indexes, when checkEntries
    };
    // On the worker, without m_mutex: fills and drops, then reports back.
    void runIndexWork(IndexWork work);
    leveldb::Status fillIndexes(leveldb::DB &db, const QList<index::Definition> &fill);
    leveldb::Status dropIndexEntries(leveldb::DB &db, const QList<quint32> &drop);
    leveldb::Status deleteIndexEntries(leveldb::DB &db, const QByteArray &begin, const QByteArray &end);
    leveldb::Status clearOldIndexEntries(leveldb::DB &db);
    // Deletes the entries whose document is gone or no longer holds the values they are filed
    // under (earlier versions left such entries behind), then records that it is done.
    leveldb::Status checkIndexEntries(leveldb::DB &db, const QList<index::Definition> &indexes);
    // Adds to `batch` the index entries that change with one document.
    void indexChange(leveldb::WriteBatch &batch, const QStringList &document, const std::optional<QVariantMap> &before,
                     const std::optional<QVariantMap> &after);

    // Listeners (embedded_listeners.cpp).
    static QuerySnapshot toSnapshot(const QList<ResultEntry> &results);
    // Refill: the change left a hole in a full window, which only a read of the query can fill;
    // the target's result is then incomplete until that read is done.
    Applied applyChange(QueryTarget &target, const QByteArray &idKey, const QStringList &document,
                        const std::optional<QVariantMap> &after);
    // Returns the targets whose result must be read again, to be read once the lock is let go.
    std::vector<TargetLoad> notify(const QList<Change> &changes);
    TargetLoad startLoad(const std::shared_ptr<QueryTarget> &target);
    // Without m_mutex held: reads each target's result and hands it over under the lock.
    void runLoads(std::vector<TargetLoad> loads);
    // What a load found, applied with the commits made meanwhile; another load when they call for
    // one. `readCurrentHandle`: it read through the handle open now, not one dropped since.
    std::optional<TargetLoad> finishLoad(TargetLoad &load, bool readCurrentHandle, QList<ResultEntry> results,
                                         const std::optional<Error> &error);
    std::vector<TargetLoad> commitLocked(const QList<Write> &writes, const QList<Precondition> &preconditions);
    void removeDocumentSubscriber(const QString &key, const DocumentSubscriber *subscriber);
    void removeQuerySubscriber(const QString &key, const QuerySubscriber *subscriber);
    std::weak_ptr<EmbeddedFirestore> weakSelf();
    template <typename Target, typename Sub>
    ListenerRegistration subscribe(Target &target, const std::shared_ptr<Sub> &subscriber, const QString &key,
                                   void (EmbeddedFirestore::*unsubscribe)(const QString &, const Sub *));
    template <typename Sub>
    ListenerRegistration failed(const std::shared_ptr<Sub> &subscriber, const Error &error);
    void post(std::function<void()> delivery, bool snapshot = true);
    void flush();

    mutable std::recursive_mutex m_mutex;
    // Shared with the index worker: a failed write drops this reference, and the database
    // closes once the worker's iterator lets go of it too.
    std::shared_ptr<leveldb::DB> m_db;
    std::weak_ptr<leveldb::DB> m_retiredDb; // a dropped handle the worker may still hold
    std::unique_ptr<QLockFile> m_lock;      // held from open to close, across reopens
    QString m_folder;
    bool m_closed = false;
    std::optional<Error> m_writeFailure; // set while the handle is closed after a failed write
    std::optional<Error> m_reopenBeforeWrite; // set while the handle reads but takes no writes, what a write hears
    std::unique_ptr<QObject> m_dispatcher; // delivers on the thread that opened the workspace
    QTimer *m_reopenTimer = nullptr;       // child of m_dispatcher
    QHash<QString, index::Definition> m_indexes; // declared ones, by shape key
    QHash<QString, QList<index::Definition>> m_indexesByCollectionId;
    QSet<quint32> m_readyIndexes;   // filled for every document
    QList<quint32> m_droppedIndexes; // forgotten, their entries not all deleted yet
    bool m_clearOldEntries = false;  // the entries are of an earlier format: the worker deletes them all first
    bool m_checkEntries = false;     // the entries may hold stale ones of earlier versions: the worker looks, once
    QSet<QString> m_unindexedShapes; // undeclared shapes already reported in the log
    QSet<QString> m_touchedDuringFill; // documents of indexed collections committed while the worker fills
    std::function<void()> m_onIndexBatch;
    std::function<void()> m_onIndexRead;
    std::function<void()> m_onCollectionRead;
    DerivedWrites m_derive;
    std::thread m_indexWorker;
    bool m_indexWorkRunning = false;
    bool m_indexWorkPaused = false; // after the disk refused the worker's writes, for a while
    // The worker stopped before a batch, the disk having no room for it beside what it keeps for
    // writes: it tries again in a while, and the handle writes on. Set and read on the worker.
    bool m_indexWorkWaitsForRoom = false;
    bool m_toldIndexWorkWaits = false; // the log said so since the last pass that had room
    std::atomic<bool> m_stopIndexWork = false;

    // The sync thread: one group at a time, the next waiting here.
    struct GroupSync {
        quint64 losses = 0;
        quint64 upTo = 0;
        std::weak_ptr<EmbeddedFirestore> self;
    };
    std::function<void()> m_onSync;
    std::thread m_syncThread;
    std::mutex m_syncMutex;
    std::condition_variable m_syncWake;
    std::optional<GroupSync> m_syncJob;
    bool m_stopSync = false;

    int m_deferDepth = 0;
    bool m_unsynced = false;          // commits are in the log that no sync has covered yet
    QStringList m_unsyncedDocuments;  // what they touched
    quint64 m_written = 0;            // commits written without a sync, counted
    quint64 m_synced = 0;             // how many of them a sync has covered
    bool m_groupSyncing = false;      // the sync thread has a group
    // Each waits for the commits written before it asked.
    std::deque<std::pair<quint64, DurableCallback>> m_durableWaiters;
    std::vector<std::pair<DurableCallback, std::optional<Error>>> m_settled; // to be called back
    bool m_settleScheduled = false;
    quint64 m_losses = 0;             // how often unsynced commits were lost
    std::optional<Error> m_lastLoss;
    bool m_redeliverAll = false; // deliveries of lost commits were dropped: every subscriber hears again
    QHash<QString, quint64> m_versions;
    quint64 m_sequence = 0;

    QHash<QString, std::shared_ptr<DocumentTarget>> m_documentTargets;
    QHash<QString, std::shared_ptr<QueryTarget>> m_queryTargets;
    QHash<QString, QList<QueryTarget *>> m_queryTargetsByCollection;
    struct Delivery {
        std::function<void()> run;
        bool snapshot = true; // dropped, and sent afresh, when the commits it shows were lost
    };
    std::deque<Delivery> m_pending;
    bool m_flushScheduled = false;
};

} // namespace cloud
