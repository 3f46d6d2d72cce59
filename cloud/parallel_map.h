#pragma once

#include "cloud/work_pools.h"

#include <QList>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>

// Runs `fn` over every item on the compute pool's threads and this one, and returns the results in
// the items' order once all are done. The calling thread takes items too, so the map finishes even
// when the pool is busy (or is this call's own caller): helpers are only asked for, never waited
// for before they start. The first exception thrown by `fn` is thrown here, after every item ran.
template <typename T, typename Fn>
auto mapInParallel(const QList<T> &items, Fn fn) -> QList<std::invoke_result_t<Fn &, const T &>>
{
    using Result = std::invoke_result_t<Fn &, const T &>;
    QList<Result> results(items.size());
    Result *out = results.data();
    // What a helper touches after its last item lives as long as the last helper holds it.
    struct Shared {
        std::atomic<qsizetype> next{0};
        std::exception_ptr failure;
        std::mutex failureLock;
        QSemaphore finished;
    };
    const auto shared = std::make_shared<Shared>();
    const auto work = [&items, &fn, out, state = shared.get()] {
        for (qsizetype i = state->next.fetch_add(1); i < items.size(); i = state->next.fetch_add(1)) {
            try {
                out[i] = fn(items[i]);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(state->failureLock);
                if (!state->failure)
                    state->failure = std::current_exception();
            }
        }
    };
    int helpers = 0;
    QThreadPool *pool = &cloud::computePool();
    const qsizetype wanted = std::min<qsizetype>(items.size() - 1, pool->maxThreadCount());
    for (qsizetype h = 0; h < wanted; ++h) {
        if (!pool->tryStart([work, shared] {
                work();
                shared->finished.release();
            }))
            break;
        ++helpers;
    }
    work();
    shared->finished.acquire(helpers);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    return results;
}
