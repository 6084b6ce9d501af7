#include "ManualClock.h"

#include <QCoreApplication>

namespace fw {

// Stops its entry when destroyed: the entry leaves the table (a repeating
// one firing now has already been put back for its next tick).
class ManualClock::Timer : public ClockTimer {
public:
    Timer(const std::shared_ptr<State>& state, std::shared_ptr<Entry> entry)
        : m_state(state), m_entry(std::move(entry)) {}
    ~Timer() override
    {
        const std::shared_ptr<State> state = m_state.lock();
        if (!state)
            return;
        for (auto it = state->timers.begin(); it != state->timers.end(); ++it)
            if (it->second == m_entry) {
                state->timers.erase(it);
                break;
            }
    }

private:
    std::weak_ptr<State> m_state;
    std::shared_ptr<Entry> m_entry;
};

ManualClock::ManualClock() : m_state(std::make_shared<State>()) {}

std::unique_ptr<ClockTimer> ManualClock::startTimer(int intervalMs, bool repeating,
                                                    std::function<void()> fire)
{
    // A zero interval would fire without end at one moment; Qt's own fires
    // once per pass of the event loop, so here it takes a millisecond.
    auto entry = std::make_shared<Entry>(
        Entry{qMax<qint64>(intervalMs, repeating ? 1 : 0), repeating, std::move(fire)});
    m_state->timers.emplace(Key{m_state->now + entry->interval, m_state->started++}, entry);
    return std::make_unique<Timer>(m_state, entry);
}

int ManualClock::advance(qint64 milliseconds)
{
    const std::shared_ptr<State> state = m_state;  // the clock may go inside a firing
    const qint64 until = state->now + qMax<qint64>(milliseconds, 0);
    int fired = 0;
    while (!state->timers.empty() && state->timers.begin()->first.first <= until) {
        const auto next = state->timers.begin();
        const std::shared_ptr<Entry> entry = next->second;
        state->now = qMax(state->now, next->first.first);
        state->timers.erase(next);
        if (entry->repeating)
            state->timers.emplace(Key{state->now + entry->interval, state->started++}, entry);
        ++fired;
        entry->fire();
        QCoreApplication::sendPostedEvents();
    }
    state->now = qMax(state->now, until);  // never back, also when called from a firing
    QCoreApplication::sendPostedEvents();
    return fired;
}

qint64 ManualClock::untilNextDue() const
{
    return m_state->timers.empty() ? -1 : m_state->timers.begin()->first.first - m_state->now;
}

} // namespace fw
