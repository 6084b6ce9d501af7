// Joining a server: the installation record, the chosen row, and a fake game
// program that writes down how it was started.

#include "test_ui_serverlist_probe.h"

#include "ui/GameInstall.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// A directory holding a quake3.exe that records its arguments, one a line,
// then its working directory, into <dir>/started.
QString MakeFakeGame(const QString& name)
{
    const QString dir = QDir(scratchDir()).filePath(name);
    QDir().mkpath(dir);
    QFile script(QDir(dir).filePath(QStringLiteral("quake3.exe")));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n"
                 "out=\"$(dirname \"$0\")/started\"\n"
                 "{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; printf 'cwd %s\\n' \"$(pwd)\"; }"
                 " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(QDir(dir).filePath(QStringLiteral("started")));
    return dir;
}

QString RecordFile()
{
    return QDir(scratchDir()).filePath(QStringLiteral("xdg/Id/Quake III Arena.conf"));
}

void WriteRecord(const QVariant& installPath)
{
    QSettings record(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Id"),
                     QStringLiteral("Quake III Arena"));
    record.clear();
    if (installPath.isValid())
        record.setValue(QStringLiteral("INSTALLPATH"), installPath);
    record.sync();
    ASSERT_EQ(record.status(), QSettings::NoError);
    ASSERT_EQ(record.fileName(), RecordFile()) << "the record lives in XDG_CONFIG_DIRS";
}

// What the fake game wrote, once it has run.
QStringList Started(const QString& dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("started")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreferences();
        SetPreference(preference::Delay, 3600);
        testDesktop().reallyStartPrograms = true;
        dlg = new ProbeDlg(&deleted);
        ASSERT_TRUE(dlg->Create(IDD_SERVERLIST));
        testDesktop().take();
    }
    void TearDown() override
    {
        testDesktop().reallyStartPrograms = false;
        if (!deleted)
            dlg->DestroyWindow();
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
    dlg->m_listServers.SetItemSelected(1, true);
    dlg->LaunchGame();
    EXPECT_EQ(testDesktop().matching("start"),
              QStringList{QStringLiteral("start %1/quake3.exe [connect,192.168.1.20] in %1").arg(game)});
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
    dlg->m_listServers.SetItemSelected(1, true);
    dlg->LaunchGame();
    QTRY_COMPARE(Started(game), (QStringList{QStringLiteral("arg connect"),
                                             QStringLiteral("arg 10.0.0.5:27961"),
                                             QStringLiteral("cwd ") + game}));
}

TEST_F(LaunchTest, EmptyListStartsTheGameWithConnectAlone)
{
    const QString game = MakeFakeGame(QStringLiteral("empty"));
    WriteRecord(game);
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
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 4));
    EXPECT_EQ(testDesktop().matching("start").size(), 1);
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

INSTANTIATE_TEST_SUITE_P(EnterOrSpace, FirstKeyTest, ::testing::Values(Qt::Key_Return, Qt::Key_Space),
                         [](const ::testing::TestParamInfo<Qt::Key>& info) {
                             return std::string(info.param == Qt::Key_Return ? "Enter" : "Space");
                         });

TEST_F(LaunchTest, InstallPathEndingInASlashGivesADoubledSeparator)
{
    const QString game = MakeFakeGame(QStringLiteral("slash"));
    WriteRecord(game + QLatin1Char('/'));
    dlg->LaunchGame();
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

    const QString longest = QLatin1Char('/') + QString(258, QLatin1Char('d'));
    WriteRecord(longest + QLatin1Char('d'));
    dlg->LaunchGame();
    EXPECT_TRUE(testDesktop().events.isEmpty()) << "260 characters";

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
    QDir().mkpath(QFileInfo(RecordFile()).path());
    QFile file(RecordFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST_F(LaunchTest, AnInstallPathWithACommaIsUsedAsWritten)
{
    const QString game = MakeFakeGame(QStringLiteral("Games/Quake III, Arena"));
    const QString other = MakeFakeGame(QStringLiteral("Games/Quake III"));
    const QByteArray path = game.toUtf8();
    const QByteArray records[] = {
        "[General]\nINSTALLPATH=" + path + "\n",
        "INSTALLPATH = " + path + "  \n",
        "[General]\nINSTALLPATH=\"" + path + "\"\n",
    };
    for (const QByteArray& record : records) {
        SCOPED_TRACE(record.toStdString());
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
    EXPECT_EQ(testDesktop().matching("start").size(), 1);
    EXPECT_TRUE(testDesktop().matching("messageBox").isEmpty());
    EXPECT_FALSE(deleted);
}

TEST(GameInstallRecord, IsReadFromTheSystemConfigurationDirectories)
{
    WriteRecord(QStringLiteral("/opt/q3"));
    QFile file(RecordFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[General]\nINSTALLPATH=/opt/q3\n");
    EXPECT_EQ(ReadGameInstallPath(), std::optional<QString>(QStringLiteral("/opt/q3")));
    QFile::remove(RecordFile());
    EXPECT_EQ(ReadGameInstallPath(), std::nullopt);
}

} // namespace
