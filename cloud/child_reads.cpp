/*
 * Offers one read of many parents' sub-collections in two forms, as a list of snapshots or through
 * a visitor. Both pass the same argument check before the backend is called, so they refuse the
 * same input with the same errors.
 */
#include "cloud/child_reads.h"

#include "cloud/cloud_error.h"
#include "cloud/firestore_backend.h"

namespace cloud {

namespace {

void checkChildRead(const std::shared_ptr<FirestoreBackend> &backend, const QStringList &parentCollection,
                    const QStringList &parentIds, const QStringList &collectionIds)
{
    if (!backend)
        throw Error(QStringLiteral("unavailable"), QStringLiteral("The database is closed."));
    // Collection and document ids alternate along a path, so a collection has an odd number of
    // segments: a/b/c is one, a/b is a document.
    if (parentCollection.isEmpty() || parentCollection.size() % 2 == 0)
        throw Error(QStringLiteral("invalid-argument"),
                    QStringLiteral("\"%1\" is not a collection path.").arg(parentCollection.join(u'/')));
    // Empty lists of parents or collections pass this check and go on to the backend.
    for (const QString &id : parentCollection + parentIds + collectionIds)
        checkId(id);
}

} // namespace

QList<DocumentSnapshot> readChildrenNow(const std::shared_ptr<FirestoreBackend> &backend, const QStringList &parentCollection,
                                        const QStringList &parentIds, const QStringList &collectionIds)
{
    checkChildRead(backend, parentCollection, parentIds, collectionIds);
    return backend->childSnapshots(parentCollection, parentIds, collectionIds);
}

void visitChildrenNow(const std::shared_ptr<FirestoreBackend> &backend, const QStringList &parentCollection,
                      const QStringList &parentIds, const QStringList &collectionIds, const StoredFieldsVisitor &visit)
{
    checkChildRead(backend, parentCollection, parentIds, collectionIds);
    backend->visitChildren(parentCollection, parentIds, collectionIds, visit);
}

} // namespace cloud
