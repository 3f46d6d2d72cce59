#include "src/core/async/release_on_worker.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace {

struct ReleasePool : QThreadPool {
    ReleasePool() { setMaxThreadCount(1); }
};

using namespace std::chrono_literals;

// Holds containers until only its own hold is left, then lets go of them on its thread.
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

    void add(const QVariantList &containers)
    {
        {
            std::lock_guard lock(m_mutex);
            for (const QVariant &container : containers) {
                // The list or map itself, not the variant: its own count of holds is what tells.
                if (container.typeId() == QMetaType::QVariantList)
                    m_held.emplace_back(*static_cast<const QVariantList *>(container.constData()));
                else if (container.typeId() == QMetaType::QVariantMap)
                    m_held.emplace_back(*static_cast<const QVariantMap *>(container.constData()));
            }
            m_added = true;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

    qsizetype count()
    {
        std::lock_guard lock(m_mutex);
        return qsizetype(m_held.size());
    }

private:
    using Held = std::variant<QVariantList, QVariantMap>;
    // The first look comes soon after a hold is taken; each look that frees nothing waits twice
    // as long for the next, up to the last.
    static constexpr auto kFirstLook = 50ms;
    static constexpr auto kLastLook = 2000ms;

    static bool onlyHoldLeft(const Held &held)
    {
        return std::visit([](const auto &container) { return container.isDetached(); }, held);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        auto wait = std::chrono::milliseconds(kFirstLook);
        while (!m_stop) {
            if (m_held.empty()) {
                m_wake.wait(lock, [this] { return m_stop || m_added; });
            } else {
                m_wake.wait_for(lock, wait, [this] { return m_stop || m_added; });
            }
            if (m_stop)
                break;
            if (std::exchange(m_added, false))
                wait = kFirstLook;
            std::vector<Held> gone;
            const auto kept = std::stable_partition(m_held.begin(), m_held.end(),
                                                    [](const Held &held) { return !onlyHoldLeft(held); });
            std::move(kept, m_held.end(), std::back_inserter(gone));
            m_held.erase(kept, m_held.end());
            // Another thread's last change to a container happens before it is freed here.
            std::atomic_thread_fence(std::memory_order_acquire);
            // A freed container may have held the only other hold on one still held: look again soon.
            wait = gone.empty() ? std::min(wait * 2, std::chrono::milliseconds(kLastLook)) : kFirstLook;
            lock.unlock();
            gone.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Held> m_held;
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

QThreadPool &releasePool()
{
    static ReleasePool pool; // waits for what it still frees when the program ends
    return pool;
}

void releaseOnWorkerOnceLetGo(QVariantList containers)
{
    if (!containers.isEmpty()) // most replies: no thread is started or woken for them
        lastHolds().add(containers);
}

qsizetype heldUntilLetGo()
{
    return lastHolds().count();
}
