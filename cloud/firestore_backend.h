#pragma once

// The seam between cloud::Firestore and a storage backend. Only backends and the code that
// opens one include this; features use cloud/firestore.h.

#include "cloud/firestore.h"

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

protected:
    // Snapshot building blocks for backends.
    DocumentReference documentReference(const QStringList &segments);
    DocumentSnapshot documentSnapshot(const QStringList &segments, std::optional<QVariantMap> data,
                                      SnapshotMetadata metadata = {});
};

} // namespace cloud
