// The application name, taken from the executable's file name, names the
// settings file: a renamed copy of the program has settings of its own, and
// two instances under one name share theirs.

#include "settings/Preferences.h"

#include "framework/core/Application.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ApplicationName, FromModulePaths)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/brightmere", "brightmere"},
        {"/usr/bin/watcher.exe", "watcher"},
        {"watcher.exe", "watcher"},
        {"brightmere", "brightmere"},
        // Full stops in folder names do not cut into the path.
        {"/home/a.b/brightmere", "brightmere"},
        {"/opt/game.d/bin.x/watcher.exe", "watcher"},
        // Only the last full stop of the file name counts.
        {"/opt/brightmere.tar.gz", "brightmere.tar"},
        {"/opt/x/brightmere.", "brightmere"},
        // A name that is all extension is kept rather than becoming empty.
        {"/opt/x/.brightmere", ".brightmere"},
        // On Linux a backslash or a colon is part of a file name.
        {"/opt/we\\ird:name", "we\\ird:name"},
        {"", ""},
    };
    for (auto [path, name] : cases)
        EXPECT_EQ(fw::ApplicationNameFromPath(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

TEST(ApplicationName, IsTheRunningExecutablesBaseName)
{
    EXPECT_EQ(fw::ApplicationName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(fw::ApplicationName(), "test_settings_identity");
}

TEST(ProfileLocation, HoldsWhatStartUpSets)
{
    fw::SetProfileLocation("Vessick\\Brightmere");
    EXPECT_EQ(fw::ProfileLocation(), "Vessick\\Brightmere");
    fw::SetProfileLocation(QString());
    EXPECT_TRUE(fw::ProfileLocation().isEmpty());
}

// Run in a child process of this same executable (possibly a renamed copy):
// writes the settings named in BRIGHTMERE_CHILD_WRITE ("Key=value") into the
// folder named by BRIGHTMERE_CHILD_CONFIG and prints the application name.
TEST(Child, WritesASetting)
{
    const QByteArray config = qgetenv("BRIGHTMERE_CHILD_CONFIG");
    const QByteArray write = qgetenv("BRIGHTMERE_CHILD_WRITE");
    if (config.isEmpty() || !write.contains('='))
        GTEST_SKIP() << "only run as a child of the tests below";
    qputenv("XDG_CONFIG_HOME", config);
    fw::SetProfileLocation("Vessick\\Brightmere");
    const QByteArray key = write.left(write.indexOf('='));
    const int value = write.mid(write.indexOf('=') + 1).toInt();
    ASSERT_TRUE(SetPreference(key.constData(), value));
    std::printf("application name: %s\n", qPrintable(fw::ApplicationName()));
}

class Instances : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = QDir(scratchDir()).filePath("config");
        qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
        fw::SetProfileLocation("Vessick\\Brightmere");
        QDir(m_config + "/Vessick").removeRecursively();
    }

    // Runs an executable as a second instance writing one setting; returns its output.
    QString runChild(const QString& program, const QByteArray& write)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRIGHTMERE_CHILD_CONFIG", m_config);
        env.insert("BRIGHTMERE_CHILD_WRITE", QString::fromLatin1(write));
        child.setProcessEnvironment(env);
        child.start(program, {"--gtest_filter=Child.WritesASetting"});
        EXPECT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(child.readAllStandardOutput());
    }

    QString m_config;
};

TEST_F(Instances, AnotherInstanceWritesWhatThisOneReadsNext)
{
    EXPECT_EQ(GetPreference(preference::Delay), 5u);
    const QString out = runChild(QCoreApplication::applicationFilePath(), "Delay=77");
    EXPECT_TRUE(out.contains("application name: test_settings_identity")) << out.toStdString();
    EXPECT_EQ(GetPreference(preference::Delay), 77u);
}

TEST_F(Instances, ARenamedCopyHasSettingsOfItsOwn)
{
    // A copy in a folder with full stops in its name, under a name with an extension.
    const QString folder = QDir(scratchDir()).filePath("copies.d/v1.2");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + "/watcher.exe";
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));

    EXPECT_TRUE(SetPreference(preference::Delay, 33));
    const QString out = runChild(copy, "Delay=44");
    EXPECT_TRUE(out.contains("application name: watcher\n")) << out.toStdString();

    // Each name has its own file; this instance still reads its own value,
    // and the copy's file holds the copy's.
    EXPECT_EQ(GetPreference(preference::Delay), 33u);
    const QString copyFile = m_config + "/Vessick/Brightmere/watcher.conf";
    QFile file(copyFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Delay=44"));

    // A fresh name starts with defaults: the copy's file is not read by others.
    ASSERT_TRUE(QFile::remove(m_config + "/Vessick/Brightmere/test_settings_identity.conf"));
    EXPECT_EQ(GetPreference(preference::Delay), 5u);
    QFile::remove(copy);
}

} // namespace
