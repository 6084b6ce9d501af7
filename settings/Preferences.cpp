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
// written by the next unrelated write. Here every call looks at the file as
// it is now; what was read last is kept only together with the identity of
// the file it came from (see FileIdentity), so that the receive path, which
// reads "Resolve" for every datagram, costs one stat() and not a read and a
// parse of the whole file (a 10 MB file took 47 ms a read).

#include "Preferences.h"

#include "framework/core/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// The file's lines; null when it is not a well-formed INI file, which the
// store then neither trusts nor rewrites.
std::optional<QList<QByteArray>> splitLines(const QByteArray& data)
{
    if (data.contains('\0'))
        return std::nullopt;
    QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& line : lines)
        if (!parseLine(line))
            return std::nullopt;
    return lines;
}

// The file's lines, read now; null as above or when it cannot be read.
std::optional<QList<QByteArray>> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return splitLines(data);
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

// What tells one version of the file from another. A rewrite through a
// temporary file gives a new inode; a write in place changes the size or the
// modification time, and the change time as well, which no one can set back
// (a tool that restores the modification time of a file it rewrote leaves
// only that trace).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && same(modified, other.modified) && same(changed, other.changed);
    }
    static bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
};

// Time stamps move in steps of the file system's clock: a second on some
// file systems (their stamps have no nanoseconds), a clock tick of a few
// milliseconds on the others. Two writes within one step can leave the same
// stamps, so a file changed within the last step before it was read may
// change again without a trace; what was read from it is not kept.
bool settledBefore(const struct stat& st, const timespec& now)
{
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const qint64 stepNs = wholeSeconds ? 2'000'000'000 : 100'000'000;
    const qint64 changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    const qint64 nowNs = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    return nowNs - changedNs > stepNs;
}

using Section = QHash<QByteArray, QByteArray>;  // key to value text, the last of a key counting

// The section as the file holds it; null for a file the store does not trust.
std::optional<Section> sectionOf(const QByteArray& data)
{
    const std::optional<QList<QByteArray>> lines = splitLines(data);
    if (!lines)
        return std::nullopt;
    Section section;
    bool inSection = false;
    for (const QByteArray& raw : *lines) {
        const Line line = *parseLine(raw);
        if (line.kind == Line::Section)
            inSection = line.name == SECTION;
        else if (line.kind == Line::Entry && inSection)
            section.insert(line.name, line.value);
    }
    return section;
}

// The last reading of the file, kept while the file is the one it was read
// from. One per thread: the store is used from the UI thread, and a second
// thread gets a reading of its own rather than a lock.
struct Reading {
    QString path;
    FileIdentity identity;
    std::optional<Section> section;
};

// Reads a regular file without blocking on anything else in its place (a
// pipe); null when it cannot be read.
std::optional<QByteArray> readRegularFile(const QString& path, struct stat* st)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

// The section as the file at path holds it now; null when there is none that
// can be trusted.
const Section* currentSection(const QString& path)
{
    thread_local Reading last;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        last = {};
        if (!openSection(path))
            return nullptr;
    } else if (last.path == path && last.identity == FileIdentity::of(st)) {
        return last.section ? &*last.section : nullptr;
    }
    last = {};
    const std::optional<QByteArray> data = readRegularFile(path, &st);
    if (!data)
        return nullptr;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A file that has not settled is read again by the next call.
    last = {settledBefore(st, now) ? path : QString(), FileIdentity::of(st), sectionOf(*data)};
    return last.section ? &*last.section : nullptr;
}

} // namespace

DWORD GetPreference(const char* key, int defaultValue)
{
    const DWORD fallback = static_cast<DWORD>(defaultValue);
    const Section* section = currentSection(settingsFilePath());
    if (!section)
        return fallback;
    const auto entry = section->constFind(key);
    if (entry == section->constEnd())
        return fallback;
    return parseValue(*entry).value_or(fallback);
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
