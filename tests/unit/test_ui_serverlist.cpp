// The server list window in-process: columns, refresh cycle, report handling
// and announcements, host names, Preferences, failures. The socket is real (in
// the suite's own network namespace); the desktop is the recording one.

#include "test_ui_serverlist_probe.h"

#include "support/LanNamespace.h"
#include "support/NotificationRuleCases.h"

#include "discovery/HostLookup.h"
#include "framework/core/AsyncSocket.h"
#include "framework/core/Application.h"
#include "res/Resources.h"
#include "ui/ServerNameColours.h"

#include <QAccessible>
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

namespace {

// Feeds a server list window with reports, refreshes and finished lookups, and reads back its
// rows, tray icons, pop-up, sounds and queries. A report adds a row at the top or updates the
// server's existing one and marks it fresh; Refresh() sends the query, removes rows without the
// mark and clears it on the others. This RecordingApp and testDesktop() are shared by the tests,
// so the fixture resets them. open() has to come before `dlg` is used, and as the window object
// deletes itself, `deleted` tells whether `dlg` still points to anything.
RecordingApp& app()
{
    static RecordingApp instance;
    return instance;
}

// Message 105 in a message box captioned with the application name.
QString LowResourcesMessage()
{
    // Takes the text from the program's own resources, so the tests check which message appears
    // and not its wording.
    return QStringLiteral("messageBox %1: %2")
        .arg(fw::ApplicationName(), QString::fromLatin1(LoadResourceString(IDS_LOW_RESOURCES)));
}

class ServerListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreferences();
        SetPreference(preference::Delay, 3600);  // ticks only when a test asks for them
        app().icons.clear();
        // A callback left by an earlier test captured that test's locals by reference, and they no
        // longer exist.
        app().onIcon = nullptr;
        testDesktop().take();
        testDesktop().failSocketsWith = 0;
    }

    void TearDown() override
    {
        // Cleared before the window goes, so the application does not keep a pointer to a deleted
        // object.
        app().m_pMainWnd = nullptr;
        // A window destroyed during the test has already deleted its object, so `dlg` may only be
        // used while `deleted` is false.
        if (dlg && !deleted)
            dlg->DestroyWindow();
        ASSERT_TRUE(!dlg || deleted) << "the window object deletes itself after its window";
        testDesktop().failSocketsWith = 0;
        ClearPreferences();
    }

    // Creates the window as start-up does, then forgets what that recorded.
    void open(bool forget = true)
    {
        // The test does not own this object and must not delete it; destroying the window does
        // that. The probe reports its end through `deleted`.
        dlg = new ProbeDlg(&deleted);
        ASSERT_TRUE(dlg->Create(IDD_SERVERLIST));
        // Creation runs a first refresh, which leaves an icon and queries behind. Tests of that
        // first refresh pass false to keep the record.
        if (forget) {
            testDesktop().take();
            app().icons.clear();
        }
    }

    QTreeView* view() const { return qobject_cast<QTreeView*>(dlg->GetDlgItem(IDC_SERVERLIST)); }

    // Dangles once `deleted` is true, so tests that end the window look only at the flag
    // afterwards.
    ProbeDlg* dlg = nullptr;
    bool deleted = false;
};

TEST_F(ServerListTest, ColumnsCarryTheHeadingsAndFitThem)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QTreeView* list = view();
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->columnCount(), 6);
    const char* headings[] = {"Server IP Address", "IP Host name", "Game Type",
                              "Players",           "Map Name",     "Quake Host"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), QLatin1String(headings[i]));
        EXPECT_EQ(LoadResourceString(IDS_COLUMN_ADDRESS + i), QByteArray(headings[i]));
    }
    dlg->ShowWindow(SW_SHOW);
    QHeaderView* header = list->header();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(header->sectionSize(i), header->sectionSizeHint(i)) << "column " << i;
    // The last column takes the rest of the list's width.
    int total = 0;
    for (int i = 0; i < 6; ++i)
        total += header->sectionSize(i);
    EXPECT_EQ(total, list->viewport()->width());
    EXPECT_GE(header->sectionSize(5), header->sectionSizeHint(5));
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(ServerListTest, AScreenReaderCallsTheListServers)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Servers");
    EXPECT_EQ(LoadResourceString(IDS_SERVERLIST_NAME), "Servers");
}

TEST_F(ServerListTest, InitialisationRefreshesAtOnceAndStartsTheTimer)
{
    const qsizetype sentBefore = testDesktop().sendPorts.size();
    ASSERT_NO_FATAL_FAILURE(open(false));
    // The query once to each port a server of the LAN may listen on.
    EXPECT_EQ(testDesktop().sendPorts.mid(sentBefore), (QList<UINT>{27960, 27961, 27962, 27963}));
    EXPECT_EQ(app().icons, QList<UINT>{IDI_NOSERVERS});
    EXPECT_TRUE(testDesktop().matching("messageBox").isEmpty());
    // The next refresh when the stored hour is over.
    testClock().advance(3600 * 1000 - 1);
    EXPECT_EQ(testDesktop().sendPorts.size(), sentBefore + 4);
    testClock().advance(1);
    EXPECT_EQ(testDesktop().sendPorts.size(), sentBefore + 8);
}

TEST_F(ServerListTest, SocketThatCannotBeCreatedGivesMessage105AndNoQuery)
{
    testDesktop().failSocketsWith = EMFILE;
    const int sentBefore = testDesktop().sendToCount;
    // Made by hand instead of with open(), which asserts that creation succeeds. `dlg` must not be
    // used after Create, as the object deletes itself on this path.
    dlg = new ProbeDlg(&deleted);
    dlg->Create(IDD_SERVERLIST);
    EXPECT_EQ(testDesktop().matching("messageBox"), QStringList{LowResourcesMessage()});
    EXPECT_EQ(testDesktop().sendToCount, sentBefore);
    EXPECT_TRUE(deleted) << "the window is destroyed and its object deleted";
    EXPECT_TRUE(app().icons.isEmpty()) << "no refresh ran";
}

TEST_F(ServerListTest, QueryThatCannotBeSentStopsTheTimerBeforeMessage105)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The message box of the recording desktop returns at once; note what
    // the window looked like while it was up.
    // The window's timers run on the test's clock.
    struct Watching : fw::RecordingDesktop {
        int timersDuringMessage = -1;
        void messageBox(const QString& text, const QString& caption) override
        {
            timersDuringMessage = testClock().runningTimers();
            RecordingDesktop::messageBox(text, caption);
        }
    } watching;
    const int timersBefore = testClock().runningTimers();
    fw::Desktop* previous = fw::setDesktop(&watching);
    dlg->m_pSocket->Close();  // the next send fails
    dlg->Refresh();
    fw::setDesktop(previous);
    EXPECT_EQ(watching.matching("messageBox"), QStringList{LowResourcesMessage()});
    EXPECT_EQ(watching.timersDuringMessage, timersBefore - 1) << "the refresh timer stopped first";
    EXPECT_TRUE(deleted);
}

// A port refused beside others that go out is no failure of the refresh;
// the program ends only when the query went out to no port at all. The
// others go out to a LAN of the test's own.
TEST_F(ServerListTest, AQueryRefusedOnSomePortsOnlyKeepsTheWindow)
{
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    ASSERT_NO_FATAL_FAILURE(open());
    testDesktop().failSendsTo = {{27961, EPERM}, {27963, EPERM}};
    dlg->Refresh();
    EXPECT_TRUE(testDesktop().matching("messageBox").isEmpty());
    ASSERT_FALSE(deleted);
    // The refresh cycle goes on, its next query refused on the same ports.
    const int sent = testDesktop().sendToCount;
    testClock().advance(3600 * 1000);
    EXPECT_EQ(testDesktop().sendToCount, sent + 4);
    EXPECT_TRUE(testDesktop().matching("messageBox").isEmpty());
    ASSERT_FALSE(deleted);
    testDesktop().failSendsTo = {{27960, EPERM}, {27961, EPERM}, {27962, EPERM}, {27963, EPERM}};
    dlg->Refresh();
    testDesktop().failSendsTo.clear();
    EXPECT_EQ(testDesktop().matching("messageBox"), QStringList{LowResourcesMessage()});
    EXPECT_TRUE(deleted);
}

TEST_F(ServerListTest, RefreshIntervalFollowsDelayWithinTheTimersRange)
{
    struct Case { DWORD delay; UINT ms; };
    // The delay is in seconds and the timer takes milliseconds as an int. 2147483 seconds give
    // 2147483000 ms, which still fits below INT_MAX (2147483647); 2147484 seconds would give
    // 2147484000, so the result stays at INT_MAX. A delay of 0 is raised to one second.
    const Case cases[] = {
        {0, 1000},          {1, 1000},          {5, 5000},
        {30, 30000},        {2147483, 2147483000u},
        {2147484, INT_MAX}, {0x7fffffffu, INT_MAX}, {0xffffffffu, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CServerListDlg::RefreshIntervalMs(c.delay), c.ms) << "Delay " << c.delay;
    // With nothing stored the default is five seconds.
    ClearPreferences();
    EXPECT_EQ(CServerListDlg::RefreshIntervalMs(GetPreference(preference::Delay)), 5000u);
}

TEST_F(ServerListTest, StoredDelayOfZeroRefreshesEverySecond)
{
    SetPreference(preference::Delay, 0);
    const int before = testDesktop().sendsTo(QUERY_PORT);
    ASSERT_NO_FATAL_FAILURE(open(false));
    // The first refresh at once, the next one a second later: neither a
    // stopped timer nor one that fires without pause.
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), before + 1);
    testClock().advance(999);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), before + 1);
    testClock().advance(1);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), before + 2);
    testClock().advance(500);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), before + 2);
    testClock().advance(500);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), before + 3);
}

TEST_F(ServerListTest, ReportsInsertNewRowsAtTheTopWithTheirTexts)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1", "One", "3", "16", "Free for All", "oa_dm1"));
    dlg->OnServerReport(Report("10.0.0.2", "Two", "", "", "Capture the Flag", "oa_ctf2"));
    ASSERT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.2", "10.0.0.1"}));
    EXPECT_EQ(dlg->text(1, 2), "Free for All");
    EXPECT_EQ(dlg->text(1, 3), "3/16");
    EXPECT_EQ(dlg->text(1, 4), "oa_dm1");
    EXPECT_EQ(dlg->text(1, 5), "One");
    EXPECT_EQ(dlg->text(0, 3), "/");
    EXPECT_EQ(dlg->fresh(0), 1u);
    EXPECT_EQ(dlg->fresh(1), 1u);
}

TEST_F(ServerListTest, TwoAnswersInOneIntervalLeaveOneRowWithTheLaterTexts)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1", "Old", "1", "8", "Free for All", "oa_dm1"));
    dlg->OnServerReport(Report("10.0.0.9", "Other"));
    testDesktop().take();
    dlg->m_wndPopup.DestroyWindow();
    app().icons.clear();
    dlg->OnServerReport(Report("10.0.0.1", "New", "2", "12", "Team Deathmatch", "oa_dm4"));
    ASSERT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.9", "10.0.0.1"}))
        << "one row, in its old place";
    EXPECT_EQ(dlg->text(1, 2), "Team Deathmatch");
    EXPECT_EQ(dlg->text(1, 3), "2/12");
    EXPECT_EQ(dlg->text(1, 4), "oa_dm4");
    EXPECT_EQ(dlg->text(1, 5), "New");
    EXPECT_TRUE(testDesktop().events.isEmpty()) << "no sound: " << testDesktop().events.join(';').toStdString();
    EXPECT_FALSE(dlg->m_wndPopup.IsWindow()) << "no announcement";
    EXPECT_TRUE(app().icons.isEmpty());
}

TEST_F(ServerListTest, SweepRemovesNeighbouringStaleRowsAndKeepsTheOthers)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"})
        dlg->OnServerReport(Report(address));
    ASSERT_EQ(dlg->addresses(),
              (QList<QByteArray>{"10.0.0.5", "10.0.0.4", "10.0.0.3", "10.0.0.2", "10.0.0.1"}));
    dlg->Refresh();
    ASSERT_EQ(dlg->rows(), 5) << "every row answered since the last sweep";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dlg->fresh(i), 0u);
    // .4 and .3, neighbours, miss the interval.
    for (const char* address : {"10.0.0.5", "10.0.0.2", "10.0.0.1"})
        dlg->OnServerReport(Report(address, "again"));
    dlg->Refresh();
    EXPECT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.5", "10.0.0.2", "10.0.0.1"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dlg->fresh(i), 0u);
        EXPECT_EQ(dlg->text(i, 5), "again");
    }
    // The index still finds every remaining row where it now stands.
    dlg->OnServerReport(Report("10.0.0.1", "moved up"));
    EXPECT_EQ(dlg->rows(), 3);
    EXPECT_EQ(dlg->text(2, 5), "moved up");
    EXPECT_EQ(dlg->fresh(2), 1u);
}

TEST_F(ServerListTest, ServerThatFallsSilentIsGoneAfterTheSecondSweep)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.7"));
    dlg->OnServerReport(Report("10.0.0.8"));
    for (int interval = 0; interval < 4; ++interval) {
        dlg->Refresh();
        dlg->OnServerReport(Report("10.0.0.8"));  // answers every interval
    }
    ASSERT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.8"}));

    dlg->Refresh();  // first sweep after its last answer: kept, unanswered
    EXPECT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.8"}));
    EXPECT_EQ(dlg->fresh(0), 0u);
    dlg->Refresh();  // second: gone
    EXPECT_EQ(dlg->rows(), 0);
}

TEST_F(ServerListTest, IconIsEmptyAtEveryEmptyRefreshAndFullOnlyOnTheFirstInsertion)
{
    ASSERT_NO_FATAL_FAILURE(open());
    int rowsAtIcon = -1;
    app().onIcon = [&](UINT) { rowsAtIcon = dlg->rows(); };
    dlg->Refresh();
    dlg->Refresh();
    EXPECT_EQ(app().icons, (QList<UINT>{IDI_NOSERVERS, IDI_NOSERVERS}));
    app().icons.clear();

    dlg->OnServerReport(Report("10.0.0.1"));
    EXPECT_EQ(app().icons, QList<UINT>{IDI_SERVERS});
    EXPECT_EQ(rowsAtIcon, 0) << "the icon changes before the row is inserted";
    dlg->OnServerReport(Report("10.0.0.2"));  // a second new server
    dlg->OnServerReport(Report("10.0.0.1"));  // a known one
    dlg->Refresh();                           // not empty
    EXPECT_EQ(app().icons, QList<UINT>{IDI_SERVERS});

    dlg->Refresh();  // both gone
    EXPECT_EQ(app().icons, (QList<UINT>{IDI_SERVERS, IDI_NOSERVERS}));
    dlg->OnServerReport(Report("10.0.0.3"));
    EXPECT_EQ(app().icons, (QList<UINT>{IDI_SERVERS, IDI_NOSERVERS, IDI_SERVERS}));
}

// Runs the window tests' fixture once per entry of the rule table, each with a window of its own.
class NotificationRules : public ServerListTest, public ::testing::WithParamInterface<NotificationRuleCase> {};

TEST_P(NotificationRules, DecideThePopupAndTheSound)
{
    const NotificationRuleCase& c = GetParam();
    const std::pair<const char*, int> stored[] = {
        {"Full", c.full}, {"Empty", c.empty}, {"Tooltip", c.tooltip}, {"Sounds", c.sounds}};
    for (const auto& [key, value] : stored)
        if (value >= 0)
            SetPreference(key, value);
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("192.168.1.20", "Foxhole", c.clients, c.maxClients));
    ASSERT_EQ(dlg->rows(), 1) << "the row is inserted in every case";
    EXPECT_EQ(dlg->text(0, 3), QByteArray(c.clients) + "/" + c.maxClients);
    EXPECT_EQ(dlg->m_wndPopup.IsWindow() != 0, c.popup);
    EXPECT_EQ(testDesktop().matching("sound").size(), c.sound ? 1 : 0);
    EXPECT_EQ(testDesktop().matching("sound"),
              c.sound ? QStringList{QStringLiteral("sound 129")} : QStringList{});
}

// Creates one test per table entry, with names made by CaseName().
INSTANTIATE_TEST_SUITE_P(Table, NotificationRules, ::testing::ValuesIn(NOTIFICATION_RULE_CASES),
                         CaseName());

TEST_F(ServerListTest, AnnouncementNamesServerGameTypeAndMapThenTheSoundPlays)
{
    ASSERT_NO_FATAL_FAILURE(open());
    struct Ordering : fw::RecordingDesktop {
        ProbeDlg* window = nullptr;
        bool popupBeforeSound = false;
        void playSound(int id) override
        {
            popupBeforeSound = window->m_wndPopup.IsWindow();
            RecordingDesktop::playSound(id);
        }
    } ordering;
    ordering.window = dlg;
    fw::Desktop* previous = fw::setDesktop(&ordering);
    dlg->OnServerReport(Report("192.168.1.20", "Foxhole", "3", "16", "Capture the Flag", "yard7"));
    fw::setDesktop(previous);
    EXPECT_EQ(dlg->m_wndPopup.GetWindowText(),
              QStringLiteral("Foxhole started a Capture the Flag server on the yard7 map"));
    EXPECT_EQ(ordering.events, QStringList{QStringLiteral("sound 129")});
    EXPECT_TRUE(ordering.popupBeforeSound);
}

TEST_F(ServerListTest, BurstOfNewServersInOneRefreshHasOneSoundAndOnePopupShowingTheNewest)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->Refresh();
    testDesktop().take();
    dlg->OnServerReport(Report("10.0.1.1", "First"));
    const QPointer<QWidget> popup = dlg->m_wndPopup.GetSafeHwnd();
    ASSERT_TRUE(popup);
    for (int i = 2; i <= 500; ++i)
        dlg->OnServerReport(Report("10.1." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250),
                                   "Server " + QByteArray::number(i)));
    EXPECT_EQ(dlg->rows(), 500);
    EXPECT_EQ(testDesktop().matching("sound"), QStringList{QStringLiteral("sound 129")})
        << "one sound for the refresh";
    EXPECT_EQ(dlg->m_wndPopup.GetSafeHwnd(), popup.data()) << "one pop-up window throughout";
    EXPECT_EQ(dlg->m_wndPopup.GetWindowText(),
              QString::fromLatin1("Server 500 started a Free for All server on the oa_dm1 map"));

    // The next refresh's new server has its own sound.
    dlg->Refresh();
    dlg->OnServerReport(Report("10.0.2.1", "Later"));
    EXPECT_EQ(testDesktop().matching("sound").size(), 2);
    dlg->OnServerReport(Report("10.0.2.2", "Later still"));
    EXPECT_EQ(testDesktop().matching("sound").size(), 2);
}

TEST_F(ServerListTest, ServerHeldBackByTheRulesLeavesTheSoundToTheNextOneOfTheRefresh)
{
    SetPreference(preference::Full, 0);
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->Refresh();
    testDesktop().take();
    dlg->OnServerReport(Report("10.0.3.1", "Full one", "8", "8"));
    EXPECT_TRUE(testDesktop().matching("sound").isEmpty());
    EXPECT_FALSE(dlg->m_wndPopup.IsWindow());
    dlg->OnServerReport(Report("10.0.3.2", "Room left", "7", "8"));
    EXPECT_EQ(testDesktop().matching("sound").size(), 1);
    EXPECT_EQ(dlg->m_wndPopup.GetWindowText(),
              QString::fromLatin1("Room left started a Free for All server on the oa_dm1 map"));
}

TEST_F(ServerListTest, ServerComingBackAfterTheSweepIsAnnouncedAgainAtTheTop)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1", "Back"));
    dlg->OnServerReport(Report("10.0.0.2"));
    dlg->Refresh();
    dlg->OnServerReport(Report("10.0.0.2"));
    dlg->Refresh();  // .1 gone
    testDesktop().take();
    dlg->OnServerReport(Report("10.0.0.1", "Back"));
    EXPECT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(testDesktop().matching("sound").size(), 1);
}

TEST_F(ServerListTest, TextsFromTheNetworkAreShownExactlyAndNeverAsMarkup)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1", "<b>Bold</b>", "1", "8", "<i>x</i>", "caf\xe9"));
    QAbstractItemModel* model = view()->model();
    EXPECT_EQ(model->data(model->index(0, 5)).toString(), QStringLiteral("<b>Bold</b>"));
    EXPECT_EQ(model->data(model->index(0, 5)).toString().size(), 11);
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("<i>x</i>"));
    EXPECT_EQ(model->data(model->index(0, 4)).toString(), QString::fromLatin1("caf\xe9"));
    EXPECT_EQ(dlg->m_wndPopup.GetWindowText(),
              QString::fromLatin1("<b>Bold</b> started a <i>x</i> server on the caf\xe9 map"));
}

TEST_F(ServerListTest, TheServerNameColumnShowsTheNameWithoutItsColourCodes)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1", "^1Red ^^7Base^", "1", "8", "^2Free", "oa_^3dm1"));
    QAbstractItemModel* model = view()->model();
    EXPECT_EQ(model->data(model->index(0, 5)).toString(), QStringLiteral("Red ^Base^"));
    EXPECT_EQ(dlg->text(0, 5), "^1Red ^^7Base^") << "the list holds the name as received";
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("^2Free")) << "only names have codes";
    EXPECT_EQ(model->data(model->index(0, 4)).toString(), QStringLiteral("oa_^3dm1"));
    EXPECT_EQ(dlg->m_wndPopup.GetWindowText(),
              QString::fromLatin1("Red ^Base^ started a ^2Free server on the oa_^3dm1 map"));
}

TEST(ServerNameColours, TheGamesColoursForTheStretchesOfAName)
{
    // Text before the first code has no colour of its own, shown by an invalid QColor. The digit 9
    // lies beyond the eight colours and gives red, the colour of index 1, as 9 modulo 8 would.
    const std::vector<fw::TextRun> runs = ServerNameRuns("The ^1Red ^7Base ^5\xe9^9!");
    // Ends the test on a wrong count, because the loop below uses the size of `runs` to index the
    // five expected entries.
    ASSERT_EQ(runs.size(), 5u);
    const std::pair<QString, QColor> expected[] = {
        {"The ", QColor()},
        {"Red ", QColor(255, 0, 0)},
        {"Base ", QColor(255, 255, 255)},
        {QString(QChar(0xe9)), QColor(0, 255, 255)},
        {"!", QColor(255, 0, 0)},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, expected[i].first) << i;
        EXPECT_EQ(runs[i].colour, expected[i].second) << i;
    }
    const QColor table[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
                            {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    for (int colour = 0; colour < 8; ++colour)
        EXPECT_EQ(GameColour(colour), table[colour]) << colour;
    // GameColour does not wrap round: numbers just outside 0 to 7 give an invalid colour.
    EXPECT_FALSE(GameColour(-1).isValid());
    EXPECT_FALSE(GameColour(8).isValid());
    EXPECT_TRUE(ServerNameRuns("").empty());
}

TEST_F(ServerListTest, HostNamesFillColumnOneWhenTheirLookupsEnd)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The receive path starts a lookup per datagram and reports with an empty
    // label while names are looked up.
    StartHostLookup(dlg, "10.0.0.1");
    dlg->OnServerReport(Report("10.0.0.1"));
    StartHostLookup(dlg, "10.0.0.2");
    dlg->OnServerReport(Report("10.0.0.2"));
    EXPECT_EQ(dlg->text(1, 1), "");
    ASSERT_EQ(testDesktop().pendingLookups.size(), 2);
    const quint32 first = testDesktop().pendingLookups.key("10.0.0.1");
    const quint32 second = testDesktop().pendingLookups.key("10.0.0.2");
    testDesktop().completeLookup(first, true, "alpha.lan");
    testDesktop().completeLookup(second, false, {});
    QTRY_COMPARE(dlg->text(1, 1), QByteArray("alpha.lan"));
    QTest::qWait(0);
    EXPECT_EQ(dlg->text(0, 1), "") << "a failed lookup leaves the column as it was";

    // Later reports leave the name alone.
    dlg->OnServerReport(Report("10.0.0.1", "again"));
    EXPECT_EQ(dlg->text(1, 1), "alpha.lan");
}

// Servers on several ports of one machine: a row each, labelled as the game
// joins them; one lookup of the address names them all, also one that
// comes later.
TEST_F(ServerListTest, ServersOnOtherPortsAreRowsOfTheirOwnAndShareTheirAddresssName)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const auto answer = [&](const QByteArray& address, UINT port, const QByteArray& name) {
        StartHostLookup(dlg, address);  // as the receive path does for every datagram
        ServerReport report = Report(address, name);
        report.port = port;
        dlg->OnServerReport(report);
    };
    answer("10.0.0.5", 27960, "First");
    answer("10.0.0.5", 27961, "Second");
    answer("10.0.0.6", 27963, "Fourth");
    EXPECT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.6:27963", "10.0.0.5:27961", "10.0.0.5"}));
    EXPECT_EQ(dlg->text(1, 5), "Second");
    EXPECT_EQ(dlg->text(2, 5), "First");
    ASSERT_EQ(testDesktop().matching("lookup").size(), 2) << "one per address";
    testDesktop().completeLookup(testDesktop().pendingLookups.key("10.0.0.5"), true, "five.lan");
    QTRY_COMPARE(dlg->text(2, 1), QByteArray("five.lan"));
    EXPECT_EQ(dlg->text(1, 1), "five.lan");
    EXPECT_EQ(dlg->text(0, 1), "");

    testDesktop().take();
    answer("10.0.0.5", 27962, "Third");
    EXPECT_EQ(dlg->addresses()[0], "10.0.0.5:27962");
    EXPECT_EQ(dlg->text(0, 1), "five.lan") << "the address's name, at once";
    EXPECT_TRUE(testDesktop().matching("lookup").isEmpty()) << "the address has its name";
    answer("10.0.0.5", 27961, "Second again");
    EXPECT_EQ(dlg->rows(), 4) << "a known server keeps its row";
    EXPECT_EQ(dlg->text(2, 5), "Second again");
}

TEST_F(ServerListTest, NewRowSaysNotAvailableWhileNamesAreNotLookedUp)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    EXPECT_EQ(dlg->text(0, 1), "n/a");
}

// "Resolve" is switched on, then off again, while a server keeps answering:
// until a lookup names it, its row shows what a new row would show at that
// moment; once named it keeps its name.
TEST_F(ServerListTest, RowWithoutANameShowsWhatANewRowWouldWhenResolveChanges)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const QByteArray notAvailable = LoadResourceString(IDS_NOT_AVAILABLE);
    dlg->OnServerReport(Report("10.0.0.1", "Old", "3", "16", "Free for All", "oa_dm1", notAvailable));
    ASSERT_EQ(dlg->text(0, 1), notAvailable);

    // Names are looked up now: the next answer starts a lookup and comes
    // with an empty label, as the first answer of a new server does.
    StartHostLookup(dlg, "10.0.0.1");
    dlg->OnServerReport(Report("10.0.0.1", "Old"));
    StartHostLookup(dlg, "10.0.0.2");
    dlg->OnServerReport(Report("10.0.0.2", "New"));
    ASSERT_EQ(dlg->addresses(), (QList<QByteArray>{"10.0.0.2", "10.0.0.1"}));
    ASSERT_EQ(testDesktop().pendingLookups.size(), 2);
    for (quint32 handle : testDesktop().pendingLookups.keys())
        testDesktop().completeLookup(handle, false, {});
    QTRY_VERIFY(!HostLookupsUnderWay());
    EXPECT_EQ(dlg->text(1, 1), dlg->text(0, 1)) << "the old row as the new one";
    EXPECT_EQ(dlg->text(1, 1), "") << "a failed lookup leaves the column empty";

    // A third server is named; then names are no longer looked up.
    StartHostLookup(dlg, "10.0.0.3");
    dlg->OnServerReport(Report("10.0.0.3", "Named"));
    ASSERT_EQ(testDesktop().pendingLookups.size(), 1);
    testDesktop().completeLookup(testDesktop().pendingLookups.firstKey(), true, "named.lan");
    QTRY_COMPARE(dlg->text(0, 1), QByteArray("named.lan"));
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        dlg->OnServerReport(Report(address, "again", "3", "16", "Free for All", "oa_dm1", notAvailable));
    EXPECT_EQ(dlg->text(2, 1), notAvailable);
    EXPECT_EQ(dlg->text(1, 1), notAvailable);
    EXPECT_EQ(dlg->text(0, 1), "named.lan") << "a name found stays";
}

TEST_F(ServerListTest, LookupsStillPendingAreCancelledWhenTheWindowGoes)
{
    ASSERT_NO_FATAL_FAILURE(open());
    StartHostLookup(dlg, "10.0.0.1");
    dlg->OnServerReport(Report("10.0.0.1"));
    const quint32 handle = testDesktop().pendingLookups.firstKey();
    testDesktop().take();
    dlg->DestroyWindow();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(testDesktop().matching("cancel"), QStringList{QStringLiteral("cancel %1").arg(handle)});
}

// What column 1 shows decides whether an answer starts a lookup: a name
// holds lookups back; nothing yet, or "n/a" from when names were not looked
// up, lets one start.
TEST_F(ServerListTest, ARowThatShowsItsHostNameStartsNoFurtherLookup)
{
    ASSERT_NO_FATAL_FAILURE(open());
    StartHostLookup(dlg, "10.0.0.1");  // the first answer, as the receive path has it
    dlg->OnServerReport(Report("10.0.0.1"));
    dlg->OnServerReport(Report("10.0.0.2", "Arena", "3", "16", "Free for All", "oa_dm1", "n/a"));
    ASSERT_EQ(testDesktop().pendingLookups.size(), 1);
    testDesktop().completeLookup(testDesktop().pendingLookups.firstKey(), true, "alpha.lan");
    QTRY_COMPARE(dlg->text(1, 1), QByteArray("alpha.lan"));
    testDesktop().take();
    StartHostLookup(dlg, "10.0.0.1");
    EXPECT_TRUE(testDesktop().matching("lookup").isEmpty()) << "the row shows its name";
    StartHostLookup(dlg, "10.0.0.2");
    EXPECT_EQ(testDesktop().matching("lookup 10.0.0.2").size(), 1) << "n/a is no name";
    StartHostLookup(dlg, "10.0.0.3");
    EXPECT_EQ(testDesktop().matching("lookup 10.0.0.3").size(), 1) << "an address without a row";
}

// A host looked up for datagrams that were no answers (it had no row then)
// starts no lookup for the many that follow, and its first answer within
// the minute shows its name at once.
TEST_F(ServerListTest, AHostNamedBeforeItHadARowShowsItsNameInItsNewRowAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(open());
    for (int i = 0; i < 100; ++i)
        StartHostLookup(dlg, "10.0.0.9");
    ASSERT_EQ(testDesktop().matching("lookup").size(), 1);
    testDesktop().completeLookup(testDesktop().pendingLookups.firstKey(), true, "nine.lan");
    QTRY_VERIFY(!HostLookupsUnderWay());
    EXPECT_EQ(dlg->rows(), 0);
    testDesktop().take();
    for (int i = 0; i < 100; ++i)
        StartHostLookup(dlg, "10.0.0.9");
    EXPECT_TRUE(testDesktop().matching("lookup").isEmpty()) << "one lookup a minute";
    dlg->OnServerReport(Report("10.0.0.9"));
    EXPECT_EQ(dlg->text(0, 1), "nine.lan");
}

// A flood of servers fills the list no further than its size: past it a new
// server gets no row, no pop-up and no sound until a sweep makes room, while
// the known ones keep answering into their rows; a sweep that takes many
// rows gives their memory back to the system.
TEST_F(ServerListTest, AFullListTakesNoNewServerUntilASweepMakesRoomAndGivesTheMemoryBack)
{
    SetPreference(preference::Delay, 60);
    ASSERT_NO_FATAL_FAILURE(open());
    const auto address = [](int i) {
        return "10.9." + QByteArray::number(i >> 8) + "." + QByteArray::number(i & 255);
    };
    for (int i = 0; i < SERVER_TABLE_SIZE; ++i)
        dlg->OnServerReport(Report(address(i)));
    ASSERT_EQ(dlg->rows(), SERVER_TABLE_SIZE);
    testClock().advance(60000);  // the sweep of a refresh: every row stays, unanswered
    ASSERT_EQ(dlg->rows(), SERVER_TABLE_SIZE);
    EXPECT_EQ(testDesktop().memoryReleases, 0) << "nothing went";
    testDesktop().take();
    ASSERT_FALSE(dlg->m_wndPopup.IsWindow()) << "the last pop-up has had its five seconds";

    dlg->OnServerReport(Report("10.10.0.1", "Late"));
    EXPECT_EQ(dlg->rows(), SERVER_TABLE_SIZE);
    EXPECT_FALSE(dlg->addresses().contains("10.10.0.1"));
    EXPECT_TRUE(testDesktop().matching("sound").isEmpty()) << "the refresh's first new server";
    EXPECT_FALSE(dlg->m_wndPopup.IsWindow()) << "a pop-up for a server not listed";
    dlg->OnServerReport(Report(address(7), "Renamed"));
    EXPECT_EQ(dlg->text(SERVER_TABLE_SIZE - 1 - 7, 5), "Renamed");

    // Ten answer (the renamed one among them); the next sweep takes the
    // other rows and gives back what they held.
    for (int i = 0; i < 10; ++i)
        dlg->OnServerReport(Report(address(i)));
    testClock().advance(60000);
    EXPECT_EQ(dlg->rows(), 10);
    EXPECT_EQ(testDesktop().memoryReleases, 1);
    dlg->OnServerReport(Report("10.10.0.1", "Late"));
    EXPECT_EQ(dlg->text(0, 0), "10.10.0.1");
    EXPECT_EQ(testDesktop().matching("sound").size(), 1);
    ASSERT_TRUE(dlg->m_wndPopup.IsWindow());
    EXPECT_TRUE(dlg->m_wndPopup.GetWindowText().startsWith(QStringLiteral("Late started")));
}

TEST_F(ServerListTest, ClosingTheWindowRemovesAPopupOnScreen)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->OnServerReport(Report("10.0.0.1"));
    QPointer<QWidget> popup = dlg->m_wndPopup.GetSafeHwnd();
    ASSERT_TRUE(popup && popup->isVisible()) << "shown while the window is hidden";
    dlg->DestroyWindow();
    EXPECT_TRUE(deleted);
    QTRY_VERIFY(popup.isNull() || !popup->isVisible());
}

TEST_F(ServerListTest, EscapeEndsTheWindowAndHideOnlyHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(open());
    dlg->ShowWindow(SW_SHOW);
    auto* hide = qobject_cast<QPushButton*>(dlg->GetDlgItem(IDC_HIDE));
    ASSERT_NE(hide, nullptr);
    hide->click();
    EXPECT_FALSE(dlg->IsWindowVisible());
    const int sent = testDesktop().sendsTo(QUERY_PORT);
    testClock().advance(3600 * 1000);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), sent + 1) << "the refresh cycle goes on";
    ASSERT_FALSE(deleted);

    dlg->ShowWindow(SW_SHOW);
    QTest::keyClick(dlg->GetSafeHwnd(), Qt::Key_Escape);
    QTRY_VERIFY(deleted);
}

TEST_F(ServerListTest, PreferencesCancelRestartsTheTimerWithTheStoredInterval)
{
    ASSERT_NO_FATAL_FAILURE(open());
    app().m_pMainWnd = dlg;
    dlg->ShowWindow(SW_SHOW);
    // Meanwhile the stored interval becomes one second; the dialog is left
    // with Cancel.
    bool sawDialog = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == dlg->GetSafeHwnd())
            return;
        sawDialog = true;
        closer.stop();
        SetPreference(preference::Delay, 1);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    closer.start();
    const int sentBefore = testDesktop().sendsTo(QUERY_PORT);
    auto* preferences = qobject_cast<QPushButton*>(dlg->GetDlgItem(IDC_PREFERENCES));
    ASSERT_NE(preferences, nullptr);
    preferences->click();  // returns when the dialog is closed
    ASSERT_TRUE(sawDialog);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), sentBefore) << "no refresh at that moment";
    // With the old hour-long interval nothing would come for an hour.
    testClock().advance(999);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), sentBefore);
    testClock().advance(1);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), sentBefore + 1);
    testClock().advance(1000);
    EXPECT_EQ(testDesktop().sendsTo(QUERY_PORT), sentBefore + 2);
}

} // namespace
