/*
 * Runs a callback after a pause that doubles with each schedule call up to a limit; cancel stops
 * the timer and returns to the first pause.
 */
#include "src/core/async/retry_backoff.h"

#include <algorithm>

RetryBackoff::RetryBackoff(std::function<void()> resubscribe)
    : m_resubscribe(std::move(resubscribe))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_resubscribe(); });
}

void RetryBackoff::setDelays(int firstMs, int maxMs)
{
    m_firstMs = firstMs;
    m_maxMs = maxMs;
    m_nextMs = firstMs;
}

int RetryBackoff::schedule()
{
    const int pause = m_nextMs;
    m_timer.start(pause);
    // With the default delays the pauses run 1000, 2000, 4000, 8000, 16000 and then 30000, as
    // 32000 is over the limit.
    m_nextMs = std::min(m_nextMs * 2, m_maxMs);
    return pause;
}

void RetryBackoff::cancel()
{
    m_timer.stop();
    m_nextMs = m_firstMs;
}

std::optional<int> RetryBackoff::pendingMs() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.interval();
}
