#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A running timer of the composer. Destroying the handle stops it; an action never runs after.
class StudioTimer {
public:
    virtual ~StudioTimer() = default;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// Where the composer's timers come from: the event loop's timers in the program, a clock the
// test moves by hand in tests.
class StudioTimerSource {
public:
    virtual ~StudioTimerSource() = default;
    // A timer that runs `fire` after `interval`, once or (with `repeat`) every `interval`.
    virtual std::unique_ptr<StudioTimer> start(std::chrono::milliseconds interval, bool repeat,
                                               std::function<void()> fire) = 0;

    // The event loop's timers (QTimer, precise).
    static StudioTimerSource &system();
};
