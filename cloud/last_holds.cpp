#include "cloud/last_holds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace cloud {

namespace {

using namespace std::chrono_literals;

class LastHolds {
public:
    ~LastHolds()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    void add(std::unique_ptr<last_holds::Hold> hold)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.push_back(std::move(hold));
            m_added = true;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    qsizetype count()
    {
        std::lock_guard lock(m_mutex);
        return qsizetype(m_held.size() + m_lettingGo);
    }

private:
    // The first look comes soon after a hold is taken; each look that frees nothing waits twice
    // as long for the next, up to the last.
    static constexpr auto kFirstLook = 50ms;
    static constexpr auto kLastLook = 2000ms;

    void run()
    {
        std::unique_lock lock(m_mutex);
        std::chrono::milliseconds wait = kFirstLook;
        while (!m_stop) {
            if (m_held.empty())
                m_wake.wait(lock, [this] { return m_stop || m_added; });
            else
                m_wake.wait_for(lock, wait, [this] { return m_stop || m_added; });
            if (m_stop)
                break;
            if (std::exchange(m_added, false))
                wait = kFirstLook;
            const auto kept = std::stable_partition(m_held.begin(), m_held.end(),
                                                    [](const std::unique_ptr<last_holds::Hold> &hold) { return !hold->onlyHoldLeft(); });
            std::vector<std::unique_ptr<last_holds::Hold>> gone(std::make_move_iterator(kept), std::make_move_iterator(m_held.end()));
            m_held.erase(kept, m_held.end());
            // Another thread's last change to a container happens before it is freed here.
            std::atomic_thread_fence(std::memory_order_acquire);
            // A freed container may have held the only other hold on one still held: look again soon.
            wait = gone.empty() ? std::min(wait * 2, std::chrono::milliseconds(kLastLook)) : kFirstLook;
            // Still counted while they are let go of: a caller that waits for the count to reach
            // nothing finds everything they held already given back.
            m_lettingGo = gone.size();
            lock.unlock();
            for (const auto &hold : gone)
                hold->letGo();
            gone.clear();
            lock.lock();
            m_lettingGo = 0;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<last_holds::Hold>> m_held;
    std::size_t m_lettingGo = 0;
    bool m_added = false;
    bool m_stop = false;
    std::thread m_thread;
};

LastHolds &lastHolds()
{
    static LastHolds holds; // lets go of what it still holds when the program ends
    return holds;
}

} // namespace

namespace {
// The keeper works this long at most before it pauses, and pauses this long.
constexpr qint64 kSliceNs = 2'000'000;
constexpr auto kPause = std::chrono::microseconds(500);

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

last_holds::Pacer::Pacer()
    : m_since(nowNs())
{
}

void last_holds::Pacer::step()
{
    if (nowNs() - m_since < kSliceNs)
        return;
    std::this_thread::sleep_for(kPause);
    m_since = nowNs();
}

void last_holds::keep(std::unique_ptr<Hold> hold)
{
    lastHolds().add(std::move(hold));
}

void last_holds::keep(std::function<bool()> onlyHoldLeft)
{
    keep(std::move(onlyHoldLeft), [](const std::function<bool()> &held) { return held(); });
}

qsizetype heldUntilLetGo()
{
    return lastHolds().count();
}

} // namespace cloud
