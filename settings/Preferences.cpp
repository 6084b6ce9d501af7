// The preferences store: the file
//   $XDG_CONFIG_HOME/Vessick/Brightmere/<application name>.conf
// in the INI form of QSettings' native format on Linux, section
// "Preferences", every value an unsigned decimal integer ("Delay=5").
//
// The file is read and written here rather than through QSettings: QSettings
// keeps every file it has parsed in a process-wide cache, so a read could
// return a value that another instance has since changed (it trusts the
// cache while size and modification time look the same), and a write that
// failed stays pending in that cache, to be returned by the next read and
// written by the next unrelated write. Here every call looks at the file as
// it is now; what was read last is kept only together with the identity of
// the file it came from (see FileIdentity), so that the receive path, which
// reads "Resolve" for every datagram, costs one stat() and not a read and a
// parse of the whole file (a 10 MB file took 47 ms a read).
//
// The file is read as QSettings reads it (IniFile), so that whatever another
// program wrote there through QSettings counts, and a write changes the one
// value and leaves every other line as it was.

#include "Preferences.h"

#include "IniFile.h"

#include "framework/core/Application.h"
#include "framework/core/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

namespace settingsfile = fw::settingsfile;
using settingsfile::FileIdentity;

const QString SECTION = QStringLiteral("Preferences");

// Where start-up puts the preferences; used as well when nothing has set a
// location yet, so that an early reader and the later writer agree.
const char* const DEFAULT_LOCATION = "Vessick/Brightmere";

// A rewrite holds the lock for a few milliseconds; a holder that keeps it
// this long is stuck, and the user is told rather than kept waiting.
constexpr std::chrono::seconds LOCK_WAIT{5};

// The file of this application, from the environment as it is now.
QString buildSettingsFilePath()
{
    QString location = fw::ProfileLocation();
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (location.isEmpty())
        location = QLatin1String(DEFAULT_LOCATION);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).filePath(location + QLatin1Char('/') + fw::ApplicationName() + QLatin1String(".conf"));
}

// The same, built again only when something it comes from has changed (the
// application name never does): it is asked for at every read, and building
// it took more than the stat() of the file.
QString settingsFilePath()
{
    struct Source {
        QString location;
        std::string configHome;
        std::string home;
    };
    thread_local Source built;
    thread_local QString path;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const QString location = fw::ProfileLocation();
    if (path.isEmpty() || built.location != location || built.configHome != (configHome ? configHome : "")
        || built.home != (home ? home : "")) {
        built = {location, configHome ? configHome : "", home ? home : ""};
        path = buildSettingsFilePath();
    }
    return path;
}

// Makes the folders and, when nothing has the file's name yet, a file
// holding the empty section, as a first read by a new user does. Whatever
// has the name already is left as it is (a link too: nothing is made where
// it leads). 0 when the name is taken now, or the errno that kept the path
// from being made.
int openSection(const QString& path)
{
    if (const int error = settingsfile::MakeFolders(QFile::encodeName(QFileInfo(path).absolutePath())))
        return error;
    // A cut-off header (a full disk) would leave a section that nothing can
    // find: the file is made whole or not at all.
    return settingsfile::MakeFileIfMissing(QFile::encodeName(path), "[" + SECTION.toLatin1() + "]\n");
}

// The regular file that the settings file's name stands for, as the system
// names it, with its status: the name itself, or the file that the user's own
// links (and root's) lead to, which a read and a rewrite use while the links
// stay as they are. A link of another user is not followed. 0; ENOENT when
// nothing has the name; else why there is no file to use: FOREIGN_LINK,
// EINVAL for something other than a regular file (a link that leads to
// nothing as well), or the errno.
int locate(const QString& path, QByteArray* file, FileIdentity* identity)
{
    return settingsfile::Locate(QFile::encodeName(path), file, identity);
}

// The same, after making the file when nothing has its name yet.
int locateOrMake(const QString& path, QByteArray* file, FileIdentity* identity)
{
    int error = locate(path, file, identity);
    if (error == ENOENT && (error = openSection(path)) == 0)
        error = locate(path, file, identity);
    return error;
}

// A stored value as a 32-bit integer: decimal text from the signed minimum to
// the unsigned maximum, negative values in their unsigned 32-bit form.
std::optional<DWORD> numberFrom(const QVariant& value)
{
    bool ok = false;
    qlonglong number = 0;
    if (value.typeId() == QMetaType::QString)
        number = value.toString().toLongLong(&ok, 10);
    else if (value.typeId() == QMetaType::QByteArray)
        number = value.toByteArray().toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<LONG>::min() || number > std::numeric_limits<DWORD>::max())
        return std::nullopt;
    return static_cast<DWORD>(number);
}

// The section's keys that hold a 32-bit integer, with their values. A key
// whose last entry holds none reads as the default, as a missing key does.
using Values = QHash<QByteArray, DWORD>;

Values valuesOf(const QByteArray& text)
{
    Values values;
    for (const auto& [key, value] : IniFile(text).section(SECTION)) {
        if (const std::optional<DWORD> number = numberFrom(value))
            values.insert(key.toUtf8(), *number);
        else if (!values.isEmpty())
            values.remove(key.toUtf8());
    }
    return values;
}

// The last reading of the file, kept while the file is the one it was read
// from. One per thread: the store is used from the UI thread, and a second
// thread gets a reading of its own rather than a lock.
struct Reading {
    QString path;
    FileIdentity identity;
    Values values;
};

// The section's values as the file at path holds them now; null when the
// file cannot be read.
const Values* currentValues(const QString& path)
{
    thread_local Reading last;
    QByteArray file;
    FileIdentity identity;
    const int error = locate(path, &file, &identity);
    if (error == 0 && last.path == path && last.identity == identity)
        return &last.values;
    last = {};
    QByteArray data;
    if ((error != 0 && locateOrMake(path, &file, &identity) != 0)
        || settingsfile::ReadRegularFile(file, false, &data, &identity) != 0)
        return nullptr;
    // A file that has not settled is read again by the next call.
    last = {settingsfile::Settled(identity) ? path : QString(), identity, valuesOf(data)};
    return &last.values;
}

QString reasonFor(int error)
{
    switch (error) {
    case EINVAL:
        return QStringLiteral("it is not a regular file");
    case ETIMEDOUT:
        return QStringLiteral("another program kept it locked");
    case settingsfile::FOREIGN_LINK:
        return QStringLiteral("it is a symbolic link of another user");
    case settingsfile::LINKED_LOCK:
        return QStringLiteral("its lock file is a symbolic link");
    default:
        return qt_error_string(error);
    }
}

// The file's contents rewritten with the values; 0 or the errno of the
// failure. Under the lock, so nothing changes the file meanwhile. Where the
// settings file is a link, the file it leads to is rewritten and the link
// stays.
int rewrite(const QString& path, std::initializer_list<Preference> values)
{
    QByteArray file;
    FileIdentity identity;
    QByteArray old;
    // A file that its owner has made read-only is left alone, though the
    // folder would let it be replaced.
    int error = locateOrMake(path, &file, &identity);
    if (error || (error = settingsfile::ReadRegularFile(file, true, &old, &identity)))
        return error;
    IniFile ini(old);
    for (const Preference& value : values)
        ini.setValue(SECTION, QString::fromUtf8(value.key), QByteArray::number(value.value));
    if (ini.text() == old)
        return 0;
    if ((error = settingsfile::ReplaceFile(file, ini.text(), identity.mode)) == 0)
        settingsfile::RemoveStaleTemporaries(file);
    return error;
}

} // namespace

DWORD GetPreference(const char* key, int defaultValue)
{
    const DWORD fallback = static_cast<DWORD>(defaultValue);
    const Values* values = currentValues(settingsFilePath());
    if (!values)
        return fallback;
    return values->value(QByteArray::fromRawData(key, qstrlen(key)), fallback);
}

DWORD GetPreference(PreferenceKey key)
{
    return GetPreference(key.name, key.defaultValue);
}

bool IsPreferenceOn(PreferenceKey key)
{
    return GetPreference(key) != 0;
}

bool SetPreference(const char* key, int value)
{
    return SetPreferences({{key, static_cast<DWORD>(value)}});
}

bool SetPreference(PreferenceKey key, int value)
{
    return SetPreference(key.name, value);
}

// Everything else in the file stays as it was; a failure or a crash half-way
// leaves the old file whole.
bool SetPreferences(std::initializer_list<Preference> values, PreferenceError* error)
{
    const QString path = settingsFilePath();
    int failure = settingsfile::MakeFolders(QFile::encodeName(QFileInfo(path).absolutePath()));
    if (!failure) {
        const settingsfile::RewriteLock lock(path, LOCK_WAIT);
        failure = lock.held() ? rewrite(path, values) : lock.error();
    }
    if (failure && error)
        *error = {path, reasonFor(failure)};
    return failure == 0;
}
