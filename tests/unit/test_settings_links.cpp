// The settings file where symbolic links stand in its place, in a folder that
// another user can write: the user's own links lead to the file and stay
// links, a link of another user is not followed for the file or its lock, and
// a save removes only the temporary files the user's own saves left behind.
//
// The tests give files to another user (nobody), which takes root; one runs
// the store in a child process as that user.

#include "test_settings_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <grp.h>
#include <iostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct User {
    uid_t uid;
    gid_t gid;
};

User nobody()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry ? User{entry->pw_uid, entry->pw_gid} : User{65534, 65534};
}

// A user that exists only as a number: the owner of a link that neither the
// running user nor root made.
constexpr User STRANGER{23456, 23456};

QString elsewhere() { return QDir(scratchDir()).filePath("elsewhere"); }
QString dotfiles() { return QDir(scratchDir()).filePath("dotfiles"); }
QString lockFile() { return storeFile() + ".lock"; }

QByteArray linkText(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray("<no link>") : QByteArray(buffer, n);
}

// What a folder holds, one line an entry: its name, owner and kind, and for
// a file its inode and contents, for a link what it says. A file rewritten
// or replaced, an entry made or removed, all show.
std::string describe(const QString& folder)
{
    QStringList lines;
    const QByteArray path = QFile::encodeName(folder);
    if (DIR* dir = ::opendir(path.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QString full = folder + "/" + name;
            struct stat st {};
            QString line = name;
            if (::lstat(QFile::encodeName(full).constData(), &st) != 0)
                line += " (gone)";
            else if (S_ISLNK(st.st_mode))
                line += QString(" link of %1 -> %2").arg(st.st_uid).arg(QString::fromLocal8Bit(linkText(full)));
            else if (S_ISREG(st.st_mode))
                line += QString(" file of %1, inode %2: %3")
                            .arg(st.st_uid)
                            .arg(st.st_ino)
                            .arg(QString::fromLatin1(contents(full).toPercentEncoding()));
            else
                line += QString(" of %1, mode %2").arg(st.st_uid).arg(st.st_mode, 0, 8);
            lines << line;
        }
        ::closedir(dir);
    } else {
        lines << "(no folder)";
    }
    std::sort(lines.begin(), lines.end());
    return folder.toStdString() + ":\n" + lines.join('\n').toStdString();
}

void giveTo(const QString& path, User user)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), user.uid, user.gid), 0)
        << path.toStdString() << ": " << std::strerror(errno);
}

// A symbolic link at name that says target, owned by owner.
void makeLink(const QString& target, const QString& name, User owner)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0)
        << name.toStdString() << ": " << std::strerror(errno);
    giveTo(name, owner);
}

// A file with the contents, owned by owner.
void makeFile(const QString& path, const QByteArray& data, User owner)
{
    writeFile(path, data);
    giveTo(path, owner);
}

constexpr User ROOT{0, 0};

class Links : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "these tests give files to another user, which takes root";
        qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
        fw::SetProfileLocation("Vessick\\Brightmere");
        for (const QString& folder : {configHome(), elsewhere(), dotfiles()})
            QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(storeFolder()));
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
        ASSERT_TRUE(QDir().mkpath(dotfiles()));
        // The settings folder is another user's, who can write there.
        giveTo(storeFolder(), nobody());
    }
};

// Root's own file, somewhere a link of another user may point at, and beside
// it a file of root's whose name looks like a temporary file of a save.
const QByteArray ROOTS_FILE = "; root's own\n[Preferences]\nDelay=7\n";

// The settings file's name is another user's link, or leads through one: the
// store neither reads nor writes where it leads, makes nothing there and
// removes nothing beside it, and a save fails with the reason.
TEST_F(Links, ALinkOfAnotherUserIsNotFollowed)
{
    const QString target = elsewhere() + "/secret.conf";
    const QString relay = storeFolder() + "/relay";
    const struct {
        const char* why;
        std::function<void()> make;
    } cases[] = {
        {"another user's link to root's file", [&] { makeLink(target, storeFile(), nobody()); }},
        {"a link of root's to another user's link",
         [&] {
             makeLink(target, relay, nobody());
             makeLink(relay, storeFile(), ROOT);
         }},
        {"another user's link to a link of root's",
         [&] {
             makeLink(target, relay, ROOT);
             makeLink(relay, storeFile(), nobody());
         }},
        {"another user's link, relative", [&] { makeLink("../../../elsewhere/secret.conf", storeFile(), nobody()); }},
        {"another user's link to a file not made yet",
         [&] { makeLink(elsewhere() + "/new.conf", storeFile(), nobody()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        makeFile(target, ROOTS_FILE, ROOT);
        makeFile(target + ".Ab12Cd", "root's own as well\n", ROOT);
        c.make();
        if (HasFatalFailure())
            return;
        const std::string before = describe(elsewhere()) + "\n" + describe(storeFolder());

        EXPECT_EQ(GetPreference(preference::Delay), 5u);  // not root's 7
        PreferenceError error;
        EXPECT_FALSE(SetPreferences({{preference::Delay, 3}}, &error));
        EXPECT_EQ(error.file.toStdString(), storeFile().toStdString());
        EXPECT_EQ(error.reason.toStdString(), "it is a symbolic link of another user");
        EXPECT_FALSE(SetPreference(preference::Sounds, 0));
        EXPECT_EQ(GetPreference(preference::Delay), 5u);

        EXPECT_EQ(describe(elsewhere()) + "\n" + describe(storeFolder()), before);
    }
}

// Dotfiles kept elsewhere: the settings file is the user's link to the file
// there, directly, in relative form or through a second link. Reads and saves
// go to that file, and the links stay as they were.
TEST_F(Links, TheUsersOwnLinkLeadsToTheFileAndStaysALink)
{
    const QString target = dotfiles() + "/brightmere.conf";
    const QString relay = storeFolder() + "/relay";
    const struct {
        const char* why;
        std::function<void()> make;
    } cases[] = {
        {"a link", [&] { makeLink(target, storeFile(), ROOT); }},
        {"a relative link", [&] { makeLink("../../../dotfiles/brightmere.conf", storeFile(), ROOT); }},
        {"a link to a link",
         [&] {
             makeLink(target, relay, ROOT);
             makeLink("relay", storeFile(), ROOT);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        makeFile(target, "[Preferences]\nDelay=7\n; mine\n", ROOT);
        c.make();
        if (HasFatalFailure())
            return;
        const std::string links = describe(storeFolder());

        EXPECT_EQ(GetPreference(preference::Delay), 7u);
        PreferenceError error;
        EXPECT_TRUE(SetPreferences({{preference::Delay, 3}}, &error)) << error.reason.toStdString();
        EXPECT_EQ(contents(target).toStdString(), "[Preferences]\nDelay=3\n; mine\n");
        EXPECT_EQ(GetPreference(preference::Delay), 3u);

        EXPECT_EQ(describe(storeFolder()), links);
        EXPECT_EQ(QDir(dotfiles()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"brightmere.conf"});  // no temporary file left
    }
}

// Left in the settings file's folder, and beside the file a link of the
// user's leads to: of the names a killed save leaves, only the user's own
// regular files go; another user's file of such a name, a link of such a
// name (and what it leads to), a folder and a pipe stay.
TEST_F(Links, ASaveRemovesOnlyTheUsersOwnTemporaryFiles)
{
    const struct {
        const char* why;
        std::function<QString()> make;  // the file that saves replace
    } cases[] = {
        {"the settings folder",
         [] {
             makeFile(storeFile(), "[Preferences]\nDelay=7\n", ROOT);
             return storeFile();
         }},
        {"where the user's link leads",
         [] {
             makeFile(dotfiles() + "/brightmere.conf", "[Preferences]\nDelay=7\n", ROOT);
             giveTo(dotfiles(), nobody());
             makeLink(dotfiles() + "/brightmere.conf", storeFile(), ROOT);
             return dotfiles() + "/brightmere.conf";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        const QString file = c.make();
        if (HasFatalFailure())
            return;
        const QString victim = elsewhere() + "/victim.conf";
        makeFile(file + ".Ab12Cd", "left by a killed save\n", ROOT);
        makeFile(file + ".Xy34Zw", "another user's\n", nobody());
        makeFile(victim, "root's own\n", ROOT);
        makeLink(victim, file + ".Qr56St", ROOT);
        makeLink(victim, file + ".Kl12Mn", nobody());
        ASSERT_TRUE(QDir().mkpath(file + ".Mn78Op"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(file + ".Gh90Ij").constData(), 0600), 0);
        const std::string victimBefore = describe(elsewhere());

        ASSERT_TRUE(SetPreference(preference::Delay, 3));
        const QString name = QFileInfo(file).fileName();
        QStringList left = QDir(QFileInfo(file).path())
                               .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(name);
        left.sort();
        QStringList kept;
        for (const char* suffix : {".Gh90Ij", ".Kl12Mn", ".Mn78Op", ".Qr56St", ".Xy34Zw"})
            kept << name + suffix;
        EXPECT_EQ(left.join(' ').toStdString(), kept.join(' ').toStdString());
        EXPECT_EQ(contents(file + ".Xy34Zw").toStdString(), "another user's\n");
        EXPECT_EQ(describe(elsewhere()), victimBefore);
        EXPECT_EQ(GetPreference(preference::Delay), 3u);
    }
}

// The lock file is made and removed beside the settings file at every save:
// where another user has put a link in its place, the save fails with the
// reason and makes or changes nothing where the link leads.
TEST_F(Links, ALinkInThePlaceOfTheLockFileIsNotFollowed)
{
    const QString victim = elsewhere() + "/victim";
    const QString targets[] = {victim, elsewhere() + "/made"};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        SetUp();
        makeFile(storeFile(), "[Preferences]\nDelay=7\n", ROOT);
        makeFile(victim, "root's own\n", ROOT);
        makeLink(target, lockFile(), nobody());
        if (HasFatalFailure())
            return;
        const std::string before = describe(elsewhere()) + "\n" + describe(storeFolder());

        PreferenceError error;
        EXPECT_FALSE(SetPreferences({{preference::Delay, 3}}, &error));
        EXPECT_EQ(error.file.toStdString(), storeFile().toStdString());
        EXPECT_EQ(error.reason.toStdString(), "its lock file is a symbolic link");
        EXPECT_EQ(GetPreference(preference::Delay), 7u);

        EXPECT_EQ(describe(elsewhere()) + "\n" + describe(storeFolder()), before);
    }
}

// Run in a child process of this test binary as another user than root:
// reads "Delay" from the settings file under BRIGHTMERE_CHILD_CONFIG, saves
// "Delay" 3 there and prints what it read and whether the save was stored.
TEST(Child, StoresAsAnotherUser)
{
    const QByteArray config = qgetenv("BRIGHTMERE_CHILD_CONFIG");
    if (config.isEmpty())
        GTEST_SKIP() << "only run as a child of the tests here";
    qputenv("XDG_CONFIG_HOME", config);
    fw::SetProfileLocation("Vessick\\Brightmere");
    std::cout << "user " << ::geteuid() << std::endl;
    std::cout << "read " << GetPreference(preference::Delay) << std::endl;
    PreferenceError error;
    const bool stored = SetPreferences({{preference::Delay, 3}}, &error);
    std::cout << "stored " << stored << " " << error.reason.toStdString() << std::endl;
}

// For a user other than root, a link of the user's own and one of root's are
// followed, and one of a third user is not.
TEST_F(Links, ForAUserOtherThanRootTheirOwnLinksAndRootsAreFollowed)
{
    // The child reaches its folder through the scratch folder.
    const QByteArray scratch = QFile::encodeName(scratchDir());
    struct stat scratchStat {};
    ASSERT_EQ(::stat(scratch.constData(), &scratchStat), 0);
    ASSERT_EQ(::chmod(scratch.constData(), 0711), 0);
    // The child runs a copy of this test binary in the scratch folder: the
    // build folder may sit where no other user may enter (a home folder of
    // mode 700, a private CI workspace). The copy keeps the binary's name,
    // which names the settings file.
    const QString programs = QDir(scratchDir()).filePath("programs");
    ASSERT_TRUE(QDir().mkpath(programs));
    const QString program =
        QDir(programs).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    ASSERT_EQ(::chmod(QFile::encodeName(programs).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);

    const User user = nobody();
    const QString home = QDir(scratchDir()).filePath("asuser");
    const QString config = home + "/config";
    const QString folder = config + "/Vessick/Brightmere";
    const QString target = home + "/dotfiles/brightmere.conf";
    const struct {
        const char* why;
        User owner;
        bool followed;
    } cases[] = {
        {"the user's own link", user, true},
        {"root's link", ROOT, true},
        {"a third user's link", STRANGER, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(home + "/dotfiles"));
        for (const QString& path : {home, config, config + "/Vessick", folder, home + "/dotfiles"})
            giveTo(path, user);
        makeFile(target, "[Preferences]\nDelay=7\n", user);
        makeLink(target, folder + "/" + fw::ApplicationName() + ".conf", c.owner);
        if (HasFatalFailure())
            break;
        const std::string before = describe(home + "/dotfiles");

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRIGHTMERE_CHILD_CONFIG", config);
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([user] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
                ::_exit(97);
        });
        child.start(program, {"--gtest_filter=Child.StoresAsAnotherUser"});
        ASSERT_TRUE(child.waitForStarted(60000)) << child.errorString().toStdString();
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        ASSERT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QString("\nuser %1\n").arg(user.uid))) << out.toStdString();
        if (c.followed) {
            EXPECT_TRUE(out.contains("\nread 7\n")) << out.toStdString();
            EXPECT_TRUE(out.contains("\nstored 1 \n")) << out.toStdString();
            EXPECT_EQ(contents(target).toStdString(), "[Preferences]\nDelay=3\n");
        } else {
            EXPECT_TRUE(out.contains("\nread 5\n")) << out.toStdString();
            EXPECT_TRUE(out.contains("\nstored 0 it is a symbolic link of another user\n")) << out.toStdString();
            EXPECT_EQ(describe(home + "/dotfiles"), before);
        }
        EXPECT_EQ(linkText(folder + "/" + fw::ApplicationName() + ".conf"), QFile::encodeName(target));
    }
    QDir(home).removeRecursively();
    ::chmod(scratch.constData(), scratchStat.st_mode & 07777);
}

} // namespace
