#include "src/core/async/decode_pool.h"

#include <QThread>

#include <algorithm>

namespace {

struct DecodePool : QThreadPool {
    // One core is left to the UI thread and the painter's helpers.
    DecodePool() { setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1)); }
};

} // namespace

QThreadPool &decodePool()
{
    static DecodePool pool; // waits for the decodes still running when the program ends
    return pool;
}
