// The real desktop's wait for a tray host, timed by the desktop's clock: on
// the offscreen platform no tray host ever comes.

#include "support/TestSupport.h"

#include "framework/SystemDesktop.h"
#include "res/resource.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct ClockedDesktop : fw::SystemDesktop {
    fw::Clock& clock() override { return testClock(); }
};

TEST(TrayHostWait, WithoutATrayHostTrayAddGivesUpAfterTheWaitLookingEveryTenthOfASecond)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    ClockedDesktop desktop;
    desktop.setTrayWaitMs(3000);
    // Time passes in steps of 10 ms while trayAdd waits in its own loop;
    // every poll is one timer of the clock that falls due.
    int polls = 0;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] { polls += testClock().advance(10); });
    step.start(0);
    const qint64 start = testClock().nowMs();
    bool called = false;
    EXPECT_FALSE(desktop.trayAdd(1, IDI_NOSERVERS, "Brightmere", [&](UINT, UINT) { called = true; }));
    const qint64 waited = testClock().nowMs() - start;
    step.stop();
    EXPECT_GE(waited, 3000);
    EXPECT_LT(waited, 3100) << "no longer than one look past the wait";
    EXPECT_EQ(polls, 30);
    EXPECT_FALSE(called);
}

TEST(TrayHostWait, AZeroWaitGivesUpAtOnce)
{
    ClockedDesktop desktop;
    desktop.setTrayWaitMs(0);
    const qint64 start = testClock().nowMs();
    EXPECT_FALSE(desktop.trayAdd(1, IDI_NOSERVERS, "Brightmere", [](UINT, UINT) {}));
    EXPECT_EQ(testClock().nowMs(), start);
    EXPECT_EQ(testClock().runningTimers(), 0) << "no poll left behind";
}

} // namespace
