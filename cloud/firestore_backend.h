#pragma once

// The seam between cloud::Firestore and a storage backend. Only backends and the code that
// opens one include this; features use cloud/firestore.h.

#include "cloud/firestore.h"
#include "cloud/stored_fields.h"

#include <memory>

namespace cloud {

class FirestoreBackend : public std::enable_shared_from_this<FirestoreBackend> {
public:
    virtual ~FirestoreBackend();

    // A document and its version: 0 for a document never written, increasing with each
    // committed change. Transactions use the version to find conflicting commits.
    struct VersionedDocument {
        std::optional<QVariantMap> data;
        quint64 version = 0;
    };
    virtual VersionedDocument readDocument(const QStringList &document) = 0;
    // Documents matching the query, in its order and limited.
    virtual QList<std::pair<QStringList, QVariantMap>> runQuery(const QuerySpec &query) = 0;
    virtual QStringList listCollectionIds(const QStringList &document) = 0;
    // The documents of the sub-collections `collectionIds` of the documents `parentIds` of
    // `parentCollection` (every campaign's ad sets and ads, say): per parent in the order given,
    // then by collection id and document id. A parent without a document of its own still has
    // its sub-collections read. Unlike the other calls, it may run on any thread. This one asks
    // runQuery for each sub-collection; a backend reads them in one pass where it can.
    virtual QList<std::pair<QStringList, QVariantMap>> readChildren(const QStringList &parentCollection,
                                                                    const QStringList &parentIds,
                                                                    const QStringList &collectionIds);
    // readChildren() with each document handed to `visit` as its stored fields instead of a map,
    // in the same order, on the calling thread. This one encodes what readChildren() gives; a
    // backend that keeps its documents encoded hands out the stored bytes as they are.
    virtual void visitChildren(const QStringList &parentCollection, const QStringList &parentIds,
                               const QStringList &collectionIds, const StoredFieldsVisitor &visit);
    // readChildren() as snapshots whose references address this backend.
    QList<DocumentSnapshot> childSnapshots(const QStringList &parentCollection, const QStringList &parentIds,
                                           const QStringList &collectionIds);

    struct Precondition {
        QStringList document;
        quint64 version = 0;
    };
    // Applies all writes or none. Throws "aborted" when a precondition's document has another
    // version by now, and the errors of bad input ("invalid-argument", "not-found").
    virtual void commit(const QList<Write> &writes, const QList<Precondition> &preconditions) = 0;

    virtual ListenerRegistration listenDocument(const QStringList &document, DocumentListener onNext,
                                                ErrorListener onError, MetadataChanges metadataChanges) = 0;
    virtual ListenerRegistration listenQuery(const QuerySpec &query, QueryListener onNext,
                                             ErrorListener onError, MetadataChanges metadataChanges) = 0;

    // Stops every listener and releases the storage; later calls throw "unavailable".
    virtual void close() = 0;

    // Group commit. Between beginDeferredSync() and endDeferredSync() (they nest), a commit
    // returns once it is applied and visible to readers, before it is synced to the disk, and
    // the commits made meanwhile share one sync. Whoever acknowledges such a commit (or an
    // answer read from one) waits for whenDurable(): it reports once everything committed so far
    // is on the disk, or the error ("unavailable") that cost a commit made since `since` (what
    // beginDeferredSync() returned). Listeners only ever hear of what is on the disk. A backend
    // that syncs every commit reports at once.
    using DurableCallback = std::function<void(const std::optional<Error> &failure)>;
    virtual quint64 beginDeferredSync() { return 0; }
    virtual void endDeferredSync() {}
    virtual bool isDurable(quint64 since) { Q_UNUSED(since); return true; }
    virtual void whenDurable(quint64 since, DurableCallback done) { Q_UNUSED(since); done(std::nullopt); }

protected:
    // Snapshot building blocks for backends.
    DocumentReference documentReference(const QStringList &segments);
    DocumentSnapshot documentSnapshot(const QStringList &segments, std::optional<QVariantMap> data,
                                      SnapshotMetadata metadata = {});
};

// Defers the syncs of the commits made while it lives (see FirestoreBackend::beginDeferredSync).
// Without a backend everything counts as durable.
class DeferredSync {
public:
    explicit DeferredSync(FirestoreBackend *backend)
        : m_backend(backend), m_since(backend ? backend->beginDeferredSync() : 0)
    {
    }
    ~DeferredSync()
    {
        if (m_backend)
            m_backend->endDeferredSync();
    }
    DeferredSync(const DeferredSync &) = delete;
    DeferredSync &operator=(const DeferredSync &) = delete;

    bool isDurable() const { return !m_backend || m_backend->isDurable(m_since); }
    void whenDurable(FirestoreBackend::DurableCallback done) const
    {
        if (m_backend)
            m_backend->whenDurable(m_since, std::move(done));
        else
            done(std::nullopt);
    }

private:
    FirestoreBackend *m_backend;
    quint64 m_since;
};

} // namespace cloud
