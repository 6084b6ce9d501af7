#pragma once
// Shared helpers of the in-process tests.

#include "support/QtTestChecks.h"
#include "support/RecordingDesktop.h"

#include <QString>

// The recording desktop installed for every test; tests reset what they use.
// Its clock stands still until a test moves it on (testDesktop().time).
fw::RecordingDesktop& testDesktop();
inline fw::ManualClock& testClock() { return testDesktop().time; }

// For a test of Qt's own timers and event loops (a modal run that must go on
// serving a window's timers): while it lives, timers that start run on the
// system's clock.
class RealTimeTimers {
public:
    RealTimeTimers() { testDesktop().realTime = true; }
    ~RealTimeTimers() { testDesktop().realTime = false; }
    RealTimeTimers(const RealTimeTimers&) = delete;
    RealTimeTimers& operator=(const RealTimeTimers&) = delete;
};

// A temporary folder for the whole test binary; XDG_CONFIG_HOME is
// <scratch>/config, XDG_CONFIG_DIRS <scratch>/xdg and HOME the folder itself.
QString scratchDir();
