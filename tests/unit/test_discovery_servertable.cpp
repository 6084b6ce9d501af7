// The server table without a window: rows by address, the sweep, the rules
// that decide an announcement, one sound per refresh, host names per address.

#include "discovery/QueryProtocol.h"
#include "discovery/ServerTable.h"
#include "support/NotificationRuleCases.h"

#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Notification preferences as the table reads them: the values stored (a key
// not in the map is not stored), and every read in order.
struct Rules {
    // A key missing here is answered with its own default, so a test stores just the rules it
    // wants to differ.
    QMap<QByteArray, int> stored;
    // The order is kept because some tests check which rules were asked and in what sequence.
    QStringList reads;

    // The function returned keeps a pointer to this object, so the Rules must outlive the table
    // that reads through it. The tests declare them before the table, which destroys them after
    // it.
    ServerTable::ReadRule reader()
    {
        return [this](PreferenceKey key) {
            reads << QString::fromLatin1(key.name);
            return DWORD(stored.value(key.name, key.defaultValue));
        };
    }
};

// The defaults make a server that is neither full nor empty, so with default rules it is
// announced. The host label comes last here but second in ServerReport, so the arguments are put
// into another order below.
ServerReport Report(const QByteArray& address, const QByteArray& serverName = "Arena",
                    const QByteArray& clients = "3", const QByteArray& maxClients = "16",
                    const QByteArray& gameType = "Free for All", const QByteArray& mapName = "oa_dm1",
                    const QByteArray& hostLabel = "")
{
    return ServerReport{address, hostLabel, gameType, clients, maxClients, mapName, serverName};
}

// A report from the server at the address and port, with a host label.
ServerReport ReportFrom(const QByteArray& address, UINT port, const QByteArray& hostLabel = "")
{
    // The port goes into the server name, so an announcement shows which of several servers on one
    // address it is about.
    ServerReport report = Report(address, "Arena " + QByteArray::number(port));
    report.port = port;
    report.hostLabel = hostLabel;
    return report;
}

// The rows' labels from the top.
QList<QByteArray> Addresses(const ServerTable& table)
{
    QList<QByteArray> all;
    for (int i = 0; i < table.GetCount(); ++i)
        all << table.Row(i).ConnectAddress();
    return all;
}

// The row of the label, searched from the top; -1 when none.
int RowOf(const ServerTable& table, const QByteArray& label)
{
    return int(Addresses(table).indexOf(label));
}

class AnnouncementRules : public ::testing::TestWithParam<NotificationRuleCase> {};

TEST_P(AnnouncementRules, DecideThePopupAndTheSoundOfANewServer)
{
    const NotificationRuleCase& c = GetParam();
    Rules rules;
    const std::pair<const char*, int> stored[] = {
        {"Full", c.full}, {"Empty", c.empty}, {"Tooltip", c.tooltip}, {"Sounds", c.sounds}};
    // A negative value in the case table means that the preference is not stored, and the reader
    // then falls back to the default of its key. A stored 0 is a different case: the rule is
    // switched off.
    for (const auto& [key, value] : stored)
        if (value >= 0)
            rules.stored.insert(key, value);
    ServerTable table(rules.reader());
    const ServerChange change =
        table.OnServerReport(Report("192.168.1.20", "Foxhole", c.clients, c.maxClients,
                                    "Capture the Flag", "yard7"));
    // The rules decide about popup and sound alone. A server that is held back is still listed.
    EXPECT_TRUE(change.inserted) << "the row is inserted in every case";
    EXPECT_EQ(change.row, 0);
    EXPECT_EQ(table.GetCount(), 1);
    EXPECT_EQ(change.popup.has_value(), c.popup);
    // An empty optional must not be read, so the text is compared just where a popup is expected.
    if (c.popup) {
        EXPECT_EQ(*change.popup, "Foxhole started a Capture the Flag server on the yard7 map");
    }
    EXPECT_EQ(change.sound, c.sound);
}

INSTANTIATE_TEST_SUITE_P(Table, AnnouncementRules, ::testing::ValuesIn(NOTIFICATION_RULE_CASES),
                         CaseName());

TEST(ServerTable, KnownAddressKeepsItsPlaceAndDecidesNothing)
{
    Rules rules;
    ServerTable table(rules.reader());
    table.OnServerReport(Report("10.0.0.1", "Old", "1", "8", "Free for All", "oa_dm1"));
    table.OnServerReport(Report("10.0.0.9", "Other"));
    // Clears the marks of both rows, so that a mark seen at the end can come from the new report
    // alone.
    table.Sweep();
    // The two insertions have read rules; the list is emptied so that it shows what the known
    // server causes.
    rules.reads.clear();
    const ServerChange change =
        table.OnServerReport(Report("10.0.0.1", "New", "2", "12", "Team Deathmatch", "oa_dm4"));
    EXPECT_FALSE(change.inserted);
    EXPECT_FALSE(change.firstRow);
    EXPECT_FALSE(change.popup);
    EXPECT_FALSE(change.sound);
    EXPECT_EQ(change.row, 1) << "the row keeps its place";
    EXPECT_TRUE(rules.reads.isEmpty()) << "no rule is read for a known server";
    ASSERT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.9", "10.0.0.1"}));
    EXPECT_TRUE(table.Answered(1));
    EXPECT_FALSE(table.Answered(0));
}

TEST(ServerTable, OnlyTheFirstRowOfAnEmptyTableTurnsTheTrayToServers)
{
    Rules rules;
    ServerTable table(rules.reader());
    EXPECT_TRUE(table.OnServerReport(Report("10.0.0.1")).firstRow);
    EXPECT_FALSE(table.OnServerReport(Report("10.0.0.2")).firstRow) << "a second new server";
    EXPECT_FALSE(table.OnServerReport(Report("10.0.0.1")).firstRow) << "a known one";
    // The first sweep finds both rows answered and just clears their marks. The second finds no
    // new answer and removes them, which leaves the table empty.
    EXPECT_FALSE(table.Sweep().empty);
    EXPECT_TRUE(table.Sweep().empty) << "both fell silent";
    EXPECT_TRUE(table.Sweep().empty) << "every sweep of an empty table says so";
    // An emptied table counts as empty again, so the turn to servers happens once for each time it
    // fills.
    EXPECT_TRUE(table.OnServerReport(Report("10.0.0.3")).firstRow);
}

TEST(ServerTable, EachRowSpeaksTheProtocolOfItsLatestAnswer)
{
    ServerTable table;
    auto report = [](const QByteArray& address, UINT port, const QByteArray& protocol) {
        ServerReport r = ReportFrom(address, port);
        r.protocol = protocol;
        return r;
    };
    table.OnServerReport(report("10.0.0.1", QUERY_PORT, "71"));
    table.OnServerReport(report("10.0.0.1", 27961, "68"));
    table.OnServerReport(report("10.0.0.2", QUERY_PORT, ""));
    // A new row goes to the top, so the rows stand in the reverse order of the reports above.
    ASSERT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.2", "10.0.0.1:27961", "10.0.0.1"}));
    EXPECT_EQ(table.Row(0).Protocol(), 0) << "an answer without one";
    EXPECT_EQ(table.Row(1).Protocol(), 68);
    EXPECT_EQ(table.Row(2).Protocol(), 71);
    // The server at an address and port was replaced by one of another game.
    table.OnServerReport(report("10.0.0.1", QUERY_PORT, "68"));
    // The number is read past a leading space, and a row that had no protocol gains one.
    table.OnServerReport(report("10.0.0.2", QUERY_PORT, " 71"));
    EXPECT_EQ(table.Row(2).Protocol(), 68);
    EXPECT_EQ(table.Row(0).Protocol(), 71);
    EXPECT_EQ(table.Row(1).Protocol(), 68);
}

// Each text of a row is its latest report's, whatever the lengths of the
// texts before (longer, shorter, empty, a whole datagram's worth), and the
// name found for its address stays through them all; a neighbour's texts
// are left alone.
TEST(ServerTable, RowShowsEveryTextOfItsLatestReportAndKeepsItsName)
{
    ServerTable table;
    const ServerReport neighbour = Report("10.0.0.9", "Neighbour");
    table.OnServerReport(ReportFrom("10.0.0.1", 27961, "n/a"));
    // The neighbour is reported second and so stands at row 0; the server under test is row 1
    // throughout.
    table.OnServerReport(neighbour);
    table.SetHostName("10.0.0.1", "first.lan");
    // Far longer than any other text here, so that a row has to grow for it and later shrink
    // again.
    const QByteArray huge(16000, 'x');
    struct Step {
        const char* what;
        ServerReport report;
        QByteArray name;  // a new name before the report; empty: none
    };
    const auto report = [](const QByteArray& serverName, const QByteArray& clients, const QByteArray& mapName,
                           const QByteArray& protocol, int pingMs) {
        ServerReport r = Report("10.0.0.1", serverName, clients, "16", "Team Deathmatch", mapName, "n/a");
        r.port = 27961;
        r.protocol = protocol;
        r.pingMs = pingMs;
        return r;
    };
    // The order matters: a step starts from the lengths the step before it left behind. Going from
    // 16000 bytes back to a short text, and from short to empty, shows that no rest of the longer
    // text remains.
    const Step steps[] = {
        {"the same texts, another ping", report("Arena 27961", "3", "oa_dm1", "", 12), {}},
        {"one text a byte longer", report("Arena 27961", "10", "oa_dm1", "71", 12), {}},
        {"one far longer", report(huge, "10", "oa_dm1", "71", 9), {}},
        {"back to short", report("Arena", "1", "q3dm17", "68", 9), {}},
        {"some empty", report("", "", "", "", -1), {}},
        {"a longer name first", report("Arena", "2", "oa_dm1", "71", 3), "a-much-longer-name.lan"},
        {"a shorter name first", report(huge, "2", huge, "71", 3), "s.lan"},
        {"after the longest, a short one again", report("A", "2", "m", "71", 3), {}},
    };
    QByteArray name = "first.lan";
    for (const Step& step : steps) {
        if (!step.name.isEmpty()) {
            // The name is set while the row still holds the texts of the step before, so both a
            // longer and a shorter name have to leave these intact until the report comes.
            table.SetHostName("10.0.0.1", step.name);
            name = step.name;
        }
        table.OnServerReport(step.report);
        // The port is the same in each step, so the count stays at 2 and row 1 remains the one to
        // look at.
        ASSERT_EQ(table.GetCount(), 2) << step.what;
        const ServerReport shown = table.Row(1).Report();
        EXPECT_EQ(shown.address, step.report.address) << step.what;
        EXPECT_EQ(shown.port, step.report.port) << step.what;
        // The report keeps its own label "n/a" although the host column shows the name: the name
        // covers the label and does not overwrite it.
        EXPECT_EQ(shown.hostLabel, step.report.hostLabel) << step.what;
        EXPECT_EQ(shown.gameType, step.report.gameType) << step.what;
        EXPECT_EQ(shown.clients, step.report.clients) << step.what;
        EXPECT_EQ(shown.maxClients, step.report.maxClients) << step.what;
        EXPECT_EQ(shown.mapName, step.report.mapName) << step.what;
        EXPECT_EQ(shown.serverName, step.report.serverName) << step.what;
        EXPECT_EQ(shown.protocol, step.report.protocol) << step.what;
        EXPECT_EQ(shown.pingMs, step.report.pingMs) << step.what;
        // The number has to follow the text. A number left from an earlier report would show up
        // after the step with an empty protocol.
        EXPECT_EQ(table.Row(1).Protocol(), InfoNumber(step.report.protocol)) << step.what;
        EXPECT_EQ(table.HostName(1), name) << step.what;
        EXPECT_EQ(table.HostColumn(1), name) << step.what;
        EXPECT_EQ(ServerTable::PlayersText(table.Row(1)), ServerTable::PlayersText(step.report)) << step.what;
        // The neighbour is checked after each change to row 1, since a text written at the wrong
        // place could reach the row beside it.
        const ServerReport left = table.Row(0).Report();
        EXPECT_EQ(left.serverName, neighbour.serverName) << step.what;
        EXPECT_EQ(left.mapName, neighbour.mapName) << step.what;
        EXPECT_EQ(table.HostColumn(0), "") << step.what;
    }
}

TEST(ServerTable, PlayersTextJoinsTheCountsAsReceived)
{
    // The texts are joined without being read as numbers: a leading zero, a space or "1e3" comes
    // through unchanged, and two empty counts leave the bare slash.
    EXPECT_EQ(ServerTable::PlayersText(Report("10.0.0.1", "x", "3", "16")), "3/16");
    EXPECT_EQ(ServerTable::PlayersText(Report("10.0.0.1", "x", "", "")), "/");
    EXPECT_EQ(ServerTable::PlayersText(Report("10.0.0.1", "x", " 07", "1e3")), " 07/1e3");
}

TEST(ServerTable, NewRowsStandNewestFirstAndAreFoundByTheirWholeAddress)
{
    ServerTable table;
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.10"})
        table.OnServerReport(Report(address));
    EXPECT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.10", "10.0.0.2", "10.0.0.1"}));
    EXPECT_EQ(RowOf(table, "10.0.0.10"), 0);
    EXPECT_EQ(RowOf(table, "10.0.0.1"), 2);
    EXPECT_EQ(RowOf(table, "10.0.0.3"), -1);
    EXPECT_EQ(RowOf(table, "10.0.0."), -1) << "the whole text, exactly";
    EXPECT_EQ(RowOf(table, ""), -1);
}

TEST(ServerTable, SweepRemovesNeighbouringStaleRowsAndKeepsTheOthersInPlace)
{
    ServerTable table;
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"})
        table.OnServerReport(Report(address));
    ServerSweep sweep = table.Sweep();
    EXPECT_TRUE(sweep.removed.empty()) << "every row answered since the last sweep";
    ASSERT_EQ(table.GetCount(), 5);
    // A sweep clears the mark of the rows it keeps. They have to answer again before the next one.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(table.Answered(i));
    // .4 and .3, neighbours at rows 1 and 2, miss the interval.
    for (const char* address : {"10.0.0.5", "10.0.0.2", "10.0.0.1"})
        table.OnServerReport(Report(address, "again"));
    sweep = table.Sweep();
    // The numbers are those from before the removal, in ascending order: {1, 2} and not {1, 1}.
    // Whoever removes lines from a view one at a time by this list has to start at its end, as a
    // removal moves the lines below it up.
    EXPECT_EQ(sweep.removed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(sweep.empty);
    EXPECT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.5", "10.0.0.2", "10.0.0.1"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(table.Answered(i));
    // Every remaining row is found where it now stands.
    EXPECT_EQ(RowOf(table, "10.0.0.1"), 2);
    EXPECT_EQ(RowOf(table, "10.0.0.4"), -1);
    EXPECT_EQ(table.OnServerReport(Report("10.0.0.1", "moved up")).row, 2);
    EXPECT_TRUE(table.Answered(2));
}

TEST(ServerTable, ServerThatFallsSilentIsGoneAfterTheSecondSweep)
{
    ServerTable table;
    table.OnServerReport(Report("10.0.0.7"));
    table.OnServerReport(Report("10.0.0.8"));
    for (int interval = 0; interval < 4; ++interval) {
        table.Sweep();
        table.OnServerReport(Report("10.0.0.8"));  // answers every interval
    }
    ASSERT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.8"}));
    EXPECT_TRUE(table.Sweep().removed.empty()) << "first sweep after its last answer: kept";
    EXPECT_FALSE(table.Answered(0));
    EXPECT_EQ(table.Sweep().removed, std::vector<int>{0});
    EXPECT_TRUE(table.IsEmpty());
}

TEST(ServerTable, ServerComingBackAfterTheSweepIsNewAgainAtTheTop)
{
    Rules rules;
    ServerTable table(rules.reader());
    table.OnServerReport(Report("10.0.0.1", "Back"));
    table.OnServerReport(Report("10.0.0.2"));
    table.Sweep();
    table.OnServerReport(Report("10.0.0.2"));
    table.Sweep();  // .1 gone
    const ServerChange change = table.OnServerReport(Report("10.0.0.1", "Back"));
    EXPECT_TRUE(change.inserted);
    // The server is announced like one seen for the first time; nothing about the removed row is
    // remembered. The sound is possible because the sweep began a new refresh.
    EXPECT_TRUE(change.popup);
    EXPECT_TRUE(change.sound);
    EXPECT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.1", "10.0.0.2"}));
}

TEST(ServerTable, BurstOfNewServersInOneRefreshHasAPopupEachAndOneSound)
{
    Rules rules;
    ServerTable table(rules.reader());
    int sounds = 0, popups = 0;
    QByteArray lastPopup;
    for (int i = 1; i <= 500; ++i) {
        const ServerChange change = table.OnServerReport(
            Report("10.1." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250),
                   "Server " + QByteArray::number(i)));
        // The bool adds 1 for each server that sounds, so a second sound within the refresh would
        // show up in the sum.
        sounds += change.sound;
        if (change.popup) {
            ++popups;
            lastPopup = *change.popup;
        }
    }
    EXPECT_EQ(table.GetCount(), 500);
    EXPECT_EQ(sounds, 1) << "one sound for the refresh";
    EXPECT_EQ(popups, 500) << "the window on screen shows the newest";
    EXPECT_EQ(lastPopup, "Server 500 started a Free for All server on the oa_dm1 map");
    // The decision about the sound is taken at the first server and kept for the refresh, so the
    // preference is not read again for the other 499.
    EXPECT_EQ(rules.reads.count("Sounds"), 1) << "\"Sounds\" is read once for the burst";

    // The next refresh's first new server has its own sound, the second none.
    table.Sweep();
    EXPECT_TRUE(table.OnServerReport(Report("10.0.2.1", "Later")).sound);
    EXPECT_FALSE(table.OnServerReport(Report("10.0.2.2", "Later still")).sound);
}

TEST(ServerTable, ServerHeldBackByTheRulesLeavesTheSoundToTheNextOneOfTheRefresh)
{
    Rules rules;
    // With this rule at 0 a server whose clients reach its maximum is not announced. The first
    // report below is 8 of 8, the second 7 of 8.
    rules.stored.insert("Full", 0);
    ServerTable table(rules.reader());
    const ServerChange full = table.OnServerReport(Report("10.0.3.1", "Full one", "8", "8"));
    // A server that is held back does not use up the one sound, otherwise the server after it
    // would appear in silence.
    EXPECT_FALSE(full.sound);
    EXPECT_FALSE(full.popup);
    const ServerChange room = table.OnServerReport(Report("10.0.3.2", "Room left", "7", "8"));
    EXPECT_TRUE(room.sound);
    EXPECT_EQ(room.popup, "Room left started a Free for All server on the oa_dm1 map");
}

TEST(ServerTable, TheAnnouncementNamesTheServerWithoutItsColourCodes)
{
    Rules rules;
    ServerTable table(rules.reader());
    const ServerChange change = table.OnServerReport(Report("10.0.3.3", "^1Red ^^7Base^"));
    // The carets that start no code stay, as in the scan's plain names: ^1 and ^7 go, the one
    // before ^7 and the one at the end remain.
    EXPECT_EQ(change.popup, "Red ^Base^ started a Free for All server on the oa_dm1 map");
}

TEST(ServerTable, SoundsFoundOffIsReadAgainOnlyAfterTheRulesChangeOrTheNextSweep)
{
    Rules rules;
    rules.stored.insert("Sounds", 0);
    ServerTable table(rules.reader());
    EXPECT_FALSE(table.OnServerReport(Report("10.0.4.1")).sound);
    // The stored value changes here, but the table is not told and keeps to what it read for the
    // server before.
    rules.stored.insert("Sounds", 1);
    EXPECT_FALSE(table.OnServerReport(Report("10.0.4.2")).sound) << "decided for this refresh";
    // Drops the decision of this refresh, so the preference is read again at the next new server,
    // which now finds 1.
    table.OnRulesChanged();
    EXPECT_TRUE(table.OnServerReport(Report("10.0.4.3")).sound);
    EXPECT_FALSE(table.OnServerReport(Report("10.0.4.4")).sound);
    table.OnRulesChanged();
    table.OnRulesChanged();
    EXPECT_TRUE(table.OnServerReport(Report("10.0.4.5")).sound)
        << "after a visit to the preferences the next new server may sound";
}

TEST(ServerTable, RulesAreReadInTheirOrderAndFullAndEmptyOnlyWhereTheyCouldHoldBack)
{
    struct Case {
        const char* clients;
        const char* maxClients;
        QStringList reads;
    };
    // "Full" is asked when clients and maximum are equal, "Empty" when there are 0 clients, so 0
    // of 0 asks both. For 3 of 16 neither could hold the server back and neither is read. A change
    // of the order of the questions in the table shows up here.
    const Case cases[] = {
        {"3", "16", {"Tooltip", "Sounds"}},
        {"8", "8", {"Full", "Tooltip", "Sounds"}},
        {"0", "8", {"Empty", "Tooltip", "Sounds"}},
        {"0", "0", {"Full", "Empty", "Tooltip", "Sounds"}},
    };
    int next = 0;
    for (const Case& c : cases) {
        // New rules and a new table for each case: a table used before would have its answer about
        // "Sounds" already and would not read it again.
        Rules rules;
        ServerTable table(rules.reader());
        table.OnServerReport(Report("10.0.5." + QByteArray::number(++next), "x", c.clients, c.maxClients));
        EXPECT_EQ(rules.reads, c.reads) << c.clients << " of " << c.maxClients;
    }
}

TEST(ServerTable, WithoutRulesNothingIsReadAndNothingAnnounced)
{
    // Built without a function to read preferences, so the table must check for one before asking.
    // The rows work the same without it.
    ServerTable table;
    const ServerChange change = table.OnServerReport(Report("10.0.0.1"));
    EXPECT_TRUE(change.inserted);
    EXPECT_TRUE(change.firstRow);
    EXPECT_FALSE(change.popup);
    EXPECT_FALSE(change.sound);
}

// "Resolve" switched on, then off, while servers keep answering: a row
// without a name shows the latest label, as a new row would; a name found
// stays.
TEST(ServerTable, RowWithoutANameTakesTheLabelOfTheLatestReport)
{
    ServerTable table;
    table.OnServerReport(Report("10.0.0.1", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    table.OnServerReport(Report("10.0.0.2", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    // Stands at row 0, above the row that never gets a name. The two rows receive the same labels
    // from here on, and just the unnamed one shows them.
    table.SetHostName("10.0.0.2", "named.lan");

    ServerChange change = table.OnServerReport(Report("10.0.0.1"));
    // The game's texts are the same as before, so the change reported comes from the host column
    // alone: "n/a" has become empty.
    EXPECT_TRUE(change.texts);
    EXPECT_EQ(table.HostColumn(1), "") << "names are looked up now";
    change = table.OnServerReport(Report("10.0.0.1"));
    EXPECT_FALSE(change.texts) << "the same label again";
    change = table.OnServerReport(Report("10.0.0.2"));
    // The label changed for this server too, but the name covers it. Nothing that is shown has
    // changed, so nothing is reported as changed.
    EXPECT_FALSE(change.texts);
    EXPECT_EQ(table.HostColumn(0), "named.lan");

    // The way back: the empty label becomes "n/a" again, which is a visible change for the row
    // without a name.
    change = table.OnServerReport(Report("10.0.0.1", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    EXPECT_TRUE(change.texts);
    EXPECT_EQ(table.HostColumn(1), "n/a") << "names are no longer looked up";
    change = table.OnServerReport(Report("10.0.0.2", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    EXPECT_FALSE(change.texts);
    EXPECT_EQ(table.HostColumn(0), "named.lan") << "a name found stays";
}

TEST(ServerTable, HostNamesBelongToTheAddressesRowAndOutliveItsReports)
{
    ServerTable table;
    table.OnServerReport(Report("10.0.0.1"));
    table.OnServerReport(Report("10.0.0.2", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    EXPECT_EQ(table.HostColumn(1), "") << "an empty label while names are looked up";
    EXPECT_EQ(table.HostColumn(0), "n/a") << "the label while they are not";
    EXPECT_FALSE(table.KnowsHostName("10.0.0.1"));
    EXPECT_FALSE(table.KnowsHostName("10.0.0.2")) << "n/a is no name";
    EXPECT_FALSE(table.KnowsHostName("10.0.0.3")) << "an address without a row";

    EXPECT_EQ(table.SetHostName("10.0.0.1", "alpha.lan"), std::vector<int>{1});
    EXPECT_EQ(table.SetHostName("10.0.0.2", "beta.lan"), std::vector<int>{0});
    // A name for an address without a row is dropped. It would otherwise still be there when a
    // server appears at that address later.
    EXPECT_EQ(table.SetHostName("10.0.0.3", "gamma.lan"), std::vector<int>{}) << "no row, nothing kept";
    EXPECT_TRUE(table.KnowsHostName("10.0.0.1"));
    EXPECT_TRUE(table.KnowsHostName("10.0.0.2"));
    EXPECT_FALSE(table.KnowsHostName("10.0.0.3"));
    EXPECT_EQ(table.HostColumn(0), "beta.lan");

    table.OnServerReport(Report("10.0.0.1", "again", "3", "16", "Free for All", "oa_dm1", "n/a"));
    EXPECT_EQ(table.HostColumn(1), "alpha.lan") << "later reports leave the name alone";

    table.Sweep();
    table.OnServerReport(Report("10.0.0.2"));
    table.Sweep();  // .1 gone, and its name with it
    EXPECT_FALSE(table.KnowsHostName("10.0.0.1"));
    table.OnServerReport(Report("10.0.0.1"));
    EXPECT_FALSE(table.KnowsHostName("10.0.0.1")) << "a new row needs a new lookup";
    // The name of the other address is untouched by the removal beside it.
    EXPECT_TRUE(table.KnowsHostName("10.0.0.2"));
}

// A flood of answers from made-up addresses fills the table no further than
// its size: past it a new server gets no row and no announcement, the known
// ones keep answering into their rows, and once a sweep has made room new
// servers come in again.
TEST(ServerTable, AFullTableTakesNoNewServerUntilASweepMakesRoom)
{
    Rules rules;
    ServerTable table(rules.reader());
    const auto address = [](int i) {
        return "10.9." + QByteArray::number(i >> 8) + "." + QByteArray::number(i & 255);
    };
    // Stops at the first server that gets no row; the rest of the test relies on a table that is
    // exactly full.
    for (int i = 0; i < SERVER_TABLE_SIZE; ++i)
        ASSERT_TRUE(table.OnServerReport(Report(address(i))).inserted);
    table.Sweep();  // a new refresh: its first new server would sound
    struct Case {
        const char* what;
        ServerReport report;
        // New rows go on top, so after filling, address(i) stands at SERVER_TABLE_SIZE - 1 - i.
        // The two servers that are refused have row -1, and a caller must check for that before
        // using the row.
        int row;  // -1: none
    };
    // Another port of a known address is a new server and would need a row of its own, so it is
    // refused like an unknown address. The known server needs no room and is updated.
    const Case cases[] = {
        {"a new server", Report("10.10.0.1", "Late"), -1},
        {"another port of a known address", ReportFrom(address(5), 27961), -1},
        {"a known server", Report(address(7), "Renamed"), SERVER_TABLE_SIZE - 1 - 7},
    };
    for (const Case& c : cases) {
        const ServerChange change = table.OnServerReport(c.report);
        EXPECT_EQ(change.row, c.row) << c.what;
        EXPECT_FALSE(change.inserted) << c.what;
        EXPECT_FALSE(change.popup.has_value()) << c.what;
        EXPECT_FALSE(change.sound) << c.what;
        EXPECT_EQ(table.GetCount(), SERVER_TABLE_SIZE) << c.what;
    }
    EXPECT_EQ(RowOf(table, "10.10.0.1"), -1);
    EXPECT_TRUE(table.Answered(SERVER_TABLE_SIZE - 1 - 7)) << "the known server answered";

    // Ten answer until the next sweep (the renamed one among them), which
    // takes the others.
    for (int i = 0; i < 10; ++i)
        table.OnServerReport(Report(address(i)));
    EXPECT_EQ(table.Sweep().removed.size(), size_t(SERVER_TABLE_SIZE - 10));
    const ServerChange late = table.OnServerReport(Report("10.10.0.1", "Late"));
    EXPECT_TRUE(late.inserted);
    EXPECT_EQ(late.row, 0);
    EXPECT_TRUE(late.popup.has_value());
    // The servers refused while the table was full are not remembered as seen: once there is room,
    // the same one is inserted and announced like any new server.
    EXPECT_TRUE(late.sound);
    EXPECT_EQ(table.GetCount(), 11);
}

TEST(ConnectAddress, TheAddressAloneForTheGamesPortElseAddressColonPortIpv6InBrackets)
{
    struct Case {
        QByteArray address;
        UINT port;
        QByteArray label;
    };
    // 27960 is left out of the label because the game takes it when no port is given. IPv6
    // addresses have brackets even without a port, so that a colon after them can only start the
    // port.
    const Case cases[] = {
        {"10.0.0.5", 27960, "10.0.0.5"},
        {"10.0.0.5", 27961, "10.0.0.5:27961"},
        {"10.0.0.5", 27963, "10.0.0.5:27963"},
        {"10.0.0.5", 27964, "10.0.0.5:27964"},
        {"10.0.0.5", 1, "10.0.0.5:1"},
        {"10.0.0.5", 65535, "10.0.0.5:65535"},
        {"fd00::5", 27960, "[fd00::5]"},
        {"fd00::5", 27961, "[fd00::5]:27961"},
        {"fe80::22%eth0", 27960, "[fe80::22%eth0]"},
        {"fe80::22%eth0", 27963, "[fe80::22%eth0]:27963"},
    };
    for (const Case& c : cases) {
        const QByteArray label = ConnectAddress(c.address, c.port);
        EXPECT_EQ(label, c.label) << c.port;
        // The status query and the game read it back as it was made.
        QByteArray address;
        // Starts at 0, a value no case expects, so a label without a port passes only if reading
        // it fills in 27960.
        UINT port = 0;
        // A label must lead back to the address and port it was made from. For
        // [fe80::22%eth0]:27963 this means without brackets, but with the zone.
        ASSERT_TRUE(ReadConnectAddress(label, &address, &port)) << label.constData();
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(port, c.port);
    }
}

// IPv6 servers: rows labelled in brackets, and the name found for the
// address on each row of it, whichever port; an IPv4 row beside them keeps
// its own.
TEST(ServerTable, Ipv6RowsAreLabelledInBracketsAndNamedByTheirAddress)
{
    Rules rules;
    ServerTable table(rules.reader());
    // The first pair names its type, from which the element type of the list is deduced; the
    // braces after it have none of their own.
    for (const auto& [address, port] :
         {std::pair<QByteArray, UINT>{"fd00::21", 27961}, {"fd00::21", 27960},
          {"fe80::22%eth0", 27960}, {"10.0.0.5", 27960}})
        EXPECT_TRUE(table.OnServerReport(ReportFrom(address, port)).inserted) << address.constData();
    EXPECT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.5", "[fe80::22%eth0]", "[fd00::21]",
                                                   "[fd00::21]:27961"}));
    EXPECT_FALSE(table.KnowsHostName("fd00::21"));
    // The name is set by the bare address, without brackets or port, and reaches both ports: rows
    // 2 and 3. The link-local address is looked up with its zone.
    EXPECT_EQ(table.SetHostName("fd00::21", "six.lan"), (std::vector<int>{2, 3}));
    EXPECT_TRUE(table.KnowsHostName("fd00::21"));
    EXPECT_EQ(table.SetHostName("fe80::22%eth0", "link.lan"), std::vector<int>{1});
    EXPECT_FALSE(table.KnowsHostName("10.0.0.5"));
    EXPECT_EQ(RowOf(table, "[fd00::21]:27961"), 3);
}

// Several servers on one machine: one row each, named by address and port;
// a server on the game's own port keeps the address alone.
TEST(ServerTable, EachPortOfAnAddressIsARowOfItsOwn)
{
    Rules rules;
    ServerTable table(rules.reader());
    struct Case {
        QByteArray address;
        UINT port;
    };
    const Case servers[] = {
        {"10.0.0.5", 27960}, {"10.0.0.5", 27961}, {"10.0.0.6", 27963},
        {"10.0.0.5", 40000},  // answered from a port no query went to
    };
    for (const Case& c : servers) {
        const ServerChange change = table.OnServerReport(ReportFrom(c.address, c.port));
        EXPECT_TRUE(change.inserted) << c.port;
        // The name holds the port, so the text proves that the popup is about this server and not
        // about another on the same address.
        EXPECT_EQ(change.popup, "Arena " + QByteArray::number(c.port) +
                                    " started a Free for All server on the oa_dm1 map")
            << "every new server is announced";
    }
    EXPECT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.5:40000", "10.0.0.6:27963",
                                                   "10.0.0.5:27961", "10.0.0.5"}));
    EXPECT_EQ(RowOf(table, "10.0.0.5:27961"), 2);
    EXPECT_EQ(RowOf(table, "10.0.0.5:27960"), -1) << "the game's own port is the address alone";
    EXPECT_EQ(RowOf(table, "10.0.0.6"), -1);
    EXPECT_EQ(RowOf(table, "10.0.0.6:27963"), 1);

    // The same servers again: no new row, each its own.
    table.Sweep();
    for (const Case& c : servers) {
        // The server at 27961 is left out of the second round. The others on its address answer,
        // which must not count as an answer for it.
        if (c.port == 27961)
            continue;  // falls silent
        const ServerChange change = table.OnServerReport(ReportFrom(c.address, c.port));
        EXPECT_FALSE(change.inserted) << c.port;
        // The row returned has to carry the label of the server that answered, even though three
        // rows share one address at this point.
        EXPECT_EQ(Addresses(table)[change.row], ConnectAddress(c.address, c.port));
    }
    EXPECT_EQ(table.Sweep().removed, std::vector<int>{2}) << "only the silent port's row goes";
    EXPECT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.5:40000", "10.0.0.6:27963", "10.0.0.5"}));
}

// One lookup per address names every row of the address, those that come
// later too, for as long as the address has a row.
TEST(ServerTable, TheNameOfAnAddressIsShownOnEachOfItsRows)
{
    ServerTable table;
    table.OnServerReport(ReportFrom("10.0.0.5", 27960));
    table.OnServerReport(ReportFrom("10.0.0.6", 27960));
    table.OnServerReport(ReportFrom("10.0.0.5", 27961));
    ASSERT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.5:27961", "10.0.0.6", "10.0.0.5"}));
    EXPECT_FALSE(table.KnowsHostName("10.0.0.5"));

    EXPECT_EQ(table.SetHostName("10.0.0.5", "five.lan"), (std::vector<int>{0, 2}));
    EXPECT_TRUE(table.KnowsHostName("10.0.0.5"));
    EXPECT_FALSE(table.KnowsHostName("10.0.0.6"));
    EXPECT_FALSE(table.KnowsHostName("10.0.0.5:27961")) << "names belong to addresses";
    EXPECT_EQ(table.HostColumn(0), "five.lan");
    EXPECT_EQ(table.HostColumn(1), "");
    EXPECT_EQ(table.HostColumn(2), "five.lan");

    // A new row at an address with a name shows the name at once. Its own label "n/a" is covered,
    // so no second lookup is needed.
    const ServerChange later = table.OnServerReport(ReportFrom("10.0.0.5", 27963, "n/a"));
    EXPECT_TRUE(later.inserted);
    EXPECT_EQ(table.HostColumn(0), "five.lan") << "a new row of a named address";
    // The new row on top has moved the others down by one, hence {0, 1, 3} where it was {0, 2}. A
    // later name replaces the earlier one on all of them.
    EXPECT_EQ(table.SetHostName("10.0.0.5", "renamed.lan"), (std::vector<int>{0, 1, 3}));
    for (const int row : {0, 1, 3})
        EXPECT_EQ(table.HostColumn(row), "renamed.lan") << row;

    // The row on the game's port goes; the others keep the name.
    table.Sweep();
    table.OnServerReport(ReportFrom("10.0.0.5", 27961));
    table.OnServerReport(ReportFrom("10.0.0.5", 27963));
    table.OnServerReport(ReportFrom("10.0.0.6", 27960));
    table.Sweep();
    ASSERT_EQ(Addresses(table), (QList<QByteArray>{"10.0.0.5:27963", "10.0.0.5:27961", "10.0.0.6"}));
    EXPECT_TRUE(table.KnowsHostName("10.0.0.5"));
    EXPECT_EQ(table.SetHostName("10.0.0.5", "five.lan"), (std::vector<int>{0, 1}));

    // Once every row of the address is gone, so is its name.
    table.OnServerReport(ReportFrom("10.0.0.6", 27960));
    table.Sweep();
    ASSERT_EQ(Addresses(table), QList<QByteArray>{"10.0.0.6"});
    EXPECT_FALSE(table.KnowsHostName("10.0.0.5"));
    EXPECT_EQ(table.SetHostName("10.0.0.5", "five.lan"), std::vector<int>{}) << "nothing kept";
    table.OnServerReport(ReportFrom("10.0.0.5", 27961));
    EXPECT_EQ(table.HostColumn(0), "") << "a new row needs a new lookup";
}

// The table through any sequence of reports from several ports of a few
// addresses, names and sweeps, beside a plain model of it: rows in order by
// label, every one found where it stands, and each showing its address's
// name while the address has rows.
TEST(ServerTable, RowsOfSeveralPortsMatchAPlainModelThroughAnySequenceOfChanges)
{
    // A fixed seed makes the sequence repeat in each run, so the step number in a failure message
    // leads back to the same state.
    QRandomGenerator random(2718);
    ServerTable table;
    const QByteArray addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    const UINT ports[] = {27960, 27961, 27962, 27963, 5000};
    // The model keeps no index, just a list that is searched from the top. It is slow, but simple
    // enough to serve as the measure for the table.
    struct ModelRow {
        QByteArray label, address, hostLabel;
        bool answered;
    };
    QList<ModelRow> model;  // top first
    // Holds a name for as long as the address has at least one row, the same rule the table is
    // held to.
    QMap<QByteArray, QByteArray> names;
    QList<QByteArray> labels;
    // 3 addresses with 5 ports make 15 labels. They are few enough for servers to repeat often and
    // for rows of one address to stand apart.
    for (const QByteArray& address : addresses)
        for (const UINT port : ports)
            labels << ConnectAddress(address, port);
    for (int step = 0; step < 4000; ++step) {
        const QByteArray& address = addresses[random.bounded(3)];
        const UINT port = ports[random.bounded(5)];
        const QByteArray label = ConnectAddress(address, port);
        // Half of the steps are reports, a sixth set a name and a third sweep. With so many
        // sweeps, rows go and come back throughout the run.
        switch (random.bounded(6)) {
        case 0: case 1: case 2: {
            const QByteArray hostLabel = random.bounded(2) ? "n/a" : "";
            const ServerChange change = table.OnServerReport(ReportFrom(address, port, hostLabel));
            // Searched after the table was changed but before the model is, so the model still
            // shows whether the server was known.
            const auto known = std::find_if(model.begin(), model.end(),
                                            [&](const ModelRow& r) { return r.label == label; });
            // The report finds its server's row where it stands, or makes one at the top.
            ASSERT_EQ(change.inserted, known == model.end()) << "step " << step;
            ASSERT_EQ(change.row, known == model.end() ? 0 : int(known - model.begin())) << "step " << step;
            if (known == model.end()) {
                model.prepend({label, address, hostLabel, true});
            } else {
                known->answered = true;
                // A label that arrives while the address has a name can be passed over: the name
                // goes only together with the last row, so the older label in the model can't
                // become visible again.
                if (!names.contains(address))
                    known->hostLabel = hostLabel;
            }
            break;
        }
        case 3: {
            // The step number makes the name different each time, so a name left over from an
            // earlier call would be noticed.
            const QByteArray name = "name" + QByteArray::number(step);
            std::vector<int> expected;
            for (int i = 0; i < int(model.size()); ++i)
                if (model[i].address == address)
                    expected.push_back(i);
            ASSERT_EQ(table.SetHostName(address, name), expected) << "step " << step;
            // Without a row the name is dropped, as the table does it. Keeping it here would make
            // the model expect it on a row that comes later.
            if (!expected.empty())
                names[address] = name;
            break;
        }
        default: {
            std::vector<int> expected;
            QList<ModelRow> kept;
            for (int i = 0; i < int(model.size()); ++i) {
                if (!model[i].answered)
                    expected.push_back(i);
                else
                    kept << ModelRow{model[i].label, model[i].address, model[i].hostLabel, false};
            }
            model = kept;
            // Runs after the stale rows are gone from the model, because whether an address still
            // has a row depends on what was kept.
            for (const QByteArray& a : addresses)
                if (std::none_of(model.begin(), model.end(), [&](const ModelRow& r) { return r.address == a; }))
                    names.remove(a);
            ASSERT_EQ(table.Sweep().removed, expected) << "step " << step;
            break;
        }
        }
        ASSERT_EQ(table.GetCount(), int(model.size())) << "step " << step;
        // The whole table is compared after each step and not just the row that was touched, so
        // damage to another row shows at the step that caused it.
        for (int i = 0; i < int(model.size()); ++i) {
            ASSERT_EQ(table.Row(i).ConnectAddress(), model[i].label) << "step " << step;
            // The name of the address comes first, and the row's own label is the fallback where
            // there is none.
            ASSERT_EQ(table.HostColumn(i), names.value(model[i].address, model[i].hostLabel))
                << "step " << step << " row " << i;
        }
        // Includes labels that have no row at the moment; for these both sides must say -1.
        for (const QByteArray& probe : labels) {
            const auto at = std::find_if(model.begin(), model.end(),
                                         [&](const ModelRow& r) { return r.label == probe; });
            ASSERT_EQ(RowOf(table, probe), at == model.end() ? -1 : int(at - model.begin()))
                << "step " << step << " label " << probe.constData();
        }
        for (const QByteArray& a : addresses)
            ASSERT_EQ(table.KnowsHostName(a), names.contains(a)) << "step " << step;
    }
}

// A report finds its server's row as a search from the top would, through
// any sequence of reports, sweeps and names.
TEST(ServerTable, FindingMatchesASearchFromTheTopThroughAnySequenceOfChanges)
{
    QRandomGenerator random(4711);
    ServerTable table;
    // 40 addresses, all on the default port, so a label here is the address itself and can be
    // compared directly.
    QList<QByteArray> pool;
    for (int i = 0; i < 40; ++i)
        pool << "10.0.0." + QByteArray::number(i);
    for (int step = 0; step < 3000; ++step) {
        const QByteArray address = pool[random.bounded(int(pool.size()))];
        switch (random.bounded(5)) {
        case 0: case 1: case 2: {
            // Here the expectation comes from the table's own rows just before the call, not from
            // a model kept beside it.
            const QList<QByteArray> before = Addresses(table);
            const ServerChange change = table.OnServerReport(Report(address));
            const int known = int(before.indexOf(address));
            ASSERT_EQ(change.inserted, known < 0) << "step " << step;
            // A known server is reported at the place it had before, a new one at row 0.
            ASSERT_EQ(change.row, known < 0 ? 0 : known) << "step " << step;
            ASSERT_TRUE(table.Answered(change.row)) << "step " << step;
            break;
        }
        // The result is not looked at. Names are set in between so that they take part in the
        // sequence and could disturb the finding of rows.
        case 3: table.SetHostName(address, "name"); break;
        case 4: {
            const QList<QByteArray> before = Addresses(table);
            // Taken before the sweep, which clears the marks; afterwards it could no longer be
            // told which rows had answered.
            QList<bool> stale;
            for (int i = 0; i < table.GetCount(); ++i)
                stale << !table.Answered(i);
            const ServerSweep sweep = table.Sweep();
            std::vector<int> expected;
            QList<QByteArray> kept;
            for (int i = 0; i < int(before.size()); ++i)
                if (stale[i])
                    expected.push_back(i);
                else
                    kept << before[i];
            ASSERT_EQ(sweep.removed, expected) << "step " << step;
            ASSERT_EQ(Addresses(table), kept) << "step " << step;
            // The sweep says the table is empty by what is left, so it also holds when there was
            // nothing to remove.
            ASSERT_EQ(sweep.empty, kept.isEmpty());
            break;
        }
        }
    }
}

} // namespace
