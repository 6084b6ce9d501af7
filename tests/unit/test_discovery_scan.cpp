// The scanner's folding of answers and its two output forms.

#include "support/TestSupport.h"

#include "discovery/HostLookup.h"
#include "discovery/ServerScan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    scan.OnServerReport(report("10.0.0.2", "Two again", "5"));
    ASSERT_EQ(scan.count(), 2);
    EXPECT_EQ(scan.tabLines(),
              "10.0.0.2\t\tCapture the Flag\t5/12\toa_ctf2\tTwo again\n"
              "10.0.0.1\t\tCapture the Flag\t1/12\toa_ctf2\tOne\n");
}

TEST(ServerScan, HostNamesFromTheLookupsOfTheAddress)
{
    testDesktop().take();
    CServerScan scan;
    scan.OnServerReport(report("10.0.0.1", "One"));
    scan.OnServerReport(report("10.0.0.3", "Three"));
    StartHostLookup(&scan, "10.0.0.1");
    StartHostLookup(&scan, "10.0.0.3");
    StartHostLookup(&scan, "10.0.0.9");  // answered, but not an answer
    const QStringList started = testDesktop().matching("lookup ");
    ASSERT_EQ(started.size(), 3);
    testDesktop().completeLookup(started[0].section(" -> ", 1).toUInt(), true, "one.lan");
    testDesktop().completeLookup(started[1].section(" -> ", 1).toUInt(), false, "");
    testDesktop().completeLookup(started[2].section(" -> ", 1).toUInt(), true, "nine.lan");
    ASSERT_TRUE(QTest::qWaitFor([] { return PendingHostLookupCount() == 0; }, 2000));
    EXPECT_EQ(scan.hostName(0), "one.lan");
    EXPECT_EQ(scan.hostName(1), "");
    EXPECT_EQ(scan.count(), 2);
    EXPECT_EQ(scan.tabLines().split('\n')[0], "10.0.0.1\tone.lan\tCapture the Flag\t1/12\toa_ctf2\tOne");
}

TEST(ServerScan, JsonHoldsTheTextsExactlyAsReceived)
{
    CServerScan scan;
    EXPECT_EQ(scan.json(), "[]\n");
    scan.OnServerReport({"10.0.0.1", "n/a", "8", "", "", "map\\x", QByteArray("Tab\tCaf\xE9\x01", 9)});
    const QJsonArray list = QJsonDocument::fromJson(scan.json()).array();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject server = list[0].toObject();
    EXPECT_EQ(server.keys(), (QStringList{"address", "clients", "gameType", "hostName",
                                          "mapName", "maxClients", "serverName"}));
    EXPECT_EQ(server["address"].toString(), "10.0.0.1");
    EXPECT_EQ(server["hostName"].toString(), "") << "the host label is no host name";
    EXPECT_EQ(server["gameType"].toString(), "8");
    EXPECT_EQ(server["clients"].toString(), "");
    EXPECT_EQ(server["maxClients"].toString(), "");
    EXPECT_EQ(server["mapName"].toString(), "map\\x");
    EXPECT_EQ(server["serverName"].toString(), QString::fromLatin1("Tab\tCaf\xE9\x01", 9));
}

TEST(ServerScan, PlainNamesLeaveOutTheColourCodesOfTheServerNameAlone)
{
    CServerScan scan;
    scan.OnServerReport({"10.0.0.1", "", "^1Free for All", "1", "8", "oa_^2dm1", "^1Red ^^7Base^"});
    scan.OnServerReport({"10.0.0.2", "", "8", "0", "4", "q3dm17", "Plain^"});
    EXPECT_EQ(scan.tabLines(CServerScan::Names::Plain),
              "10.0.0.1\t\t^1Free for All\t1/8\toa_^2dm1\tRed ^Base^\n"
              "10.0.0.2\t\t8\t0/4\tq3dm17\tPlain^\n");
    EXPECT_EQ(scan.tabLines(), "10.0.0.1\t\t^1Free for All\t1/8\toa_^2dm1\t^1Red ^^7Base^\n"
                               "10.0.0.2\t\t8\t0/4\tq3dm17\tPlain^\n");
    const QJsonArray plain = QJsonDocument::fromJson(scan.json(CServerScan::Names::Plain)).array();
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].toObject()["serverName"].toString(), "Red ^Base^");
    EXPECT_EQ(plain[0].toObject()["mapName"].toString(), "oa_^2dm1");
    EXPECT_EQ(plain[1].toObject()["serverName"].toString(), "Plain^");
    const QJsonArray raw = QJsonDocument::fromJson(scan.json()).array();
    EXPECT_EQ(raw[0].toObject()["serverName"].toString(), "^1Red ^^7Base^");
}

} // namespace
