#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>

namespace cloud {

struct AuthThrottlePolicy {
    int freeFailures = 3;
    int lockAfter = 10;
    std::chrono::milliseconds baseDelay{1000};
    std::chrono::milliseconds maxDelay{8000};
    std::chrono::milliseconds window{15 * 60 * 1000};
};

// Slows repeated failed sign-ins for one address, then refuses them for a while.
//
// An attempt counts as a failure from the moment it starts (so parallel guesses are throttled
// too) until a success clears the address. After `freeFailures` failures each further attempt
// waits `baseDelay`, doubling up to `maxDelay`; with `lockAfter` failures the address is refused
// until `window` has passed since the last failure. Failures older than `window` are forgotten.
class AuthThrottle {
public:
    using Policy = AuthThrottlePolicy;

    explicit AuthThrottle(Policy policy = {}) : m_policy(policy) {}

    bool isLocked(const QString &key, const QDateTime &now) const;
    // How long the next attempt for this address waits before it is checked.
    std::chrono::milliseconds delayBeforeAttempt(const QString &key, const QDateTime &now) const;

    void recordAttempt(const QString &key, const QDateTime &now);
    void recordSuccess(const QString &key) { m_failures.remove(key); }

private:
    struct Failures {
        int count = 0;
        QDateTime last;
    };
    int activeFailures(const QString &key, const QDateTime &now) const;

    Policy m_policy;
    QHash<QString, Failures> m_failures;
};

} // namespace cloud
