/*
 * Answers from one remembered count and time per key; an expired entry reads as zero, and the next
 * recorded attempt overwrites it with a count of one.
 */
#include "cloud/auth_throttle.h"

#include <algorithm>

namespace cloud {

int AuthThrottle::activeFailures(const QString &key, const QDateTime &now) const
{
    const auto it = m_failures.constFind(key);
    if (it == m_failures.constEnd() || it->last.msecsTo(now) >= m_policy.window.count())
        return 0;
    return it->count;
}

bool AuthThrottle::isLocked(const QString &key, const QDateTime &now) const
{
    return activeFailures(key, now) >= m_policy.lockAfter;
}

std::chrono::milliseconds AuthThrottle::delayBeforeAttempt(const QString &key, const QDateTime &now) const
{
    const int slowed = activeFailures(key, now) - m_policy.freeFailures;
    if (slowed < 0)
        return std::chrono::milliseconds(0);
    // With the default policy 3 failures wait 1 s, 4 wait 2 s, 5 wait 4 s, and 6 or more the 8 s
    // maximum. The capped shift keeps the factor within 64 bits.
    const std::chrono::milliseconds delay = m_policy.baseDelay * (qint64(1) << std::min(slowed, 20));
    return std::min(delay, m_policy.maxDelay);
}

void AuthThrottle::recordAttempt(const QString &key, const QDateTime &now)
{
    const int count = activeFailures(key, now) + 1;
    m_failures.insert(key, Failures{count, now});
}

} // namespace cloud
