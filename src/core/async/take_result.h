#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

// Awaits a worker's future and takes its result out of it. Awaiting the future itself copies the
// result and leaves the future's own copy to whoever lets go of the future last, which is QCoro's
// watcher, deleted a turn later on the awaiting thread: a result holding tens of megabytes (a
// file's bytes, its Base64 text, a request) would then be freed on the UI thread, which waits
// while its pages go back to the system, however carefully the awaiter let go of its own copy.
// The future's task must report exactly one result (QtConcurrent::run does). By value: a coroutine.
template <typename T>
QCoro::Task<T> takeResult(QFuture<T> future)
{
    co_await QFuture<void>(future);
    co_return future.takeResult();
}
