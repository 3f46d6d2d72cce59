#include "src/core/async/release_on_worker.h"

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
