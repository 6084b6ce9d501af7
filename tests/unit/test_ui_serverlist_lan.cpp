// The whole program end to end on a real LAN and a real desktop: the real
// application object (CTrayApp) with the real desktop (SystemDesktop) on X11
// with a tray host, real OpenArena servers, real reverse lookups and sound.
// The list's contents are read from the program's own widgets in-process,
// and the user's actions (tray click, double-click, Enter, pointer moves) are
// real X input made with xdotool.
//
// Run by tests/lan/test_serverlist_e2e.sh (and _flood.sh), which makes the LAN and the
// desktop and starts and stops the servers when this test asks for it
// (files "step-NAME" written here, "done-NAME" written there, in
// $BRIGHTMERE_E2E_DIR). Started anywhere else it is skipped.

#include "support/EventLoopUntil.h"
#include "support/TestSupport.h"
#include "support/ToolTipText.h"
#include "support/UdpCounters.h"

#include "app/TrayApp.h"
#include "discovery/ServerTable.h"
#include "framework/SystemDesktop.h"
#include "framework/core/Application.h"
#include "res/resource.h"
#include "settings/Preferences.h"
#include "ui/ServerListDlg.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWindow>

#include <gtest/gtest.h>

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace {

constexpr int DELAY_SECONDS = 2;
constexpr int INTERVAL_MS = DELAY_SECONDS * 1000;
const QByteArray RED = "10.77.0.11";
const QByteArray BLUE = "10.77.0.12";
// The red server calls itself "^1Red <b>Base</b>" (tests/lan/test_serverlist_e2e.sh):
// the list and the pop-up show it without its colour code.
const QByteArray RED_SHOWN = "Red <b>Base</b>";
const QByteArray BLUE_NAME = "Blue CTF";

// The real desktop, with what the program asks of it noted on the way.
class ObservingDesktop : public fw::SystemDesktop {
public:
    QList<int> icons;  // trayChange, in order
    QList<qint64> sounds;  // when each sound was started
    QStringList starts;
    bool trayChange(HICON icon) override
    {
        icons << icon;
        return SystemDesktop::trayChange(icon);
    }
    void playSound(int soundId) override
    {
        sounds << QDateTime::currentMSecsSinceEpoch();
        SystemDesktop::playSound(soundId);
    }
    int startProgram(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory) override
    {
        starts << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
        return SystemDesktop::startProgram(program, arguments, workingDirectory);
    }
};

QString e2eDir() { return qEnvironmentVariable("BRIGHTMERE_E2E_DIR"); }

void step(const char* name)
{
    QFile file(QDir(e2eDir()).filePath(QStringLiteral("step-") + QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

bool done(const char* name)
{
    return QFile::exists(QDir(e2eDir()).filePath(QStringLiteral("done-") + QLatin1String(name)));
}

// Bytes waiting in the receive queues of the UDP sockets of this network
// namespace (the client's: the program's socket): what the program has yet
// to read.
qint64 udpBytesWaiting()
{
    QFile file(QStringLiteral("/proc/net/udp"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    file.readLine();  // the heading
    while (!file.atEnd()) {
        // sl local_address rem_address st tx_queue:rx_queue ...
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() > 4)
            total += fields[4].mid(fields[4].indexOf(':') + 1).toLongLong(nullptr, 16);
    }
    return total;
}

// The rows of the list and what waits in the socket: both change while the
// program reads its backlog and sweeps.
qint64 rowsAndBacklog(QAbstractItemModel* model)
{
    return qint64(model->rowCount()) * 1000000000 + udpBytesWaiting();
}

// Runs the event loop until the condition holds, for as long as the program
// makes progress towards it: fails once progress() has returned the same value
// for quietMs, or after capMs in all. On a busy machine the program reads and
// sweeps later than the clock says; one that stopped moving still fails.
bool runEventLoopWhileProgressing(const std::function<bool()>& condition,
                                  const std::function<qint64()>& progress, int quietMs,
                                  int capMs = 120000)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    qint64 last = progress();
    while (!condition()) {
        if (total.elapsed() > capMs)
            return false;
        const qint64 now = progress();
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() > quietMs) {
            return false;
        }
        RunEventLoopUntil(condition, 100);
    }
    return true;
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Asks the script for something and waits until it is done, the program
// going on at its own pace meanwhile.
void request(const char* name, int seconds = 90)
{
    step(name);
    ASSERT_TRUE(RunEventLoopUntil([&] { return done(name); }, seconds * 1000))
        << "the script did not do " << name;
}

// Nanoseconds this thread has waited, runnable, for a CPU (the second field
// of its schedstat): time a busy machine took from it, not time it took.
qint64 runQueueWaitNs()
{
    unsigned long long running = 0, waiting = 0;
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    if (std::fscanf(file, "%llu %llu", &running, &waiting) != 2)
        waiting = 0;
    std::fclose(file);
    return static_cast<qint64>(waiting);
}

// The longest gap between ticks of a 20 ms timer while it runs: how long the
// event loop was kept from everything else by the program's own work or
// waits. The time the thread spent waiting for a CPU that other processes
// held is left out (with every core busy that alone can be hundreds of
// ms); longestWallGap() is the gap as the clock saw it. onTick runs at every
// tick.
class StallProbe {
public:
    explicit StallProbe(std::function<void()> onTick = {}) : m_onTick(std::move(onTick))
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 waited = runQueueWaitNs();
            m_longestWallGap = std::max(m_longestWallGap, (now - m_lastTick) / 1000000);
            m_longestGap = std::max(m_longestGap, (now - m_lastTick - (waited - m_lastWaited)) / 1000000);
            m_lastTick = now;
            m_lastWaited = waited;
            if (m_onTick)
                m_onTick();
        });
    }
    void start()
    {
        m_lastTick = m_clock.nsecsElapsed();
        m_lastWaited = runQueueWaitNs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 longestGap() const { return m_longestGap; }  // ms
    qint64 longestWallGap() const { return m_longestWallGap; }  // ms
    // "the event loop stalled for N ms (M ms by the clock)"
    std::string stalled() const
    {
        return "the event loop stalled for " + std::to_string(m_longestGap) + " ms (" +
               std::to_string(m_longestWallGap) + " ms by the clock)";
    }

private:
    std::function<void()> m_onTick;
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastTick = 0, m_lastWaited = 0;  // ns
    qint64 m_longestGap = 0, m_longestWallGap = 0;  // ms
};

int xdotool(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    if (process.exitCode() != 0)
        std::fprintf(stderr, "xdotool %s: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
    return process.exitCode();
}

// Whether the X server shows window W: it and every window it sits in are
// mapped (for a tray icon: the tray host has embedded it and shows it).
bool viewableOnX(WId window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitCode() == 0 && process.readAllStandardOutput().contains("Map State: IsViewable");
}

// The receive buffer the kernel gave the program's UDP socket (the largest
// of the process's IPv4 datagram sockets: the program has one).
int receiveBufferBytes()
{
    int largest = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        int type = 0, buffer = 0;
        socklen_t size = sizeof type;
        sockaddr_storage address{};
        socklen_t addressSize = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_DGRAM ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0 ||
            address.ss_family != AF_INET)
            continue;
        size = sizeof buffer;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, &size) == 0)
            largest = std::max(largest, buffer);
    }
    return largest;
}

QTreeView* listView()
{
    CWnd* main = AfxGetApp()->GetMainWnd();
    return main ? qobject_cast<QTreeView*>(main->GetDlgItem(IDC_SERVERLIST)) : nullptr;
}

// The main window shown, active and on the X screen, so that the pointer
// and the keys reach it.
void ShowMainWindowInFront()
{
    CWnd* main = AfxGetApp()->GetMainWnd();
    ASSERT_NE(main, nullptr) << "the program has no main window";
    main->ShowWindow(SW_SHOW);
    main->SetForegroundWindow();
    QWidget* window = main->GetSafeHwnd();
    ASSERT_TRUE(RunEventLoopUntil([&] { return window->isActiveWindow(); }, 5000));
    ASSERT_TRUE(RunEventLoopUntil([&] { return viewableOnX(window->winId()); }, 5000));
}

int rowOf(const QByteArray& address)
{
    QAbstractItemModel* model = listView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == QString::fromLatin1(address))
            return row;
    return -1;
}

QString cell(int row, int column)
{
    return listView()->model()->index(row, column).data().toString();
}

// The visible top-level window with exactly this title.
QWidget* windowTitled(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == title)
            return widget;
    return nullptr;
}

QString fakeGameDir() { return QDir(scratchDir()).filePath(QStringLiteral("q3")); }

QStringList fakeGameRuns()
{
    QFile file(QDir(fakeGameDir()).filePath(QStringLiteral("runs")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void installFakeGame()
{
    QDir().mkpath(fakeGameDir());
    QFile script(QDir(fakeGameDir()).filePath(QStringLiteral("quake3.exe")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\necho \"$* in $(pwd)\" >> \"$(dirname \"$0\")/runs\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings record(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Id"),
                     QStringLiteral("Quake III Arena"));
    record.setValue(QStringLiteral("INSTALLPATH"), fakeGameDir());
    record.sync();
}

QList<int> withoutRepeats(const QList<int>& values)
{
    QList<int> result;
    for (int value : values)
        if (result.isEmpty() || result.last() != value)
            result << value;
    return result;
}

// xdotool's words that move the pointer onto the middle of row's first cell.
QStringList pointerOntoRow(int row)
{
    QTreeView* list = listView();
    const QPoint at = list->viewport()->mapToGlobal(
        list->visualRect(list->model()->index(row, 0)).center());
    return {"mousemove", QString::number(at.x()), QString::number(at.y())};
}

void doubleClickRow(int row)
{
    const QStringList twice = {"click", "--repeat", "2", "--delay", "60", "1"};
    ASSERT_EQ(xdotool(pointerOntoRow(row) + twice), 0);
}

void clickRow(int row)
{
    ASSERT_EQ(xdotool(pointerOntoRow(row) << "click" << "1"), 0);
}

// What the fake game notes when the program starts it to join the server
// labelled label.
QString gameRunJoining(const QString& label)
{
    return QStringLiteral("connect ") + label + QStringLiteral(" in ") + fakeGameDir();
}

// The main window shown in front, a double-click on the row labelled label,
// and the game started once, to join that server.
void joinByDoubleClick(const char* label)
{
    ASSERT_NO_FATAL_FAILURE(ShowMainWindowInFront());
    doubleClickRow(rowOf(label));
    EXPECT_TRUE(RunEventLoopUntil([] { return fakeGameRuns().size() == 1; }, 5000));
    EXPECT_EQ(fakeGameRuns().value(0), gameRunJoining(QLatin1String(label)));
}

// A server the list is to show: its row's label (the first column), the
// server's name and the host name looked up for its address.
struct ListedServer {
    const char* label;
    const char* name;
    const char* hostName;
};

// Whether every one of servers has its row, with its host name.
bool allListed(std::span<const ListedServer> servers)
{
    for (const ListedServer& s : servers)
        if (rowOf(s.label) < 0 || cell(rowOf(s.label), 1) != QLatin1String(s.hostName))
            return false;
    return true;
}

// Each of servers' rows shows the server's name and its map (oa_dm1).
void expectNamesAndMaps(std::span<const ListedServer> servers)
{
    for (const ListedServer& s : servers) {
        EXPECT_EQ(cell(rowOf(s.label), 5), QLatin1String(s.name)) << s.label;
        EXPECT_EQ(cell(rowOf(s.label), 4), QStringLiteral("oa_dm1")) << s.label;
    }
}

// The list's rows as "label|host name|server name", for a failure's message.
std::string shownRows()
{
    QStringList rows;
    for (int row = 0; row < listView()->model()->rowCount(); ++row)
        rows << cell(row, 0) + QLatin1Char('|') + cell(row, 1) + QLatin1Char('|') + cell(row, 5);
    return rows.join(QStringLiteral(", ")).toStdString();
}

// Whether the X server's pixels in the rectangle at of the screen are, but
// for a hundredth of them, widget's own rendering.
bool screenShows(QWidget* widget, const QRect& at)
{
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    if (own.size() != onScreen.size() || own.isNull())
        return false;
    qint64 differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            differing += own.pixel(x, y) != onScreen.pixel(x, y);
    return differing * 100 < qint64(own.width()) * own.height();
}

// The program's icon window in the tray, once the X server shows it (the
// tray host has embedded and mapped it: a click before lands on the panel).
void findTrayIcon(QWidget** icon)
{
    *icon = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible())
            *icon = widget;
    ASSERT_NE(*icon, nullptr) << "no tray icon window";
    ASSERT_TRUE(RunEventLoopUntil([&] { return viewableOnX((*icon)->winId()); }, 10000))
        << "the tray host does not show the icon";
}

// The answers stop: asks the script for stepName, then waits while the
// program reads what waits in its socket (on a busy machine that takes a
// while) and two sweeps take the rows; fails once it stops getting there.
void stopAndAwaitNoRows(const char* stepName)
{
    QAbstractItemModel* model = listView()->model();
    request(stepName);
    ASSERT_TRUE(runEventLoopWhileProgressing([&] { return model->rowCount() == 0; },
                                             [&] { return rowsAndBacklog(model); },
                                             3 * INTERVAL_MS + 1500))
        << model->rowCount() << " rows left";
}

// The heap in use once the last pop-up has closed and what was deleted
// later is gone.
size_t heapOnceThePopUpsHaveClosed()
{
    runEventLoopFor(6000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return mallinfo2().uordblks;
}

// A crowd answers every refresh: asks the script for "crowd-up" and runs
// five refreshes with the probe on.
void whileTheCrowdAnswers(StallProbe& probe)
{
    request("crowd-up");
    probe.start();
    runEventLoopFor(5 * INTERVAL_MS);
    probe.stop();
}

void scenario(ObservingDesktop& desktop)
{
    ASSERT_NE(listView(), nullptr);

    // An empty LAN: the first refresh leaves the empty-list picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.icons.isEmpty(); }, 5000));
    EXPECT_EQ(desktop.icons.first(), IDI_NOSERVERS);
    EXPECT_EQ(listView()->model()->rowCount(), 0);

    // A real server comes up: listed within one refresh, with its texts.
    request("red-up");
    QElapsedTimer sinceUp;
    sinceUp.start();
    ASSERT_TRUE(QTest::qWaitFor([] { return rowOf(RED) >= 0; }, INTERVAL_MS + 1500))
        << "the server was not listed within one refresh";
    const qint64 listedAfter = sinceUp.elapsed();
    int red = rowOf(RED);
    EXPECT_EQ(cell(red, 0), QLatin1String(RED));
    EXPECT_EQ(cell(red, 2), QStringLiteral("Free for All"));
    EXPECT_EQ(cell(red, 3), QStringLiteral("0/8"));
    EXPECT_EQ(cell(red, 4), QStringLiteral("oa_dm1"));
    EXPECT_EQ(cell(red, 5), QString::fromLatin1(RED_SHOWN)) << "as sent but for the colour code, never as markup";
    EXPECT_EQ(withoutRepeats(desktop.icons), (QList<int>{IDI_NOSERVERS, IDI_SERVERS}));
    EXPECT_EQ(desktop.sounds.size(), 1);
    // The real reverse lookup, through the client's hosts file.
    EXPECT_TRUE(QTest::qWaitFor([] { return cell(rowOf(RED), 1) == QLatin1String("red.lan"); },
                                10000))
        << "host name: '" << cell(rowOf(RED), 1).toStdString() << "'";

    // The pop-up: on top, at the pointer, with the announcement as plain text.
    const QString redAnnouncement =
        QString::fromLatin1(RED_SHOWN) + QStringLiteral(" started a Free for All server on the oa_dm1 map");
    QWidget* popup = windowTitled(redAnnouncement);
    ASSERT_NE(popup, nullptr) << "no pop-up";
    EXPECT_EQ(popup->size(), QSize(150, 50));
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    QByteArray xName;
    xdotool({"getwindowname", QString::number(popup->winId())}, &xName);
    EXPECT_EQ(QString::fromUtf8(xName), redAnnouncement) << "the pop-up's X window";
    ASSERT_EQ(xdotool({"mousemove", "500", "400"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->geometry().topLeft() == QPoint(520, 420); }, 2000))
        << "the pop-up did not follow the pointer: " << popup->geometry().x() << ","
        << popup->geometry().y();
    // Gone five seconds after it came.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windowTitled(redAnnouncement); }, 7000));

    // A second server: listed at the top, announced again.
    request("blue-up");
    ASSERT_TRUE(QTest::qWaitFor([] { return rowOf(BLUE) >= 0; }, INTERVAL_MS + 1500));
    EXPECT_EQ(rowOf(BLUE), 0) << "the newest server stands at the top";
    EXPECT_EQ(rowOf(RED), 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("Capture the Flag"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("oa_ctf2"));
    EXPECT_EQ(cell(0, 5), QString::fromLatin1(BLUE_NAME));
    EXPECT_EQ(cell(0, 3), QStringLiteral("0/12"));
    EXPECT_TRUE(QTest::qWaitFor([] { return cell(rowOf(BLUE), 1) == QLatin1String("blue.lan"); },
                                10000));
    EXPECT_EQ(desktop.sounds.size(), 2);
    EXPECT_EQ(withoutRepeats(desktop.icons), (QList<int>{IDI_NOSERVERS, IDI_SERVERS}))
        << "a second server does not set the icon again";

    // The user opens the window from the tray icon: a click on the icon's
    // own X window, which the tray host has embedded.
    // Qt shows its icon window at once; the X server shows it once the tray
    // host has embedded and mapped it.
    QWidget* icon = nullptr;
    ASSERT_NO_FATAL_FAILURE(findTrayIcon(&icon));
    QByteArray parent;
    xdotool({"getwindowgeometry", QString::number(icon->winId())}, &parent);
    ASSERT_EQ(xdotool({"mousemove", "--window", QString::number(icon->winId()), "11", "11", "click", "1"}), 0)
        << parent.toStdString();
    CWnd* main = AfxGetApp()->GetMainWnd();
    ASSERT_NE(main, nullptr) << "the program has no main window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->IsWindowVisible(); }, 5000))
        << "a click on the tray icon did not show the window";
    QWidget* window = main->GetSafeHwnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000))
        << "the window shown from the tray is not the active one";
    // What the screen shows of the list is what the list holds: the X
    // server's pixels of the list match the widget's own rendering.
    EXPECT_EQ(listView()->model()->rowCount(), 2);
    QWidget* rows = listView()->viewport();
    const auto screenMatchesList = [&] {
        return screenShows(rows, QRect(rows->mapToGlobal(QPoint(0, 0)), rows->size()));
    };
    EXPECT_TRUE(QTest::qWaitFor(screenMatchesList, 5000)) << "the screen does not show the list";
    const QString shots = qEnvironmentVariable("BRIGHTMERE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        const QRect frame = window->frameGeometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
            0, frame.x(), frame.y(), frame.width(), frame.height());
        EXPECT_TRUE(shot.save(QDir(shots).filePath(QStringLiteral("server-list.png"))));
    }

    // Double-click on the older server joins it; Enter joins the selected one.
    doubleClickRow(rowOf(RED));
    EXPECT_TRUE(QTest::qWaitFor([] { return fakeGameRuns().size() == 1; }, 5000));
    EXPECT_EQ(fakeGameRuns().value(0), gameRunJoining(QLatin1String(RED)));
    clickRow(rowOf(BLUE));
    // The click gave the window the keyboard: Enter presses "FIGHT!!!".
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000));
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "Return"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return fakeGameRuns().size() == 2; }, 5000));
    EXPECT_EQ(fakeGameRuns().value(1), gameRunJoining(QLatin1String(BLUE)));

    // A server that stops is gone after the second sweep: one to two
    // intervals later.
    request("blue-stopped");
    QElapsedTimer sinceStop;
    sinceStop.start();
    ASSERT_TRUE(QTest::qWaitFor([] { return rowOf(BLUE) < 0; }, 2 * INTERVAL_MS + 1500));
    const qint64 goneAfter = sinceStop.elapsed();
    EXPECT_GE(rowOf(RED), 0) << "the server still answering keeps its row";

    request("red-stopped");
    ASSERT_TRUE(QTest::qWaitFor([] { return listView()->model()->rowCount() == 0; },
                                2 * INTERVAL_MS + 1500));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.icons.last() == IDI_NOSERVERS; }, 1000));
    EXPECT_EQ(withoutRepeats(desktop.icons), (QList<int>{IDI_NOSERVERS, IDI_SERVERS, IDI_NOSERVERS}));
    std::printf("listed %lld ms after the server answered; gone %lld ms after it stopped; "
                "sounds at +0 and +%lld ms\n",
                static_cast<long long>(listedAfter), static_cast<long long>(goneAfter),
                static_cast<long long>(desktop.sounds.value(1) - desktop.sounds.value(0)));
}

// Runs the real program (application object, tray, list window) on the
// desktop with the refresh at DELAY_SECONDS, calls body from inside its event
// loop, then closes the main window, which ends the program.
void runTheProgram(const std::function<void(ObservingDesktop&)>& body)
{
    SetPreference(preference::Delay, DELAY_SECONDS);
    ObservingDesktop desktop;
    fw::Desktop* previous = fw::setDesktop(&desktop);
    CTrayApp app;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        body(desktop);
        if (CWnd* main = app.GetMainWnd())
            main->DestroyWindow();  // ends the program's loop
    });
    const int status = app.RunWithApplication();
    fw::setDesktop(previous);
    EXPECT_TRUE(ran) << "the program ended before its loop ran";
    EXPECT_EQ(status, 0);
    step("finished");
}

TEST(ServerListOnTheLan, RealServersRealDesktopRealInput)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_e2e.sh on a simulated LAN";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    installFakeGame();
    runTheProgram(scenario);
}

// Hundreds of servers answering at once (the whole /24 of the LAN harness,
// each answering the query of every refresh): all listed within a
// few refreshes, the event loop never stalled, and the memory gone with the
// rows.
TEST(ServerListOnTheLan, FloodOfAnswersKeepsTheProgramResponsive)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_flood.sh on a simulated LAN";
    constexpr int SERVERS = 200;
    runTheProgram([&](ObservingDesktop&) {
        ASSERT_NE(listView(), nullptr);
        QAbstractItemModel* model = listView()->model();
        const size_t heapBefore = mallinfo2().uordblks;

        StallProbe probe;

        // Twice: the servers come, stay two refreshes, and go.
        size_t heapAfter[2] = {0, 0};
        for (int round = 0; round < 2; ++round) {
            request(round == 0 ? "flood-up" : "flood-up-again");
            probe.start();
            QElapsedTimer sinceUp;
            sinceUp.start();
            // The socket holds a whole burst of 200 answers, so one
            // refresh lists them all. An answer lost on the way (a
            // simulated LAN drops some when the machine is very busy)
            // comes again with a later refresh.
            ASSERT_TRUE(RunEventLoopUntil([&] { return model->rowCount() == SERVERS; },
                                          8 * INTERVAL_MS + 1500))
                << "listed " << model->rowCount() << " of " << SERVERS;
            const qint64 listedAfter = sinceUp.elapsed();
            runEventLoopFor(2 * INTERVAL_MS);  // two more refreshes' worth of answers
            EXPECT_EQ(model->rowCount(), SERVERS) << "one row per address";
            const size_t heapFull = mallinfo2().uordblks;
            probe.stop();
            EXPECT_LT(probe.longestGap(), 250) << probe.stalled();

            ASSERT_NO_FATAL_FAILURE(
                stopAndAwaitNoRows(round == 0 ? "flood-stopped" : "flood-stopped-again"));
            heapAfter[round] = heapOnceThePopUpsHaveClosed();
            std::printf("round %d: %d servers listed %lld ms after they came up; longest stall "
                        "%lld ms (%lld ms by the clock); heap %zu before, %zu with them, %zu "
                        "after\n",
                        round + 1, SERVERS, static_cast<long long>(listedAfter),
                        static_cast<long long>(probe.longestGap()),
                        static_cast<long long>(probe.longestWallGap()), heapBefore, heapFull,
                        heapAfter[round]);
        }
        // The second round leaves no more behind than the first, up to
        // the high-water marks of hash tables: far less than its rows.
        EXPECT_LT(double(heapAfter[1]), double(heapAfter[0]) + 64 * 1024);
    });
}

// Thousands of addresses answering every refresh, more than the socket holds
// at once: the program stays responsive, and its memory goes with the rows
// it shows, whatever arrives.
TEST(ServerListOnTheLan, ThousandsOfAddressesKeepTheProgramResponsive)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_flood.sh on a simulated LAN";
    constexpr int ADDRESSES = 2000;
    runTheProgram([&](ObservingDesktop&) {
        ASSERT_NE(listView(), nullptr);
        QAbstractItemModel* model = listView()->model();
        const size_t heapBefore = mallinfo2().uordblks;

        int mostRows = 0;
        size_t heapWithMostRows = heapBefore;  // when the most rows came
        StallProbe probe([&] {
            if (model->rowCount() > mostRows) {
                mostRows = model->rowCount();
                heapWithMostRows = mallinfo2().uordblks;
            }
        });

        whileTheCrowdAnswers(probe);
        EXPECT_LT(probe.longestGap(), 250) << probe.stalled();
        EXPECT_LE(mostRows, ADDRESSES) << "one row per address";
        // More than twice what a /24 holds came through: here all 2000
        // unless the machine is very busy, when the end of a burst can
        // overflow the socket's buffer (1462 seen with every core busy).
        EXPECT_GE(mostRows, 600);

        ASSERT_NO_FATAL_FAILURE(stopAndAwaitNoRows("crowd-stopped"));
        const size_t heapAfter = heapOnceThePopUpsHaveClosed();
        std::printf("%d of %d addresses listed at most; longest stall %lld ms (%lld ms by the "
                    "clock); heap %zu before, %zu with the most rows, %zu after\n",
                    mostRows, ADDRESSES, static_cast<long long>(probe.longestGap()),
                    static_cast<long long>(probe.longestWallGap()), heapBefore,
                    heapWithMostRows, heapAfter);
        // A listed row costs about 200 bytes of heap, the table's and the
        // list's together (2000 rows: some 0.4 MB); allow many times that.
        EXPECT_LT(double(heapWithMostRows), double(heapBefore) + mostRows * 4096.0 + 256 * 1024);
        // The memory goes with the rows. What stays is what the first
        // announcement and the high-water marks of hash tables keep
        // (230-315 KB here, about as after 200 rows), and what the lookups
        // found for each address, which is kept a minute whether or not the
        // address has a row (a small entry each, in a table of bounded
        // size; 489-530 KB in all seen here), bounded whatever the flood.
        EXPECT_LT(double(heapAfter), double(heapBefore) + 512 * 1024 + ADDRESSES * 128.0);
    });
}

// More addresses answering every refresh than the list holds: it fills no
// further than SERVER_TABLE_SIZE rows, its memory with them stays within
// what those rows cost, and they go once the answers stop.
TEST(ServerListOnTheLan, MoreAddressesThanTheListHoldsFillItNoFurther)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_full.sh on a simulated LAN";
    constexpr int ADDRESSES = 5000;
    runTheProgram([&](ObservingDesktop&) {
        ASSERT_NE(listView(), nullptr);
        QAbstractItemModel* model = listView()->model();
        const size_t heapBefore = mallinfo2().uordblks;
        int mostRows = 0;
        size_t heapWithMostRows = heapBefore;  // the most at any tick
        StallProbe probe([&] {
            if (model->rowCount() > mostRows)
                mostRows = model->rowCount();
            heapWithMostRows = std::max(heapWithMostRows, size_t(mallinfo2().uordblks));
        });

        whileTheCrowdAnswers(probe);
        EXPECT_LE(mostRows, SERVER_TABLE_SIZE) << "more rows than the list holds";
        // Here as many as it holds unless the machine is very busy, when the
        // end of a burst can overflow the socket's buffer.
        EXPECT_GE(mostRows, 600);

        ASSERT_NO_FATAL_FAILURE(stopAndAwaitNoRows("crowd-stopped"));
        std::printf("%d of %d addresses listed at most (the list holds %d); longest stall %lld ms; "
                    "heap %zu before, %zu at most\n",
                    mostRows, ADDRESSES, SERVER_TABLE_SIZE,
                    static_cast<long long>(probe.longestGap()), heapBefore, heapWithMostRows);
        EXPECT_LT(probe.longestGap(), 250) << probe.stalled();
        // A listed row costs about 200 bytes of heap; the heap at its
        // highest stays within many times what the rows the list holds
        // cost, however many addresses answer.
        EXPECT_LT(double(heapWithMostRows),
                  double(heapBefore) + SERVER_TABLE_SIZE * 4096.0 + 256 * 1024);
    });
}

} // namespace

// A burst of 4000 new servers in one refresh with every notification on (the
// pop-up, the sound, full and empty servers announced): a click on the tray
// icon during the burst shows the window at once, the program reads its
// socket as fast as the answers come, and real servers that come up while
// the crowd answers every refresh are listed within two refreshes.
TEST(ServerListOnTheLan, BurstOfNewServersLeavesTheProgramUsable)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_burst.sh on a simulated LAN";
    // Fewer than the list holds (SERVER_TABLE_SIZE): the real servers that
    // come while the crowd answers find room.
    constexpr int CROWD = 4000;
    for (const char* key : {"Full", "Empty", "Tooltip", "Sounds", "Resolve"})
        SetPreference(key, 1);
    runTheProgram([&](ObservingDesktop& desktop) {
        ASSERT_NE(listView(), nullptr);
        QAbstractItemModel* model = listView()->model();
        CWnd* main = AfxGetApp()->GetMainWnd();
        QWidget* icon = nullptr;
        ASSERT_NO_FATAL_FAILURE(findTrayIcon(&icon));

        // The datagrams read, sampled at every tick: the most read in any
        // 200 ms is the rate at which the program reads while answers wait.
        QElapsedTimer clock;
        clock.start();
        QList<std::pair<qint64, qint64>> samples;  // (ms, datagrams read)
        StallProbe probe([&] { samples.append({clock.elapsed(), UdpCounters::now().read}); });

        request("crowd-up");
        const UdpCounters atStart = UdpCounters::now();
        const qint64 burstStart = clock.elapsed();
        probe.start();
        // The crowd answers the next refresh, which finds the list empty:
        // 4000 new servers at once. The user clicks the icon just then.
        const qsizetype refreshes = desktop.icons.size();
        ASSERT_TRUE(RunEventLoopUntil([&] { return desktop.icons.size() > refreshes; },
                                      INTERVAL_MS + 1500));
        ASSERT_TRUE(RunEventLoopUntil([&] { return model->rowCount() > 0; }, INTERVAL_MS))
            << "the crowd did not answer the refresh";
        // The click is timed from outside the program: from xdotool's start
        // to the main window viewable in the X server (the window manager
        // maps it: one busy with a stream of other windows maps it late).
        // Timed in here, the click's end would be seen only once the event
        // loop came round, by when the window could long be open.
        QProcess click;
        bool clickEnded = false;
        QObject::connect(&click, &QProcess::finished, [&] { clickEnded = true; });
        click.start(QStringLiteral(CLICK_TO_VIEWABLE),
                    {QString::number(main->GetSafeHwnd()->winId()), "xdotool", "mousemove", "--window",
                     QString::number(icon->winId()), "11", "11", "click", "1"});
        ASSERT_TRUE(RunEventLoopUntil([&] { return clickEnded; }, 70000)) << "the timed click did not end";
        ASSERT_EQ(click.exitCode(), 0) << click.readAllStandardError().toStdString();
        bool timed = false;
        const qint64 openMs = click.readAllStandardOutput().trimmed().toLongLong(&timed);
        ASSERT_TRUE(timed) << "the timed click gave no time";
        const int rowsAtOpen = model->rowCount();
        const auto exposed = [&] {
            QWidget* window = main->GetSafeHwnd();
            return main->IsWindowVisible() && window->windowHandle() &&
                   window->windowHandle()->isExposed();
        };
        EXPECT_TRUE(RunEventLoopUntil(exposed, 10000)) << "viewable in the X server but never exposed";

        // The burst listed: all of it unless the kernel dropped some of the
        // answers arriving faster than any reader (they come again with the
        // next refresh).
        const bool allListed =
            RunEventLoopUntil([&] { return model->rowCount() == CROWD; }, 3 * INTERVAL_MS);
        const qint64 listedMs = clock.elapsed() - burstStart;
        const int rowsListed = model->rowCount();
        const UdpCounters afterBurst = UdpCounters::now();

        // Real servers come up while the crowd answers every refresh.
        request("real-up");
        QElapsedTimer sinceUp;
        sinceUp.start();
        const bool realListed = RunEventLoopUntil(
            [&] { return rowOf(RED) >= 0 && rowOf(BLUE) >= 0; }, 2 * INTERVAL_MS + 1500);
        const qint64 realMs = sinceUp.elapsed();
        runEventLoopFor(2 * INTERVAL_MS);  // two more refreshes of the crowd
        probe.stop();
        const UdpCounters atEnd = UdpCounters::now();
        const qint64 seconds = clock.elapsed() - burstStart;

        qint64 peak = 0;
        for (qsizetype i = 0, j = 0; i < samples.size(); ++i) {
            while (samples[i].first - samples[j].first > 200)
                ++j;
            if (samples[i].first - samples[j].first >= 100)
                peak = std::max(peak, (samples[i].second - samples[j].second) * 1000 /
                                          (samples[i].first - samples[j].first));
        }
        const qint64 read = atEnd.read - atStart.read;
        const qint64 dropped = atEnd.dropped - atStart.dropped;
        std::printf("burst of %d new servers: window open %lld ms after the click (from xdotool's "
                    "start to viewable in the X server; %d rows then); "
                    "%d rows listed %s %lld ms after the burst's refresh; datagrams read %lld in "
                    "%lld ms (%lld/s on average, %lld/s at most over 200 ms), dropped by the "
                    "kernel %lld (%lld in the first burst); real servers listed %lld ms after "
                    "they answered; longest stall %lld ms; sounds %lld; receive buffer %d bytes\n",
                    CROWD, static_cast<long long>(openMs), rowsAtOpen, rowsListed,
                    allListed ? "(all)" : "(not all)", static_cast<long long>(listedMs),
                    static_cast<long long>(read), static_cast<long long>(seconds),
                    static_cast<long long>(read * 1000 / std::max<qint64>(seconds, 1)),
                    static_cast<long long>(peak), static_cast<long long>(dropped),
                    static_cast<long long>(afterBurst.dropped - atStart.dropped),
                    static_cast<long long>(realMs), static_cast<long long>(probe.longestGap()),
                    static_cast<long long>(desktop.sounds.size()), receiveBufferBytes());

        // The target is a window within 500 ms (bench/bench_burst.sh); here,
        // with every core busy, a bound that only a program stuck in its
        // burst exceeds.
        EXPECT_LT(openMs, 5000) << "the window took " << openMs << " ms to open";
        EXPECT_TRUE(realListed) << "real servers not listed within two refreshes";
        // A sound for a refresh that brought new servers, one at most: the
        // burst, the answers the kernel dropped then, the real servers.
        ASSERT_FALSE(desktop.sounds.isEmpty());
        for (qsizetype i = 1; i < desktop.sounds.size(); ++i)
            EXPECT_GE(desktop.sounds[i] - desktop.sounds[i - 1], INTERVAL_MS / 2)
                << "two sounds in one refresh";
        // The program reads what reaches its socket: most of what the crowd
        // sends, every refresh.
        EXPECT_GT(read, dropped) << read << " read, " << dropped << " dropped";
        EXPECT_GE(rowsListed, CROWD / 2);
    });
}

// The tool tip on the screen: its window and what its label shows, as markup
// where its text looks like markup; null and empty while none is up.
QWidget* toolTipWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return widget;
    return nullptr;
}

QString shownToolTip()
{
    return toolTipWindow() ? RenderedToolTipText() : QString();
}

// Three real OpenArena servers (tests/lan/test_serverlist_ports.sh starts
// them): two on one machine, on the game's port and the next, and one on
// the last port the query goes to. Each is a row of its own, labelled as the
// game joins it, the host name of the machine on both of its rows; a
// double-click on the second server's row starts the game with its address
// and port.
TEST(ServerListOnTheLan, ServersOnSeveralPortsAreListedAndJoinedAtTheirPorts)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_ports.sh on a simulated LAN";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SetPreference(preference::Tooltip, 0);  // no pop-up under the pointer
    installFakeGame();
    runTheProgram([](ObservingDesktop&) {
        const ListedServer servers[] = {{"10.77.0.11", "Red One", "red.lan"},
                                        {"10.77.0.11:27961", "Red Two", "red.lan"},
                                        {"10.77.0.12:27963", "Blue Four", ""}};
        // Within a few refreshes: the lookup of red's address may end after
        // the first answers.
        ASSERT_TRUE(RunEventLoopUntil([&] { return allListed(servers); }, 4 * INTERVAL_MS + 5000))
            << shownRows();
        EXPECT_EQ(listView()->model()->rowCount(), 3) << shownRows();
        expectNamesAndMaps(servers);

        joinByDoubleClick("10.77.0.11:27961");
    });
}

// On an IPv6 LAN (tests/lan/test_ipv6_servers.sh) every dual-stack server
// answers twice, once per family, and a server on a host with IPv6 alone
// once: the list has one row for each server, by its IPv4 address where it
// has one, never a second row for the other family, not even for a moment;
// the IPv6 server is labelled [address] or [address]:port, shows its host
// name and is joined there.
TEST(ServerListOnTheLan, Ipv6ServersAreListedOnceAndJoinedByTheirAddress)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_ipv6_servers.sh on a simulated LAN";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SetPreference(preference::Tooltip, 0);  // no pop-up under the pointer
    installFakeGame();
    runTheProgram([](ObservingDesktop&) {
        const ListedServer servers[] = {{"10.77.0.11", "Twin", "red.lan"},
                                        {"10.77.0.11:27961", "Red Two", "red.lan"},
                                        {"10.77.0.12", "Twin", ""},
                                        {"[fd00::21]", "Six", "six.lan"},
                                        {"[fd00::21]:27961", "Six Two", "six.lan"}};
        const int expected = int(std::size(servers));
        int most = 0;
        const auto noteRows = [&] { most = std::max(most, listView()->model()->rowCount()); };
        ASSERT_TRUE(RunEventLoopUntil([&] { noteRows(); return allListed(servers); },
                                      4 * INTERVAL_MS + 5000))
            << shownRows();
        expectNamesAndMaps(servers);
        // Three more refreshes, each with both families' answers: the rows
        // stay these, with no row of an IPv6 twin in between.
        RunEventLoopUntil([&] { noteRows(); return false; }, 3 * INTERVAL_MS);
        EXPECT_EQ(most, expected) << shownRows();
        EXPECT_EQ(listView()->model()->rowCount(), expected) << shownRows();

        joinByDoubleClick("[fd00::21]:27961");
    });
}

// A real OpenArena server with two bots, one named with markup and one with
// colour codes (tests/lan/test_serverlist_players.sh starts it): the real
// pointer, moved by xdotool, rests on its row, Qt asks for the row's tip, the
// program sends the status query, and the tip on the X screen lists the two
// bots as plain text. The pointer leaving the list takes the tip away; the
// next stay on the row asks again.
TEST(ServerListOnTheLan, ThePointerRestingOnARowShowsItsPlayers)
{
    if (e2eDir().isEmpty())
        GTEST_SKIP() << "run by tests/lan/test_serverlist_players.sh on a simulated LAN";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SetPreference(preference::Tooltip, 0);  // no pop-up under the pointer
    runTheProgram([](ObservingDesktop&) {
        ASSERT_TRUE(RunEventLoopUntil([] { return rowOf(BLUE) >= 0; }, 10000)) << "blue is not listed";
        ASSERT_NO_FATAL_FAILURE(ShowMainWindowInFront());

        // The pointer comes onto the row, and once the list has seen it come,
        // moves on it a little and rests: Qt makes no move of the motion
        // that enters a window, and a tip wakes only after a move.
        const auto restOnBlue = [] {
            QTreeView* list = listView();
            const QPoint at = list->viewport()->mapToGlobal(
                list->visualRect(list->model()->index(rowOf(BLUE), 4)).center());
            ASSERT_EQ(xdotool({"mousemove", QString::number(at.x() - 4), QString::number(at.y())}), 0);
            ASSERT_TRUE(RunEventLoopUntil([&] { return list->viewport()->underMouse(); }, 5000))
                << "the pointer did not come onto the list";
            ASSERT_EQ(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}), 0);
        };
        // The server's name, game type and map, and ping, then two lines
        // "name  score  0 ms", highest score first.
        const auto listsBothBots = [] {
            QStringList lines = shownToolTip().split(QLatin1Char('\n'));
            static const QRegularExpression ping(QStringLiteral("^Ping: \\d+ ms$"));
            if (lines.size() != 5 || lines[0] != QStringLiteral("Blue CTF") ||
                lines[1] != QStringLiteral("Capture the Flag on oa_ctf2") || !ping.match(lines[2]).hasMatch())
                return false;
            lines.erase(lines.begin(), lines.begin() + 3);
            static const QRegularExpression line(QStringLiteral("^(.*)  (-?\\d+)  0 ms$"));
            QStringList names;
            QList<int> scores;
            for (const QString& text : lines) {
                const QRegularExpressionMatch match = line.match(text);
                if (!match.hasMatch())
                    return false;
                names << match.captured(1);
                scores << match.captured(2).toInt();
            }
            names.sort();
            return names == QStringList{QStringLiteral("Dark"), QStringLiteral("Gr<b>unt</b>")} &&
                   scores[0] >= scores[1];
        };

        restOnBlue();
        EXPECT_TRUE(RunEventLoopUntil(listsBothBots, 10000))
            << "the tip shows '" << shownToolTip().toStdString() << "'";
        // On the screen: the X server's pixels where the tip stands are the
        // tip's own rendering.
        QWidget* tip = toolTipWindow();
        ASSERT_NE(tip, nullptr);
        const auto screenShowsTip = [&] { return screenShows(tip, tip->frameGeometry()); };
        EXPECT_TRUE(RunEventLoopUntil(screenShowsTip, 5000)) << "the screen does not show the tip";

        // Away from the list, the tip goes; back on the row, it comes again.
        const QWidget* window = AfxGetApp()->GetMainWnd()->GetSafeHwnd();
        const QPoint outside = window->frameGeometry().bottomRight() + QPoint(40, 40);
        ASSERT_EQ(xdotool({"mousemove", QString::number(outside.x()), QString::number(outside.y())}), 0);
        EXPECT_TRUE(RunEventLoopUntil([] { return !toolTipWindow(); }, 5000)) << "the tip stays";
        restOnBlue();
        EXPECT_TRUE(RunEventLoopUntil(listsBothBots, 10000))
            << "the tip shows '" << shownToolTip().toStdString() << "'";
    });
}
