#include "cloud/work_pools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <vector>

namespace cloud {

namespace {

QMutex poolsMutex;
std::vector<WorkPool *> &pools()
{
    static std::vector<WorkPool *> list;
    return list;
}

// The pools' threads end with the application, not with the program's statics: a thread that
// drew text keeps its own font cache in Qt's per-thread storage, which is gone by the time the
// statics are destroyed, and what it held would be lost.
void endPoolThreads()
{
    std::vector<WorkPool *> list;
    {
        QMutexLocker lock(&poolsMutex);
        list = pools();
    }
    for (WorkPool *pool : list)
        pool->waitForDone();
}

} // namespace

WorkPool::WorkPool(const char *name, int maxThreads)
{
    setObjectName(QString::fromLatin1(name));
    setMaxThreadCount(std::max(1, maxThreads));
    QMutexLocker lock(&poolsMutex);
    static bool ending = false;
    if (!ending && QCoreApplication::instance()) {
        qAddPostRoutine(&endPoolThreads);
        ending = true;
    }
    pools().push_back(this);
}

WorkPool::~WorkPool()
{
    QMutexLocker lock(&poolsMutex);
    std::erase(pools(), this);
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
