#include "cloud/work_pools.h"

#include <QThread>

#include <algorithm>

namespace cloud {

WorkPool::WorkPool(const char *name, int maxThreads)
{
    setObjectName(QString::fromLatin1(name));
    setMaxThreadCount(std::max(1, maxThreads));
}

QThreadPool &computePool()
{
    static WorkPool pool("compute", QThread::idealThreadCount());
    return pool;
}

QThreadPool &waitPool()
{
    static WorkPool pool("wait", 4);
    return pool;
}

QThreadPool &releasePool()
{
    static WorkPool pool("release", 1);
    return pool;
}

} // namespace cloud
