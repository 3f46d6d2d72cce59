#include "cloud/embedded_workspace.h"

#include "cloud/embedded_firestore.h"

namespace cloud {

std::unique_ptr<Firestore> openEmbeddedWorkspace(const QString &folder)
{
    return std::make_unique<Firestore>(EmbeddedFirestore::open(folder));
}

} // namespace cloud
