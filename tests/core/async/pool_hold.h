#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

// Keeps every thread of a pool busy until release(), so that work handed to the pool waits in its
// queue: a test can see what that work holds before it runs. Only for a pool nothing on the
// test's own thread waits for (not the shared pool, which the painter waits on).
class PoolHold {
public:
    explicit PoolHold(QThreadPool &pool) : m_threads(pool.maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            pool.start([state = m_state] {
                state->started.release();
                state->go.acquire();
            });
        m_state->started.acquire(m_threads);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_state->go.release(m_threads);
    }

private:
    struct State {
        QSemaphore started;
        QSemaphore go;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    int m_threads = 0;
    bool m_released = false;
};
