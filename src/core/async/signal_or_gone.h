#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Waits in a coroutine for one emission of a signal, or for the sender to go away first.
//
// QCoro's plain signal awaiter never resumes when its sender is destroyed before emitting, so a
// coroutine waiting on a dialog whose host is torn down stays suspended for ever and its frame is
// lost. This awaiter resumes in both cases. When the sender goes away, the waiting coroutine is
// resumed from the event loop's deferred deletions, never inside the destructor that removed the
// sender: the sender's owner may be half destroyed at that moment, and the code after the wait
// usually looks at it (through a QPointer that is only cleared once its destruction is complete).
//
// A signal without arguments yields true when it fired and false when the sender went away; a
// signal with arguments yields its first argument, or nothing when the sender went away.
//
//     QPointer<Dialog> dialog = new Dialog(host);
//     dialog->open();
//     auto finished = signalOrGone(dialog.data(), &Dialog::finished); // named: g++ 12 mishandles
//     const std::optional<bool> accepted = co_await finished;            // awaited temporaries
//     if (!accepted) co_return; // the dialog went away with its host
namespace signal_or_gone_detail {

// Resumes a suspended coroutine when it is deleted; deleteLater() defers the resumption to the
// event loop's deferred deletions (which the test runner also flushes between and after tests).
class Resumer final : public QObject {
public:
    explicit Resumer(std::coroutine_handle<> handle) : m_handle(handle) { }
    ~Resumer() override { m_handle.resume(); }

private:
    std::coroutine_handle<> m_handle;
};

template<typename... Args>
struct ResultOf {
    using type = std::optional<std::decay_t<std::tuple_element_t<0, std::tuple<Args...>>>>;
};
template<>
struct ResultOf<> {
    using type = bool;
};

} // namespace signal_or_gone_detail

template<typename T, typename... Args>
class SignalOrGoneAwaiter {
public:
    using Result = typename signal_or_gone_detail::ResultOf<Args...>::type;

    SignalOrGoneAwaiter(T *sender, void (T::*signal)(Args...)) : m_sender(sender), m_signal(signal) { }
    // The coroutine's await_transform takes a copy before suspending; only the copy that is
    // awaited ever connects.
    SignalOrGoneAwaiter(const SignalOrGoneAwaiter &other) : m_sender(other.m_sender), m_signal(other.m_signal) { }
    SignalOrGoneAwaiter &operator=(const SignalOrGoneAwaiter &) = delete;
    ~SignalOrGoneAwaiter()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_gone);
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        T *sender = m_sender.data();
        m_fired = QObject::connect(sender, m_signal, sender, [this, handle](const std::decay_t<Args> &...args) {
            QObject::disconnect(m_fired);
            QObject::disconnect(m_gone);
            if constexpr (sizeof...(Args) == 0)
                m_result = true;
            else
                m_result = std::get<0>(std::forward_as_tuple(args...));
            handle.resume(); // may end the coroutine and this awaiter with it: touch nothing after
        });
        m_gone = QObject::connect(sender, &QObject::destroyed, [this, handle] {
            QObject::disconnect(m_fired);
            QObject::disconnect(m_gone);
            (new signal_or_gone_detail::Resumer(handle))->deleteLater();
        });
    }

    Result await_resume() { return std::move(m_result); }

private:
    QPointer<T> m_sender;
    void (T::*m_signal)(Args...);
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_gone;
    Result m_result{};
};

template<typename T, typename U, typename... Args>
    requires std::is_base_of_v<U, T>
SignalOrGoneAwaiter<U, Args...> signalOrGone(T *sender, void (U::*signal)(Args...))
{
    return SignalOrGoneAwaiter<U, Args...>(sender, signal);
}
