#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

// Waits of a coroutine on a timer of its thread. The coroutine resumes inside the timer's
// emission, having disconnected first: a timer that goes with the coroutine's frame is deleted
// only after its emission has nothing left to do.
namespace coro_wait {

// `coro_wait::Timeout timedOut(timer); co_await timedOut;` resumes once a running timer times
// out, at once when it is not running.
class Timeout {
public:
    explicit Timeout(QTimer &timer) : m_timer(&timer) {}

    bool await_ready() const noexcept { return !m_timer->isActive(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(m_timer, &QTimer::timeout, m_timer, [connection, waiting] {
            QObject::disconnect(*connection);
            waiting.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    QTimer *m_timer;
};

// Resumes after `delay` (on a later turn of the event loop for 0).
inline QCoro::Task<> sleepFor(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(delay, std::chrono::milliseconds(0)));
    Timeout timedOut(timer);
    co_await timedOut;
}

} // namespace coro_wait
