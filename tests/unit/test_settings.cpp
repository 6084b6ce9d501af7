// The preferences store on its settings file: defaults, the values it
// accepts, and the files it must neither damage nor trip over.

#include "test_settings_files.h"

#include "settings/IniFile.h"

#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <random>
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
    EXPECT_EQ(GetPreference(preference::Delay), 5u);
    EXPECT_EQ(contents(storeFile()), "[Preferences]\n");
}

// Every reader names a preference from one table; it holds the six keys, each
// once, with the defaults above, and reads and writes the file's own lines.
TEST_F(Store, EveryPreferenceIsNamedOnceWithItsKeyAndDefault)
{
    ASSERT_EQ(std::size(preference::All), std::size(SETTINGS));
    for (const Setting& s : SETTINGS) {
        const auto named = std::count_if(std::begin(preference::All), std::end(preference::All),
                                         [&](PreferenceKey k) { return qstrcmp(k.name, s.key) == 0; });
        ASSERT_EQ(named, 1) << s.key;
        const PreferenceKey key = *std::find_if(std::begin(preference::All), std::end(preference::All),
                                               [&](PreferenceKey k) { return qstrcmp(k.name, s.key) == 0; });
        EXPECT_EQ(key.defaultValue, s.defaultValue) << s.key;
        EXPECT_EQ(GetPreference(key), DWORD(s.defaultValue)) << s.key;
        EXPECT_EQ(IsPreferenceOn(key), s.defaultValue != 0) << s.key;
    }
    // A stored value, written by its name in the file, is what the table's key reads.
    writeFile(storeFile(), "[Preferences]\nDelay=12\nSounds=0\nFull=2\n");
    EXPECT_EQ(GetPreference(preference::Delay), 12u);
    EXPECT_FALSE(IsPreferenceOn(preference::Sounds));
    EXPECT_TRUE(IsPreferenceOn(preference::Full));
    EXPECT_TRUE(IsPreferenceOn(preference::Tooltip));  // not stored: its default
    // And a write through the table's key is the named line, -1 as unsigned.
    ASSERT_TRUE(SetPreferences({{preference::Resolve, 0}, {preference::Empty, -1}}));
    const QByteArray text = contents(storeFile());
    EXPECT_TRUE(text.contains("\nResolve=0\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nEmpty=4294967295\n")) << text.toStdString();
}

TEST_F(Store, ValuesWrittenAreReadBackUnderTheirSection)
{
    EXPECT_TRUE(SetPreference(preference::Delay, 12));
    EXPECT_TRUE(SetPreference(preference::Resolve, 0));
    EXPECT_EQ(GetPreference(preference::Delay), 12u);
    EXPECT_EQ(GetPreference(preference::Resolve), 0u);
    EXPECT_EQ(GetPreference(preference::Sounds), 1u);  // untouched: still the default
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
    EXPECT_EQ(GetPreference(preference::Delay), 8u);
    EXPECT_EQ(GetPreference(preference::Tooltip), 0u);
}

TEST_F(Store, AWriteKeepsTheFilesPermissions)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\n");
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_TRUE(SetPreference(preference::Delay, 10));
    EXPECT_EQ(QFileInfo(storeFile()).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(GetPreference(preference::Delay), 10u);
}

TEST_F(Store, AnyThirtyTwoBitValueIsWrittenAsAnUnsignedNumber)
{
    // The store keeps whatever it is given, as the unsigned 32-bit number
    // that its readers get back.
    const std::pair<int, DWORD> cases[] = {
        {0, 0u}, {1, 1u}, {-1, 4294967295u}, {INT32_MIN, 2147483648u}, {INT32_MAX, 2147483647u},
    };
    for (auto [written, read] : cases) {
        EXPECT_TRUE(SetPreference(preference::Delay, written));
        EXPECT_EQ(GetPreference(preference::Delay), read) << written;
        EXPECT_EQ(contents(storeFile()), "[Preferences]\nDelay=" + QByteArray::number(read) + "\n");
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
        EXPECT_EQ(GetPreference(preference::Resolve), 1u);
    }
}

TEST_F(Store, ReadsAreFreshEveryTime)
{
    EXPECT_TRUE(SetPreference(preference::Delay, 30));
    EXPECT_EQ(GetPreference(preference::Delay), 30u);
    // Changed behind the store's back, then deleted: each read sees the file as it is now.
    writeFile(storeFile(), "[Preferences]\nDelay=45\nSounds=0\n");
    EXPECT_EQ(GetPreference(preference::Delay), 45u);
    writeFile(storeFile(), "[Preferences]\nSounds=0\n");
    EXPECT_EQ(GetPreference(preference::Delay), 5u);
    EXPECT_EQ(GetPreference(preference::Sounds), 0u);
    // The whole file gone: defaults, and the first read makes the section again.
    ASSERT_TRUE(QFile::remove(storeFile()));
    EXPECT_EQ(GetPreference(preference::Sounds), 1u);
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
        ASSERT_EQ(GetPreference(preference::Delay), 30u);
    EXPECT_EQ(watch.take(), 0);

    writeFile(storeFile(), "[Preferences]\nDelay=31\n");
    EXPECT_EQ(GetPreference(preference::Delay), 31u);
    EXPECT_GE(watch.take(), 1);
}

TEST_F(Store, FollowsTheCurrentConfigurationFolder)
{
    EXPECT_TRUE(SetPreference(preference::Delay, 21));
    const QString elsewhere = QDir(scratchDir()).filePath("config-elsewhere");
    QDir(elsewhere).removeRecursively();
    qputenv("XDG_CONFIG_HOME", elsewhere.toLocal8Bit());
    EXPECT_EQ(GetPreference(preference::Delay), 5u);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/Vessick/Brightmere/" + fw::ApplicationName() + ".conf"));
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    EXPECT_EQ(GetPreference(preference::Delay), 21u);
    QDir(elsewhere).removeRecursively();
}

TEST_F(Store, OtherSectionsAndKeysSurviveAWrite)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\nExtra=keep me\n\n[Other]\nDelay=3\n");
    EXPECT_TRUE(SetPreference(preference::Delay, 10));
    EXPECT_EQ(GetPreference(preference::Delay), 10u);
    QSettings other(storeFile(), QSettings::IniFormat);
    EXPECT_EQ(other.value("Preferences/Extra").toString(), "keep me");
    EXPECT_EQ(other.value("Other/Delay").toString(), "3");
}

// What a reader that asks QSettings for a setting gets, as a text: the
// value's text, the contents of a byte array, or nothing.
QString qsettingsText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        return value.toString();
    return value.isValid() ? "<" + QString::fromLatin1(value.typeName()) + ">" : QString("<none>");
}

// The store's rule for such a text: a decimal number from the signed 32-bit
// minimum to the unsigned maximum, else the default.
DWORD storeRule(const QString& text, DWORD fallback)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    return ok && !text.startsWith('<') && n >= INT32_MIN && n <= qlonglong(UINT32_MAX) ? DWORD(n) : fallback;
}

// Each QSettings object reads a file of its own: QSettings caches files by
// name and would not see a rewrite of the same size within the same second.
QString freshCopy(const QByteArray& text)
{
    static int copies = 0;
    const QString path = QDir(scratchDir()).filePath("qsettings/" + QString::number(++copies) + ".conf");
    writeFile(path, text);
    return path;
}

QVariant qsettingsValue(const QByteArray& text, const QString& key)
{
    return QSettings(freshCopy(text), QSettings::IniFormat).value(key);
}

// Every key and value that QSettings finds in the text, but one.
QMap<QString, QVariant> qsettingsAllBut(const QByteArray& text, const QString& skipped)
{
    QSettings settings(freshCopy(text), QSettings::IniFormat);
    QMap<QString, QVariant> all;
    for (const QString& key : settings.allKeys())
        if (key != skipped && !key.isEmpty())
            all.insert(key, settings.value(key));
    return all;
}

struct FileCase {
    const char* why;
    QByteArray text;
    QString qsettings;  // what QSettings gives for "Delay" as a text
    DWORD delay;        // what the store reads, with a default of 77
};

// Files another program may have written or a person edited, with what
// QSettings reads from them; the store reads the same.
const FileCase FILE_CASES[] = {
    {"plain", "[Preferences]\nDelay=7\n", "7", 7},
    {"UTF-8 byte-order mark", "\xef\xbb\xbf[Preferences]\nDelay=7\n", "7", 7},
    {"a line without '=' in another section", "[Other]\njust words\n[Preferences]\nDelay=7\n", "7", 7},
    {"a line without '=' in the section", "[Preferences]\njust words\nDelay=7\n", "7", 7},
    {"a continued line", "[Preferences]\nDelay=1\\\n2\n", "12", 12},
    {"a continued line hides the next entry", "[Preferences]\nNote=a\\\nDelay=8\n", "<none>", 77},
    {"quotes", "[Preferences]\nDelay=\"7\"\n", "7", 7},
    {"quoted blanks", "[Preferences]\nDelay=\" 7 \"\n", " 7 ", 7},
    {"a comment after the value", "[Preferences]\nDelay=7 ; note\n", "7", 7},
    {"a comment right after the value", "[Preferences]\nDelay=7;note\n", "7", 7},
    {"comment lines", "; top\n[Preferences]\n;Delay=9\n  ; Delay=9\nDelay=7\n", "7", 7},
    {"'#' is no comment", "[Preferences]\n#Delay=9\nDelay=7\n", "7", 7},
    {"blanks around", "  [ Preferences ]  \n  Delay  =  7  \n", "7", 7},
    {"text after the header", "[Preferences] x\nDelay=7\n", "7", 7},
    {"no closing bracket", "[Preferences\nDelay=9\n", "9", 9},
    {"CR LF line ends", "[Preferences]\r\nDelay=7\r\n", "7", 7},
    {"CR line ends", "[Preferences]\rDelay=7\r", "7", 7},
    {"no line end at all", "[Preferences]\nDelay=7", "7", 7},
    {"the section twice, the last counts", "[Preferences]\nDelay=7\n[Other]\nDelay=1\n[Preferences]\nDelay=8\n", "8", 8},
    {"the key twice", "[Preferences]\nDelay=7\nDelay=8\n", "8", 8},
    {"an escaped key", "[Preferences]\nDel%61y=7\n", "7", 7},
    {"an escaped section", "[Pr%65ferences]\nDelay=7\n", "7", 7},
    {"a hex escape", "[Preferences]\nDelay=\\x37\n", "7", 7},
    {"an octal escape", "[Preferences]\nDelay=\\67\n", "7", 7},
    {"a byte array", "[Preferences]\nDelay=@ByteArray(7)\n", "7", 7},
    {"a list", "[Preferences]\nDelay=7, 8\n", "<QStringList>", 77},
    {"invalid", "[Preferences]\nDelay=@Invalid()\n", "<none>", 77},
    {"escaped @", "[Preferences]\nDelay=@@7\n", "@7", 77},
    {"a typed value", "[Preferences]\nDelay=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)\n", "<int>", 77},
    {"a quote across lines", "[Preferences]\nDelay=\"7\n8\"\n", "7\n8", 77},
    {"a zero byte", QByteArray("[Preferences]\nDelay=7\0\n", 23), QString("7") + QChar(0), 7},
    {"another case", "[Preferences]\ndelay=7\n[preferences]\nDelay=7\n", "<none>", 77},
    {"a subkey", "[Preferences]\nDelay\\Sub=7\n", "<none>", 77},
    {"a subsection", "[Preferences\\Sub]\nDelay=7\n", "<none>", 77},
    {"a key of the general section", "Preferences\\Delay=7\n", "<none>", 77},
    {"binary", QByteArray("\x00\xff\xfe[\x01\x02=\n\x80[Prefer", 16), "<none>", 77},
};

TEST_F(Store, ReadsEveryFileAsQSettingsReadsIt)
{
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(qsettingsText(qsettingsValue(c.text, "Preferences/Delay")).toStdString(), c.qsettings.toStdString());
        writeFile(storeFile(), c.text);
        EXPECT_EQ(GetPreference("Delay", 77), c.delay);
        EXPECT_EQ(GetPreference(preference::Resolve), 1u);
    }
}

// Read with commas as text, a value that QSettings reads as a text reads the
// same, and one that it reads as a list is the text it would read with the
// commas quoted.
TEST(IniFileText, CommasArePartOfTheTextAndAllElseReadsAsQSettingsReadsIt)
{
    auto delay = [](const QByteArray& text) {
        QVariant value;
        for (const auto& [key, entry] : IniFile(text).section("Preferences", IniFile::Commas::AreText))
            if (key == "Delay")
                value = entry;
        return qsettingsText(value).toStdString();
    };
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.why);
        if (!c.qsettings.startsWith('<')) {
            EXPECT_EQ(delay(c.text), c.qsettings.toStdString());
        }
    }
    const struct {
        QByteArray value;
        QString text;
        bool list;  // QSettings reads a list of some kind
    } commas[] = {
        {"/opt/games/Quake III, Arena", "/opt/games/Quake III, Arena", true},
        {"a,b", "a,b", true},
        {"  a , b ,c  ", "a , b ,c", true},
        {",", ",", true},
        {"a,", "a,", true},
        {"\"a, b\"", "a, b", false},
        {"\"a\", b", "a, b", true},
        {"@ByteArray(a, b)", "a, b", true},
    };
    for (const auto& c : commas) {
        SCOPED_TRACE(c.value.toStdString());
        const QByteArray file = "[Preferences]\nDelay=" + c.value + "\n";
        EXPECT_EQ(delay(file), c.text.toStdString());
        const QString qsettings = qsettingsText(qsettingsValue(file, "Preferences/Delay"));
        EXPECT_EQ(qsettings.startsWith('<'), c.list) << "QSettings reads " << qsettings.toStdString();
        if (!c.list) {
            EXPECT_EQ(qsettings.toStdString(), c.text.toStdString());
        }
    }
}

// The new value is what QSettings then reads, and all else it reads from the
// file is as it was.
TEST_F(Store, AWriteChangesTheOneValueAndNothingElse)
{
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.why);
        writeFile(storeFile(), c.text);
        const QMap<QString, QVariant> others = qsettingsAllBut(c.text, "Preferences/Delay");
        ASSERT_TRUE(SetPreference(preference::Delay, 4242));
        EXPECT_EQ(GetPreference("Delay", 77), 4242u);
        const QByteArray written = contents(storeFile());
        EXPECT_EQ(qsettingsText(qsettingsValue(written, "Preferences/Delay")), "4242") << written.toStdString();
        EXPECT_EQ(qsettingsAllBut(written, "Preferences/Delay"), others) << written.toStdString();
    }
}

// A person's file stays as the person wrote it, down to the byte.
TEST_F(Store, AWriteKeepsCommentsLayoutAndLineEnds)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"\xef\xbb\xbf; mine\r\n[Preferences]\r\n  Delay = 7 ; slow\r\nSounds=1\r\n",
         "\xef\xbb\xbf; mine\r\n[Preferences]\r\n  Delay = 10 ; slow\r\nSounds=1\r\n"},
        {"[Preferences]\nDelay=\"7\"\n", "[Preferences]\nDelay=10\n"},
        {"[Preferences]\nDelay=1\\\n2\nSounds=0\n", "[Preferences]\nDelay=10\nSounds=0\n"},
        {"[Preferences] ; mine\nSounds=0\n", "[Preferences] ; mine\nDelay=10\nSounds=0\n"},
        {"[Preferences]", "[Preferences]\nDelay=10\n"},
        {"[Other]\nx=1", "[Other]\nx=1\n\n[Preferences]\nDelay=10\n"},
        {"", "[Preferences]\nDelay=10\n"},
        // The file ends inside quotes: anything after would be part of the value.
        {"[Other]\nx=\"1", "[Preferences]\nDelay=10\n[Other]\nx=\"1"},
        {"x=\"1", "[Preferences]\nDelay=10\n[General]\nx=\"1"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before.toStdString());
        writeFile(storeFile(), before);
        ASSERT_TRUE(SetPreference(preference::Delay, 10));
        EXPECT_EQ(contents(storeFile()).toStdString(), after.toStdString());
    }
}

// QSettings looks for a key only in the section whose name sorts right
// before the key: a subsection "[Preferences\\x]" can hide "[Preferences]"
// from it, or not, depending on what was read before. The store reads
// "[Preferences]" in any case; such files are left out of the comparison.
bool hasPreferencesSubsection(const QByteArray& text)
{
    static const QRegularExpression subsection(R"(\[\s*Preferences[\\/])");
    return subsection.match(QString::fromLatin1(text)).hasMatch();
}

// Keys written with escapes are named as QSettings names them: "%xx" and
// "%Uxxxx" of hexadecimal digits (a '+' or a blank before them counts as
// QSettings counts it), anything else as written, a minus sign too. The
// reader names the keys of a section alike (no key of the store's own is
// spelt so).
TEST_F(Store, EscapedKeysAreNamedAsQSettingsNamesThem)
{
    const QByteArray keys[] = {"%41",  "%U0041", "%+41", "% 41", "%U+041", "%-1", "%U-041",
                               "%-F", "%4",     "%",    "%g1",  "%0x",    "k%41%"};
    for (const QByteArray& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const QByteArray text = "[Preferences]\n" + key + "=1\n";
        QSettings settings(freshCopy(text), QSettings::IniFormat);
        settings.beginGroup("Preferences");
        QStringList names;
        for (const auto& [name, value] : IniFile(text).section("Preferences"))
            names << name;
        EXPECT_EQ(names, settings.childKeys());
    }
}

// Files made of the pieces that matter to the reader, in random order: the
// store and QSettings read the same six values from each, and after a write
// QSettings reads the written value and everything else as before.
TEST_F(Store, RandomFilesReadAndWriteAsQSettingsReadsThem)
{
    const QByteArray pieces[] = {
        "[Preferences]", "[Other]", "[General]", "[Preferences", "Delay", "Sounds", "Resolve", "=", "7", "12",
        "-3", "4294967295", " ", "\t", "\n", "\n", "\n", "\r\n", "\r", ";", "#", "\"", "\\", ",", "@ByteArray(",
        "@String(", "@@", ")", "%44", "%U0044", "x", "\\x37", "\\n", "]", "[", "\xc3\xa9", "\xef\xbb\xbf",
    };
    std::mt19937 random(20261218);
    for (int round = 0; round < 500; ++round) {
        QByteArray text;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        if (hasPreferencesSubsection(text))
            continue;
        SCOPED_TRACE(text.toPercentEncoding(" []=;\"\\@,").toStdString());
        writeFile(storeFile(), text);
        for (const Setting& s : SETTINGS) {
            const QString qs = qsettingsText(qsettingsValue(text, QString("Preferences/") + s.key));
            ASSERT_EQ(GetPreference(s.key, 77), storeRule(qs, 77)) << s.key << ": QSettings gives " << qs.toStdString();
        }
        const QMap<QString, QVariant> others = qsettingsAllBut(text, "Preferences/Sounds");
        ASSERT_TRUE(SetPreference(preference::Sounds, round));
        const QByteArray written = contents(storeFile());
        ASSERT_EQ(qsettingsText(qsettingsValue(written, "Preferences/Sounds")), QString::number(round))
            << written.toPercentEncoding(" []=;\"\\@,").toStdString();
        ASSERT_EQ(qsettingsAllBut(written, "Preferences/Sounds"), others)
            << written.toPercentEncoding(" []=;\"\\@,").toStdString();
    }
}

TEST_F(Store, AReadOnlyFileIsReadButNotWritten)
{
    writeFile(storeFile(), "[Preferences]\nDelay=9\n");
    ASSERT_TRUE(QFile::setPermissions(storeFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const std::string before = snapshot(configHome());
    WithoutPermissionOverride asAUser;
    ASSERT_FALSE(QFile(storeFile()).open(QIODevice::WriteOnly | QIODevice::Append));  // the file really is read-only
    EXPECT_EQ(GetPreference(preference::Delay), 9u);
    EXPECT_FALSE(SetPreference(preference::Delay, 11));
    EXPECT_EQ(GetPreference(preference::Delay), 9u);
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
        EXPECT_FALSE(SetPreference(preference::Delay, 11));
        EXPECT_EQ(GetPreference(preference::Delay), 9u);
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
        EXPECT_EQ(GetPreference(preference::Delay), 5u);
        EXPECT_FALSE(SetPreference(preference::Delay, 11));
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
        EXPECT_EQ(GetPreference(preference::Delay), 5u);
        EXPECT_FALSE(SetPreference(preference::Delay, 11));
        EXPECT_EQ(GetPreference(preference::Delay), 5u);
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
        EXPECT_FALSE(SetPreference(preference::Delay, 11));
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
    const bool written = SetPreference(preference::Delay, 11);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(snapshot(configHome()), before);
    EXPECT_EQ(GetPreference(preference::Delay), 9u);
    // And with room again, the same write goes through.
    EXPECT_TRUE(SetPreference(preference::Delay, 11));
    EXPECT_EQ(GetPreference(preference::Delay), 11u);
}

TEST_F(Store, WithoutALocationTheFixedOneIsUsed)
{
    fw::SetProfileLocation(QString());
    EXPECT_TRUE(SetPreference(preference::Delay, 17));
    fw::SetProfileLocation("Vessick\\Brightmere");
    EXPECT_EQ(GetPreference(preference::Delay), 17u);
    EXPECT_TRUE(contents(storeFile()).contains("Delay=17"));
}

} // namespace
