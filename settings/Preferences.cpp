// The preferences store: the file
//   $XDG_CONFIG_HOME/Vessick/Brightmere/<application name>.conf
// in the INI form of QSettings' native format on Linux, section
// "Preferences", every value a decimal integer ("Delay=5").
//
// The file is read and written here rather than through QSettings: QSettings
// keeps every file it has parsed in a process-wide cache, so a read could
// return a value that another instance has since changed (it trusts the
// cache while size and modification time look the same), and a write that
// failed stays pending in that cache, to be returned by the next read and
// written by the next unrelated write. Here every call reads the file as it
// is now and nothing survives the call.

#include "Preferences.h"

#include "framework/core/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <limits>
#include <optional>

namespace {

const QByteArray SECTION = "Preferences";

// Where start-up puts the preferences; used as well when nothing has set a
// location yet, so that an early reader and the later writer agree.
const char* const DEFAULT_LOCATION = "Vessick/Brightmere";

// The file of this application, from the environment as it is now.
QString settingsFilePath()
{
    QString location = fw::ProfileLocation();
    location.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (location.isEmpty())
        location = QLatin1String(DEFAULT_LOCATION);
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).filePath(location + QLatin1Char('/') + fw::ApplicationName() + QLatin1String(".conf"));
}

// Makes the folders and, when there is no file yet, a file holding the empty
// section, as a first read by a new user does. An existing file is never
// replaced here. False when the path cannot be made or something other than
// a file is in the way.
bool openSection(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QByteArray emptySection = "[" + SECTION + "]\n";
        if (file.write(emptySection) == emptySection.size() && file.flush())
            return true;
        // Ours, just made and incomplete (a full disk): a cut-off header would
        // leave a file that the store can neither read nor rewrite.
        file.remove();
        return false;
    }
    return QFileInfo(path).isFile();
}

// One line of an INI file.
struct Line {
    enum Kind { Blank, Section, Entry } kind;
    QByteArray name;   // of the section or the entry
    QByteArray value;  // of the entry
};

// Null for a line that has no place in an INI file.
std::optional<Line> parseLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
        return Line{Line::Blank, {}, {}};
    if (line.startsWith('[')) {
        if (!line.endsWith(']'))
            return std::nullopt;
        return Line{Line::Section, line.mid(1, line.size() - 2).trimmed(), {}};
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0)
        return std::nullopt;
    return Line{Line::Entry, line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
}

// The file's lines; null when it cannot be read or is not a well-formed INI
// file, which the store then neither trusts nor rewrites.
std::optional<QList<QByteArray>> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || data.contains('\0'))
        return std::nullopt;
    QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& line : lines)
        if (!parseLine(line))
            return std::nullopt;
    return lines;
}

struct Place {
    qsizetype entry = -1;    // the line of the key in the section (the last one counts)
    qsizetype section = -1;  // the line of the section's last header
};

Place find(const QList<QByteArray>& lines, const QByteArray& key)
{
    Place place;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = *parseLine(lines[i]);
        if (line.kind == Line::Section) {
            inSection = line.name == SECTION;
            if (inSection)
                place.section = i;
        } else if (line.kind == Line::Entry && inSection && line.name == key) {
            place.entry = i;
        }
    }
    return place;
}

// A stored value as a 32-bit integer: decimal text from the signed minimum to
// the unsigned maximum, negative values in their unsigned 32-bit form.
std::optional<DWORD> parseValue(const QByteArray& text)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<LONG>::min() || number > std::numeric_limits<DWORD>::max())
        return std::nullopt;
    return static_cast<DWORD>(number);
}

// A file that its owner has made read-only is left alone. (QSaveFile would
// replace it anyway where access() says it may be written, as for root.)
bool mayWrite(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

// The new contents go to a temporary file that replaces the old one only when
// all of it has been written (QSaveFile). The checks of write and flush are
// our own: QSaveFile in Qt 6.4 still commits a file whose buffered data failed
// to reach the disk (a full disk, a size limit), which would replace a whole
// file with a cut-off one.
bool replaceFile(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(contents) != contents.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

DWORD GetPreference(const char* key, int defaultValue)
{
    const QString path = settingsFilePath();
    if (!openSection(path))
        return static_cast<DWORD>(defaultValue);
    const std::optional<QList<QByteArray>> lines = readLines(path);
    if (!lines)
        return static_cast<DWORD>(defaultValue);
    const Place place = find(*lines, key);
    if (place.entry < 0)
        return static_cast<DWORD>(defaultValue);
    return parseValue(parseLine((*lines)[place.entry])->value).value_or(static_cast<DWORD>(defaultValue));
}

// Everything else in the file stays as it was; a failure or a crash half-way
// leaves the old file whole.
bool SetPreference(const char* key, int value)
{
    const QString path = settingsFilePath();
    if (!openSection(path) || !mayWrite(path))
        return false;
    std::optional<QList<QByteArray>> lines = readLines(path);
    if (!lines)
        return false;
    const QByteArray entry = QByteArray(key) + '=' + QByteArray::number(value);
    const Place place = find(*lines, key);
    if (place.entry >= 0) {
        (*lines)[place.entry] = entry;
    } else if (place.section >= 0) {
        lines->insert(place.section + 1, entry);
    } else {
        if (lines->last().isEmpty())
            lines->removeLast();
        *lines << "[" + SECTION + "]" << entry << QByteArray();
    }
    return replaceFile(path, lines->join('\n'));
}
