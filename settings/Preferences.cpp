// The preferences store: the file
//   $XDG_CONFIG_HOME/Vessick/Brightmere/<application name>.conf
// in QSettings' native (INI) format, section "Preferences", every value a
// decimal integer. Each call opens the file afresh, so a value written by
// another instance or by hand is seen at the next read.

#include "Preferences.h"

#include "framework/core/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

namespace {

const char* const SECTION = "Preferences";

// Where start-up puts the preferences; used as well when nothing has set a
// location yet, so that an early reader and the later writer agree.
const char* const DEFAULT_LOCATION = "Vessick/Brightmere";

// The file of this application. Computed at every call rather than left to
// QSettings' own search path, which QSettings fixes at its first use and so
// would miss a later change of XDG_CONFIG_HOME.
QString settingsFilePath()
{
    QString location = fw::ProfileLocation();
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (location.isEmpty())
        location = QLatin1String(DEFAULT_LOCATION);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).filePath(location + QLatin1Char('/') + fw::ApplicationName()
                                     + QLatin1String(".conf"));
}

// Makes the folders and, when there is no file yet, a file holding the empty
// section, as a first read by a new user does. The file is only ever created
// here, never replaced: whatever is already there stays as it is. False when
// the path cannot be made or something other than a file is in the way.
bool openSection(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QByteArray emptySection = QByteArray("[") + SECTION + "]\n";
        const bool written = file.write(emptySection) == emptySection.size();
        file.close();
        return written;
    }
    return QFileInfo(path).isFile();
}

// A stored value as a 32-bit integer: decimal text from the signed minimum to
// the unsigned maximum, negative values in their unsigned 32-bit form.
bool parseValue(const QVariant& stored, DWORD* value)
{
    if (stored.typeId() != QMetaType::QString)
        return false;
    bool ok = false;
    const qlonglong number = stored.toString().toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<LONG>::min() || number > std::numeric_limits<DWORD>::max())
        return false;
    *value = static_cast<DWORD>(number);
    return true;
}

} // namespace

DWORD GetPreference(const char* key, int defaultValue)
{
    const QString path = settingsFilePath();
    if (!openSection(path))
        return static_cast<DWORD>(defaultValue);
    const QSettings settings(path, QSettings::NativeFormat);
    if (settings.status() != QSettings::NoError)
        return static_cast<DWORD>(defaultValue);
    DWORD value = 0;
    const QVariant stored = settings.value(QLatin1String(SECTION) + QLatin1Char('/') + QLatin1String(key));
    return parseValue(stored, &value) ? value : static_cast<DWORD>(defaultValue);
}

// QSettings writes the file through QSaveFile: the new contents go to a
// temporary file that replaces the old one only when complete. A file that
// QSettings cannot parse is left alone rather than rewritten with only the
// part it understood.
bool SetPreference(const char* key, int value)
{
    const QString path = settingsFilePath();
    if (!openSection(path))
        return false;
    QSettings settings(path, QSettings::NativeFormat);
    if (settings.status() != QSettings::NoError || !settings.isWritable())
        return false;
    settings.setValue(QLatin1String(SECTION) + QLatin1Char('/') + QLatin1String(key), QString::number(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
