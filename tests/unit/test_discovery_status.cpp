// The status query, the reading of its answer into players, the text of the
// players, the reading of a row's label, and the queries that wait for their
// answers: one table per rule.

#include "discovery/QueryProtocol.h"
#include "discovery/ServerStatus.h"
#include "discovery/StatusQueries.h"
#include "support/ExactDatagram.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Four bytes 0xFF lead both the query and its answer. Cases below cut them to three or put letters
// in their place, to check that the reader insists on them.
const QByteArray FF("\xFF\xFF\xFF\xFF", 4);
// The settings line as a real OpenArena server sends it, shortened.
const QByteArray SETTINGS = "\\sv_hostname\\^4Blue ^3CTF\\g_gametype\\4\\mapname\\oa_ctf2";

// Builds a whole answer around the given player lines. No line break is added after them, so a
// case can stop in the middle of a line, and zero bytes within them survive because a QByteArray
// is joined by its length.
QByteArray status(const QByteArray& lines)
{
    return FF + "statusResponse\n" + SETTINGS + "\n" + lines;
}

// Players as "name/score/ping", in order: short to write in a table.
QList<QByteArray> players(const QByteArray& bytes, bool* isStatus)
{
    const Exact datagram(bytes);
    // The list starts with an entry in it: a reader that appended instead of replacing would show
    // "left over/1/1" among the players.
    std::vector<StatusPlayer> read{{"left over", 1, 1}};
    *isStatus = ReadServerStatus(datagram.data.get(), datagram.length, &read);
    QList<QByteArray> shown;
    for (const StatusPlayer& p : read)
        shown << p.name + "/" + QByteArray::number(p.score) + "/" + QByteArray::number(p.ping);
    return shown;
}

// n player lines "i 10 "p<i>"" with scores 0 .. n-1.
QByteArray manyPlayers(int n)
{
    // Scores rise with the lines, so of 1000 lines the 64 best are the last ones. A reader that
    // simply kept the first 64 lines would pass with a small n but not here.
    QByteArray lines;
    for (int i = 0; i < n; ++i)
        lines += QByteArray::number(i) + " 10 \"p" + QByteArray::number(i) + "\"\n";
    return lines;
}

TEST(StatusQuery, IsTheThirteenBytesOfGetstatus)
{
    // 4 marker bytes and the 9 letters of "getstatus" make 13. A terminating zero in the array
    // would make it 14 and would go out with the query.
    EXPECT_EQ(sizeof STATUS_QUERY_DATAGRAM, 13u);
    EXPECT_EQ(QByteArray(STATUS_QUERY_DATAGRAM, sizeof STATUS_QUERY_DATAGRAM), FF + "getstatus");
}

// The word after the marker has to match exactly, but what follows is read leniently: a line that
// is no player is skipped and the rest of the answer still counts.
TEST(StatusAnswer, TableOfDatagrams)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Where this is false the players are left empty, because the loop below does not compare
        // them.
        bool isStatus;
        QList<QByteArray> players;  // name/score/ping, in the order shown
    };
    QList<QByteArray> top64;
    // Runs from 999 down to 936, which is 64 entries, in the order of falling score the reader
    // must give.
    for (int i = 999; i > 999 - 64; --i)
        top64 << "p" + QByteArray::number(i) + "/" + QByteArray::number(i) + "/10";
    // In "^^x" the first caret stays, as a caret follows it, and "^x" goes as a code: hence "Red
    // Base^". The zero-byte case passes its length, 8 + 1 + 8 = 17, since the text would otherwise
    // end at the zero; its literal is split there because "\03" would be read as one octal escape.
    // "statusResponse" with its marker has 18 bytes, so left(17) loses the last letter. Forty
    // times "^1a" is 120 bytes but 40 shown letters, and the name is cut by the latter.
    const Case cases[] = {
        // What a real OpenArena server with two bots sends.
        {"two bots of a real server", status("0 0 \"Grunt\"\n0 0 \"Dark\"\n"), true,
         {"Grunt/0/0", "Dark/0/0"}},
        {"highest score first, equal scores in the server's order",
         status("3 50 \"c\"\n12 40 \"a\"\n-2 999 \"d\"\n12 30 \"b\"\n"), true,
         {"a/12/40", "b/12/30", "c/3/50", "d/-2/999"}},
        {"no players", status(""), true, {}},
        {"only the word and its line break", FF + "statusResponse\n", true, {}},
        {"only the word", FF + "statusResponse", true, {}},
        {"no line break after the settings", FF + "statusResponse\n\\a\\b", true, {}},
        {"a player line where the settings belong", FF + "statusResponse\n5 40 \"x\"\n", true, {}},
        {"colour codes go", status("7 20 \"^1Red^7 ^aBase^^x\"\n"), true, {"Red Base^/7/20"}},
        {"a caret at the end stays", status("1 2 \"name^\"\n"), true, {"name^/1/2"}},
        {"markup is kept as text", status("1 2 \"<b>x</b>\"\n"), true, {"<b>x</b>/1/2"}},
        {"quotes inside the name", status("1 2 \"say \"hi\" now\"\n"), true,
         {"say \"hi\" now/1/2"}},
        {"control bytes go", status("1 2 \"a\tb\rc\x01\x1b[2Jd\x7f\"\n"), true, {"abc[2Jd/1/2"}},
        {"Latin-1 bytes stay", status("1 2 \"\xe9t\xe9 \xff\"\n"), true, {"\xe9t\xe9 \xff/1/2"}},
        {"an over-long name is cut", status("1 2 \"" + QByteArray(500, 'n') + "\"\n"), true,
         {QByteArray(MAX_STATUS_NAME, 'n') + "/1/2"}},
        {"the cut counts what is shown", status("1 2 \"" + QByteArray(40, 'a').replace("a", "^1a") + "\"\n"),
         true, {QByteArray(MAX_STATUS_NAME, 'a') + "/1/2"}},
        {"a name without quotes is the rest of the line", status("4 5 Grunt the Great\n"), true,
         {"Grunt the Great/4/5"}},
        {"a line cut inside the name", status("4 5 \"Gru"), true, {"Gru/4/5"}},
        {"a line cut after the ping", status("4 5"), true, {"/4/5"}},
        {"a line cut after the score is no player", status("4"), true, {}},
        {"blank runs between the fields", status("  4 \t 5   \"x\"\n"), true, {"x/4/5"}},
        {"line breaks of two bytes", status("4 5 \"x\"\r\n6 7 \"y\"\r\n"), true,
         {"y/6/7", "x/4/5"}},
        {"empty lines are no players", status("\n\n4 5 \"x\"\n\n"), true, {"x/4/5"}},
        {"a score that is no number", status("abc 5 \"x\"\n1 2 \"y\"\n"), true, {"y/1/2"}},
        {"a ping with letters after its digits", status("1 5ms \"x\"\n"), true, {}},
        {"a score beyond int stops at its end", status("99999999999 -99999999999 \"x\"\n"), true,
         {"x/2147483647/-2147483648"}},
        {"a zero byte ends the answer", status(QByteArray("1 2 \"x\"\n\0" "3 4 \"y\"\n", 17)), true,
         {"x/1/2"}},
        {"more than 64 players: the 64 highest scores", status(manyPlayers(1000)), true, top64},
        {"a thousand lines of which none is a player", status(QByteArray(1000, '\n')), true, {}},
        {"the info answer", FF + "infoResponse\n\\clients\\2\\hostname\\x", false, {}},
        {"the word in lower case", FF + "statusresponse\n" + SETTINGS + "\n1 2 \"x\"\n", false, {}},
        {"a longer word", FF + "statusResponses\n" + SETTINGS + "\n1 2 \"x\"\n", false, {}},
        {"other leading bytes", "ABCDstatusResponse\n" + SETTINGS + "\n1 2 \"x\"\n", false, {}},
        {"three bytes 0xFF", FF.left(3) + "statusResponse\n\n1 2 \"x\"\n", false, {}},
        {"the word cut short", (FF + "statusResponse").left(17), false, {}},
        {"the query itself", FF + "getstatus", false, {}},
        {"nothing at all", QByteArray(), false, {}},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check below cannot pass on a flag
        // that was never written.
        bool isStatus = !c.isStatus;
        const QList<QByteArray> got = players(c.bytes, &isStatus);
        EXPECT_EQ(isStatus, c.isStatus) << c.what;
        // After a refusal the contents of the list are not part of the rule, so they are not
        // compared.
        if (c.isStatus) {
            EXPECT_EQ(got, c.players) << c.what;
        }
    }
}

TEST(StatusAnswer, TheLongestDatagramOfPlayerLinesKeepsTheSixtyFourBest)
{
    // As many short lines as the receive buffer holds, scores falling.
    QByteArray lines;
    // Counts the lines that fit and gives the next score: 0, -1, -2 and so on. Unlike in
    // manyPlayers the best lines come first, so the later ones must not push them out.
    int n = 0;
    while (true) {
        const QByteArray line = QByteArray::number(-n) + " 1 \"x\"\n";
        // The whole datagram is measured with the new line in it, before the line is added, so the
        // result never exceeds the buffer.
        if (status(lines + line).size() > RECEIVE_BUFFER_SIZE)
            break;
        lines += line;
        ++n;
    }
    // Makes sure that far more lines than the reader keeps were built; with fewer the limit would
    // not be tested.
    ASSERT_GT(n, 1000);
    bool isStatus = false;
    const QList<QByteArray> got = players(status(lines), &isStatus);
    ASSERT_TRUE(isStatus);
    // Stops the test here on a wrong size, as first() and last() need a list that is not empty.
    ASSERT_EQ(got.size(), MAX_STATUS_PLAYERS);
    EXPECT_EQ(got.first(), "x/0/1");
    // Scores 0 to -63 are the 64 best, so the line with -64 is the first one left out.
    EXPECT_EQ(got.last(), "x/-63/1");
}

TEST(PlayersText, OneLinePerPlayerOrNoPlayers)
{
    struct Case {
        const char* what;
        std::vector<StatusPlayer> players;
        QByteArray text;
    };
    // Two spaces part the fields, so an empty name leaves a line that begins with them. A name
    // reaches the text as data and never as a format, which the "%s%s" row shows.
    const Case cases[] = {
        {"none", {}, "No players"},
        {"one", {{"Grunt", 12, 50}}, "Grunt  12  50 ms"},
        {"in the order given, no line break after the last",
         {{"a", 3, 0}, {"b", -1, 999}}, "a  3  0 ms\nb  -1  999 ms"},
        {"a name holding a placeholder is not filled in", {{"%s%s", 1, 2}}, "%s%s  1  2 ms"},
        {"an empty name", {{"", 0, 0}}, "  0  0 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayersText(c.players), c.text) << c.what;
}

// A port may be left out, which gives QUERY_PORT, but a colon with nothing after it is refused.
TEST(ConnectAddress, TableOfLabels)
{
    struct Case {
        QByteArray label;
        bool read;
        QByteArray address;
        UINT port;
    };
    // An IPv6 address without brackets is refused, since its own colons could not be told from the
    // one before a port. Brackets around an IPv4 address are refused too. "000027960" fails
    // although its value would be in range.
    const Case cases[] = {
        {"10.77.0.12", true, "10.77.0.12", QUERY_PORT},
        {"10.77.0.12:27961", true, "10.77.0.12", 27961},
        {"10.77.0.12:27960", true, "10.77.0.12", 27960},
        {"127.0.0.1:1", true, "127.0.0.1", 1},
        {"127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:27960x", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:000027960", false, "", 0},
        {":27960", false, "", 0},
        {"", false, "", 0},
        // IPv6 addresses stand in brackets, a link-local one with its interface.
        {"[fd00::5]", true, "fd00::5", QUERY_PORT},
        {"[fd00::5]:27961", true, "fd00::5", 27961},
        {"[fe80::22%eth0]:27960", true, "fe80::22%eth0", 27960},
        {"[fd00::5]:", false, "", 0},
        {"[fd00::5]27961", false, "", 0},
        {"[fd00::5", false, "", 0},
        {"[]:27960", false, "", 0},
        {"[10.77.0.12]", false, "", 0},
        {"fd00::5", false, "", 0},
        {"10.77.0.12:27961:1", false, "", 0},
    };
    for (const Case& c : cases) {
        // Values no row expects: after a refusal both must still be there, so a caller keeps what
        // it had.
        QByteArray address = "untouched";
        UINT port = 7;
        EXPECT_EQ(ReadConnectAddress(c.label, &address, &port), c.read) << c.label.constData();
        EXPECT_EQ(address, c.read ? c.address : QByteArray("untouched")) << c.label.constData();
        EXPECT_EQ(port, c.read ? c.port : 7u) << c.label.constData();
    }
}

TEST(StatusQueries, OneQueryPerServerWaitsASecond)
{
    StatusQueries queries;
    // blue and blueOtherPort differ in the port alone, so a query is known by address and port
    // together.
    const StatusServer blue{"10.77.0.12", 27960};
    const StatusServer blueOtherPort{"10.77.0.12", 27961};
    const StatusServer red{"10.77.0.11", 27960};
    // -1 means that nothing waits, as distinct from 0, which means that a wait is already over.
    EXPECT_EQ(queries.UntilNextExpiry(0), -1);
    EXPECT_TRUE(queries.Start(blue, 100));
    EXPECT_FALSE(queries.Start(blue, 600)) << "one is waiting already";
    EXPECT_TRUE(queries.Start(blueOtherPort, 300)) << "another server";
    EXPECT_TRUE(queries.Start(red, 400));
    // The refused start at 600 has not prolonged the first wait: it still ends at 100 + 1000 =
    // 1100, which is 500 away.
    EXPECT_EQ(queries.UntilNextExpiry(600), 500);

    EXPECT_TRUE(queries.Expire(1099).empty());
    // The wait is over at its last millisecond itself: nothing at 1099, blue at 1100.
    EXPECT_EQ(queries.Expire(1100), std::vector<StatusServer>{blue});
    EXPECT_FALSE(queries.IsWaiting(blue));
    EXPECT_FALSE(queries.Answer(blue)) << "an answer after the wait counts for nothing";
    // The next to end is blueOtherPort, at 300 + 1000 = 1300. The red query runs until 1400.
    EXPECT_EQ(queries.UntilNextExpiry(1100), 200);

    EXPECT_FALSE(queries.Answer({"10.77.0.13", 27960})) << "no query waits for it";
    EXPECT_TRUE(queries.Answer(red));
    EXPECT_FALSE(queries.Answer(red)) << "the query has ended";
    EXPECT_TRUE(queries.Start(blue, 1200)) << "after the wait a new query may go out";
    // blueOtherPort still ends at 1300, before the new query to blue at 2200.
    EXPECT_EQ(queries.UntilNextExpiry(1250), 50);
    EXPECT_EQ(queries.UntilNextExpiry(5000), 0) << "over already";
    // Handed out in the order in which the waits ended, 1300 before 2200. The red query was
    // answered and so does not appear.
    EXPECT_EQ(queries.Expire(5000), (std::vector<StatusServer>{blueOtherPort, blue}));
    EXPECT_EQ(queries.UntilNextExpiry(5000), -1);
}

// No more queries wait at once than the list holds rows: past that none goes
// out until a wait is over.
TEST(StatusQueries, AtMostTheirTablesSizeWaitAtOnce)
{
    StatusQueries queries;
    // The ports differ, so each is a server of its own. The whole-number division starts the first
    // 1000 queries at time 0, the next 1000 at time 1, and so on.
    for (int i = 0; i < STATUS_QUERY_TABLE_SIZE; ++i)
        ASSERT_TRUE(queries.Start({"10.9.0.1", UINT(1000 + i)}, i / 1000)) << i;
    EXPECT_FALSE(queries.Start({"10.9.0.2", 27960}, 10)) << "one more than the table holds";
    // Only the queries started at 0 have waited long enough; those started at 1 have a millisecond
    // to go.
    EXPECT_EQ(queries.Expire(STATUS_ANSWER_WAIT_MS).size(), 1000u);
    // The places of the ended queries are free again, so the server refused above is now accepted.
    EXPECT_TRUE(queries.Start({"10.9.0.2", 27960}, STATUS_ANSWER_WAIT_MS));
}

} // namespace
