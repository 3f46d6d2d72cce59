#include "src/features/studio/composer/studio_timer_source.h"

#include <QTimer>

namespace {

class QtStudioTimer final : public StudioTimer {
public:
    QtStudioTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> fire)
        : m_timer(new QTimer)
    {
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeat);
        m_timer->setInterval(interval);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fire));
        m_timer->start();
    }
    ~QtStudioTimer() override
    {
        // The handle may go while its own action runs (an action that cancels the run): the
        // QTimer is let go on the next turn of the loop, silent from now on.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }
    void stop() override { m_timer->stop(); }
    bool active() const override { return m_timer->isActive(); }

private:
    QTimer *m_timer;
};

class QtStudioTimerSource final : public StudioTimerSource {
public:
    std::unique_ptr<StudioTimer> start(std::chrono::milliseconds interval, bool repeat,
                                       std::function<void()> fire) override
    {
        return std::make_unique<QtStudioTimer>(interval, repeat, std::move(fire));
    }
};

} // namespace

StudioTimerSource &StudioTimerSource::system()
{
    static QtStudioTimerSource source;
    return source;
}
