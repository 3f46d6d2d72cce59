#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

// Waits of a coroutine on the event loop of its thread. Each resumes the coroutine from the event
// loop, never from inside a timer's emission: the code after the wait may destroy the timer.
namespace coro_wait {

// `coro_wait::Sleep pause{delay}; co_await pause;` resumes after `delay` (on the next turn for 0).
// While the coroutine waits, its frame is held by the timer's connection.
class Sleep {
public:
    explicit Sleep(std::chrono::milliseconds delay) : m_delay(delay), m_timer(std::make_shared<QTimer>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [waiting] { QTimer::singleShot(0, [waiting] { waiting.resume(); }); });
        m_timer->start(std::max(m_delay, std::chrono::milliseconds(0)));
    }
    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_delay;
    std::shared_ptr<QTimer> m_timer; // shared by the copy the coroutine awaits
};

// `co_await coro_wait::Timeout{timer};` resumes once a running timer times out, at once when it
// is not running.
class Timeout {
public:
    explicit Timeout(QTimer &timer) : m_timer(&timer) {}

    bool await_ready() const noexcept { return !m_timer->isActive(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(m_timer, &QTimer::timeout, m_timer, [connection, waiting] {
            QObject::disconnect(*connection);
            QTimer::singleShot(0, [waiting] { waiting.resume(); });
        });
    }
    void await_resume() const noexcept {}

private:
    QTimer *m_timer;
};

} // namespace coro_wait
