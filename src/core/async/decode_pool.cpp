#include "src/core/async/decode_pool.h"

#include "cloud/work_pools.h"

#include <QThread>

#include <algorithm>

QThreadPool &decodePool()
{
    // One core is left to the UI thread and the painter's helpers.
    static cloud::WorkPool pool("decode", std::max(1, QThread::idealThreadCount() - 1));
    return pool;
}
