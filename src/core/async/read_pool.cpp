#include "src/core/async/read_pool.h"

#include "cloud/work_pools.h"

#include <QThread>

QThreadPool &readPool()
{
    static cloud::WorkPool pool("read", QThread::idealThreadCount()); // waits for the reads still running when the program ends
    return pool;
}
