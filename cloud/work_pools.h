#pragma once

#include <QThreadPool>

namespace cloud {

// Long work of ours never goes on Qt's shared pool (QThreadPool::globalInstance(), where
// QtConcurrent::run sends a job given no pool): the raster painter splits a large fill, blend or
// image draw of the window's thread over that pool and waits for the parts, so every part queued
// behind a job of ours holds the window's frame for as long as the job runs. It goes on one of
// the program's own pools instead: these, or a layer's own made with WorkPool.

// A pool of the program's own. Made as a function's static, it waits for its running jobs when
// the program ends.
class WorkPool : public QThreadPool
{
public:
    WorkPool(const char *name, int maxThreads);
    ~WorkPool() override;
};

// Work that keeps a processor busy: hashing, encoding, building a request, decoding a reply,
// reading values in parallel. One thread per core.
QThreadPool &computePool();

// Work that mostly waits: reading a file from a disk that may be slow or remote. A few threads of
// its own, so that a slow disk keeps neither the computing work nor the reads waiting.
QThreadPool &waitPool();

// Where large values are let go of: one thread, so that handing their pages back to the system
// (tens of milliseconds on a busy machine) waits behind no other work and holds up none.
QThreadPool &releasePool();

} // namespace cloud
