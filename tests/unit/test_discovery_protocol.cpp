// The query and the reading of answers: one table per rule.

#include "discovery/QueryProtocol.h"
#include "support/ExactDatagram.h"
#include "support/InfoValueReference.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The length is given, as for the other byte strings here that are not plain text. Real queries
// and answers begin with these four bytes, but the answer test ignores their values.
const QByteArray FF("\xFF\xFF\xFF\xFF", 4);

// Puts 4 + 12 + 1 = 17 bytes before the pairs. A literal passed in ends at its first zero byte, so
// cases that need one append it afterwards with an explicit length.
QByteArray answer(const QByteArray& pairs)
{
    return FF + "infoResponse\n" + pairs;
}

TEST(QueryDatagram, IsTheFifteenBytesOfTheInfoQuery)
{
    // 4 leading bytes and the 11 of "getinfo xxx" make 15, so the array holds no closing zero. It
    // must be sent and compared by its size, not as a C string.
    EXPECT_EQ(sizeof QUERY_DATAGRAM, 15u);
    EXPECT_EQ(QByteArray(QUERY_DATAGRAM, sizeof QUERY_DATAGRAM), FF + "getinfo xxx");
    EXPECT_EQ(QUERY_PORT, 27960u);
}

TEST(AnswerTest, TableOfDatagrams)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool answer;
    };
    // An answer needs 16 bytes with "infoResponse" at offset 4, in exactly this case; what stands
    // before or after the word does not count. The word cut short by a zero is still 16 bytes
    // long, so it fails by its text, while left(15) fails by its length.
    const Case cases[] = {
        {"exactly 16 bytes", FF + "infoResponse", true},
        {"a real answer", answer("\\gametype\\0\\hostname\\x"), true},
        {"15 bytes", (FF + "infoResponse").left(15), false},
        {"the word cut short by a zero", FF + QByteArray("infoRespons\0", 12), false},
        {"nothing at all", QByteArray(), false},
        {"the word in lower case", FF + "inforesponse\n\\hostname\\x\\", false},
        {"other leading bytes", QByteArray("ABCD") + "infoResponse", true},
        {"zero leading bytes", QByteArray(4, '\0') + "infoResponse\n", true},
        {"the word one byte late", FF + " infoResponse", false},
        {"another command", FF + "statusResponse\n\\x\\y\\", false},
        {"the query itself", QByteArray(QUERY_DATAGRAM, 15), false},
    };
    for (const Case& c : cases) {
        // Pointer and length come from this object, not from the QByteArray, whose own buffer has
        // a zero after its data and could hide a read past the end.
        const Exact datagram(c.bytes);
        EXPECT_EQ(IsInfoResponse(datagram.data.get(), datagram.length), c.answer) << c.what;
    }
}

// The value is what stands between the first backslash-key-backslash and the next backslash. With
// no closing backslash the result is empty, so a caller can't tell a missing key, an empty value
// and a cut one apart.
TEST(GetInfoValue, TableOfLookups)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* key;
        QByteArray value;
    };
    // sv_maxclients stands before clients on purpose: a search for the bare word would stop there
    // and give 12. The backslash in front of the key is what leads to 3.
    const QByteArray real = answer(
        "\\voip\\opus\\g_needpass\\0\\pure\\1\\gametype\\4\\sv_maxclients\\12\\g_humanplayers\\0"
        "\\clients\\3\\mapname\\oa_ctf2\\hostname\\^1Blue ^7CTF  two\\protocol\\71"
        "\\gamename\\Quake3Arena\\challenge\\xxx");
    const Case cases[] = {
        {"gametype of a real answer", real, "gametype", "4"},
        {"hostname with colour codes and spaces", real, "hostname", "^1Blue ^7CTF  two"},
        {"clients is not found inside sv_maxclients", real, "clients", "3"},
        {"sv_maxclients", real, "sv_maxclients", "12"},
        {"the last pair has no backslash after it", real, "challenge", ""},
        {"a key that is not there", real, "nosuchkey", ""},
        {"case matters", real, "Hostname", ""},
        {"a key that occurs twice: the first",
         answer("\\hostname\\First\\hostname\\Second\\"), "hostname", "First"},
        {"a value spelled like a key",
         answer("\\hostname\\mapname\\mapname\\yard7\\"), "mapname", "mapname"},
        {"clients only as part of sv_maxclients",
         answer("\\sv_maxclients\\16\\"), "clients", ""},
        {"a zero byte ends the info text",
         answer("\\mapname\\before\\") + QByteArray("\0", 1) + "\\hostname\\Hidden\\",
         "hostname", ""},
        {"pairs before the zero byte are found",
         answer("\\mapname\\before\\") + QByteArray("\0", 1) + "\\hostname\\Hidden\\",
         "mapname", "before"},
        {"a zero right after the value drops its backslash",
         answer("\\mapname\\cut") + QByteArray("\0\\", 2), "mapname", ""},
        {"an empty value", answer("\\hostname\\\\mapname\\m\\"), "hostname", ""},
        {"the key at the very end", answer("\\mapname\\"), "mapname", ""},
        {"the pattern cut by the end", answer("\\mapnam"), "mapname", ""},
        {"the leading bytes belong to the info text",
         QByteArray("\\map\\x\\") + "infoResponse", "map", "x"},
        {"the pattern may start in the word's line",
         FF + "infoResponse\\hostname\\glued\\", "hostname", "glued"},
        {"bytes above 127 are kept",
         answer("\\hostname\\Caf\xE9\xFF\\"), "hostname", "Caf\xE9\xFF"},
        {"an exact 16-byte answer", FF + "infoResponse", "gametype", ""},
        {"an empty key matches two backslashes", answer("\\a\\\\b\\"), "", "b"},
        {"no data", QByteArray(), "hostname", ""},
    };
    for (const Case& c : cases) {
        const Exact datagram(c.bytes);
        EXPECT_EQ(GetInfoValue(datagram.data.get(), datagram.length, c.key), c.value) << c.what;
    }
}

TEST(GetInfoValue, ReadsOnlyTheGivenBytes)
{
    // The length ends the info text even where the buffer goes on.
    const QByteArray bytes = answer("\\hostname\\Short\\rest\\");
    const int cut = int(bytes.indexOf("Short")) + 5;
    EXPECT_EQ(GetInfoValue(bytes.constData(), cut, "hostname"), "");
    EXPECT_EQ(GetInfoValue(bytes.constData(), cut + 1, "hostname"), "Short");
}

// The game type as the program shows it: a name for the values 0 to 7 as
// atoi reads them, any other value as received.
TEST(GameTypeName, TableOfValues)
{
    struct Case {
        QByteArray value;
        QByteArray shown;
    };
    // atoi skips white space, takes one sign and reads digits up to the first other character:
    // "2abc" gives 2, while "- 3" and "" have no number and give 0. The two twenty-digit values
    // don't fit an int and must not end up as one of the eight names.
    const Case cases[] = {
        {"0", "Free for All"},
        {"1", "1-on-1 Tournament"},
        {"2", "Single Player"},
        {"3", "Team Deathmatch"},
        {"4", "Capture the Flag"},
        {"5", "One Flag Capture the Flag"},
        {"6", "Overload"},
        {"7", "Harvester"},
        {"8", "8"},
        {"-1", "-1"},
        {"-0", "Free for All"},
        {"+4", "Capture the Flag"},
        {"   3", "Team Deathmatch"},
        {"\t\n3", "Team Deathmatch"},
        {"2abc", "Single Player"},
        {"abc", "Free for All"},
        {"", "Free for All"},
        {"07", "Harvester"},
        {"4 4", "Capture the Flag"},
        {"99999999999999999999", "99999999999999999999"},
        {"-99999999999999999999", "-99999999999999999999"},
        {"+", "Free for All"},
        {"- 3", "Free for All"},
    };
    for (const Case& c : cases) {
        ServerReport report;
        report.gameType = c.value;
        // Changes the report in place. The second argument bears on the host label, not on the
        // game type.
        NameGameTypeAndHost(report, true);
        EXPECT_EQ(report.gameType, c.shown) << "value \"" << c.value.constData() << '"';
    }
}

TEST(ReadServerReport, TableOfAnswers)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        UINT port;
        bool resolving;
        bool answer;
        // Filled by position: address, host label, game type, clients, most clients, map, server
        // name, port, protocol. Most are texts, so a changed order in the struct would still
        // compile and shift the expectations.
        ServerReport report;
    };
    const QByteArray from = "10.77.0.5";
    // The first answer ends in protocol 71 without a closing backslash, so its protocol is
    // expected empty. In the second the game type is last and is lost the same way, yet an empty
    // one reads as 0 and still becomes "Free for All".
    const Case cases[] = {
        {"a real answer",
         answer("\\gametype\\4\\sv_maxclients\\12\\clients\\3\\mapname\\oa_ctf2"
                "\\hostname\\Blue\\protocol\\71"),
         27960, true, true, {from, "", "Capture the Flag", "3", "12", "oa_ctf2", "Blue", 27960, ""}},
        {"Quake III 1.32, the protocol first",
         answer("\\protocol\\68\\hostname\\Q3\\gametype\\0"), 27960, true, true,
         {from, "", "Free for All", "", "", "", "Q3", 27960, "68"}},
        {"not resolving: n/a, from the second server of its machine",
         answer("\\gametype\\8\\mapname\\m\\hostname\\h\\"), 27961, false, true,
         {from, "n/a", "8", "", "", "m", "h", 27961, ""}},
        {"exactly 16 bytes, from a port no query went to", FF + "infoResponse", 40000, true, true,
         {from, "", "Free for All", "", "", "", "", 40000, ""}},
        {"not an answer", FF + "print\nhello\n", 27960, true, false, {}},
    };
    for (const Case& c : cases) {
        const Exact datagram(c.bytes);
        // A new report for each case, so that no text of the case before can pass for one that was
        // read.
        ServerReport report;
        ASSERT_EQ(ReadServerReport(datagram.data.get(), datagram.length, from, c.port, &report), c.answer)
            << c.what;
        if (!c.answer)
            continue;
        EXPECT_EQ(report.hostLabel, "") << c.what << ": nothing but what the answer says";
        // The report as the receive path makes it of what it read.
        NameGameTypeAndHost(report, c.resolving);
        EXPECT_EQ(report.address, c.report.address) << c.what;
        EXPECT_EQ(report.port, c.report.port) << c.what;
        EXPECT_EQ(report.hostLabel, c.report.hostLabel) << c.what;
        EXPECT_EQ(report.gameType, c.report.gameType) << c.what;
        EXPECT_EQ(report.clients, c.report.clients) << c.what;
        EXPECT_EQ(report.maxClients, c.report.maxClients) << c.what;
        EXPECT_EQ(report.mapName, c.report.mapName) << c.what;
        EXPECT_EQ(report.serverName, c.report.serverName) << c.what;
        EXPECT_EQ(report.protocol, c.report.protocol) << c.what;
    }
}

// Whatever the bytes, GetInfoValue and the receive path's reading of its six
// keys give what the plain reference gives. Datagrams built from the pieces
// that make the rules matter: backslashes, keys, keys cut short, keys inside
// keys, zero bytes, and the word of the answer test.
TEST(ReadServerReport, AgreesWithAPlainReferenceOnRandomDatagrams)
{
    // Three of the 21 entries are a lone backslash, which makes it three times as likely as any
    // other piece and lets complete pairs come about by chance.
    const QByteArray pieces[] = {"\\", "\\", "\\", "gametype", "mapname", "hostname",
                                 "sv_maxclients", "clients", "protocol", "maxclients", "host", "x", "4",
                                 " 7", "-2", QByteArray("\0", 1), "g", "s", "c", "\\\\",
                                 "a\\b"};
    // The order fixes the indexes into expected, which the comparisons with the report's fields at
    // the end rely on.
    const QByteArray sixKeys[] = {"gametype", "mapname", "hostname", "sv_maxclients", "clients", "protocol"};
    // These keys hit the edges: the empty one, a beginning of hostname, an end of sv_maxclients,
    // and one with a backslash inside.
    const QByteArray otherKeys[] = {"", "host", "maxclients", "a\\b", "x"};
    // A fixed seed repeats the same datagrams in each run, so a failure can be reproduced.
    QRandomGenerator random(20261218);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = FF + "infoResponse";
        const int count = int(random.bounded(40));
        for (int i = 0; i < count; ++i)
            bytes += pieces[random.bounded(int(std::size(pieces)))];
        // bounded() leaves out its upper limit, hence the + 1: the cut may keep the whole datagram
        // or nothing. Cuts below 16 bytes give datagrams that are no answers.
        bytes = bytes.left(int(random.bounded(int(bytes.size()) + 1)));
        const Exact datagram(bytes);
        // Shown as hex because a zero byte would end the text of the message early.
        const QByteArray hex = bytes.toHex();
        QByteArray expected[6];
        for (int k = 0; k < 6; ++k) {
            expected[k] = ReferenceInfoValue(bytes, sixKeys[k]);
            ASSERT_EQ(GetInfoValue(datagram.data.get(), datagram.length, sixKeys[k].constData()), expected[k])
                << sixKeys[k].constData() << " in " << hex.constData();
        }
        for (const QByteArray& key : otherKeys)
            ASSERT_EQ(GetInfoValue(datagram.data.get(), datagram.length, key.constData()),
                      ReferenceInfoValue(bytes, key))
                << '"' << key.constData() << "\" in " << hex.constData();

        ServerReport report;
        const bool answer = ReadServerReport(datagram.data.get(), datagram.length, "h", QUERY_PORT, &report);
        ASSERT_EQ(answer, bytes.size() >= 16 && bytes.mid(4, 12) == "infoResponse") << hex.constData();
        if (!answer)
            continue;
        // The game type is still the received text here, since NameGameTypeAndHost has not run on
        // this report.
        ASSERT_EQ(report.gameType, expected[0]) << hex.constData();
        ASSERT_EQ(report.mapName, expected[1]) << hex.constData();
        ASSERT_EQ(report.serverName, expected[2]) << hex.constData();
        ASSERT_EQ(report.maxClients, expected[3]) << hex.constData();
        ASSERT_EQ(report.clients, expected[4]) << hex.constData();
        ASSERT_EQ(report.protocol, expected[5]) << hex.constData();
    }
}

} // namespace
