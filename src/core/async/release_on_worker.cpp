#include "src/core/async/release_on_worker.h"

#include "cloud/last_holds.h"
#include "cloud/work_pools.h"

#include <QVariantList>
#include <QVariantMap>

QThreadPool &releasePool()
{
    return cloud::releasePool(); // the server's large values are let go of on the same thread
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
