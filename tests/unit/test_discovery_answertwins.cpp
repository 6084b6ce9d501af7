// Which IPv6 answers are servers of their own (CAnswerTwins): a table of
// answers as they come, over either family, and the servers given out.

#include "discovery/AnswerTwins.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ServerReport Answer(const QByteArray& address, UINT port, const QByteArray& name)
{
    ServerReport report;
    report.address = address;
    report.port = port;
    report.serverName = name;
    return report;
}

// One step: an answer at a time (ms), or the time moving on to it.
struct Step {
    enum Kind { Ipv4, Ipv6, Query, Time } kind;
    qint64 at;
    UINT port = 27960;
    QByteArray text = {};        // the info text
    QByteArray address = "fd00::5";
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    // The IPv6 servers given out, "address port name", in order.
    std::vector<QByteArray> given;
};

TEST(AnswerTwins, AnIpv6AnswerIsAServerOfItsOwnOnlyWithoutAnIpv4TwinOfTheSameQuery)
{
    const qint64 hold = CAnswerTwins::HOLD_MS;
    const Case cases[] = {
        {"the twin after its IPv4 answer goes no further",
         {{Step::Ipv4, 0, 27960, "\\hostname\\Twin"}, {Step::Ipv6, 1, 27960, "\\hostname\\Twin"},
          {Step::Time, 1 + hold}},
         {}},
        {"the twin before its IPv4 answer is held, then dropped",
         {{Step::Ipv6, 0, 27960, "\\hostname\\Twin"}, {Step::Ipv4, hold - 1, 27960, "\\hostname\\Twin"},
          {Step::Time, 10 * hold}},
         {}},
        {"an IPv6 server alone is given out once its hold is over, not before",
         {{Step::Ipv6, 0, 27960, "\\hostname\\Six"}, {Step::Time, hold - 1}},
         {}},
        {"... and at the end of its hold",
         {{Step::Ipv6, 0, 27960, "\\hostname\\Six"}, {Step::Time, hold}},
         {"fd00::5 27960 Six"}},
        {"an IPv4 answer later than the hold comes too late",
         {{Step::Ipv6, 0, 27960, "\\hostname\\Twin"}, {Step::Time, hold},
          {Step::Ipv4, hold + 1, 27960, "\\hostname\\Twin"}},
         {"fd00::5 27960 Twin"}},
        {"the same text from another port is no twin",
         {{Step::Ipv4, 0, 27960, "\\hostname\\Twin"}, {Step::Ipv6, 1, 27961, "\\hostname\\Twin"},
          {Step::Time, 1 + hold}},
         {"fd00::5 27961 Twin"}},
        {"another text from the same port is no twin, a byte is enough",
         {{Step::Ipv4, 0, 27960, "\\hostname\\Twin"}, {Step::Ipv6, 1, 27960, "\\hostname\\Twin "},
          {Step::Time, 1 + hold}},
         {"fd00::5 27960 Twin "}},
        {"an IPv4 answer of the last query makes no twin",
         {{Step::Ipv4, 0, 27960, "\\hostname\\Twin"}, {Step::Query, 5000},
          {Step::Ipv6, 5001, 27960, "\\hostname\\Twin"}, {Step::Time, 5001 + hold}},
         {"fd00::5 27960 Twin"}},
        {"two twins with the same settings: both IPv6 answers belong to IPv4 rows",
         {{Step::Ipv4, 0, 27960, "\\hostname\\Twin"}, {Step::Ipv4, 0, 27960, "\\hostname\\Twin"},
          {Step::Ipv6, 1, 27960, "\\hostname\\Twin", "fd00::11"},
          {Step::Ipv6, 1, 27960, "\\hostname\\Twin", "fd00::12"}, {Step::Time, 1 + hold}},
         {}},
        {"a second answer of a held server takes its place: one server given out",
         {{Step::Ipv6, 0, 27960, "\\hostname\\Six"}, {Step::Ipv6, 10, 27960, "\\hostname\\Six 2"},
          {Step::Time, hold}},
         {"fd00::5 27960 Six 2"}},
        {"servers given out in the order they came",
         {{Step::Ipv6, 0, 27961, "\\hostname\\B", "fd00::6"}, {Step::Ipv6, 0, 27960, "\\hostname\\A"},
          {Step::Time, hold}},
         {"fd00::6 27961 B", "fd00::5 27960 A"}},
    };
    for (const Case& c : cases) {
        CAnswerTwins twins;
        twins.NewQuery(true);
        std::vector<QByteArray> given;
        const auto take = [&](qint64 at) {
            for (const ServerReport& r : twins.TakeDue(at))
                given.push_back(r.address + ' ' + QByteArray::number(r.port) + ' ' + r.serverName);
        };
        for (const Step& step : c.steps) {
            take(step.at);
            switch (step.kind) {
            case Step::Ipv4: twins.OnIpv4Answer(step.port, step.text); break;
            case Step::Ipv6:
                twins.OnIpv6Answer(Answer(step.address, step.port, step.text.mid(10)), step.text, step.at);
                break;
            case Step::Query: twins.NewQuery(true); break;
            case Step::Time: break;
            }
        }
        EXPECT_EQ(given, c.given) << c.what;
    }
}

TEST(AnswerTwins, TheNextDueTimeAndTakingAllForAScanThatEnds)
{
    CAnswerTwins twins;
    twins.NewQuery(true);
    EXPECT_EQ(twins.NextDueMs(), -1);
    EXPECT_FALSE(twins.OnIpv6Answer(Answer("fd00::5", 27960, "A"), "\\hostname\\A", 100));
    EXPECT_FALSE(twins.OnIpv6Answer(Answer("fd00::6", 27960, "B"), "\\hostname\\B", 40));
    EXPECT_EQ(twins.NextDueMs(), 40 + CAnswerTwins::HOLD_MS);
    EXPECT_EQ(twins.HeldCount(), 2);
    const std::vector<ServerReport> all = twins.TakeAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].serverName, "A");
    EXPECT_EQ(twins.HeldCount(), 0);
    EXPECT_EQ(twins.NextDueMs(), -1);
    twins.OnIpv4Answer(27960, "\\hostname\\C");
    EXPECT_TRUE(twins.OnIpv6Answer(Answer("fd00::7", 27960, "C"), "\\hostname\\C", 0))
        << "a twin of an IPv4 answer already in";
}

// A flood of distinct IPv4 answers keeps no more than MOST_KEPT of them: the
// IPv6 twins of those beyond are servers of their own.
// A query that went out over IPv4 alone keeps nothing of its answers: an
// IPv6 answer that comes all the same (a late one) is a server of its own.
TEST(AnswerTwins, AQueryOverIpv4AloneKeepsNothing)
{
    CAnswerTwins twins;
    twins.NewQuery(false);
    twins.OnIpv4Answer(27960, "\\hostname\\Twin");
    EXPECT_FALSE(twins.OnIpv6Answer(Answer("fd00::5", 27960, "Twin"), "\\hostname\\Twin", 0));
    // A held one still meets its twin.
    twins.OnIpv4Answer(27960, "\\hostname\\Twin");
    EXPECT_EQ(twins.HeldCount(), 0);
}

TEST(AnswerTwins, AFloodOfIpv4AnswersKeepsABoundedTable)
{
    CAnswerTwins twins;
    twins.NewQuery(true);
    for (int i = 0; i < CAnswerTwins::MOST_KEPT + 10; ++i)
        twins.OnIpv4Answer(27960, "\\hostname\\" + QByteArray::number(i));
    EXPECT_TRUE(twins.OnIpv6Answer(Answer("fd00::5", 27960, "0"), "\\hostname\\0", 0));
    EXPECT_FALSE(twins.OnIpv6Answer(Answer("fd00::5", 27960, "x"),
                                    "\\hostname\\" + QByteArray::number(CAnswerTwins::MOST_KEPT + 5), 0));
}

} // namespace
