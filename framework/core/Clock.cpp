#include "framework/core/Clock.h"

#include "framework/core/Desktop.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

namespace fw {
namespace {

// Receives the Qt timer's events. Its timer may be destroyed from inside
// fire (a handler that closes its window), so then it only stops and goes
// later, once the call has returned.
class TimerReceiver : public QObject {
public:
    TimerReceiver(bool repeating, std::function<void()> fire)
        : m_repeating(repeating), m_fire(std::move(fire)) {}

    QBasicTimer timer;
    bool firing = false;

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != timer.timerId())
            return;
        if (!m_repeating)
            timer.stop();
        firing = true;
        m_fire();  // may destroy the handle: see ~SystemTimer
        firing = false;
    }

private:
    bool m_repeating;
    std::function<void()> m_fire;
};

class SystemTimer : public ClockTimer {
public:
    SystemTimer(int intervalMs, bool repeating, std::function<void()> fire)
        : m_receiver(new TimerReceiver(repeating, std::move(fire)))
    {
        m_receiver->timer.start(intervalMs, Qt::PreciseTimer, m_receiver);
    }

    ~SystemTimer() override
    {
        m_receiver->timer.stop();
        if (m_receiver->firing)
            m_receiver->deleteLater();
        else
            delete m_receiver;
    }

private:
    TimerReceiver* m_receiver;
};

class SystemClock : public Clock {
public:
    SystemClock() { m_since.start(); }

    qint64 nowMs() override { return m_since.elapsed(); }

    std::unique_ptr<ClockTimer> startTimer(int intervalMs, bool repeating,
                                           std::function<void()> fire) override
    {
        return std::make_unique<SystemTimer>(qMax(intervalMs, 0), repeating, std::move(fire));
    }

private:
    QElapsedTimer m_since;
};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

Clock& clock()
{
    return hasDesktop() ? desktop().clock() : systemClock();
}

} // namespace fw
