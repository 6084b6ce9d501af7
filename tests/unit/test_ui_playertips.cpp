// Who is playing: the tool tip of a row of the server list. The window's
// socket is real, and so are the servers it asks, UDP sockets on loopback in
// the suite's own network namespace; the pointer is played with the events Qt
// sends the list; time moves on the test desktop's clock.

#include "test_ui_serverlist_probe.h"
#include "support/ToolTipText.h"

#include "discovery/QueryProtocol.h"
#include "ui/PlayerTips.h"
#include "framework/core/AsyncSocket.h"
#include "res/Resources.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const QByteArray FF("\xFF\xFF\xFF\xFF", 4);

quint16 localPort(int fd)
{
    sockaddr_in at{};
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    return ntohs(at.sin_port);
}

sockaddr_in ipv4(const QByteArray& address, quint16 port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address.constData(), &at.sin_addr);
    return at;
}

// A game server on loopback: takes the window's queries and answers them as
// the test says.
struct Server {
    // Bound to the address and port (0: one the system chooses); check bound.
    explicit Server(const QByteArray& at = "127.0.0.1", quint16 port = 0) : address(at)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in here = ipv4(address, port);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&here), sizeof here) == 0;
        this->port = localPort(fd);
    }
    ~Server() { ::close(fd); }

    // The row label of this server, as the list shows it.
    QByteArray label() const { return ConnectAddress(address, port); }
    // An answer of this server, as the receive path reports it.
    ServerReport report(const QByteArray& serverName) const
    {
        ServerReport answer = Report(address, serverName);
        answer.port = port;
        return answer;
    }

    // Every datagram that has come, without waiting for more.
    QList<QByteArray> received()
    {
        QList<QByteArray> all;
        char buffer[2048];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
            all << QByteArray(buffer, n);
        return all;
    }

    void answer(const QByteArray& bytes, quint16 windowPort)
    {
        const sockaddr_in to = ipv4("127.0.0.1", windowPort);
        ASSERT_EQ(::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  bytes.size());
    }

    QByteArray address;
    quint16 port = 0;
    int fd = -1;
    bool bound = false;
};

QByteArray statusAnswer(const QByteArray& playerLines)
{
    return FF + "statusResponse\n\\sv_hostname\\Arena\\g_gametype\\0\\mapname\\oa_dm1\n" + playerLines;
}

class PlayerTipsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreferences();
        SetPreference(preference::Delay, 3600);  // ticks only when a test asks for them
        SetPreference(preference::Resolve, 0);
        // No pop-up for the new rows: the offscreen platform gives a window
        // that is shown the focus, and a change of focus takes a tool tip
        // down.
        SetPreference(preference::Tooltip, 0);
        testDesktop().take();
        dlg = new ProbeDlg(&deleted);
        ASSERT_TRUE(dlg->Create(IDD_SERVERLIST));
        dlg->ShowWindow(SW_SHOW);
        // The pointer rests on the list of a window in use.
        dlg->SetForegroundWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg->GetSafeHwnd()));
        ASSERT_TRUE(server.bound);
        ASSERT_TRUE(other.bound);
        // Two rows, the first server's at the top.
        dlg->OnServerReport(other.report("Other"));
        dlg->OnServerReport(server.report("Arena"));
        ASSERT_EQ(dlg->addresses(), (QList<QByteArray>{server.label(), other.label()}));
    }

    void TearDown() override
    {
        if (dlg && !deleted)
            dlg->DestroyWindow();
        ClearPreferences();
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    QTreeView* view() const { return qobject_cast<QTreeView*>(dlg->GetDlgItem(IDC_SERVERLIST)); }
    QPoint centreOf(int row) const { return view()->visualRect(view()->model()->index(row, 2)).center(); }
    quint16 windowPort() const { return localPort(dlg->m_pSocket->m_hSocket); }

    // The pointer comes to rest on the row.
    void rest(int row)
    {
        const QPoint at = centreOf(row);
        QHelpEvent event(QEvent::ToolTip, at, view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view()->viewport(), &event);
    }
    void moveTo(int row)
    {
        const QPoint at = centreOf(row);
        QMouseEvent event(QEvent::MouseMove, at, view()->viewport()->mapToGlobal(at), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &event);
    }

    // What the tool tip shows, as its label renders it; empty while none is
    // up.
    static QString shownTip() { return QToolTip::isVisible() ? RenderedToolTipText() : QString(); }

    // Until the window has read every datagram sent to it so far (a send
    // on loopback has queued the datagram by the time it returns).
    void waitUntilRead()
    {
        QTRY_VERIFY(!dlg->m_pSocket->DatagramWaiting());
        QApplication::processEvents();
    }

    ProbeDlg* dlg = nullptr;
    bool deleted = false;
    Server server;  // row 0
    Server other;   // row 1
};

TEST_F(PlayerTipsTest, ARestingPointerAsksItsRowsServerOnceAndShowsThePlayersWhenTheyCome)
{
    EXPECT_TRUE(server.received().isEmpty()) << "no server is asked before a row's tip is";
    rest(0);
    EXPECT_EQ(server.received(), QList<QByteArray>{FF + "getstatus"});
    EXPECT_TRUE(other.received().isEmpty());
    rest(0);
    EXPECT_TRUE(server.received().isEmpty()) << "its answer is awaited already";
    EXPECT_EQ(shownTip(), "");

    server.answer(statusAnswer("0 0 \"Grunt\"\n3 48 \"^1Dark\"\n-1 999 \"<b>x</b>\"\n"), windowPort());
    QTRY_COMPARE(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nDark  3  48 ms\nGrunt  0  0 ms\n<b>x</b>  -1  999 ms"));
    // The answer is no report: the rows stay as they were.
    EXPECT_EQ(dlg->addresses(), (QList<QByteArray>{server.label(), other.label()}));
    EXPECT_EQ(dlg->text(0, 3), "3/16");

    // While the pointer stays, the same tip without a new query.
    rest(0);
    EXPECT_TRUE(server.received().isEmpty());
    EXPECT_EQ(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nDark  3  48 ms\nGrunt  0  0 ms\n<b>x</b>  -1  999 ms"));
}

TEST_F(PlayerTipsTest, AServerWithoutPlayersSaysSo)
{
    rest(1);
    EXPECT_EQ(other.received(), QList<QByteArray>{FF + "getstatus"});
    other.answer(statusAnswer(""), windowPort());
    QTRY_COMPARE(shownTip(), QStringLiteral("Other\nFree for All on oa_dm1\nNo players"));
    EXPECT_EQ(LoadResourceString(IDS_NO_PLAYERS), "No players");
}

TEST_F(PlayerTipsTest, NoAnswerWithinASecondSaysNoAnswerAndALateAnswerChangesNothing)
{
    const int timersBefore = testClock().runningTimers();
    rest(0);
    ASSERT_EQ(server.received().size(), 1);
    testClock().advance(999);
    QApplication::processEvents();
    EXPECT_EQ(shownTip(), "");
    testClock().advance(1);
    EXPECT_EQ(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nNo answer"));
    EXPECT_EQ(LoadResourceString(IDS_NO_ANSWER), "No answer");
    EXPECT_EQ(testClock().runningTimers(), timersBefore) << "nothing is waiting any more";

    server.answer(statusAnswer("5 20 \"Late\"\n"), windowPort());
    waitUntilRead();
    EXPECT_EQ(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nNo answer"));
}

TEST_F(PlayerTipsTest, AnswersFromAnotherAddressOrPortAreIgnored)
{
    // Another sender on the same port, and the same address from another port.
    Server impostor("127.0.0.2", server.port);
    ASSERT_TRUE(impostor.bound);
    rest(0);
    ASSERT_EQ(server.received().size(), 1);
    impostor.answer(statusAnswer("9 9 \"Impostor\"\n"), windowPort());
    other.answer(statusAnswer("9 9 \"Other port\"\n"), windowPort());
    server.answer(statusAnswer("1 30 \"Real\"\n"), windowPort());
    QTRY_COMPARE(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nReal  1  30 ms"));
}

TEST_F(PlayerTipsTest, AnAnswerShowsOnlyWhileThePointerIsOverItsRow)
{
    rest(0);
    ASSERT_EQ(server.received().size(), 1);
    moveTo(1);
    rest(1);
    EXPECT_EQ(other.received().size(), 1) << "the other row's own query";
    server.answer(statusAnswer("1 30 \"Row zero\"\n"), windowPort());
    waitUntilRead();
    EXPECT_EQ(shownTip(), "") << "the pointer has left row 0";
    other.answer(statusAnswer("2 40 \"Row one\"\n"), windowPort());
    QTRY_COMPARE(shownTip(), QStringLiteral("Other\nFree for All on oa_dm1\nRow one  2  40 ms"));

    // A query that waits in vain says nothing when the pointer has gone.
    moveTo(0);
    rest(0);
    ASSERT_EQ(server.received().size(), 1) << "a new stay, a new query";
    moveTo(1);
    testClock().advance(1000);
    EXPECT_FALSE(shownTip().contains("No answer"));
}

TEST_F(PlayerTipsTest, WhileAServersQueryWaitsALaterStayOnItsRowSendsNoOther)
{
    rest(0);
    moveTo(1);
    rest(1);
    moveTo(0);
    rest(0);
    EXPECT_EQ(server.received().size(), 1) << "one query while its answer is awaited";
    server.answer(statusAnswer("4 10 \"Back\"\n"), windowPort());
    // The pointer is back over its row.
    QTRY_COMPARE(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nBack  4  10 ms"));
    // Once the answer has come, a new stay asks again.
    moveTo(1);
    moveTo(0);
    rest(0);
    EXPECT_EQ(server.received().size(), 1);
}

TEST_F(PlayerTipsTest, AStatusAnswerNeitherAddsNorRefreshesARow)
{
    rest(0);
    ASSERT_EQ(server.received().size(), 1);
    dlg->Refresh();  // the sweep: both rows wait for their next info answer
    ASSERT_EQ(dlg->fresh(0), 0u);
    server.answer(statusAnswer("1 2 \"x\"\n"), windowPort());
    Server stranger("127.0.0.3");
    ASSERT_TRUE(stranger.bound);
    stranger.answer(statusAnswer("1 2 \"y\"\n"), windowPort());
    waitUntilRead();
    EXPECT_EQ(dlg->addresses(), (QList<QByteArray>{server.label(), other.label()}));
    EXPECT_EQ(dlg->fresh(0), 0u) << "a status answer is no sign of life in the list";
    EXPECT_EQ(dlg->text(0, 5), "Arena");
    dlg->Refresh();
    EXPECT_EQ(dlg->rows(), 0) << "both rows went at the second sweep";
}

TEST(ServerTipLines, NameWholeAndPlainThenGameAndMapThenThePingWhenThereIsOne)
{
    const QByteArray longName = "^1Capture ^2the ^3Flag ^4on ^5the ^6longest ^7server ^1name ^2of ^3the ^4LAN";
    const struct {
        const char* what;
        QByteArray name, gameType, map;
        int pingMs;
        QByteArray lines;
    } cases[] = {
        {"with ping", "Arena", "Free for All", "oa_dm1", 3, "Arena\nFree for All on oa_dm1\nPing: 3 ms\n"},
        {"ping of zero", "Arena", "Free for All", "oa_dm1", 0, "Arena\nFree for All on oa_dm1\nPing: 0 ms\n"},
        {"without ping", "Arena", "Tournament", "oa_dm4", -1, "Arena\nTournament on oa_dm4\n"},
        {"long colour-coded name, whole and plain", longName, "Capture the Flag", "oa_ctf4", 12,
         "Capture the Flag on the longest server name of the LAN\nCapture the Flag on oa_ctf4\nPing: 12 ms\n"},
        {"markup stays text", "<b>Bold</b> &amp; <i>x</i>", "<u>ffa</u>", "<img src=x>", 7,
         "<b>Bold</b> &amp; <i>x</i>\n<u>ffa</u> on <img src=x>\nPing: 7 ms\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerTipLines(c.name, c.gameType, c.map, c.pingMs), c.lines) << c.what;
}

TEST_F(PlayerTipsTest, TheTipNamesTheServerWholeWithItsPingAndShowsMarkupAsText)
{
    ServerReport report = Report(server.address, "^1<b>Capture</b> ^2the ^3Flag on a very long name indeed",
                                 "3", "16", "<i>CTF</i>", "oa_ctf4");
    report.port = server.port;
    report.pingMs = 5;
    dlg->OnServerReport(report);
    ASSERT_EQ(dlg->rows(), 2);
    rest(0);
    ASSERT_EQ(server.received().size(), 1);
    server.answer(statusAnswer("2 30 \"<font color=red>P</font>\"\n"), windowPort());
    QTRY_COMPARE(shownTip(), QStringLiteral("<b>Capture</b> the Flag on a very long name indeed\n<i>CTF</i> on oa_ctf4\n"
                                            "Ping: 5 ms\n<font color=red>P</font>  2  30 ms"));
    // The name column keeps its own text; the list's columns are as before.
    EXPECT_EQ(dlg->text(0, 5), "^1<b>Capture</b> ^2the ^3Flag on a very long name indeed");
}

TEST_F(PlayerTipsTest, TheContextMenuKeyAndShiftF10GiveTheSelectedRowItsTip)
{
    const struct {
        const char* what;
        int row;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Shift+F10", 1, Qt::Key_F10, Qt::ShiftModifier},
        {"context-menu key", 0, Qt::Key_Menu, Qt::NoModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Server& asked = c.row == 0 ? server : other;
        Server& quiet = c.row == 0 ? other : server;
        view()->setFocus();
        view()->setCurrentIndex(view()->model()->index(c.row, 0));
        ASSERT_EQ(dlg->m_listServers.GetNextItem(-1, LVNI_SELECTED), c.row);
        QTest::keyClick(view(), c.key, c.modifiers);
        EXPECT_EQ(asked.received(), QList<QByteArray>{FF + "getstatus"});
        EXPECT_TRUE(quiet.received().isEmpty()) << "only the selected row's server is asked";
        asked.answer(statusAnswer("6 25 \"Keys\"\n"), windowPort());
        const QString name = c.row == 0 ? "Arena" : "Other";
        QTRY_COMPARE(shownTip(), name + "\nFree for All on oa_dm1\nKeys  6  25 ms");
    }
    // Plain F10 is no tip key.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    view()->setCurrentIndex(view()->model()->index(1, 0));
    QTest::keyClick(view(), Qt::Key_F10);
    EXPECT_TRUE(other.received().isEmpty());
}

TEST_F(PlayerTipsTest, AKeysTipThatHasGoneIsAskedForAgainByThePointerOrTheKey)
{
    const bool byPointer[] = {true, false};
    for (const bool pointer : byPointer) {
        SCOPED_TRACE(pointer ? "the pointer's next tip" : "the key's next tip");
        view()->setFocus();
        view()->setCurrentIndex(view()->model()->index(0, 0));
        QTest::keyClick(view(), Qt::Key_Menu);
        ASSERT_EQ(server.received(), QList<QByteArray>{FF + "getstatus"});
        server.answer(statusAnswer("6 25 \"Keys\"\n"), windowPort());
        QTRY_COMPARE(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nKeys  6  25 ms"));
        EXPECT_EQ(dlg->m_listServers.GetHotItem(), -1) << "the pointer is over no row";

        // Tab takes the focus, and the tip with it; the server stops.
        QTest::keyClick(view(), Qt::Key_Tab);
        ASSERT_FALSE(view()->hasFocus());
        QTRY_VERIFY(!QToolTip::isVisible());
        if (pointer) {
            moveTo(0);
            rest(0);
        } else {
            view()->setFocus();
            QTest::keyClick(view(), Qt::Key_Menu);
        }
        EXPECT_EQ(server.received(), QList<QByteArray>{FF + "getstatus"}) << "the server is asked again";
        EXPECT_EQ(shownTip(), "") << "no tip of the earlier players";
        testClock().advance(1000);
        EXPECT_EQ(shownTip(), QStringLiteral("Arena\nFree for All on oa_dm1\nNo answer"));
        if (pointer) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view()->viewport(), &leave);
        }
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
    }
}

// A server at the game's own port has a row labelled with its address alone.
TEST(PlayerTipsAtTheGamesPort, ARowOfAnAddressAloneAsksThatAddressAtPort27960)
{
    // An address of the loopback network that no other test program holds.
    std::unique_ptr<Server> server;
    for (int i = 0; i < 64 && !(server && server->bound); ++i)
        server = std::make_unique<Server>(
            "127.77." + QByteArray::number((getpid() + i) % 250 + 1) + ".1", QUERY_PORT);
    ASSERT_TRUE(server && server->bound) << std::strerror(errno);
    ClearPreferences();
    SetPreference(preference::Delay, 3600);
    bool deleted = false;
    auto* dlg = new ProbeDlg(&deleted);
    ASSERT_TRUE(dlg->Create(IDD_SERVERLIST));
    dlg->ShowWindow(SW_SHOW);
    dlg->OnServerReport(Report(server->address));
    ASSERT_EQ(dlg->text(0, 0), server->address);
    auto* view = qobject_cast<QTreeView*>(dlg->GetDlgItem(IDC_SERVERLIST));
    const QPoint at = view->visualRect(view->model()->index(0, 1)).center();
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(server->received(), QList<QByteArray>{FF + "getstatus"});
    dlg->DestroyWindow();
    EXPECT_TRUE(deleted);
    ClearPreferences();
}

} // namespace
