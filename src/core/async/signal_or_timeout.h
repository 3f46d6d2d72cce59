#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>

// Waits in a coroutine for one emission of a signal without arguments, for at most `timeout`;
// yields true when the signal came, false when the time ran out or the sender went away.
//
// The coroutine always resumes from the event loop, never inside the emission: the sender may be
// in the middle of its own work, and the code after the wait often destroys it. (QCoro's timed
// signal awaiter resumes inside the emission and then touches its own freed timer.)
//
//     auto wait = signalOrTimeout(&exchange, &Exchange::done, 2s); // named: g++ 12 mishandles
//     if (!co_await wait) throw timedOut();                        // awaited temporaries
namespace signal_or_timeout_detail {

// Resumes a suspended coroutine when it is deleted, unless the wait was abandoned meanwhile.
class Resumer final : public QObject {
public:
    Resumer(std::coroutine_handle<> handle, std::shared_ptr<bool> alive)
        : m_handle(handle), m_alive(std::move(alive))
    {
    }
    ~Resumer() override
    {
        if (*m_alive)
            m_handle.resume();
    }

private:
    std::coroutine_handle<> m_handle;
    std::shared_ptr<bool> m_alive;
};

} // namespace signal_or_timeout_detail

class SignalOrTimeout {
public:
    template<typename T, typename U>
        requires std::is_base_of_v<U, T>
    SignalOrTimeout(T *sender, void (U::*signal)(), std::chrono::milliseconds timeout)
        : m_sender(sender),
          m_connect([sender, signal](QObject *context, std::function<void()> slot) {
              QObject::connect(sender, signal, context, std::move(slot));
          }),
          m_timeout(timeout)
    {
    }
    // The coroutine's await_transform takes a copy before suspending; only the copy that is
    // awaited ever connects.
    SignalOrTimeout(const SignalOrTimeout &other)
        : m_sender(other.m_sender), m_connect(other.m_connect), m_timeout(other.m_timeout)
    {
    }
    SignalOrTimeout &operator=(const SignalOrTimeout &) = delete;
    ~SignalOrTimeout() { *m_alive = false; }

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_context = std::make_unique<QObject>();
        QObject *context = m_context.get();
        const auto finish = [this, handle](bool fired) {
            if (m_finished)
                return;
            m_finished = true;
            m_fired = fired;
            (new signal_or_timeout_detail::Resumer(handle, m_alive))->deleteLater();
        };
        m_connect(context, [finish] { finish(true); });
        QObject::connect(m_sender.data(), &QObject::destroyed, context, [finish] { finish(false); });
        auto *timer = new QTimer(context);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, context, [finish] { finish(false); });
        timer->start(std::max(m_timeout, std::chrono::milliseconds(0)));
    }

    bool await_resume() const noexcept { return m_fired; }

private:
    QPointer<QObject> m_sender;
    std::function<void(QObject *, std::function<void()>)> m_connect;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QObject> m_context;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_finished = false;
    bool m_fired = false;
};

template<typename T, typename U>
    requires std::is_base_of_v<U, T>
SignalOrTimeout signalOrTimeout(T *sender, void (U::*signal)(), std::chrono::milliseconds timeout)
{
    return SignalOrTimeout(sender, signal, timeout);
}
