#pragma once
// Runs the event loop as the program's own does until the condition holds
// (checked every checkEveryMs) or the time is up; returns whether it holds.
// QTest::qWaitFor would sleep 10 ms after each round of events, so that a
// burst of answers would be handled at the waiter's pace rather than the
// program's.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

inline bool RunEventLoopUntil(const std::function<bool()>& condition, int milliseconds,
                              int checkEveryMs = 10)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (condition())
            loop.quit();
    });
    check.start(checkEveryMs);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}
