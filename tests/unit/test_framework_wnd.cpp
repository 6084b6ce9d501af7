// Windows of the platform layer: timers by id, destruction and the
// main-window rule, pop-up windows made by CreateEx.

#include "support/TestSupport.h"

#include "framework/WinApp.h"
#include "framework/Wnd.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

namespace {

// Records what reaches the window's handlers.
class ProbeWnd : public CWnd {
public:
    // Reading an id with [] adds it with a count of 0, so checks that an id never ticked use
    // count() or empty() instead.
    std::map<UINT_PTR, int> ticks;
    // Borrowed, not owned: the vector must outlive the window, because destruction still writes to
    // it. Null turns the notes off.
    std::vector<QString>* journal = nullptr;
    // Holds a timer id, not a number of ticks. The tests set no timer with id 0, so the default
    // never matches.
    UINT_PTR destroyOnTick = 0;  // DestroyWindow from inside OnTimer(id)
    // Only for objects made with new; one on the stack must leave this false.
    bool deleteSelf = false;     // PostNcDestroy deletes the object

    BOOL Create() { return CreateEx(0, QStringLiteral("probe"), WS_POPUP, QRect(10, 10, 40, 30)); }

protected:
    void OnTimer(UINT_PTR id) override
    {
        // Counted before the window goes: DestroyWindow can reach PostNcDestroy, which may delete
        // this object, so no member may be touched after that call.
        ++ticks[id];
        if (id == destroyOnTick)
            DestroyWindow();
    }
    void OnDestroy() override { note(QStringLiteral("OnDestroy window=%1").arg(IsWindow())); }
    void PostNcDestroy() override
    {
        note(QStringLiteral("PostNcDestroy window=%1").arg(IsWindow()));
        // Must stay the last statement, since the object is gone after it.
        if (deleteSelf)
            delete this;
    }
    // Only the size of the window's rectangle is used, because the painter's origin is the
    // window's own corner, wherever it stands on the screen.
    void OnPaint(QPainter& dc) override { dc.fillRect(QRect(QPoint(0, 0), GetWindowRect().size()), Qt::red); }

private:
    void note(const QString& line)
    {
        if (journal)
            journal->push_back(line);
    }
};

TEST(WndTimers, DeliveredByIdUntilKilled)
{
    ProbeWnd wnd;
    ASSERT_TRUE(wnd.Create());
    // Timers are counted relative to this number, so the test does not depend on what else runs on
    // the shared clock.
    const int others = testClock().runningTimers();
    EXPECT_EQ(wnd.SetTimer(7, 5), 7u);
    EXPECT_EQ(wnd.SetTimer(9, 5), 9u);
    EXPECT_EQ(testClock().runningTimers(), others + 2);
    testClock().advance(4);
    EXPECT_TRUE(wnd.ticks.empty()) << "nothing before the interval is over";
    // The clock now stands at 10 ms, so both 5 ms timers have ticked at 5 and at 10.
    testClock().advance(6);
    EXPECT_EQ(wnd.ticks, (std::map<UINT_PTR, int>{{7, 2}, {9, 2}}))
        << "only the ids that were set are delivered, once per interval";

    EXPECT_TRUE(wnd.KillTimer(7));
    EXPECT_EQ(testClock().runningTimers(), others + 1);
    EXPECT_FALSE(wnd.KillTimer(7)) << "a timer that is not running cannot be killed";
    // From 10 ms to 25 ms timer 9 ticks at 15, 20 and 25, which makes 2 + 3 = 5, while timer 7
    // keeps its 2.
    testClock().advance(15);
    EXPECT_EQ(wnd.ticks[9], 5);
    EXPECT_EQ(wnd.ticks[7], 2);
}

TEST(WndTimers, FireInTheOrderTheyFallDueAndEachAtItsTime)
{
    ProbeWnd wnd;
    ASSERT_TRUE(wnd.Create());
    wnd.SetTimer(1, 30);
    wnd.SetTimer(2, 20);
    wnd.SetTimer(3, 20);
    const qint64 start = testClock().nowMs();
    std::vector<std::pair<UINT_PTR, qint64>> fired;
    // Each tick as it arrives, with the time the clock then shows.
    std::map<UINT_PTR, int> seen;
    // Steps of 1 ms give each tick its exact time. Ticks found in the same step are listed by
    // ascending id, as the map is sorted, so at 60 ms timer 1 comes before 2 and 3.
    for (int step = 0; step < 60; ++step) {
        testClock().advance(1);
        for (const auto& [id, count] : wnd.ticks)
            for (; seen[id] < count; ++seen[id])
                fired.emplace_back(id, testClock().nowMs() - start);
    }
    const std::vector<std::pair<UINT_PTR, qint64>> expected = {
        {2, 20}, {3, 20}, {1, 30}, {2, 40}, {3, 40}, {1, 60}, {2, 60}, {3, 60}};
    EXPECT_EQ(fired, expected);
}

TEST(WndTimers, SettingAnIdAgainRestartsItWithTheNewInterval)
{
    ProbeWnd wnd;
    ASSERT_TRUE(wnd.Create());
    wnd.SetTimer(3, 3600 * 1000);
    testClock().advance(1000);
    // Replaces the one-hour timer under the same id; the 10 ms that follow hold two ticks, at 5
    // and 10.
    wnd.SetTimer(3, 5);
    testClock().advance(10);
    EXPECT_EQ(wnd.ticks[3], 2);
    wnd.SetTimer(3, 3600 * 1000);
    // One millisecond short of an hour after the last SetTimer. Had the hour been counted from the
    // first call, 1010 ms earlier, the tick would already have come.
    testClock().advance(3600 * 1000 - 1);
    EXPECT_EQ(wnd.ticks[3], 2) << "restarted from when it was set again";
    testClock().advance(1);
    EXPECT_EQ(wnd.ticks[3], 3);
}

TEST(WndTimers, NoTimerWithoutAWindow)
{
    ProbeWnd wnd;
    const int others = testClock().runningTimers();
    EXPECT_EQ(wnd.SetTimer(5, 10), 0u);
    EXPECT_EQ(testClock().runningTimers(), others);
    testClock().advance(20);
    EXPECT_TRUE(wnd.ticks.empty());
}

TEST(WndTimers, IntervalsBeyondQtsRangeDoNotFireAtOnce)
{
    ProbeWnd wnd;
    ASSERT_TRUE(wnd.Create());
    // This interval is above INT_MAX and would turn negative as an int. The call must still
    // succeed and return the id.
    ASSERT_EQ(wnd.SetTimer(1, 0xFFFFFFFFu), 1u);
    wnd.SetTimer(2, 5);
    testClock().advance(15);
    EXPECT_EQ(wnd.ticks[2], 3);
    EXPECT_EQ(wnd.ticks.count(1), 0u);
    // Stopped before the long jump, in which a 5 ms timer would fall due some 429 million times.
    wnd.KillTimer(2);
    // 15 ms have passed, so this leads to INT_MAX - 1, the last moment before the shortened
    // interval ends.
    testClock().advance(qint64(INT_MAX) - 16);
    EXPECT_EQ(wnd.ticks.count(1), 0u);
    testClock().advance(1);
    EXPECT_EQ(wnd.ticks[1], 1) << "cut to the longest interval Qt takes";
}

TEST(WndDestroy, StopsTimersAndRunsTheHandlersInOrder)
{
    std::vector<QString> journal;
    ProbeWnd wnd;
    wnd.journal = &journal;
    ASSERT_TRUE(wnd.Create());
    // Becomes null by itself when the widget is deleted, which may happen only later in the event
    // loop; hence the wait below.
    QPointer<QWidget> widget = wnd.GetSafeHwnd();
    const int others = testClock().runningTimers();
    wnd.SetTimer(4, 5);
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_FALSE(wnd.IsWindow());
    EXPECT_EQ(testClock().runningTimers(), others) << "its timer stopped with it";
    EXPECT_EQ(journal, (std::vector<QString>{"OnDestroy window=1", "PostNcDestroy window=0"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.isNull(); }, 5000));
    EXPECT_FALSE(wnd.DestroyWindow()) << "a second destroy has nothing to destroy";
    EXPECT_EQ(journal.size(), 2u);

    // Nothing arrives for the destroyed window any more.
    ProbeWnd other;
    // Uses the same timer id as the destroyed window, so a tick sent to the wrong object would
    // show in its map.
    ASSERT_TRUE(other.Create());
    other.SetTimer(4, 5);
    testClock().advance(15);
    EXPECT_EQ(other.ticks[4], 3);
    EXPECT_EQ(wnd.ticks.count(4), 0u);
}

// A window on the heap that destroys and deletes itself at the second tick
// of its timer 2 (every 5 ms), writing into the journal.
void StartSelfDeletingWindow(std::vector<QString>* journal)
{
    // Nobody else keeps this pointer: the window frees itself in PostNcDestroy, and callers can
    // follow it only through the journal.
    auto* wnd = new ProbeWnd;
    wnd->journal = journal;
    wnd->deleteSelf = true;
    // Matches the timer id set below, so the first tick, after 5 ms, already destroys the window.
    wnd->destroyOnTick = 2;
    ASSERT_TRUE(wnd->Create());
    wnd->SetTimer(2, 5);
}

TEST(WndDestroy, AHeapWindowMayDestroyAndDeleteItselfInsideItsTimer)
{
    std::vector<QString> journal;
    // A failed ASSERT inside the helper only leaves the helper; this wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(StartSelfDeletingWindow(&journal));
    testClock().advance(5);
    ASSERT_EQ(journal.size(), size_t(2));
    EXPECT_EQ(journal.back(), "PostNcDestroy window=0");
    // The clock and the event loop go on without touching the deleted object.
    ProbeWnd other;
    ASSERT_TRUE(other.Create());
    other.SetTimer(1, 5);
    testClock().advance(15);
    QTest::qWait(0);
    EXPECT_EQ(other.ticks[1], 3);
}

// The same on the system's clock, whose Qt timer is destroyed from inside
// its own event.
TEST(WndDestroy, AHeapWindowMayDestroyAndDeleteItselfInsideARealTimer)
{
    const RealTimeTimers realTime;
    std::vector<QString> journal;
    ASSERT_NO_FATAL_FAILURE(StartSelfDeletingWindow(&journal));
    // The condition looks at the journal because the window itself no longer exists once both
    // lines are written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.size() == 2; }, 5000));
    EXPECT_EQ(journal.back(), "PostNcDestroy window=0");
    ProbeWnd other;
    ASSERT_TRUE(other.Create());
    other.SetTimer(1, 5);
    // At least three rather than exactly three, since in real time more ticks may arrive between
    // two looks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.ticks[1] >= 3; }, 5000));
}

TEST(WndCreateEx, TopmostPopupNeverTakesTheFocusAndPaintsThroughOnPaint)
{
    ProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(WS_EX_TOPMOST, QStringLiteral("popup"), WS_POPUP | WS_VISIBLE,
                             QRect(100, 120, 60, 40)));
    QWidget* widget = wnd.GetSafeHwnd();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isWindow());
    EXPECT_TRUE(widget->isVisible());
    const Qt::WindowFlags flags = widget->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint)) << "placed by no window manager";
    EXPECT_EQ(widget->windowType(), Qt::Tool);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(widget->geometry(), QRect(100, 120, 60, 40));
    EXPECT_EQ(wnd.GetWindowText(), "popup");

    // grab() renders the widget through its paint event, so the pixel at the centre of the 60x40
    // window is red only if OnPaint was reached.
    const QImage image = widget->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(30, 20)), QColor(Qt::red));

    // The last two arguments are width and height, not the lower right corner.
    wnd.MoveWindow(5, 6, 70, 20);
    EXPECT_EQ(widget->geometry(), QRect(5, 6, 70, 20));
    EXPECT_TRUE(wnd.ShowWindow(SW_HIDE)) << "ShowWindow tells whether it was visible";
    EXPECT_FALSE(wnd.IsWindowVisible());
}

TEST(WndCreateEx, PlainPopupIsNotTopmostAndStaysHidden)
{
    ProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, QString(), WS_POPUP, QRect(0, 0, 0, 0)));
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_FALSE(wnd.GetSafeHwnd()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(wnd.CreateEx(0, QString(), WS_POPUP, QRect())) << "one window per object";
}

// An application whose main window is a ProbeWnd destroyed by its own timer.
class LoopApp : public CWinApp {
public:
    // Shared by the application and its window, so that one list shows the order of both.
    std::vector<QString> journal;
    bool initResult = TRUE;
    bool makeMainWindow = true;
    bool loopStillRunning = false;
    QTimer guard;

    BOOL InitInstance() override
    {
        journal.push_back("InitInstance");
        if (makeMainWindow) {
            auto* wnd = new ProbeWnd;
            wnd->journal = &journal;
            wnd->deleteSelf = true;
            wnd->destroyOnTick = 1;
            wnd->Create();
            wnd->SetTimer(1, 10);
            // The loop's end hangs on this pointer: destroying the window it names ends the loop,
            // and it must be null again by ExitInstance.
            m_pMainWnd = wnd;
        }
        // Should the loop run when it must not, this ends it and tells.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            loopStillRunning = true;
            // RunWithApplication returns the value of ExitInstance, so 99 would not reach the
            // test; the flag set above is what tells.
            QCoreApplication::exit(99);
        });
        // Far longer than the window's 10 ms timer, so in a normal run the loop has ended before
        // the guard fires.
        guard.start(3000);
        return initResult;
    }
    int ExitInstance() override
    {
        // Written as 0 or 1, it shows whether the main window's pointer was already cleared at
        // this point.
        journal.push_back(QStringLiteral("ExitInstance main=%1").arg(m_pMainWnd != nullptr));
        return 7;
    }
};

TEST(WinAppRun, DestroyingTheMainWindowEndsTheLoop)
{
    const RealTimeTimers realTime;  // the loop's own timers end it
    LoopApp app;
    EXPECT_EQ(app.RunWithApplication(), 7) << "the status is what ExitInstance returns";
    EXPECT_FALSE(app.loopStillRunning);
    EXPECT_EQ(app.journal, (std::vector<QString>{"InitInstance", "OnDestroy window=1",
                                                 "PostNcDestroy window=0", "ExitInstance main=0"}));
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    EXPECT_EQ(AfxGetApp(), &app);
}

TEST(WinAppRun, NoLoopWhenInitInstanceFailsOrLeavesNoMainWindow)
{
    // Neither round makes a main window: the first also fails InitInstance, the second succeeds.
    // Both must skip the loop and still run ExitInstance.
    for (const bool initResult : {false, true}) {
        LoopApp app;
        app.initResult = initResult;
        app.makeMainWindow = false;
        EXPECT_EQ(app.RunWithApplication(), 7);
        EXPECT_FALSE(app.loopStillRunning) << "init " << initResult;
        EXPECT_EQ(app.journal, (std::vector<QString>{"InitInstance", "ExitInstance main=0"}));
    }
}

TEST(WinAppRun, KeepsTheDesktopATestInstalled)
{
    LoopApp app;
    app.makeMainWindow = false;
    app.RunWithApplication();
    EXPECT_EQ(&fw::desktop(), &testDesktop());
}

TEST(WinApp, MessageBoxesAndIcons)
{
    LoopApp app;
    // Empties the desktop's record, so that the next take() holds nothing but the message box.
    testDesktop().take();
    EXPECT_EQ(AfxMessageBox(103), IDOK);
    EXPECT_EQ(testDesktop().take(),
              QStringList{QStringLiteral("messageBox %1: Windows sockets initialization failed.")
                              .arg(app.m_appName)});
    EXPECT_FALSE(app.m_appName.isEmpty());
    EXPECT_EQ(AfxLoadIcon(128), 128);
    EXPECT_EQ(AfxLoadIcon(129), 129);
    // Only 128 and 129 are icons; another id gives 0.
    EXPECT_EQ(AfxLoadIcon(130), 0);
}

} // namespace
