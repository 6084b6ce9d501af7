#pragma once
// Where the program's time comes from: the time now and timers that call
// back after an interval. The desktop hands out the clock in use
// (fw::Desktop::clock); the real one is the system's monotonic clock and Qt's
// own timers, so that a program at rest wakes up for nothing more than the
// timers it runs. Tests put a clock of their own in its place and move it on
// by hand, so that nothing in them waits for real time to pass.

#include <QtGlobal>

#include <functional>
#include <memory>

namespace fw {

// A running timer. Destroying it stops it, also from inside its own call.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since a fixed moment of this clock (monotonic).
    virtual qint64 nowMs() = 0;

    // Calls fire on the UI thread every intervalMs (at least 0), or once
    // when repeating is false, until the returned timer is destroyed.
    virtual std::unique_ptr<ClockTimer> startTimer(int intervalMs, bool repeating,
                                                   std::function<void()> fire) = 0;
};

// The system's clock and Qt's precise timers.
Clock& systemClock();

// The clock of the desktop in use; the system's while no desktop is installed.
Clock& clock();

} // namespace fw
