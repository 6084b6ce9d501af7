// The scanner's folding of answers, its two output forms, and when a scan
// is over.

#include "support/TestSupport.h"

#include "discovery/HostLookup.h"
#include "discovery/ServerScan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

namespace {

// Leaves the later fields of the report at their defaults: the tests below expect port 27960 and
// no ping from it.
ServerReport report(const QByteArray& address, const QByteArray& name, const QByteArray& clients = "1")
{
    return {address, "", "Capture the Flag", clients, "12", "oa_ctf2", name};
}

TEST(EscapeField, TableOfTexts)
{
    struct Case {
        QByteArray text;
        QByteArray shown;
    };
    // Control characters become escapes, so a text can't bring in the tabs and line ends that
    // separate fields and lines. The backslash is doubled, which keeps a received \n apart from an
    // escaped line feed. Other bytes are read as Latin-1 and written as UTF-8: E9 becomes C3 A9.
    // The length 9 keeps the zero byte inside its text.
    const Case cases[] = {
        {"plain ^1colour  text", "plain ^1colour  text"},
        {"tab\there", "tab\\there"},
        {"line\nfeed\rreturn", "line\\nfeed\\rreturn"},
        {QByteArray("zero\0one\x01", 9), "zero\\x00one\\x01"},
        {"\x1f\x7f", "\\x1f\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"Caf\xE9 \xFF", "Caf\xC3\xA9 \xC3\xBF"},
        {"\x85", "\\x85"},  // a C1 control as Latin-1
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeField(c.text), c.shown) << c.text.toHex().constData();
}

TEST(ServerScan, FoldsByAddressInOrderOfFirstAnswerLatestWins)
{
    CServerScan scan;
    scan.OnServerReport(report("10.0.0.2", "Two"));
    scan.OnServerReport(report("10.0.0.1", "One"));
    // Same address and port as the first report, so it replaces that server's texts and leaves it
    // on the first line.
    scan.OnServerReport(report("10.0.0.2", "Two again", "5"));
    ASSERT_EQ(scan.count(), 2);
    // A line holds address, host name, game type, clients/most clients, map, server name and ping.
    // Fields without a value stay as empty ones, hence the two tabs after the address and the tab
    // before the line end, so the columns keep their positions.
    EXPECT_EQ(scan.tabLines(),
              "10.0.0.2\t\tCapture the Flag\t5/12\toa_ctf2\tTwo again\t\n"
              "10.0.0.1\t\tCapture the Flag\t1/12\toa_ctf2\tOne\t\n");
}

TEST(ServerScan, HostNamesFromTheLookupsOfTheAddress)
{
    testDesktop().take();
    CServerScan scan;
    scan.OnServerReport(report("10.0.0.1", "One"));
    scan.OnServerReport(report("10.0.0.3", "Three"));
    // The scan is passed as the receiver of the names. The lookup is for an address, whether or
    // not a server there has answered.
    StartHostLookup(&scan, "10.0.0.1");
    StartHostLookup(&scan, "10.0.0.3");
    StartHostLookup(&scan, "10.0.0.9");  // answered, but not an answer
    const QStringList started = testDesktop().matching("lookup ");
    ASSERT_EQ(started.size(), 3);
    // A record ends in " -> " and the number of its lookup, by which the result is handed in. The
    // records stand in the order of the calls, so started[0] belongs to 10.0.0.1.
    testDesktop().completeLookup(started[0].section(" -> ", 1).toUInt(), true, "one.lan");
    testDesktop().completeLookup(started[1].section(" -> ", 1).toUInt(), false, "");
    testDesktop().completeLookup(started[2].section(" -> ", 1).toUInt(), true, "nine.lan");
    // qWaitFor runs the event loop while it waits, for at most two seconds. The names are looked
    // at after that, once no lookup is under way.
    ASSERT_TRUE(QTest::qWaitFor([] { return !HostLookupsUnderWay(); }, 2000));
    EXPECT_EQ(scan.hostName(0), "one.lan");
    EXPECT_EQ(scan.hostName(1), "");
    EXPECT_EQ(scan.count(), 2);
    EXPECT_EQ(scan.tabLines().split('\n')[0], "10.0.0.1\tone.lan\tCapture the Flag\t1/12\toa_ctf2\tOne\t");
}

TEST(ServerScan, JsonHoldsTheTextsExactlyAsReceived)
{
    CServerScan scan;
    // A scan without answers still gives a complete JSON document, so a reader needs no special
    // case for it.
    EXPECT_EQ(scan.json(), "[]\n");
    // The bytes are 3 + 1 + 3 + 1 + 1 = 9, with a tab, an E9 and a control character among them.
    // In JSON they must come back unescaped, unlike what EscapeField makes of them.
    scan.OnServerReport({"10.0.0.1", "n/a", "8", "", "", "map\\x", QByteArray("Tab\tCaf\xE9\x01", 9)});
    const QJsonArray list = QJsonDocument::fromJson(scan.json()).array();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject server = list[0].toObject();
    // keys() returns the names sorted, so the expected list is alphabetical. A field added to the
    // output has to be added here at its sorted place.
    EXPECT_EQ(server.keys(), (QStringList{"address", "clients", "family", "gameType", "hostName",
                                          "mapName", "maxClients", "ping_ms", "port", "serverName"}));
    EXPECT_TRUE(server["ping_ms"].isNull()) << "no query of this scan went to the server";
    EXPECT_EQ(server["address"].toString(), "10.0.0.1");
    EXPECT_EQ(server["family"].toString(), "ipv4");
    // Checked apart from the value, because toInt() gives 0 for a text and would not tell the
    // type.
    EXPECT_TRUE(server["port"].isDouble());
    EXPECT_EQ(server["port"].toInt(), 27960);
    EXPECT_EQ(server["hostName"].toString(), "") << "the host label is no host name";
    // The counts and the game type stay texts even where they look like numbers; an empty one is
    // "", not 0 or null.
    EXPECT_EQ(server["gameType"].toString(), "8");
    EXPECT_EQ(server["clients"].toString(), "");
    EXPECT_EQ(server["maxClients"].toString(), "");
    EXPECT_EQ(server["mapName"].toString(), "map\\x");
    EXPECT_EQ(server["serverName"].toString(), QString::fromLatin1("Tab\tCaf\xE9\x01", 9));
}

// Servers on several ports of one machine: a line each, the address field
// as the list shows it and the game joins it; in JSON the address alone and
// the port a number. One name for every server of the address.
TEST(ServerScan, ServersOnOtherPortsAreListedWithTheirPort)
{
    testDesktop().take();
    CServerScan scan;
    // The last entry repeats the address and port of the first. Four reports thus make three
    // servers, and the first of them takes the name "Second again".
    const struct {
        QByteArray address;
        UINT port;
        QByteArray name;
    } servers[] = {{"10.0.0.5", 27961, "Second"}, {"10.0.0.5", 27960, "First"},
                   {"10.0.0.6", 27963, "Fourth"}, {"10.0.0.5", 27961, "Second again"}};
    for (const auto& s : servers) {
        ServerReport r = report(s.address, s.name);
        r.port = s.port;
        scan.OnServerReport(r);
    }
    StartHostLookup(&scan, "10.0.0.5");
    const QStringList started = testDesktop().matching("lookup ");
    ASSERT_EQ(started.size(), 1);
    testDesktop().completeLookup(started[0].section(" -> ", 1).toUInt(), true, "five.lan");
    ASSERT_TRUE(QTest::qWaitFor([] { return !HostLookupsUnderWay(); }, 2000));
    // The order is that of the first answers, not of the ports: 27961 answered before 27960 and
    // stays above it.
    EXPECT_EQ(scan.tabLines(), "10.0.0.5:27961\tfive.lan\tCapture the Flag\t1/12\toa_ctf2\tSecond again\t\n"
                               "10.0.0.5\tfive.lan\tCapture the Flag\t1/12\toa_ctf2\tFirst\t\n"
                               "10.0.0.6:27963\t\tCapture the Flag\t1/12\toa_ctf2\tFourth\t\n");
    const QJsonArray list = QJsonDocument::fromJson(scan.json()).array();
    ASSERT_EQ(list.size(), 3);
    const struct {
        const char* address;
        int port;
        const char* hostName;
    } expected[] = {{"10.0.0.5", 27961, "five.lan"}, {"10.0.0.5", 27960, "five.lan"},
                    {"10.0.0.6", 27963, ""}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject server = list[i].toObject();
        EXPECT_EQ(server["address"].toString(), expected[i].address) << i;
        EXPECT_TRUE(server["port"].isDouble()) << i;
        EXPECT_EQ(server["port"].toInt(), expected[i].port) << i;
        EXPECT_EQ(server["hostName"].toString(), expected[i].hostName) << i;
    }
}

// An IPv6 server: its address in brackets in the lines, as the list shows
// it, and alone in JSON with the family "ipv6".
TEST(ServerScan, Ipv6ServersAreWrittenInBracketsAndAsTheirFamily)
{
    CServerScan scan;
    // The first pair spells out its type because the element type of the list is deduced from it;
    // the bare braces after it could not supply one.
    for (const auto& [address, port] : {std::pair<QByteArray, UINT>{"fd00::21", 27960},
                                        {"fd00::21", 27961}, {"fe80::22%eth0", 27960}}) {
        ServerReport r = report(address, "Six");
        r.port = port;
        scan.OnServerReport(r);
    }
    // The brackets part the address from the port: without them fd00::21:27961 could be read as
    // one longer address. The zone after % stays inside them.
    EXPECT_EQ(scan.tabLines(), "[fd00::21]\t\tCapture the Flag\t1/12\toa_ctf2\tSix\t\n"
                               "[fd00::21]:27961\t\tCapture the Flag\t1/12\toa_ctf2\tSix\t\n"
                               "[fe80::22%eth0]\t\tCapture the Flag\t1/12\toa_ctf2\tSix\t\n");
    const QJsonArray list = QJsonDocument::fromJson(scan.json()).array();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject()["address"].toString(), "fd00::21");
    EXPECT_EQ(list[1].toObject()["port"].toInt(), 27961);
    EXPECT_EQ(list[2].toObject()["address"].toString(), "fe80::22%eth0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list[i].toObject()["family"].toString(), "ipv6") << i;
}

// The ping of a server's latest answer: the last field of its line, and
// "ping_ms" in JSON.
TEST(ServerScan, ThePingIsTheLastFieldAndPingMsInJson)
{
    CServerScan scan;
    ServerReport r = report("10.0.0.1", "One");
    r.pingMs = 9;
    // The same report object is sent twice with another ping, so the second 3 has to replace the 9
    // on the one line.
    scan.OnServerReport(r);
    r.pingMs = 3;
    scan.OnServerReport(r);
    EXPECT_EQ(scan.tabLines(), "10.0.0.1\t\tCapture the Flag\t1/12\toa_ctf2\tOne\t3\n");
    const QJsonObject server = QJsonDocument::fromJson(scan.json()).array()[0].toObject();
    EXPECT_TRUE(server["ping_ms"].isDouble());
    EXPECT_EQ(server["ping_ms"].toInt(), 3);
}

TEST(ServerScan, PlainNamesLeaveOutTheColourCodesOfTheServerNameAlone)
{
    CServerScan scan;
    // In ^1Red ^^7Base^ the codes ^1 and ^7 go. The first caret of ^^7 is followed by another
    // caret and the last one by nothing, so both stay, which gives "Red ^Base^". The game type and
    // the map carry codes too, to show that these are left alone.
    scan.OnServerReport({"10.0.0.1", "", "^1Free for All", "1", "8", "oa_^2dm1", "^1Red ^^7Base^"});
    scan.OnServerReport({"10.0.0.2", "", "8", "0", "4", "q3dm17", "Plain^"});
    EXPECT_EQ(scan.tabLines(CServerScan::Names::Plain),
              "10.0.0.1\t\t^1Free for All\t1/8\toa_^2dm1\tRed ^Base^\t\n"
              "10.0.0.2\t\t8\t0/4\tq3dm17\tPlain^\t\n");
    // Asked for after the plain form: leaving out the codes changes what is written, not what the
    // scan keeps.
    EXPECT_EQ(scan.tabLines(), "10.0.0.1\t\t^1Free for All\t1/8\toa_^2dm1\t^1Red ^^7Base^\t\n"
                               "10.0.0.2\t\t8\t0/4\tq3dm17\tPlain^\t\n");
    const QJsonArray plain = QJsonDocument::fromJson(scan.json(CServerScan::Names::Plain)).array();
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].toObject()["serverName"].toString(), "Red ^Base^");
    EXPECT_EQ(plain[0].toObject()["mapName"].toString(), "oa_^2dm1");
    EXPECT_EQ(plain[1].toObject()["serverName"].toString(), "Plain^");
    const QJsonArray raw = QJsonDocument::fromJson(scan.json()).array();
    EXPECT_EQ(raw[0].toObject()["serverName"].toString(), "^1Red ^^7Base^");
}

TEST(ServerScan, TellsTheHookOfEveryAnswerCopiesToo)
{
    CServerScan scan;
    int answers = 0;
    // The hook runs inside OnServerReport, after the report is folded in, so it may read the scan.
    // The third report repeats an address: the hook counts 3 while the scan still holds 2 servers.
    scan.SetAnswerHook([&] {
        ++answers;
        EXPECT_EQ(scan.count(), answers == 3 ? 2 : answers) << "folded in first";
    });
    scan.OnServerReport(report("10.0.0.1", "One"));
    scan.OnServerReport(report("10.0.0.2", "Two"));
    scan.OnServerReport(report("10.0.0.1", "One again"));
    EXPECT_EQ(answers, 3);
}

// One scan on the test clock: answers come at these times (milliseconds
// after the query) while it runs; the time it ends, or -1 when it has not
// ended by the limit.
struct ScanRun {
    qint64 endedAt = -1;
    int answersTaken = 0;  // those that came before the end
};

// The clock is shared by the tests, so times are taken relative to the start. The answer times
// must not decrease, as the clock is advanced by the difference to the next one.
ScanRun runScan(int waitMs, int idleMs, const std::vector<qint64>& answers,
                const std::function<bool(qint64 now)>& waiting = nullptr, qint64 limitMs = 100000)
{
    fw::ManualClock& clock = testClock();
    const qint64 start = clock.nowMs();
    ScanRun run;
    // The check for waiting comes first because calling an empty std::function throws; without a
    // function given, nothing is ever waiting.
    CScanEnd end(
        waitMs, idleMs, [&] { return waiting && waiting(clock.nowMs() - start); },
        [&] {
            EXPECT_EQ(run.endedAt, -1) << "over twice";
            run.endedAt = clock.nowMs() - start;
        });
    for (const qint64 at : answers) {
        // Advancing may fire the end on the way. The answer is then too late and is neither
        // reported nor counted, which is how a case tells a server that was missed.
        clock.advance(at - (clock.nowMs() - start));
        if (run.endedAt >= 0)
            break;
        end.OnAnswer();
        ++run.answersTaken;
    }
    // Goes from one due timer to the next, so the end is seen at its exact millisecond, and not
    // beyond the limit. With no timer running nothing could end the scan any more, so the loop
    // stops as well.
    while (run.endedAt < 0 && clock.nowMs() - start < limitMs && clock.runningTimers() > 0)
        clock.advance(std::min(clock.untilNextDue(), limitMs - (clock.nowMs() - start)));
    return run;
}

TEST(ScanEnd, TableOfAnswerTimes)
{
    struct Case {
        const char* what;
        int waitMs;
        int idleMs;
        std::vector<qint64> answers;
        qint64 endsAt;
        int taken;
    };
    const int idle = CScanEnd::DEFAULT_IDLE_MS;
    ASSERT_EQ(idle, 50) << "the cases below are worked out for 50 ms";
    // The quiet time is the larger of idleMs and twice the longest gap so far, the time to the
    // first answer being a gap too. The scan ends at the last answer plus the quiet time, but no
    // later than waitMs. For {1, 31, 90}: the gap of 30 gives 60 and an end at 91, so 90 is still
    // taken; the gap of 59 gives 118 and the end at 208.
    const Case cases[] = {
        {"nobody answers: the whole wait", 300, idle, {}, 300, 0},
        {"nobody answers, a long wait: all of it", 5000, idle, {}, 5000, 0},
        {"no wait at all", 0, idle, {}, 0, 0},
        {"one burst: the shortest quiet time after its last answer", 5000, idle, {1, 1, 2, 3, 5}, 55, 5},
        {"a first answer that took 40 ms: twice that after it", 5000, idle, {40}, 120, 1},
        {"a first answer after 400 ms is waited for, then twice as long after it", 5000, idle, {400}, 1200, 1},
        {"a first answer late in the wait: the wait still ends it", 1000, idle, {700}, 1000, 1},
        {"a slow server 42 ms behind the burst is taken and doubles the gap", 5000, idle, {1, 2, 3, 45}, 129, 4},
        {"a server later than the quiet time is not waited for", 5000, idle, {1, 2, 3, 80}, 53, 3},
        {"the gaps grow the quiet time answer by answer", 5000, idle, {1, 31, 90}, 208, 3},
        {"never past the wait", 100, idle, {10, 40, 90}, 100, 3},
        {"--idle as long as --wait: the whole wait", 300, 300, {1, 2}, 300, 2},
        {"--idle 0: twice the longest gap alone", 1000, 0, {5, 6}, 16, 2},
        {"a longer --idle, and a gap that outgrows it", 5000, 200, {1, 150}, 448, 2},
    };
    for (const Case& c : cases) {
        const ScanRun run = runScan(c.waitMs, c.idleMs, c.answers);
        EXPECT_EQ(run.endedAt, c.endsAt) << c.what;
        EXPECT_EQ(run.answersTaken, c.taken) << c.what;
    }
}

TEST(ScanEnd, QuietTimeAndEndAsTheAnswersCome)
{
    fw::ManualClock& clock = testClock();
    bool over = false;
    CScanEnd end(1000, 50, [] { return false; }, [&] { over = true; });
    EXPECT_EQ(end.QuietMs(), 50);
    EXPECT_EQ(end.EndMs(), 1000) << "before the first answer only the wait";
    clock.advance(10);
    end.OnAnswer();
    // Twice the gap of 10 is 20, less than the idle time, so 50 stays and the end is at 10 + 50.
    // The next gap of 35 gives 70, counted from 45: 115.
    EXPECT_EQ(end.QuietMs(), 50);
    EXPECT_EQ(end.EndMs(), 60);
    clock.advance(35);
    end.OnAnswer();
    EXPECT_EQ(end.QuietMs(), 70);
    EXPECT_EQ(end.EndMs(), 115);
    // The clock stands at 45, so this leads to 114, one millisecond before the end.
    clock.advance(69);
    EXPECT_FALSE(over);
    clock.advance(1);
    EXPECT_TRUE(over);
}

TEST(ScanEnd, DatagramsWaitingUnreadAtTheQuietEndAreReadFirst)
{
    // Answers at 1..3 ms: quiet from 53 ms. The scanner was held up from 40
    // to 90 ms with datagrams queued; at 90 it reads one more answer.
    bool read = false;
    std::function<bool(qint64)> queued = [&](qint64 now) { return !read && now >= 40; };
    fw::ManualClock& clock = testClock();
    const qint64 start = clock.nowMs();
    qint64 endedAt = -1;
    CScanEnd end(5000, 50, [&] { return queued(clock.nowMs() - start); },
                 [&] { endedAt = clock.nowMs() - start; });
    for (const qint64 at : {1, 2, 3}) {
        clock.advance(at - (clock.nowMs() - start));
        end.OnAnswer();
    }
    // Passes the quiet end at 53 while a datagram waits, which puts the end off. The flag is
    // cleared before OnAnswer, as a read would empty the queue.
    clock.advance(90 - 3);
    EXPECT_EQ(endedAt, -1) << "ended with answers unread";
    read = true;
    end.OnAnswer();  // at 90: the gap of 87 ms gives a quiet time of 174
    // 90 + 174 = 264, so the clock stops at 263 first to show that the late answer started a new
    // quiet time.
    clock.advance(173);
    EXPECT_EQ(endedAt, -1);
    clock.advance(1);
    EXPECT_EQ(endedAt, 264);

    // Datagrams that are no answers: the scan ends as soon as they are read.
    const ScanRun junk = runScan(5000, 50, {1}, [](qint64 now) { return now < 70; });
    EXPECT_EQ(junk.endedAt, 70);

    // Datagrams that never stop coming: the wait still ends the scan.
    const ScanRun flood = runScan(300, 50, {1}, [](qint64) { return true; });
    EXPECT_EQ(flood.endedAt, 300);
}

TEST(ScanSocket, TellsWhetherADatagramWaitsUnread)
{
    CScanSocket socket(false);
    EXPECT_FALSE(socket.DatagramWaiting()) << "closed";
    // Port 0 lets the system choose a free one, so the test can't collide with a running program;
    // getsockname tells which it was.
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0, "127.0.0.1"));  // no notifier reads it
    EXPECT_FALSE(socket.DatagramWaiting());
    sockaddr_in at{};
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(socket.m_hSocket, reinterpret_cast<sockaddr*>(&at), &length), 0);
    // The socket sends to itself. The port comes from getsockname in network byte order, hence
    // ntohs.
    ASSERT_EQ(socket.SendTo("x", 1, ntohs(at.sin_port), "127.0.0.1"), 1);
    pollfd ready{socket.m_hSocket, POLLIN, 0};
    // Waits until the datagram has arrived, up to five seconds, so that the next check doesn't
    // depend on how fast it is delivered.
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    EXPECT_TRUE(socket.DatagramWaiting());
    EXPECT_TRUE(socket.DatagramWaiting()) << "looking reads nothing";
    char buffer[8];
    QByteArray from;
    UINT port = 0;
    // Taking the one datagram empties the queue, and the question is answered with no again.
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, from, port), 1);
    EXPECT_FALSE(socket.DatagramWaiting());
    socket.Close();
    EXPECT_FALSE(socket.DatagramWaiting());
}

} // namespace
