#pragma once

#include <QTimer>

#include <functional>
#include <optional>

// Opens a failed stream again after a growing pause: the first pause, doubled after each
// failure in a row up to the longest (1 s doubling to 30 s unless set otherwise). A delivery of
// the stream starts the series over. The pending attempt is owned here, so it ends with the
// owner and never fires into a destroyed object.
class RetryBackoff {
public:
    explicit RetryBackoff(std::function<void()> resubscribe);
    RetryBackoff(const RetryBackoff &) = delete;
    RetryBackoff &operator=(const RetryBackoff &) = delete;

    void setDelays(int firstMs, int maxMs);

    // The stream failed: schedules the next attempt and returns its pause in milliseconds.
    int schedule();
    // The stream delivered: the next failure waits the first pause again.
    void succeeded() { m_nextMs = m_firstMs; }
    // Drops a pending attempt and starts the series over (the stream is now of another scope).
    void cancel();

    // The pause of the pending attempt; none while no attempt waits.
    std::optional<int> pendingMs() const;

private:
    std::function<void()> m_resubscribe;
    QTimer m_timer;
    int m_firstMs = 1000;
    int m_maxMs = 30000;
    int m_nextMs = 1000;
};
