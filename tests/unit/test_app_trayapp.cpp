// The tray application in-process, on the recording desktop: start-up and its
// failures, the icon record, clicks on the icon, and the way out.

#include "support/TestSupport.h"

#include "app/TrayApp.h"
#include "framework/core/AsyncSocket.h"
#include "res/Resources.h"
#include "res/resource.h"
#include "settings/Preferences.h"
#include "ui/ServerListDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Builds the very line RecordingDesktop::messageBox records for this resource string, with the
// application's name as caption, so that it can be compared with events directly.
QString Message(CTrayApp& app, unsigned id)
{
    return QStringLiteral("messageBox %1: %2")
        .arg(app.m_appName, QString::fromUtf8(LoadResourceString(id)));
}

QList<QWidget*> VisibleWindows()
{
    QList<QWidget*> visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            visible << w;
    return visible;
}

// Hidden windows count as well: this asks whether such a window still exists, not whether it can
// be seen.
bool AnyWindowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title)
            return true;
    return false;
}

// Gives each test a new CTrayApp on the one desktop that the whole binary shares, which is why
// SetUp puts the desktop's answers and records back. Tests go one of two ways: Start initialises
// without an event loop and leaves the ending to TearDown, while RunWithApplication goes through
// start, loop and exit by itself and leaves started false.
class TrayAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fw::RecordingDesktop& d = testDesktop();
        d.socketLayerWorks = true;
        d.trayAccepts = true;
        d.trayShown = false;
        d.trayCallback = nullptr;
        d.take();
        testDesktop().failSocketsWith = 0;
        // Objects given to deleteLater wait for an event loop, which many of these tests never
        // run. Deleting them here keeps windows of an earlier test from being found by
        // AnyWindowTitled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override
    {
        testDesktop().failSocketsWith = 0;
        // Only after Start is there something to end. The main window may already be gone by then,
        // hence the null check, and it is destroyed before ExitInstance.
        if (started) {
            if (CWnd* main = app.GetMainWnd())
                main->DestroyWindow();
            app.ExitInstance();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts as the framework would, without the loop.
    void Start()
    {
        // A failed ASSERT returns from Start alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_TRUE(app.InitInstance());
        // Set as soon as InitInstance has succeeded, so that TearDown cleans up even if a check
        // below fails.
        started = true;
        ASSERT_NE(app.GetMainWnd(), nullptr);
        main = app.GetMainWnd()->GetSafeHwnd();
        ASSERT_NE(main, nullptr);
    }

    CTrayApp app;
    bool started = false;
    // Not owned here; null until Start, and not to be used once the main window is destroyed.
    QWidget* main = nullptr;
};

TEST_F(TrayAppTest, SocketLayerUnavailableShowsMessage103AndEnds)
{
    testDesktop().socketLayerWorks = false;
    EXPECT_EQ(app.RunWithApplication(), 0);
    // Comparing the whole list, not a filtered one, is what shows that start-up stopped before
    // reaching the tray.
    EXPECT_EQ(testDesktop().take(), QStringList{Message(app, IDS_WINSOCK_INIT_FAILED)})
        << "no icon is added or removed";
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    EXPECT_FALSE(app.TrayWnd().IsWindow());
    EXPECT_FALSE(AnyWindowTitled("Brightmere"));
}

TEST_F(TrayAppTest, TrayRefusingShowsMessage105AndEnds)
{
    testDesktop().trayAccepts = false;
    EXPECT_EQ(app.RunWithApplication(), 0);
    // The refused attempt is recorded too, and trayRemove follows on the way out although no icon
    // was ever shown.
    EXPECT_EQ(testDesktop().take(),
              (QStringList{"trayAdd 1 129 Brightmere", Message(app, IDS_LOW_RESOURCES), "trayRemove"}));
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    EXPECT_FALSE(app.TrayWnd().IsWindow()) << "the hidden window is destroyed on the way out";
    EXPECT_FALSE(AnyWindowTitled("Brightmere")) << "no main window was made";
}

TEST_F(TrayAppTest, MainWindowFailingItsInitialisationEndsTheProgramWithOneMessage)
{
    // Makes RecordingDesktop's openSocket fail with this errno. The tray still accepts, so the
    // failure comes after the icon was added and the icon has to be taken away again.
    testDesktop().failSocketsWith = EMFILE;
    EXPECT_EQ(app.RunWithApplication(), 0);
    const QStringList events = testDesktop().take();
    EXPECT_EQ(events.first(), "trayAdd 1 129 Brightmere");
    // Filtering leaves room for other events between the first and the last, yet a second message
    // box would fail the comparison.
    EXPECT_EQ(events.filter("messageBox"), QStringList{Message(app, IDS_LOW_RESOURCES)});
    EXPECT_EQ(events.last(), "trayRemove");
    EXPECT_EQ(app.GetMainWnd(), nullptr);
}

TEST_F(TrayAppTest, NormalStartShowsOnlyTheIcon)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QStringList events = testDesktop().take();
    ASSERT_FALSE(events.isEmpty());
    // Icon number 1 with picture 129, which is IDI_NOSERVERS; 128 is IDI_SERVERS.
    EXPECT_EQ(events.first(), "trayAdd 1 129 Brightmere");
    EXPECT_EQ(events.filter("trayChange"), QStringList{"trayChange 129"})
        << "the window's first refresh, which finds no server, switches the icon through the application";
    EXPECT_TRUE(events.filter("messageBox").isEmpty());
    EXPECT_TRUE(testDesktop().trayShown);
    EXPECT_EQ(testDesktop().trayIcon, IDI_NOSERVERS);
    EXPECT_TRUE(VisibleWindows().isEmpty());
    EXPECT_EQ(main->windowTitle(), "Brightmere");

    // Icon 1 of the tray window, whose notifications come as the first
    // message of the program's own; a click reported for another icon
    // is not the program's.
    EXPECT_EQ(WM_TRAYNOTIFY, 1024u);
    ASSERT_TRUE(testDesktop().trayCallback);
    // The right message for the wrong icon number: it must not show the window.
    testDesktop().trayCallback(2, WM_LBUTTONUP);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(app.TrayWnd().IsWindowVisible()) << "the tray window is never shown";
}

TEST_F(TrayAppTest, LeftClickShowsAndRaisesTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(testDesktop().trayCallback);
    testDesktop().trayCallback(1, WM_LBUTTONUP);
    EXPECT_TRUE(main->isVisible());
    // Activation arrives through the event loop, so the check is repeated while events are
    // processed, for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), main, 5000);

    // Shown already and behind another window: a click only brings it back.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &other, 5000);
    testDesktop().trayCallback(1, WM_LBUTTONUP);
    EXPECT_TRUE(main->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), main, 5000);
}

TEST_F(TrayAppTest, LeftClickBringsBackAMinimisedMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    testDesktop().trayCallback(1, WM_LBUTTONUP);
    ASSERT_TRUE(main->isVisible());
    main->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(main->isMinimized());
    testDesktop().trayCallback(1, WM_LBUTTONUP);
    EXPECT_TRUE(main->isVisible());
    // A minimised window still counts as visible in Qt, so isVisible alone would not show that the
    // click restored it.
    EXPECT_FALSE(main->isMinimized());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), main, 5000);
}

TEST_F(TrayAppTest, OnlyTheLeftButtonReleaseOverOurIconActs)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        WPARAM iconId;
        LPARAM message;
        LRESULT result;
    };
    // The handler's result depends on the icon alone: 0 for a number other than 1, and 1 for the
    // program's own icon even when the message is ignored.
    const Case ignored[] = {
        {2, WM_LBUTTONUP, 0}, {0, WM_LBUTTONUP, 0},  {1, WM_LBUTTONDOWN, 1},
        {1, WM_LBUTTONDBLCLK, 1}, {1, WM_RBUTTONUP, 1}, {1, WM_MBUTTONUP, 1},
        {1, 0x0200 /* mouse move */, 1},
    };
    // Drops the events of start-up, so that the emptiness check further down sees just what the
    // notifications caused.
    testDesktop().take();
    for (const Case& c : ignored) {
        EXPECT_EQ(app.TrayWnd().OnTrayNotify(c.iconId, c.message), c.result)
            << c.iconId << " " << c.message;
        EXPECT_FALSE(main->isVisible()) << c.iconId << " " << c.message;
    }
    // Through the tray as the desktop reports them.
    testDesktop().trayCallback(1, WM_RBUTTONUP);
    testDesktop().trayCallback(1, WM_MBUTTONUP);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(testDesktop().take().isEmpty()) << "nothing happens: no menu, no message";

    // The counterpart to the ignored cases: the same entry point does act on the right pair, so
    // their silence is not that of a handler that never works.
    EXPECT_EQ(app.TrayWnd().OnTrayNotify(1, WM_LBUTTONUP), 1);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(TrayAppTest, HidingKeepsTheProgramAndItsIcon)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    testDesktop().trayCallback(1, WM_LBUTTONUP);
    ASSERT_TRUE(main->isVisible());
    // Pressed through the real button, found by its control id, so the test covers the button's
    // connection as well as the hiding.
    auto* hide = qobject_cast<QPushButton*>(app.GetMainWnd()->GetDlgItem(IDC_HIDE));
    ASSERT_NE(hide, nullptr);
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(main->isVisible());
    ASSERT_NE(app.GetMainWnd(), nullptr);
    EXPECT_TRUE(testDesktop().trayShown);
    testDesktop().trayCallback(1, WM_LBUTTONUP);
    EXPECT_TRUE(main->isVisible());
}

TEST_F(TrayAppTest, SwitchingTheIconChangesOnlyThePicture)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    testDesktop().take();
    app.SetTrayIcon(IDI_SERVERS);
    // Setting the same picture again is passed on to the tray, not swallowed: three calls give
    // three trayChange lines.
    app.SetTrayIcon(IDI_SERVERS);
    app.SetTrayIcon(IDI_NOSERVERS);
    EXPECT_EQ(testDesktop().take(), (QStringList{"trayChange 128", "trayChange 128", "trayChange 129"}));
    EXPECT_TRUE(testDesktop().trayShown);
    EXPECT_EQ(testDesktop().trayIcon, IDI_NOSERVERS);
}

TEST_F(TrayAppTest, ClosingTheMainWindowRemovesTheIconAndExitsWithZero)
{
    for (const char* how : {"Escape", "close box"}) {
        SCOPED_TRACE(how);
        // A run goes through the application's whole life, so each way of closing gets an object
        // of its own; the fixture's app stays unstarted.
        CTrayApp run;
        testDesktop().take();
        // Queued before the run begins and carried out once its event loop serves timers, when the
        // tray callback and the main window exist. Capturing by reference works because the run
        // ends within this pass of the loop.
        QTimer::singleShot(0, [&] {
            testDesktop().trayCallback(1, WM_LBUTTONUP);
            QWidget* window = run.GetMainWnd()->GetSafeHwnd();
            if (std::strcmp(how, "Escape") == 0)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                window->close();
        });
        EXPECT_EQ(run.RunWithApplication(), 0);
        EXPECT_EQ(run.GetMainWnd(), nullptr);
        EXPECT_FALSE(testDesktop().trayShown);
        EXPECT_EQ(testDesktop().take().last(), "trayRemove");
        EXPECT_FALSE(AnyWindowTitled("Brightmere")) << "the window is gone";
    }
}

// The main window's socket, which the window keeps to itself (a member
// pointer named through a derived class reaches a protected member).
CQuerySocket* SocketOf(CWnd* main)
{
    // The member belongs to CServerListDlg, so &Peek::m_pSocket is a pointer to a member of that
    // class and can be applied to an object that is not a Peek. The cast below is unchecked: main
    // must really be a CServerListDlg.
    struct Peek : CServerListDlg {
        static CQuerySocket* CServerListDlg::*Member() { return &Peek::m_pSocket; }
    };
    return static_cast<CServerListDlg*>(main)->*Peek::Member();
}

// The refresh has to fail inside a nested event loop. The queued lambda clicks Preferences, whose
// modal run blocks click(); meanwhile the watch timer notices the dialog, closes the socket and
// moves the manual clock on by the one-second delay. The program must then show its message, take
// the dialog down with the main window and let both loops return.
TEST_F(TrayAppTest, RefreshFailingWhilePreferencesIsOpenEndsTheProgramAfterMessage105)
{
    // Every second a refresh; the first one after the dialog opens cannot
    // send its query.
    SetPreference(preference::Delay, 1);
    CTrayApp run;
    testDesktop().take();
    // Stays -1 unless the dialog was seen, which the ASSERT_GE after the run checks before the
    // count is used.
    int sentAtFailure = -1;
    bool clickReturned = false;
    // A plain QTimer runs on real time, so it keeps polling while the desktop's manual clock
    // stands still.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->windowTitle() != QLatin1String("Brightmere Preferences"))
            return;
        // Stopped first, so that the socket is closed and the clock moved on once, even if the
        // dialog stays up for a while.
        watch.stop();
        // The desktop's send count runs on from earlier tests, so the check afterwards is made
        // against this figure and not against zero.
        sentAtFailure = testDesktop().sendsTo(QUERY_PORT);
        SocketOf(run.GetMainWnd())->Close();
        testClock().advance(1000);  // the refresh falls due
    });
    QTimer::singleShot(0, [&] {
        testDesktop().trayCallback(1, WM_LBUTTONUP);
        auto* preferences =
            qobject_cast<QPushButton*>(run.GetMainWnd()->GetDlgItem(IDC_PREFERENCES));
        ASSERT_NE(preferences, nullptr);
        // Started before the click, because click() does not return until the dialog's run is
        // over.
        watch.start(10);
        preferences->click();  // the dialog's run, in which the refresh fails
        // Reached only if control comes back out of the dialog's run after its owner has gone.
        clickReturned = true;
    });
    EXPECT_EQ(run.RunWithApplication(), 0);
    EXPECT_TRUE(clickReturned);
    ASSERT_GE(sentAtFailure, 0) << "the dialog never opened";
    // Five delays' worth of time: a refresh timer that had outlived the window would send again
    // and raise the count above one more.
    testClock().advance(5000);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), sentAtFailure + 1)
        << "one refused query, then no further refresh";
    const QStringList events = testDesktop().take();
    EXPECT_EQ(events.filter("messageBox"), QStringList{Message(run, IDS_LOW_RESOURCES)});
    EXPECT_EQ(events.last(), "trayRemove");
    EXPECT_EQ(run.GetMainWnd(), nullptr);
    EXPECT_FALSE(AnyWindowTitled("Brightmere Preferences")) << "the dialog went with its owner";
    EXPECT_FALSE(AnyWindowTitled("Brightmere"));
    // The setting outlives this run, so the one-second delay is not left to the tests that follow.
    SetPreference(preference::Delay, 5);
}

// The tip field holds 64 bytes, the last for the ending zero, so 63 remain for text. A UTF-8
// character that does not fit whole is left out entirely: 62 letters and a two-byte é make 64
// bytes, and 62 are kept.
TEST(TrayTip, CutToAtMost63BytesNeverInsideACharacter)
{
    const QByteArray e = "\xc3\xa9";       // é, two bytes
    const QByteArray euro = "\xe2\x82\xac"; // €, three bytes
    struct Case {
        QByteArray tip;
        QByteArray kept;
    };
    // The lengths lie on both sides of the limit: 60 letters and a three-byte euro sign make
    // exactly 63 and stay whole, while 61 and a euro sign make 64 and fall back to 61.
    const Case cases[] = {
        {"Brightmere", "Brightmere"},
        {"", ""},
        {QByteArray(63, 'a'), QByteArray(63, 'a')},
        {QByteArray(64, 'a'), QByteArray(63, 'a')},
        {QByteArray(200, 'a'), QByteArray(63, 'a')},
        {QByteArray(61, 'a') + e + "z", QByteArray(61, 'a') + e},  // ends exactly at 63
        {QByteArray(62, 'a') + e, QByteArray(62, 'a')},            // é would be cut
        {QByteArray(61, 'a') + euro, QByteArray(61, 'a')},
        {QByteArray(62, 'a') + euro, QByteArray(62, 'a')},
        {QByteArray(60, 'a') + euro + "z", QByteArray(60, 'a') + euro},
        {euro.repeated(22), euro.repeated(21)},                    // 66 bytes: 21 whole
    };
    for (const Case& c : cases) {
        char field[64];
        // Filled with a letter beforehand, so any zero found later was written by CopyTrayTip and
        // not left over by chance.
        std::memset(field, 'x', sizeof field);
        CopyTrayTip(field, c.tip.constData());
        EXPECT_EQ(QByteArray(field), c.kept) << c.tip.constData();
        // Starts at the terminator and runs to the end of the field: for 62 kept bytes it checks
        // positions 62 and 63.
        for (std::size_t i = c.kept.size(); i < sizeof field; ++i)
            ASSERT_EQ(field[i], 0) << "the rest of the field is zero (" << c.tip.constData() << ")";
    }
}

TEST(TrayTip, AddIconHandsTheCutTipToTheTray)
{
    // This test has no fixture to reset the desktop, and an earlier one may have left the tray
    // refusing.
    testDesktop().trayAccepts = true;
    testDesktop().take();
    CTrayIconWnd tray;
    // 64 bytes, one too many: the é would straddle the limit, so the tray should get just the 62
    // letters.
    const QByteArray tip = QByteArray(62, 'b') + "\xc3\xa9";
    ASSERT_TRUE(tray.AddIcon(tip.constData(), IDI_SERVERS));
    EXPECT_EQ(testDesktop().take(),
              QStringList{QStringLiteral("trayAdd 1 128 %1").arg(QString(62, QLatin1Char('b')))});
    EXPECT_TRUE(testDesktop().trayCallback) << "with the tray's notifications";
    // Destroying the tray window takes its icon away, with no application object involved.
    tray.DestroyWindow();
    EXPECT_EQ(testDesktop().take(), QStringList{"trayRemove"});
}

} // namespace
