#include "src/core/async/release_on_worker.h"

#include "cloud/last_holds.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

struct ReleasePool : QThreadPool {
    ReleasePool() { setMaxThreadCount(1); }
};

} // namespace

QThreadPool &releasePool()
{
    static ReleasePool pool; // waits for what it still frees when the program ends
    return pool;
}

void releaseOnWorkerOnceLetGo(QVariantList containers)
{
    for (const QVariant &container : containers) {
        // The list or map itself, not the variant: its own count of holds is what tells.
        if (container.typeId() == QMetaType::QVariantList)
            cloud::releaseOnceLetGo(*static_cast<const QVariantList *>(container.constData()));
        else if (container.typeId() == QMetaType::QVariantMap)
            cloud::releaseOnceLetGo(*static_cast<const QVariantMap *>(container.constData()));
    }
}
