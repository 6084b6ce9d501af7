// The preferences store on its settings file: defaults, the values it
// accepts, and the files it must neither damage nor trip over.

#include "test_settings_files.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iterator>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Root passes every permission check; to see how the store meets a read-only
// or unreadable file as a user would, the thread gives up the capabilities
// that override file permissions for the length of a test. Capabilities are
// per thread on Linux, and the store runs on the calling thread.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        EXPECT_EQ(syscall(SYS_capget, &header, m_saved), 0);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        set(reduced);
    }
    ~WithoutPermissionOverride() { set(m_saved); }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    static void set(__user_cap_data_struct* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        EXPECT_EQ(syscall(SYS_capset, &header, data), 0);
    }
    __user_cap_data_struct m_saved[2] = {};
};

// Everything in a folder, pipes and dangling links included.
QFileInfoList everythingIn(const QString& root)
{
    return QDir(root).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Every folder and file under a folder with its permissions and contents,
// one line each, to show that nothing else changed.
QStringList entriesBelow(const QString& root)
{
    QStringList out;
    for (const QFileInfo& entry : everythingIn(root)) {
        if (entry.isSymLink())
            out << entry.filePath() + " -> " + entry.symLinkTarget();
        else if (entry.isDir())
            out << entry.filePath() + "/" << entriesBelow(entry.filePath());
        else if (entry.isFile())
            out << entry.filePath() + " " + QString::number(entry.permissions(), 16) + " "
                       + QString::fromLatin1(contents(entry.filePath()).toPercentEncoding());
        else
            out << entry.filePath() + " (special)";  // never opened: a pipe would block
    }
    return out;
}

std::string snapshot(const QString& root) { return entriesBelow(root).join('\n').toStdString(); }

class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
        fw::SetProfileLocation("Vessick\\Brightmere");
        restoreWritable(scratchDir());
        QDir(configHome()).removeRecursively();
        QDir(scratchDir()).mkpath("config");
    }
    void TearDown() override { restoreWritable(scratchDir()); }

    // Leaves nothing read-only behind for the next test or for removal.
    static void restoreWritable(const QString& root)
    {
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QFileInfo& entry : everythingIn(root)) {
            if (entry.isSymLink())
                continue;  // chmod would change what the link points to
            if (entry.isDir())
                restoreWritable(entry.filePath());
            else if (entry.isFile())
                QFile::setPermissions(entry.filePath(), QFile::ReadOwner | QFile::WriteOwner);
        }
    }
};

struct Setting {
    const char* key;
    int defaultValue;
};

// The six settings with the defaults their readers pass.
const Setting SETTINGS[] = {{"Delay", 5}, {"Resolve", 1}, {"Tooltip", 1}, {"Sounds", 1}, {"Full", 1}, {"Empty", 1}};

TEST_F(Store, NewUserGetsEveryDefaultAndAnEmptySection)
{
    ASSERT_FALSE(QFileInfo::exists(storeFile()));
    for (const Setting& s : SETTINGS)
        EXPECT_EQ(GetPreference(s.key, s.defaultValue), DWORD(s.defaultValue)) << s.key;
    // The first read made the path down to the section, and the section is empty.
    EXPECT_TRUE(QFileInfo(storeFolder()).isDir());
    EXPECT_EQ(contents(storeFile()), "[Preferences]\n");
    // Later reads leave the file as it is.
    EXPECT_EQ(GetPreference("Delay", 5), 5u);
    EXPECT_EQ(contents(storeFile()), "[Preferences]\n");
}

TEST_F(Store, ValuesWrittenAreReadBackUnderTheirSection)
{
    EXPECT_TRUE(SetPreference("Delay", 12));
    EXPECT_TRUE(SetPreference("Resolve", 0));
    EXPECT_EQ(GetPreference("Delay", 5), 12u);
    EXPECT_EQ(GetPreference("Resolve", 1), 0u);
    EXPECT_EQ(GetPreference("Sounds", 1), 1u);  // untouched: still the default
    // Decimal text in the section, readable by anything that reads INI files.
    QSettings other(storeFile(), QSettings::IniFormat);
    EXPECT_EQ(other.value("Preferences/Delay").toString(), "12");
    EXPECT_EQ(other.value("Preferences/Resolve").toString(), "0");
    EXPECT_TRUE(contents(storeFile()).contains("Delay=12"));
}

TEST_F(Store, ReadsWhatQSettingsWrites)
{
    {
        QSettings other(storeFile(), QSettings::IniFormat);
        other.setValue("Preferences/Delay", 8);
        other.setValue("Preferences/Tooltip", "0");
        other.setValue("General/Delay", 99);
    }
    EXPECT_EQ(GetPreference("Delay", 5), 8u);
    EXPECT_EQ(GetPreference("Tooltip", 1), 0u);
}

TEST_F(Store, AWriteKeepsTheFilesPermissions)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\n");
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(SetPreference("Delay", 10));
    EXPECT_EQ(QFileInfo(storeFile()).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(GetPreference("Delay", 5), 10u);
}

TEST_F(Store, AnyThirtyTwoBitValue)
{
    // The store keeps whatever it is given; negative values read back in
    // their unsigned 32-bit form.
    const std::pair<int, DWORD> cases[] = {
        {0, 0u}, {1, 1u}, {-1, 4294967295u}, {INT32_MIN, 2147483648u}, {INT32_MAX, 2147483647u},
    };
    for (auto [written, read] : cases) {
        EXPECT_TRUE(SetPreference("Delay", written));
        EXPECT_EQ(GetPreference("Delay", 5), read) << written;
        // Written as the signed decimal number.
        EXPECT_EQ(contents(storeFile()), "[Preferences]\nDelay=" + QByteArray::number(written) + "\n");
    }
}

TEST_F(Store, StoredTextsThatAreNotThirtyTwoBitIntegersReadAsTheDefault)
{
    struct Case {
        const char* stored;
        DWORD expected;
    };
    const Case cases[] = {
        {"7", 7u}, {"0", 0u}, {"4294967295", 4294967295u}, {"-1", 4294967295u},
        {"-2147483648", 2147483648u}, {"2147483648", 2147483648u},
        {"4294967296", 77u}, {"-2147483649", 77u}, {"99999999999999999999999", 77u},
        {"abc", 77u}, {"", 77u}, {"12abc", 77u}, {"0x10", 77u}, {"1.5", 77u}, {"1e3", 77u},
        {"1, 2", 77u}, {"@Invalid()", 77u}, {"\"\"", 77u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeFile(storeFile(), QByteArray("[Preferences]\nDelay=") + c.stored + "\n");
        EXPECT_EQ(GetPreference("Delay", 77), c.expected);
        EXPECT_EQ(GetPreference("Resolve", 1), 1u);
    }
}

TEST_F(Store, ReadsAreFreshEveryTime)
{
    EXPECT_TRUE(SetPreference("Delay", 30));
    EXPECT_EQ(GetPreference("Delay", 5), 30u);
    // Changed behind the store's back, then deleted: each read sees the file as it is now.
    writeFile(storeFile(), "[Preferences]\nDelay=45\nSounds=0\n");
    EXPECT_EQ(GetPreference("Delay", 5), 45u);
    writeFile(storeFile(), "[Preferences]\nSounds=0\n");
    EXPECT_EQ(GetPreference("Delay", 5), 5u);
    EXPECT_EQ(GetPreference("Sounds", 1), 0u);
    // The whole file gone: defaults, and the first read makes the section again.
    ASSERT_TRUE(QFile::remove(storeFile()));
    EXPECT_EQ(GetPreference("Sounds", 1), 1u);
    EXPECT_EQ(contents(storeFile()), "[Preferences]\n");
}

// The receive path reads "Resolve" for every datagram: a file that has not
// changed is not read again, however large, while a change of any kind is
// seen at the next read.
TEST_F(Store, AnUnchangedFileIsNotReadAgain)
{
    QByteArray large = "[Preferences]\nDelay=30\n";
    for (int i = 0; i < 100000; ++i)
        large += "Note" + QByteArray::number(i) + "=a value that makes the file long\n";
    writeFile(storeFile(), large);
    OpenWatch watch(storeFile());
    ASSERT_TRUE(waitUntilReadsAreKept(watch));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(GetPreference("Delay", 5), 30u);
    EXPECT_EQ(watch.take(), 0);

    writeFile(storeFile(), "[Preferences]\nDelay=31\n");
    EXPECT_EQ(GetPreference("Delay", 5), 31u);
    EXPECT_GE(watch.take(), 1);
}

TEST_F(Store, FollowsTheCurrentConfigurationFolder)
{
    EXPECT_TRUE(SetPreference("Delay", 21));
    const QString elsewhere = QDir(scratchDir()).filePath("config-elsewhere");
    QDir(elsewhere).removeRecursively();
    qputenv("XDG_CONFIG_HOME", elsewhere.toLocal8Bit());
    EXPECT_EQ(GetPreference("Delay", 5), 5u);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/Vessick/Brightmere/" + fw::ApplicationName() + ".conf"));
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    EXPECT_EQ(GetPreference("Delay", 5), 21u);
    QDir(elsewhere).removeRecursively();
}

TEST_F(Store, OtherSectionsAndKeysSurviveAWrite)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\nExtra=keep me\n\n[Other]\nDelay=3\n");
    EXPECT_TRUE(SetPreference("Delay", 10));
    EXPECT_EQ(GetPreference("Delay", 5), 10u);
    QSettings other(storeFile(), QSettings::IniFormat);
    EXPECT_EQ(other.value("Preferences/Extra").toString(), "keep me");
    EXPECT_EQ(other.value("Other/Delay").toString(), "3");
}

TEST_F(Store, ACorruptFileGivesDefaultsAndIsNeverRewritten)
{
    const QByteArray corrupt[] = {
        QByteArray("[Preferences\nDelay=9\n"),
        QByteArray("\x00\xff\xfe[\x01\x02=\n\x80[Prefer", 16),
        QByteArray("[Preferences]\nthis line is no setting\nDelay=9\n"),
    };
    for (const QByteArray& data : corrupt) {
        SCOPED_TRACE(data.toHex().toStdString());
        writeFile(storeFile(), data);
        const std::string before = snapshot(configHome());
        EXPECT_EQ(GetPreference("Delay", 5), 5u);
        EXPECT_FALSE(SetPreference("Delay", 11));
        EXPECT_EQ(GetPreference("Delay", 5), 5u);
        EXPECT_EQ(snapshot(configHome()), before);
    }
}

TEST_F(Store, AReadOnlyFileIsReadButNotWritten)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\n");
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const std::string before = snapshot(configHome());
    WithoutPermissionOverride asAUser;
    ASSERT_FALSE(QFile(storeFile()).open(QIODevice::WriteOnly | QIODevice::Append));  // the file really is read-only
    EXPECT_EQ(GetPreference("Delay", 5), 9u);
    EXPECT_FALSE(SetPreference("Delay", 11));
    EXPECT_EQ(GetPreference("Delay", 5), 9u);
    EXPECT_EQ(snapshot(configHome()), before);
}

// The file may be written but its folder may not: the file cannot be replaced
// whole, and is not written in place either (a crash then would cut it off).
TEST_F(Store, AReadOnlyFolderKeepsItsFileAsItIs)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\n");
    ASSERT_TRUE(QFile::setPermissions(storeFolder(), QFile::ReadOwner | QFile::ExeOwner));
    const std::string before = snapshot(configHome());
    {
        WithoutPermissionOverride asAUser;
        ASSERT_TRUE(QFile(storeFile()).open(QIODevice::ReadWrite));  // the file itself is writable
        EXPECT_FALSE(SetPreference("Delay", 11));
        EXPECT_EQ(GetPreference("Delay", 5), 9u);
    }
    EXPECT_EQ(snapshot(configHome()), before);
}

TEST_F(Store, AnUnreadableFileGivesDefaultsAndStaysAsItIs)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\n");
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::WriteOwner));
    const std::string before = snapshot(configHome());
    {
        WithoutPermissionOverride asAUser;
        ASSERT_FALSE(QFile(storeFile()).open(QIODevice::ReadOnly));
        EXPECT_EQ(GetPreference("Delay", 5), 5u);
        EXPECT_FALSE(SetPreference("Delay", 11));
    }
    EXPECT_EQ(snapshot(configHome()), before);
}

TEST_F(Store, SomethingOtherThanAFileWhereTheFileShouldBe)
{
    const std::function<void()> makers[] = {
        [] { ASSERT_TRUE(QDir().mkpath(storeFile())); writeFile(storeFile() + "/inside", "untouched"); },
        // A pipe would block the first read for good if it were opened.
        [] { ASSERT_TRUE(QDir().mkpath(storeFolder())); ASSERT_EQ(mkfifo(QFile::encodeName(storeFile()), 0600), 0); },
        [] { ASSERT_TRUE(QDir().mkpath(storeFolder())); ASSERT_TRUE(QFile::link("/dev/zero", storeFile())); },
        [] { ASSERT_TRUE(QDir().mkpath(storeFolder())); ASSERT_TRUE(QFile::link(storeFolder() + "/gone", storeFile())); },
    };
    for (size_t i = 0; i < std::size(makers); ++i) {
        SCOPED_TRACE(i);
        QDir(configHome()).removeRecursively();
        makers[i]();
        const std::string before = snapshot(configHome());
        EXPECT_EQ(GetPreference("Delay", 5), 5u);
        EXPECT_FALSE(SetPreference("Delay", 11));
        EXPECT_EQ(GetPreference("Delay", 5), 5u);
        EXPECT_EQ(snapshot(configHome()), before);
    }
}

TEST_F(Store, AReadOnlyHome)
{
    // Nothing below the configuration folder exists yet, and it cannot be made.
    ASSERT_TRUE(QFile::setPermissions(configHome(), QFile::ReadOwner | QFile::ExeOwner));
    const std::string before = snapshot(scratchDir());
    {
        WithoutPermissionOverride asAUser;
        ASSERT_FALSE(QDir().mkpath(storeFolder()));
        for (const Setting& s : SETTINGS)
            EXPECT_EQ(GetPreference(s.key, s.defaultValue), DWORD(s.defaultValue)) << s.key;
        EXPECT_FALSE(SetPreference("Delay", 11));
    }
    EXPECT_EQ(snapshot(scratchDir()), before);
    EXPECT_FALSE(QFileInfo::exists(storeFolder()));
}

// A write that fails half-way (here: the file size limit stops it after 64
// bytes, as a full disk would) must keep the old contents whole: the new
// contents go to a temporary file that replaces the old one only when
// complete, and the temporary file is removed.
TEST_F(Store, AWriteThatFailsHalfWayKeepsTheOldContents)
{
    QByteArray old = "[Preferences]\nDelay=9\n";
    for (int i = 0; i < 40; ++i)
        old += "Note" + QByteArray::number(i) + "=a value that makes the file long\n";
    writeFile(storeFile(), old);
    const std::string before = snapshot(configHome());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = SetPreference("Delay", 11);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(snapshot(configHome()), before);
    EXPECT_EQ(GetPreference("Delay", 5), 9u);
    // And with room again, the same write goes through.
    EXPECT_TRUE(SetPreference("Delay", 11));
    EXPECT_EQ(GetPreference("Delay", 5), 11u);
}

TEST_F(Store, WithoutALocationTheFixedOneIsUsed)
{
    fw::SetProfileLocation(QString());
    EXPECT_TRUE(SetPreference("Delay", 17));
    fw::SetProfileLocation("Vessick\\Brightmere");
    EXPECT_EQ(GetPreference("Delay", 5), 17u);
    EXPECT_TRUE(contents(storeFile()).contains("Delay=17"));
}

} // namespace
