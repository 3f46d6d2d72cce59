#pragma once

#include <QThreadPool>

#include <utility>

// Lets go of a large value (a file's bytes, its Base64 text, a request body) on the shared pool.
// Freeing tens of megabytes hands their pages back to the system, which on a busy machine holds
// the freeing thread for tens of milliseconds: never the UI thread's business. Other references
// to the value stay valid; only the last one frees it.
// Pass the value moved in: releaseOnWorker(std::move(body)).
template <typename T>
void releaseOnWorker(T value)
{
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}
