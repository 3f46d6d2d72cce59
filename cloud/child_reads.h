#pragma once

// Reading the sub-collections of many documents of one collection at once (every campaign's ad
// sets and ads, say), as a collection-group read limited to those documents would: one pass over
// the store instead of a query per sub-collection.

#include "cloud/firestore.h"
#include "cloud/stored_fields.h"

namespace cloud {

// The documents of the sub-collections `collectionIds` of the documents `parentIds` of the
// collection `parentCollection` (its segments) of the database `backend` (Firestore::backend(),
// kept alive by the caller while it reads): per parent in the order given, then by collection id and document
// id. A parent without a document of its own still has its sub-collections read. Unlike the other
// reads it may run on a worker thread. Throws cloud::Error ("invalid-argument" for a bad id).
QList<DocumentSnapshot> readChildrenNow(const std::shared_ptr<FirestoreBackend> &backend, const QStringList &parentCollection,
                                        const QStringList &parentIds, const QStringList &collectionIds);

// The same read with each document handed to `visit` (on this thread, in that order) as its stored
// fields: a reader that takes a few fields of many documents makes no map per document.
void visitChildrenNow(const std::shared_ptr<FirestoreBackend> &backend, const QStringList &parentCollection,
                      const QStringList &parentIds, const QStringList &collectionIds, const StoredFieldsVisitor &visit);

} // namespace cloud
