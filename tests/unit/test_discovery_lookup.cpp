// Reverse lookups: the table of lookups under way, the writing of host names
// into the server table, cancellation, and the real resolver pool.

#include "support/TestSupport.h"

#include "discovery/HostLookup.h"
#include "discovery/ServerTable.h"
#include "framework/core/HostResolver.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <malloc.h>

#include <set>

namespace {

// A window like the server list: rows of the server table, and
// OnHostResolved doing what the server list window's does.
class TableOwner : public CQueryAndLookupOwner {
public:
    void OnServerReport(ServerReport) override {}
    void OnHostResolved(const QByteArray& address, const QByteArray& hostName) override
    {
        ++resolved;
        table.SetHostName(address, hostName);
    }
    bool KnowsHostName(const QByteArray& address) const override
    {
        return table.KnowsHostName(address);
    }
    void addRow(const QByteArray& address, const QByteArray& hostLabel = {})
    {
        table.OnServerReport(ServerReport{address, hostLabel, "Free for All", "1", "8", "oa_dm1", "x"});
    }
    // What the host-name column of the address's row (on the game's port)
    // shows.
    QByteArray hostOf(const QByteArray& address) const
    {
        for (int row = 0; row < table.GetCount(); ++row)
            if (table.Row(row).ConnectAddress() == address)
                return table.HostColumn(row);
        return "<no row>";
    }

    ServerTable table;
    int resolved = 0;  // names that reached the window
};

quint32 handleOf(const QString& event)
{
    return event.section(" -> ", 1).toUInt();
}

class HostLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        testDesktop().take();
        testDesktop().lookupsStart = true;
    }
    void TearDown() override
    {
        CancelHostLookups();
        QTest::qWait(0);
        testDesktop().take();
    }
    quint32 start(CQueryAndLookupOwner& owner, const QByteArray& address)
    {
        StartHostLookup(&owner, address);
        const QStringList started = testDesktop().matching("lookup " + QString(address) + " -> ");
        return started.isEmpty() ? 0 : handleOf(started.last());
    }
};

TEST_F(HostLookup, CompletionsWriteTheHostNameOfTheFirstMatchingRow)
{
    TableOwner owner;
    owner.addRow("10.0.0.1");
    owner.addRow("10.0.0.2", "n/a");
    owner.addRow("10.0.0.3", "n/a");
    owner.addRow("10.0.0.10");
    struct Case {
        const char* what;
        QByteArray address;
        bool found;
        QByteArray name;
        QByteArray column;  // column 1 of the address's row afterwards
    };
    const Case cases[] = {
        {"a name fills an empty column", "10.0.0.1", true, "alpha.lan", "alpha.lan"},
        {"a name replaces n/a", "10.0.0.2", true, "new.lan", "new.lan"},
        {"a failure leaves the column as it was", "10.0.0.3", false, "", "n/a"},
        {"an address with no row writes nothing", "10.0.0.99", true, "ghost.lan", "<no row>"},
    };
    for (const Case& c : cases) {
        const quint32 handle = start(owner, c.address);
        ASSERT_NE(handle, 0u) << c.what;
        EXPECT_EQ(testDesktop().pendingLookups.size(), 1) << c.what;
        testDesktop().completeLookup(handle, c.found, c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !HostLookupsUnderWay(); }, 2000)) << c.what;
        EXPECT_EQ(owner.hostOf(c.address), c.column) << c.what;
    }
    EXPECT_EQ(owner.hostOf("10.0.0.10"), "") << "10.0.0.1 is not 10.0.0.10";
}

// When the last lookup under way ends, the table of them holds no storage:
// the heap in use is back where it was before they started. (Lookups of
// names that are no IPv4 address, of which nothing is kept once they end.)
TEST_F(HostLookup, TheTableOfLookupsUnderWayHoldsNoStorageOnceTheLastHasEnded)
{
    TableOwner owner;
    const auto run = [&](int lookups) {
        for (int i = 0; i < lookups; ++i)
            StartHostLookup(&owner, "server-" + QByteArray::number(i) + ".lan");
        EXPECT_TRUE(HostLookupsUnderWay());
        for (const quint32 handle : testDesktop().pendingLookups.keys())
            testDesktop().completeLookup(handle, false, {});
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(HostLookupsUnderWay());
        testDesktop().take();
    };
    constexpr int LOOKUPS = 3000;
    // What the desktop and the event loop keep from their first use: the
    // desktop's record of lookups, room for as many results on their way.
    run(1);
    for (int i = 0; i < LOOKUPS; ++i)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents();
    const size_t before = mallinfo2().uordblks;
    run(LOOKUPS);
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(double(after), double(before) + 16 * 1024) << "bytes in use: " << before << " before, " << after << " after";
}

// A server answers every refresh, and its next answer may come while its
// lookup runs: one lookup while none is under way and its row shows no
// name, none once it does.
TEST_F(HostLookup, AnAddressIsLookedUpOnlyWhileItsRowShowsNoNameAndNoneIsUnderWay)
{
    TableOwner owner;
    owner.addRow("10.0.0.7");
    const quint32 first = start(owner, "10.0.0.7");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(start(owner, "10.0.0.7"), first) << "a second answer while the first lookup runs";
    EXPECT_EQ(testDesktop().matching("lookup ").size(), 1);
    EXPECT_NE(start(owner, "10.0.0.8"), 0u) << "another address is looked up all the same";
    EXPECT_EQ(testDesktop().pendingLookups.size(), 2);

    testDesktop().completeLookup(first, true, "seven.lan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.resolved == 1; }, 2000));
    EXPECT_EQ(owner.hostOf("10.0.0.7"), "seven.lan");
    testDesktop().take();
    for (int i = 0; i < 3; ++i)
        StartHostLookup(&owner, "10.0.0.7");
    EXPECT_TRUE(testDesktop().matching("lookup ").isEmpty()) << "the row shows its name";

    // The row goes with a sweep and comes back within the minute: it shows
    // the name found at once, and nothing is looked up.
    owner.table.Sweep();
    ASSERT_EQ(owner.table.Sweep().removed, std::vector<int>{0});
    owner.addRow("10.0.0.7");
    EXPECT_EQ(owner.hostOf("10.0.0.7"), "seven.lan");
    StartHostLookup(&owner, "10.0.0.7");
    EXPECT_TRUE(testDesktop().matching("lookup ").isEmpty());
    // Later than that it comes back without a name: looked up again.
    owner.table.Sweep();
    ASSERT_EQ(owner.table.Sweep().removed, std::vector<int>{0});
    testDesktop().time.advance(HOST_LOOKUP_RETRY_MS);
    owner.addRow("10.0.0.7");
    EXPECT_EQ(owner.hostOf("10.0.0.7"), "");
    EXPECT_NE(start(owner, "10.0.0.7"), 0u);
    EXPECT_EQ(testDesktop().matching("lookup ").size(), 1);
}

// A host that sends datagrams without end, answers or not, and has no row:
// what its lookup found, a name or none, holds the next lookup back for a
// minute, and a row that comes for it meanwhile shows the name at once.
TEST_F(HostLookup, WhatALookupFoundHoldsTheNextBackForAMinuteAlsoWithoutARow)
{
    fw::ManualClock& clock = testDesktop().time;
    struct Case {
        const char* what;
        QByteArray address;
        bool found;
        QByteArray name;
    };
    const Case cases[] = {
        {"a named host", "10.0.3.1", true, "junk.lan"},
        {"an unnamed host", "10.0.3.2", false, ""},
    };
    for (const Case& c : cases) {
        TableOwner owner;
        testDesktop().take();
        for (int i = 0; i < 1000; ++i)
            StartHostLookup(&owner, c.address);  // datagrams that are no answers
        ASSERT_EQ(testDesktop().matching("lookup ").size(), 1) << c.what;
        testDesktop().completeLookup(testDesktop().pendingLookups.key(c.address), c.found, c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !HostLookupsUnderWay(); }, 2000)) << c.what;
        EXPECT_EQ(owner.resolved, c.found ? 1 : 0) << c.what << ": only a name reaches the window";
        EXPECT_EQ(owner.hostOf(c.address), "<no row>") << c.what;
        const qint64 endedAt = clock.nowMs();
        for (const qint64 after : {qint64(0), qint64(1000), HOST_LOOKUP_RETRY_MS - 1}) {
            clock.advance(endedAt + after - clock.nowMs());
            for (int i = 0; i < 1000; ++i)
                StartHostLookup(&owner, c.address);
            EXPECT_EQ(FoundHostName(c.address), c.name) << c.what << " after " << after << " ms";
        }
        EXPECT_EQ(testDesktop().matching("lookup ").size(), 1) << c.what << ": one a minute";
        // Its first answer within the minute: the row shows what was found.
        owner.addRow(c.address);
        EXPECT_EQ(owner.hostOf(c.address), c.name) << c.what;
        owner.table.Sweep();
        owner.table.Sweep();
        ASSERT_EQ(owner.table.GetCount(), 0);
        // A minute on, its datagrams start the next lookup, one for them all.
        clock.advance(1);
        EXPECT_EQ(FoundHostName(c.address), "") << c.what;
        for (int i = 0; i < 1000; ++i)
            StartHostLookup(&owner, c.address);
        EXPECT_EQ(testDesktop().matching("lookup ").size(), 2) << c.what;
        CancelHostLookups();
    }
}

// A flood of sources fills the tables of lookups under way and of what they
// found no further than their size: past it no lookup starts until kept
// results have had their minute.
TEST_F(HostLookup, TheTablesHoldAtMostTheirSizeOfAddresses)
{
    fw::ManualClock& clock = testDesktop().time;
    TableOwner owner;
    const auto address = [](int i) {
        return "10.8." + QByteArray::number(i >> 8) + "." + QByteArray::number(i & 255);
    };
    for (int i = 0; i < HOST_LOOKUP_TABLE_SIZE + 100; ++i)
        StartHostLookup(&owner, address(i));
    EXPECT_EQ(testDesktop().pendingLookups.size(), HOST_LOOKUP_TABLE_SIZE);
    // Half of them end: their results are kept, and the tables stay full.
    const QList<quint32> handles = testDesktop().pendingLookups.keys();
    const QByteArray named = testDesktop().pendingLookups.value(handles[0]);
    for (int i = 0; i < HOST_LOOKUP_TABLE_SIZE / 2; ++i)
        testDesktop().completeLookup(handles[i], i % 2 == 0, "n" + QByteArray::number(i) + ".lan");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(owner.resolved, HOST_LOOKUP_TABLE_SIZE / 4) << "the names found";
    EXPECT_EQ(testDesktop().pendingLookups.size(), HOST_LOOKUP_TABLE_SIZE - HOST_LOOKUP_TABLE_SIZE / 2);
    EXPECT_EQ(FoundHostName(named), "n0.lan") << "a result kept";
    testDesktop().take();
    StartHostLookup(&owner, address(HOST_LOOKUP_TABLE_SIZE + 1));
    EXPECT_TRUE(testDesktop().matching("lookup ").isEmpty()) << "a lookup beyond the tables' size";
    // A minute on, the kept results go and make room for as many new ones.
    clock.advance(HOST_LOOKUP_RETRY_MS);
    EXPECT_EQ(FoundHostName(named), "") << "its minute is over";
    for (int i = 0; i < HOST_LOOKUP_TABLE_SIZE; ++i)
        StartHostLookup(&owner, "10.9." + QByteArray::number(i >> 8) + "." + QByteArray::number(i & 255));
    EXPECT_EQ(testDesktop().matching("lookup ").size(), HOST_LOOKUP_TABLE_SIZE / 2);
    EXPECT_EQ(testDesktop().pendingLookups.size(), HOST_LOOKUP_TABLE_SIZE);
}

// A failed lookup is tried again a minute later, not at every answer: an
// address without a name would otherwise cost its name server two queries
// per refresh.
TEST_F(HostLookup, AFailedLookupIsTriedAgainOnlyAfterAMinute)
{
    fw::ManualClock& clock = testDesktop().time;
    clock.advance(1000000);
    TableOwner owner;
    owner.addRow("10.0.0.5");
    owner.addRow("10.0.0.6");
    testDesktop().completeLookup(start(owner, "10.0.0.5"), false, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !HostLookupsUnderWay(); }, 2000));
    EXPECT_NE(start(owner, "10.0.0.6"), 0u) << "another address is not held back";
    struct Case {
        const char* what;
        qint64 after;  // ms since the failure
        bool looksUp;
    };
    const Case cases[] = {
        {"at once", 0, false},
        {"five seconds later", 5000, false},
        {"just short of a minute", HOST_LOOKUP_RETRY_MS - 1, false},
        {"a minute later", HOST_LOOKUP_RETRY_MS, true},
    };
    const qint64 failedAt = clock.nowMs();
    for (const Case& c : cases) {
        clock.advance(failedAt + c.after - clock.nowMs());
        testDesktop().take();
        StartHostLookup(&owner, "10.0.0.5");
        EXPECT_EQ(testDesktop().matching("lookup 10.0.0.5").size(), c.looksUp ? 1 : 0) << c.what;
    }
    // The retry finds a name: from then on the row's name holds lookups back.
    testDesktop().completeLookup(testDesktop().pendingLookups.key("10.0.0.5"), true, "five.lan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.hostOf("10.0.0.5") == "five.lan"; }, 2000));
    clock.advance(10 * HOST_LOOKUP_RETRY_MS);
    testDesktop().take();
    StartHostLookup(&owner, "10.0.0.5");
    EXPECT_TRUE(testDesktop().matching("lookup 10.0.0.5").isEmpty());
}

TEST_F(HostLookup, ALookupThatCannotStartLeavesNoEntryAndTheNextAnswerTriesAgain)
{
    TableOwner owner;
    testDesktop().lookupsStart = false;
    StartHostLookup(&owner, "10.0.0.1");
    EXPECT_EQ(testDesktop().matching("lookup 10.0.0.1 -> 0").size(), 1);
    EXPECT_FALSE(HostLookupsUnderWay()) << "no entry";
    testDesktop().lookupsStart = true;
    EXPECT_NE(start(owner, "10.0.0.1"), 0u);
}

// A desktop that keeps the ends of the lookups for the test to deliver, as
// often as it likes.
class HeldDesktop : public fw::RecordingDesktop {
public:
    quint32 startReverseLookup(const QByteArray& address, fw::LookupCallback done) override
    {
        const quint32 handle = RecordingDesktop::startReverseLookup(address, {});
        held.insert(handle, std::move(done));
        return handle;
    }
    QMap<quint32, fw::LookupCallback> held;
};

TEST_F(HostLookup, AnEndWhoseLookupIsNoLongerUnderWayIsIgnored)
{
    HeldDesktop held;
    fw::Desktop* previous = fw::setDesktop(&held);
    TableOwner owner;
    owner.addRow("10.0.0.1");
    StartHostLookup(&owner, "10.0.0.1");
    ASSERT_EQ(held.held.size(), 1);
    const quint32 handle = held.held.firstKey();
    const fw::LookupCallback done = held.held.first();
    done(handle, true, "first.lan");
    done(handle, true, "second.lan");
    done(handle + 1, true, "other.lan");
    const QByteArray shown = owner.hostOf("10.0.0.1");
    const int resolved = owner.resolved;
    fw::setDesktop(previous);
    EXPECT_EQ(resolved, 1) << "one end per lookup";
    EXPECT_EQ(shown, "first.lan");
}

TEST_F(HostLookup, CancelDeliversNothingOfPendingLookups)
{
    TableOwner owner;
    owner.addRow("10.0.0.1");
    owner.addRow("10.0.0.2");
    const quint32 posted = start(owner, "10.0.0.1");
    const quint32 pending = start(owner, "10.0.0.2");
    // One result is already on its way through the event loop.
    testDesktop().completeLookup(posted, true, "late.lan");
    CancelHostLookups();
    EXPECT_FALSE(HostLookupsUnderWay());
    const QStringList cancels = testDesktop().matching("cancel ");
    EXPECT_EQ(std::set<QString>(cancels.begin(), cancels.end()),
              (std::set<QString>{QString("cancel %1").arg(posted), QString("cancel %1").arg(pending)}));
    testDesktop().completeLookup(pending, true, "later.lan");
    QCoreApplication::sendPostedEvents();  // the posted results, if any
    EXPECT_EQ(owner.resolved, 0);
    EXPECT_EQ(owner.hostOf("10.0.0.1"), "");
    EXPECT_EQ(owner.hostOf("10.0.0.2"), "");
}

// A desktop whose resolver ignores cancellation: the table alone must keep a
// window that is gone from getting the result.
class DeafDesktop : public fw::RecordingDesktop {
public:
    void cancelReverseLookup(quint32 handle) override { events << QString("cancel %1").arg(handle); }
};

TEST_F(HostLookup, ACompletionAfterCancelNeverReachesTheWindow)
{
    DeafDesktop deaf;
    fw::Desktop* previous = fw::setDesktop(&deaf);
    int delivered = 0;
    {
        TableOwner owner;
        owner.addRow("10.0.0.1");
        StartHostLookup(&owner, "10.0.0.1");
        ASSERT_EQ(deaf.pendingLookups.size(), 1);
        const quint32 handle = deaf.pendingLookups.firstKey();
        CancelHostLookups();
        deaf.completeLookup(handle, true, "gone.lan");
        QCoreApplication::sendPostedEvents();  // the posted results, if any
        delivered = owner.resolved;
    }
    fw::setDesktop(previous);
    EXPECT_EQ(delivered, 0);
}

// The real resolver pool of the program (getnameinfo off the UI thread).
TEST(HostResolver, ResolvesOffTheUiThreadAndDeliversOnIt)
{
    auto& resolver = fw::HostResolver::instance();
    struct Result {
        bool done = false;
        bool found = false;
        QByteArray name;
        QThread* thread = nullptr;
    };
    struct Case {
        const char* what;
        QByteArray address;
        bool found;
    };
    // /etc/hosts names the loopback address; nothing names 10.99.0.123, and
    // the test namespace has no route to any name server, so that fails fast.
    const Case cases[] = {
        {"a named address", "127.0.0.1", true},
        {"an address without a name", "10.99.0.123", false},
    };
    for (const Case& c : cases) {
        Result result;
        const quint32 handle = resolver.start(c.address, [&](quint32, bool found, const QByteArray& name) {
            result = {true, found, name, QThread::currentThread()};
        });
        ASSERT_NE(handle, 0u) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.done; }, 15000)) << c.what;
        EXPECT_EQ(result.found, c.found) << c.what;
        EXPECT_EQ(result.thread, QThread::currentThread()) << c.what;
        if (c.found) {
            EXPECT_FALSE(result.name.isEmpty()) << c.what;
            EXPECT_NE(result.name, c.address) << "the address itself is no name";
        }
    }
}

TEST(HostResolver, HandlesAreNonZeroAndUniqueAndCancelledOnesDeliverNothing)
{
    auto& resolver = fw::HostResolver::instance();
    std::set<quint32> handles;
    int delivered = 0;
    for (int i = 0; i < 40; ++i) {
        const quint32 handle =
            resolver.start("127.0.0.1", [&](quint32, bool, const QByteArray&) { ++delivered; });
        ASSERT_NE(handle, 0u);
        EXPECT_TRUE(handles.insert(handle).second) << "handle " << handle << " given twice";
    }
    for (quint32 handle : handles)
        resolver.cancel(handle);
    ASSERT_TRUE(resolver.waitForIdle(15000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0);
    // Cancelling a handle that is not under way does nothing.
    resolver.cancel(*handles.begin());
}

TEST(HostResolver, WhatIsNoAddressStartsNoLookup)
{
    auto& resolver = fw::HostResolver::instance();
    for (const char* text : {"", "localhost", "10.0.0", "10.1", "10.0.0.256", ":::1", "fd00::g",
                             "[fd00::1]", "fd00::1]"})
        EXPECT_EQ(resolver.start(text, [](quint32, bool, const QByteArray&) {}), 0u) << text;
}

// An IPv6 address is looked up as an IPv4 one is, a link-local one on its
// interface; each lookup ends (the names themselves: tests/lan, with a
// hosts file of their own).
TEST(HostResolver, Ipv6AddressesAreLookedUp)
{
    auto& resolver = fw::HostResolver::instance();
    struct Result {
        bool ended = false;
        bool found = false;
        QByteArray name;
    };
    Result unnamed, linkLocal;
    const auto into = [](Result* result) {
        return [result](quint32, bool found, const QByteArray& name) {
            *result = Result{true, found, name};
        };
    };
    ASSERT_NE(resolver.start("fd00:77::5", into(&unnamed)), 0u);
    ASSERT_NE(resolver.start("fe80::22%lo", into(&linkLocal)), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unnamed.ended && linkLocal.ended; }, 15000));
    EXPECT_FALSE(unnamed.found) << unnamed.name.constData();
}

} // namespace
