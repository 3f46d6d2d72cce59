#include "src/core/async/read_pool.h"

#include <QThread>

namespace {

struct ReadPool : QThreadPool {
    ReadPool() { setMaxThreadCount(QThread::idealThreadCount()); }
};

} // namespace

QThreadPool &readPool()
{
    static ReadPool pool; // waits for the reads still running when the program ends
    return pool;
}
