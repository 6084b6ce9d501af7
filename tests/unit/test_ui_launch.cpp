// Joining a server: the installation record, the client of the server's
// protocol without one, the chosen row, and fake game programs that write
// down how they were started.

#include "test_ui_serverlist_probe.h"

#include "support/ListSelection.h"

#include "framework/core/Application.h"
#include "ui/GameInstall.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <utility>

namespace {

// A directory holding a program (quake3.exe unless named) that records its
// arguments, one a line, then its working directory, into <dir>/started.
QString MakeFakeGame(const QString& name, const QString& program = QStringLiteral("quake3.exe"))
{
    // The name may hold several folders, as in "Games/Shooter"; mkpath creates each missing one.
    // Failures are reported with EXPECT here, since the ASSERT macros need a function that returns
    // void.
    const QString dir = QDir(scratchDir()).filePath(name);
    QDir().mkpath(dir);
    QFile script(QDir(dir).filePath(program));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The script finds its own folder from $0, so the result lands beside the program whatever its
    // working directory is. It writes to started.tmp and renames that at the end, so a test
    // polling for "started" sees either no file or a complete one, not half of the arguments.
    script.write("#!/bin/sh\n"
                 "out=\"$(dirname \"$0\")/started\"\n"
                 "{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; printf 'cwd %s\\n' \"$(pwd)\"; }"
                 " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    // The file has to be closed before it is run: closing flushes the text, and a system such as
    // Linux refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A result left from an earlier run in the same folder would satisfy a waiting comparison
    // before the new program has run.
    QFile::remove(QDir(dir).filePath(QStringLiteral("started")));
    return dir;
}

// The place where QSettings keeps the system-wide settings of "Id" / "Quake III Arena" when
// XDG_CONFIG_DIRS names the xdg folder in the scratch directory. WriteRecord asserts that both
// agree, so tests may delete or read this file directly.
QString RecordFile()
{
    return QDir(scratchDir()).filePath(QStringLiteral("xdg/Id/Quake III Arena.conf"));
}

// Replaces the whole record. An invalid QVariant leaves a record without INSTALLPATH, while an
// empty QString is still a valid QVariant and writes an empty value; the tests use both cases.
void WriteRecord(const QVariant& installPath)
{
    QSettings record(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Id"),
                     QStringLiteral("Quake III Arena"));
    record.clear();
    if (installPath.isValid())
        record.setValue(QStringLiteral("INSTALLPATH"), installPath);
    // Writes to disk at once, so that the code under test reads the new record, and so that
    // status() below also covers errors of the write.
    record.sync();
    ASSERT_EQ(record.status(), QSettings::NoError);
    ASSERT_EQ(record.fileName(), RecordFile()) << "the record lives in XDG_CONFIG_DIRS";
}

// What the fake game wrote, once it has run.
QStringList Started(const QString& dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("started")));
    // No file yet gives an empty list. QTRY_COMPARE can therefore poll this function until the
    // program has run, and a comparison with an empty QStringList means that nothing ran in that
    // folder.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The final newline would otherwise give an extra empty entry. An empty argument is still
    // seen, because its line holds the "arg " prefix.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Gives each test a fresh dialog, cleared preferences and an empty event log. Tests check a launch
// from two sides: the "start" event logged by the test desktop, and the file that the fake program
// leaves behind.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreferences();
        SetPreference(preference::Delay, 3600);
        // With this on, the test desktop runs the program as well as logging the event; with it
        // off, only the event is logged.
        testDesktop().reallyStartPrograms = true;
        dlg = new ProbeDlg(&deleted);
        ASSERT_TRUE(dlg->Create(IDD_SERVERLIST));
        // Drops the events logged while the dialog was created, so that a test can expect an empty
        // log or count starts from zero.
        testDesktop().take();
    }
    void TearDown() override
    {
        testDesktop().reallyStartPrograms = false;
        // The flag was handed to ProbeDlg in SetUp. The window is destroyed here only if the
        // dialog has not already gone during the test.
        if (!deleted)
            dlg->DestroyWindow();
        // The record is a file that outlives the dialog; left in place, it would decide the launch
        // in a later test that expects none.
        QFile::remove(RecordFile());
        ClearPreferences();
    }
    QTreeView* view() const { return qobject_cast<QTreeView*>(dlg->GetDlgItem(IDC_SERVERLIST)); }

    ProbeDlg* dlg = nullptr;
    bool deleted = false;
};

TEST_F(LaunchTest, SelectedRowIsJoinedFromTheInstallDirectory)
{
    const QString game = MakeFakeGame(QStringLiteral("Games/Shooter"));
    WriteRecord(game);
    dlg->OnServerReport(Report("192.168.1.20"));
    dlg->OnServerReport(Report("192.168.1.21"));
    // A later report goes above the earlier ones, so after .20 and .21 the rows are 0: .21 and 1:
    // .20. Choosing row 1 tells the selection apart from the default of the top row.
    ASSERT_TRUE(SelectListRow(dlg->GetDlgItem(IDC_SERVERLIST), 1));
    dlg->LaunchGame();
    EXPECT_EQ(testDesktop().matching("start"),
              QStringList{QStringLiteral("start %1/quake3.exe [connect,192.168.1.20] in %1").arg(game)});
    // The game runs as a process of its own, so its result appears some time after LaunchGame
    // returns and has to be polled for.
    QTRY_COMPARE(Started(game), (QStringList{QStringLiteral("arg connect"),
                                             QStringLiteral("arg 192.168.1.20"),
                                             QStringLiteral("cwd ") + game}));
    EXPECT_EQ(dlg->m_listServers.GetNextItem(-1, LVNI_SELECTED), 1) << "the selection stays";
}

TEST_F(LaunchTest, WithoutSelectionTheTopRowIsJoined)
{
    const QString game = MakeFakeGame(QStringLiteral("top"));
    WriteRecord(game);
    dlg->OnServerReport(Report("10.0.0.1"));
    dlg->OnServerReport(Report("10.0.0.2"));
    // Nothing is selected, so row 0 is taken, which is the server reported last, 10.0.0.2.
    dlg->LaunchGame();
    QTRY_COMPARE(Started(game), (QStringList{QStringLiteral("arg connect"),
                                             QStringLiteral("arg 10.0.0.2"),
                                             QStringLiteral("cwd ") + game}));
}

TEST_F(LaunchTest, AServerOnAnotherPortIsJoinedAtItsAddressAndPort)
{
    const QString game = MakeFakeGame(QStringLiteral("port"));
    WriteRecord(game);
    ServerReport second = Report("10.0.0.5");
    second.port = 27961;
    dlg->OnServerReport(Report("10.0.0.5"));
    dlg->OnServerReport(second);
    dlg->OnServerReport(Report("10.0.0.6"));
    ASSERT_TRUE(SelectListRow(dlg->GetDlgItem(IDC_SERVERLIST), 1));
    dlg->LaunchGame();
    QTRY_COMPARE(Started(game), (QStringList{QStringLiteral("arg connect"),
                                             QStringLiteral("arg 10.0.0.5:27961"),
                                             QStringLiteral("cwd ") + game}));
}

TEST_F(LaunchTest, EmptyListStartsTheGameWithConnectAlone)
{
    const QString game = MakeFakeGame(QStringLiteral("empty"));
    WriteRecord(game);
    // With a usable record an empty list is no obstacle: the game starts with "connect" and no
    // address after it.
    dlg->LaunchGame();
    QTRY_COMPARE(Started(game), (QStringList{QStringLiteral("arg connect"),
                                             QStringLiteral("cwd ") + game}));
}

TEST_F(LaunchTest, DoubleClickAlsoBelowTheLastRowAndEnterLaunchLikeTheButton)
{
    const QString game = MakeFakeGame(QStringLiteral("clicks"));
    WriteRecord(game);
    dlg->OnServerReport(Report("10.0.0.5"));
    dlg->ShowWindow(SW_SHOW);
    QWidget* viewport = view()->viewport();
    // Four pixels above the bottom edge lies below the single row, so the click hits no item and
    // still has to launch.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 4));
    EXPECT_EQ(testDesktop().matching("start").size(), 1);
    // Entry 0 is "arg connect" and entry 1 the address. value() returns an empty string while the
    // list is too short, which keeps the polling within bounds. The later launches would write the
    // same file again, so they are counted by events, which add up to 1, 2 and 3 as the log is not
    // emptied between them.
    QTRY_COMPARE(Started(game).value(1), QStringLiteral("arg 10.0.0.5"));

    auto* fight = qobject_cast<QPushButton*>(dlg->GetDlgItem(IDC_FIGHT));
    ASSERT_NE(fight, nullptr);
    fight->click();
    EXPECT_EQ(testDesktop().matching("start").size(), 2);

    // Enter in the list presses the default button. The window is active
    // first, so that the focus moves there as it does on a desktop.
    dlg->SetForegroundWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dlg->GetSafeHwnd());
    view()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(testDesktop().matching("start").size(), 3) << "Enter presses the default button";
}

// Each key on a window opened for the first time: the offscreen platform
// does not make a window active again once it has been hidden.
class FirstKeyTest : public LaunchTest, public ::testing::WithParamInterface<Qt::Key> {};

// Runs once for each key, each time with a new dialog from SetUp. A server is listed and a game is
// installed, so a key that reached the Fight button would show up as a start event.
TEST_P(FirstKeyTest, InTheWindowJustOpenedPressesHideNotFight)
{
    const QString game = MakeFakeGame(QStringLiteral("keys"));
    WriteRecord(game);
    dlg->OnServerReport(Report("10.0.0.5"));
    dlg->ShowWindow(SW_SHOW);
    dlg->SetForegroundWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dlg->GetSafeHwnd());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, dlg->GetDlgItem(IDC_HIDE)) << "the first tab stop has the focus";
    QTest::keyClick(focused, GetParam());
    EXPECT_FALSE(dlg->IsWindowVisible()) << "Hide took the key";
    EXPECT_TRUE(testDesktop().matching("start").isEmpty()) << "the game was started";
}

// The function gives the two cases readable names. Names within a suite must be unique, and every
// key but Return is named "Space" here, so a further key needs a name of its own.
INSTANTIATE_TEST_SUITE_P(EnterOrSpace, FirstKeyTest, ::testing::Values(Qt::Key_Return, Qt::Key_Space),
                         [](const ::testing::TestParamInfo<Qt::Key>& info) {
                             return std::string(info.param == Qt::Key_Return ? "Enter" : "Space");
                         });

TEST_F(LaunchTest, InstallPathEndingInASlashGivesADoubledSeparator)
{
    const QString game = MakeFakeGame(QStringLiteral("slash"));
    WriteRecord(game + QLatin1Char('/'));
    dlg->LaunchGame();
    // The program path is the recorded folder plus "/quake3.exe" with no tidying, and the working
    // directory is the recorded text itself, so the slash at the end survives in both.
    EXPECT_EQ(testDesktop().matching("start"),
              QStringList{QStringLiteral("start %1//quake3.exe [connect] in %1/").arg(game)});
    QTRY_COMPARE(Started(game).value(0), QStringLiteral("arg connect"));
}

TEST_F(LaunchTest, NoRecordNoValueOrAnOverLongValueLaunchNothing)
{
    QFile::remove(RecordFile());
    dlg->LaunchGame();
    EXPECT_TRUE(testDesktop().events.isEmpty()) << "no record";

    WriteRecord(QVariant());
    dlg->LaunchGame();
    EXPECT_TRUE(testDesktop().events.isEmpty()) << "no value";

    // One slash and 258 letters make 259 characters, the longest path accepted. The record written
    // first has one letter more, 260, and is refused.
    const QString longest = QLatin1Char('/') + QString(258, QLatin1Char('d'));
    WriteRecord(longest + QLatin1Char('d'));
    dlg->LaunchGame();
    EXPECT_TRUE(testDesktop().events.isEmpty()) << "260 characters";

    // The folder of 259 characters does not exist, so only the logged attempt is of interest.
    testDesktop().reallyStartPrograms = false;
    WriteRecord(longest);
    dlg->LaunchGame();
    EXPECT_EQ(testDesktop().matching("start").size(), 1) << "259 characters still fit";
}

TEST_F(LaunchTest, ARelativeInstallPathStartsNoGameWhereverTheProgramWasStarted)
{
    // quake3.exe in the folder we were started from, below it, and below that.
    const QString here = MakeFakeGame(QStringLiteral("started-here"));
    const QString rel = MakeFakeGame(QStringLiteral("started-here/rel"));
    const QString relRel = MakeFakeGame(QStringLiteral("started-here/rel/rel"));
    const QString ours = QDir::currentPath();
    // The current directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    ASSERT_TRUE(QDir::setCurrent(here));
    for (const QString& installPath : {QStringLiteral("rel"), QStringLiteral("."), QString()}) {
        WriteRecord(installPath);
        dlg->LaunchGame();
        EXPECT_EQ(testDesktop().matching("start"), QStringList()) << installPath.toStdString();
    }
    // The same folder named absolutely starts its own game, and only that.
    WriteRecord(rel);
    dlg->LaunchGame();
    QTRY_COMPARE(Started(rel), (QStringList{QStringLiteral("arg connect"), QStringLiteral("cwd ") + rel}));
    EXPECT_EQ(Started(here), QStringList());
    EXPECT_EQ(Started(relRel), QStringList());
    QDir::setCurrent(ours);
}

// The record as a person writes it, line by line, in the general section.
void WriteRecordText(const QByteArray& text)
{
    // Goes round QSettings to control each byte of the file. The folder is created first because
    // QSettings may not have written a record there yet.
    QDir().mkpath(QFileInfo(RecordFile()).path());
    QFile file(RecordFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST_F(LaunchTest, AnInstallPathWithACommaIsUsedAsWritten)
{
    const QString game = MakeFakeGame(QStringLiteral("Games/Quake III, Arena"));
    // This is the folder that remains if the path is cut at its comma. It holds a runnable program
    // too, so such a cut would leave a result here, which is checked after the loop.
    const QString other = MakeFakeGame(QStringLiteral("Games/Quake III"));
    const QByteArray path = game.toUtf8();
    // QSettings takes an unquoted comma in an INI file as a separator and yields a list of
    // strings. The first two forms test that the path still comes back whole, the second also
    // without a section header and with spaces around the value; the third is quoted.
    const QByteArray records[] = {
        "[General]\nINSTALLPATH=" + path + "\n",
        "INSTALLPATH = " + path + "  \n",
        "[General]\nINSTALLPATH=\"" + path + "\"\n",
    };
    for (const QByteArray& record : records) {
        SCOPED_TRACE(record.toStdString());
        // Each round expects the same result, so the file from the round before must go or it
        // would pass for the new one.
        QFile::remove(QDir(game).filePath(QStringLiteral("started")));
        WriteRecordText(record);
        ASSERT_EQ(ReadGameInstallPath(), std::optional<QString>(game));
        dlg->LaunchGame();
        EXPECT_EQ(testDesktop().matching("start"),
                  QStringList{QStringLiteral("start %1/quake3.exe [connect] in %1").arg(game)});
        QTRY_COMPARE(Started(game), (QStringList{QStringLiteral("arg connect"), QStringLiteral("cwd ") + game}));
        testDesktop().take();
    }
    // As QSettings writes a path with a comma: quoted.
    WriteRecord(game);
    EXPECT_EQ(ReadGameInstallPath(), std::optional<QString>(game));
    EXPECT_EQ(Started(other), QStringList());

    // Relative stays refused, comma or not.
    WriteRecordText("[General]\nINSTALLPATH=Games/Quake III, Arena\n");
    EXPECT_EQ(ReadGameInstallPath(), std::nullopt);
    dlg->LaunchGame();
    EXPECT_EQ(testDesktop().matching("start"), QStringList());
}

TEST_F(LaunchTest, MissingProgramFailsSilently)
{
    WriteRecord(QDir(scratchDir()).filePath(QStringLiteral("no-such-game")));
    dlg->LaunchGame();
    // The launch is attempted without checking for the program first: the start is logged, and its
    // failure brings up no message box and leaves the dialog alive.
    EXPECT_EQ(testDesktop().matching("start").size(), 1);
    EXPECT_TRUE(testDesktop().matching("messageBox").isEmpty());
    EXPECT_FALSE(deleted);
}

// While it lives, PATH is the given folders.
class PathIs {
public:
    // The old value is saved before the new one is set. Objects in one scope are undone in reverse
    // order, so a second one, as in the test of ClientFolders, first restores the value of the
    // first.
    explicit PathIs(const QByteArray& path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathIs() { qputenv("PATH", m_saved); }
    // A copy would restore PATH a second time, at the end of its own life.
    PathIs(const PathIs&) = delete;
    PathIs& operator=(const PathIs&) = delete;

private:
    QByteArray m_saved;
};

ServerReport ReportOf(const QByteArray& address, UINT port, const QByteArray& protocol)
{
    ServerReport report = Report(address);
    report.port = port;
    report.protocol = protocol;
    return report;
}

TEST_F(LaunchTest, WithoutARecordTheClientOfTheServersProtocolJoinsItFromTheHomeFolder)
{
    QFile::remove(RecordFile());
    const QString bin = MakeFakeGame(QStringLiteral("client-bin"), QStringLiteral("openarena"));
    MakeFakeGame(QStringLiteral("client-bin"), QStringLiteral("quake3"));
    const PathIs path(bin.toLocal8Bit() + ":/usr/bin:/bin");
    dlg->OnServerReport(ReportOf("10.0.0.5", 27961, "68"));
    dlg->OnServerReport(ReportOf("10.0.0.6", QUERY_PORT, "71"));
    ASSERT_TRUE(SelectListRow(dlg->GetDlgItem(IDC_SERVERLIST), 1));
    dlg->LaunchGame();
    EXPECT_EQ(testDesktop().matching("start"),
              QStringList{QStringLiteral("start %1/quake3 [+connect,10.0.0.5:27961] in %2").arg(bin, scratchDir())});
    QTRY_COMPARE(Started(bin), (QStringList{QStringLiteral("arg +connect"), QStringLiteral("arg 10.0.0.5:27961"),
                                            QStringLiteral("cwd ") + scratchDir()}));
    testDesktop().take();
    QFile::remove(QDir(bin).filePath(QStringLiteral("started")));

    // The top row when none is selected; the protocol of its latest answer.
    ASSERT_TRUE(SelectListRow(dlg->GetDlgItem(IDC_SERVERLIST), 1, false));
    dlg->LaunchGame();
    QTRY_COMPARE(Started(bin), (QStringList{QStringLiteral("arg +connect"), QStringLiteral("arg 10.0.0.6"),
                                            QStringLiteral("cwd ") + scratchDir()}));
    EXPECT_EQ(testDesktop().matching("start"),
              QStringList{QStringLiteral("start %1/openarena [+connect,10.0.0.6] in %2").arg(bin, scratchDir())});
}

TEST_F(LaunchTest, WithoutARecordOrAClientForTheProtocolNothingStartsAndOneLineSaysWhy)
{
    QFile::remove(RecordFile());
    const QString bin = MakeFakeGame(QStringLiteral("other-bin"), QStringLiteral("openarena"));
    // No system folders are needed, since nothing may start; leaving them out also keeps real
    // clients on the machine from being found there.
    const PathIs path(bin.toLocal8Bit());
    dlg->OnServerReport(ReportOf("10.0.0.7", QUERY_PORT, "70"));
    dlg->OnServerReport(ReportOf("10.0.0.8", QUERY_PORT, ""));
    const struct {
        int row;
        std::string line;
    } cases[] = {
        {1, "no game to join 10.0.0.7 with: no game client is known for its protocol 70, and "},
        {0, "no game to join 10.0.0.8 with: its answers name no protocol, and "},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SelectListRow(dlg->GetDlgItem(IDC_SERVERLIST), c.row));
        ::testing::internal::CaptureStderr();
        // Standard error is captured around the launch alone and compared as a whole, so a second
        // line or a differing word fails the test.
        dlg->LaunchGame();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, fw::ApplicationName().toStdString() + ": " + c.line + RecordFile().toStdString()
                            + " names no install folder\n");
        EXPECT_EQ(testDesktop().matching("start"), QStringList());
        EXPECT_TRUE(testDesktop().matching("messageBox").isEmpty()) << "the launch itself stays silent";
    }
    EXPECT_EQ(Started(bin), QStringList());
    EXPECT_FALSE(deleted);
}

// The choice of the game for each kind of record, protocol and set of
// installed clients, in stand-in folders of PATH.
TEST(GameChoice, TableOfRecordsProtocolsAndInstalledClients)
{
    // Relative is a record that exists but names a relative folder; the choice has to treat it
    // like None.
    enum Record { None, Usable, Relative };
    struct Case {
        const char* why;
        Record record;
        // 0 stands for a server that names no protocol.
        int protocol;
        QStringList first;   // clients in the first folder of the search
        QStringList second;  // and in the second
        QByteArray address;
        // The program's folder ("first", "second", "record") and name, and its arguments; no program: nothing.
        QString folder;
        QString program;
        QStringList arguments;
    };
    const QStringList all{"openarena", "quake3", "ioquake3"};
    // The order of names outranks the order of folders: for 68, with ioquake3 in the first folder
    // and quake3 in the second, the result is second/quake3. A usable record comes before both and
    // ignores the protocol. Without one, an empty address gives no command even if a fitting
    // client is installed.
    const Case cases[] = {
        {"71: OpenArena", None, 71, all, {}, "10.0.0.5", "first", "openarena", {"+connect", "10.0.0.5"}},
        {"71 on another port", None, 71, {}, {"openarena"}, "10.0.0.5:27961", "second", "openarena",
         {"+connect", "10.0.0.5:27961"}},
        {"71 without openarena", None, 71, {"quake3", "ioquake3"}, {}, "10.0.0.5", "", "", {}},
        {"68: quake3 first", None, 68, {"ioquake3"}, {"quake3", "openarena"}, "10.0.0.5", "second", "quake3",
         {"+connect", "10.0.0.5"}},
        {"68 without quake3: ioquake3", None, 68, {"openarena"}, {"ioquake3"}, "10.0.0.5", "second", "ioquake3",
         {"+connect", "10.0.0.5"}},
        {"68 with neither", None, 68, {"openarena"}, {}, "10.0.0.5", "", "", {}},
        {"another protocol", None, 70, all, all, "10.0.0.5", "", "", {}},
        {"no protocol", None, 0, all, all, "10.0.0.5", "", "", {}},
        {"nothing to join", None, 71, all, {}, "", "", "", {}},
        {"a record: its game, whatever the protocol", Usable, 71, all, {}, "10.0.0.5", "record", "quake3.exe",
         {"connect", "10.0.0.5"}},
        {"a record and no protocol", Usable, 0, {}, {}, "10.0.0.5:27962", "record", "quake3.exe",
         {"connect", "10.0.0.5:27962"}},
        {"a record and an empty list", Usable, 0, {}, {}, "", "record", "quake3.exe", {"connect"}},
        {"a relative record: as none", Relative, 71, all, {}, "10.0.0.5", "first", "openarena",
         {"+connect", "10.0.0.5"}},
        {"a relative record and another protocol", Relative, 70, all, {}, "10.0.0.5", "", "", {}},
    };
    const QString base = QDir(scratchDir()).filePath(QStringLiteral("choice"));
    const QString folders[] = {base + "/first", base + "/second"};
    const QString record = MakeFakeGame(QStringLiteral("choice/record"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (int i = 0; i < 2; ++i) {
            // Both folders are emptied for each case, so that clients from the case before cannot
            // be found.
            QDir(folders[i]).removeRecursively();
            for (const QString& name : i == 0 ? c.first : c.second)
                MakeFakeGame(QStringLiteral("choice/") + (i == 0 ? "first" : "second"), name);
        }
        if (c.record == None)
            QFile::remove(RecordFile());
        else
            WriteRecord(c.record == Usable ? record : QStringLiteral("choice/record"));
        const std::optional<GameCommand> command =
            GameCommandFor(c.address, c.protocol, {folders[0], folders[1]});
        if (c.program.isEmpty()) {
            // The message is evaluated only when the comparison fails, that is, when there is a
            // command, so the dereference does not touch an empty optional.
            EXPECT_EQ(command, std::nullopt) << command->program.toStdString();
            continue;
        }
        const QString folder = c.folder == "record" ? record : base + '/' + c.folder;
        ASSERT_NE(command, std::nullopt);
        EXPECT_EQ(command->program, folder + '/' + c.program);
        EXPECT_EQ(command->arguments, c.arguments);
        // The recorded game runs in its install folder, a client found by the search in the home
        // folder and not in the folder of its program.
        EXPECT_EQ(command->workingDirectory, c.record == Usable ? record : scratchDir()) << "the home folder";
    }
    QFile::remove(RecordFile());
}

TEST(GameChoice, OnlyAnExecutableFileIsAClient)
{
    const QString dir = QDir(scratchDir()).filePath(QStringLiteral("not-clients"));
    QDir(dir).removeRecursively();
    // Folders normally carry the execute permission as well, so that permission alone cannot tell
    // a client from a folder of the same name.
    QDir().mkpath(dir + "/openarena");
    MakeFakeGame(QStringLiteral("not-clients"), QStringLiteral("quake3"));
    // Takes away the execute permission that MakeFakeGame gave the file.
    QFile::setPermissions(dir + "/quake3", QFile::ReadOwner | QFile::WriteOwner);
    const QString later = MakeFakeGame(QStringLiteral("not-clients/later"), QStringLiteral("quake3"));
    EXPECT_EQ(FindClient(71, {dir}), QString()) << "a folder";
    EXPECT_EQ(FindClient(68, {dir}), QString()) << "a file that cannot be run";
    // An unusable file does not end the search; the next folder is still tried for the same name.
    EXPECT_EQ(FindClient(68, {dir, later}), later + "/quake3");
    // quake3 in this folder still cannot be run, so the search falls through to the second name
    // for 68 and follows the link.
    QFile::link(later + "/quake3", dir + "/ioquake3");
    EXPECT_EQ(FindClient(68, {dir}), dir + "/ioquake3") << "a link to a program";
}

TEST(GameChoice, ClientsAreLookedForOnPathThenInTheSystemsGames)
{
    // Of the five entries only the two absolute ones are kept, in their order; "relative/bin", the
    // empty entry and "." are dropped, as they would depend on the current directory. /usr/games
    // is added last, and with an empty PATH it is the only folder left.
    const PathIs path("/opt/bin:relative/bin::/usr/local/bin:.");
    EXPECT_EQ(ClientFolders(), (QStringList{"/opt/bin", "/usr/local/bin", "/usr/games"}));
    const PathIs none("");
    EXPECT_EQ(ClientFolders(), QStringList{"/usr/games"});
}

TEST(GameChoice, ClientsOfEachProtocol)
{
    EXPECT_EQ(ClientNames(71), QStringList{"openarena"});
    EXPECT_EQ(ClientNames(68), (QStringList{"quake3", "ioquake3"}));
    // The neighbours of 68 and 71 and the negative of 71 check that only exact numbers match, not
    // ranges or signs. 0, the value for no protocol, has no client either.
    for (const int other : {0, 43, 66, 67, 69, 70, 72, -71})
        EXPECT_EQ(ClientNames(other), QStringList()) << other;
}

TEST(GameChoice, TheLineSaysWhatIsMissing)
{
    const std::string record = ", and " + RecordFile().toStdString() + " names no install folder";
    const std::string name = fw::ApplicationName().toStdString() + ": ";
    // The wording follows the number of client names: one name gives "neither on PATH nor in", two
    // give "neither ... nor ..." before the places. An empty address has its own sentence, which
    // mentions no protocol.
    EXPECT_EQ(NoGameLine("10.0.0.5", 71).toStdString(),
              name + "no game to join 10.0.0.5 with: openarena (protocol 71) is neither on PATH nor in /usr/games"
                  + record);
    EXPECT_EQ(NoGameLine("10.0.0.5:27961", 68).toStdString(),
              name + "no game to join 10.0.0.5:27961 with: neither quake3 nor ioquake3 (protocol 68) is on PATH or"
                     " in /usr/games" + record);
    EXPECT_EQ(NoGameLine("", 0).toStdString(), name + "no server to join (the list is empty)" + record);
}

TEST(GameInstallRecord, IsReadFromTheSystemConfigurationDirectories)
{
    WriteRecord(QStringLiteral("/opt/q3"));
    QFile file(RecordFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Pins the text on disk: a path without a comma is written unquoted under [General], the same
    // form that the tests with handwritten records start from.
    EXPECT_EQ(file.readAll(), "[General]\nINSTALLPATH=/opt/q3\n");
    EXPECT_EQ(ReadGameInstallPath(), std::optional<QString>(QStringLiteral("/opt/q3")));
    QFile::remove(RecordFile());
    EXPECT_EQ(ReadGameInstallPath(), std::nullopt);
}

} // namespace
