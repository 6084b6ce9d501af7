#pragma once
// A clock that stands still until the test moves it on. advance() fires the
// timers that fall due on the way, one at a time in the order of their due
// times (those due at the same moment in the order they were started), with
// the clock standing at each one's due time while it runs; a repeating timer
// fires once for every interval that passes, as if no tick were ever late.
// After each firing the posted events are delivered (deferred deletes aside),
// as the event loop would between two timers. A timer may outlive its clock
// (a window of a test's own desktop): it then never fires again.

#include "framework/core/Clock.h"

#include <map>
#include <memory>
#include <utility>

namespace fw {

class ManualClock : public Clock {
public:
    ManualClock();
    qint64 nowMs() override { return m_state->now; }
    std::unique_ptr<ClockTimer> startTimer(int intervalMs, bool repeating,
                                           std::function<void()> fire) override;

    // Moves the clock on by this many milliseconds (at least 0), firing what
    // falls due; returns how many timers fired.
    int advance(qint64 milliseconds);
    // The number of timers running, and the time until the next one is due
    // (-1 when none runs).
    int runningTimers() const { return int(m_state->timers.size()); }
    qint64 untilNextDue() const;

private:
    struct Entry {
        qint64 interval;
        bool repeating;
        std::function<void()> fire;
    };
    // By (due time, order started): the next to fire is the first.
    using Key = std::pair<qint64, quint64>;
    struct State {
        std::map<Key, std::shared_ptr<Entry>> timers;
        qint64 now = 0;
        quint64 started = 0;
    };
    class Timer;
    std::shared_ptr<State> m_state;
};

} // namespace fw
