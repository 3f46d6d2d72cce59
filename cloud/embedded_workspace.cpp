/*
 * Opens the document database of a folder behind the plain Firestore interface by handing the
 * caller's options to EmbeddedFirestore, and reaches back through that interface to ask about
 * index work.
 */
#include "cloud/embedded_workspace.h"

#include "cloud/declared_indexes.h"
#include "cloud/embedded_firestore.h"

namespace cloud {

std::unique_ptr<Firestore> openEmbeddedWorkspace(const QString &folder, EmbeddedWorkspaceOptions options)
{
    EmbeddedFirestore::Options opened;
    // A list that is set but empty counts as set; only an unset one falls back to
    // declaredIndexes().
    opened.indexes = options.indexes ? *options.indexes : declaredIndexes();
    opened.onIndexBatch = std::move(options.onIndexBatch);
    opened.onIndexRead = std::move(options.onIndexRead);
    opened.onSync = std::move(options.onSync);
    opened.onCollectionRead = std::move(options.onCollectionRead);
    opened.derive = std::move(options.derive);
    opened.deliveryThread = options.deliveryThread;
    return std::make_unique<Firestore>(EmbeddedFirestore::open(folder, std::move(opened)));
}

bool embeddedIndexesBuilding(const Firestore &firestore)
{
    // The cast gives null for another kind of backend or for none, and the answer is then false.
    const auto embedded = std::dynamic_pointer_cast<EmbeddedFirestore>(firestore.backend());
    return embedded && embedded->indexesBuilding();
}

} // namespace cloud
