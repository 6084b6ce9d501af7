/*
 * Leads from a MIME type to a program and its arguments by way of key files in the XDG folders.
 * FindDefaultApplication takes desktop file ids from the association lists and has installedEntry
 * locate and parse each one until an entry is usable. From such an entry HandlerArguments builds
 * the argument list, and ResolveProgram can then check its first argument. Nothing is cached
 * between calls: the environment and the files are read anew each time.
 */
#include "OpenHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStandardPaths>

namespace {

// Groups of a key file (desktop entries, mimeapps.list, mimeinfo.cache);
// the first occurrence of a group or key counts.
using KeyGroup = QMap<QString, QString>;
using KeyFile = QMap<QString, KeyGroup>;

// A desktop file or association list is small; anything bigger is not one.
constexpr qint64 MAX_KEY_FILE_SIZE = 1 << 20;

// An unreadable or oversized file gives nullopt, while a readable one without any group gives an
// empty map.
std::optional<KeyFile> readKeyFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_KEY_FILE_SIZE)
        return std::nullopt;
    KeyFile groups;
    QString group;
    // True until the first header, so keys that stand before any group are dropped; a repeated
    // header sets it again and its whole block is ignored.
    bool skipGroup = true;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            skipGroup = groups.contains(group);
            if (!skipGroup)
                groups.insert(group, {});
            continue;
        }
        // Only the first "=" separates, so "Exec=env A=b" keeps "env A=b" as its value. A line
        // without "=" or with nothing before it is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (skipGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        KeyGroup& keys = groups[group];
        if (!keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

// The escapes of a string value: \s, \n, \t, \r and \\. Any other backslash
// stays, for the Exec quoting rules to see.
QString unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[i + 1].unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // This continue belongs to the for loop and passes over the ++i below, so the character
        // after the backslash is read in its own right.
        default: out += c; continue;  // keep the backslash and read on
        }
        ++i;
    }
    return out;
}

// A missing group or key gives an empty list, since QMap::value falls back to an empty value.
QStringList listValue(const KeyFile& file, const QString& group, const QString& key)
{
    QStringList items;
    for (const QString& item : file.value(group).value(key).split(u';', Qt::SkipEmptyParts))
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items << trimmed;
    return items;
}

QString homeDir() { return QDir::homePath(); }

// An XDG base directory variable: its absolute entries, or the default.
QStringList baseDirs(const char* variable, const QStringList& fallback)
{
    // Relative entries are dropped. The callers that take first() rely on a fallback that is not
    // empty, which makes the result never empty either.
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    return dirs.isEmpty() ? fallback : dirs;
}

QString configHome() { return baseDirs("XDG_CONFIG_HOME", {homeDir() + "/.config"}).first(); }
QStringList configDirs() { return baseDirs("XDG_CONFIG_DIRS", {"/etc/xdg"}); }
QString dataHome() { return baseDirs("XDG_DATA_HOME", {homeDir() + "/.local/share"}).first(); }
QStringList dataDirs() { return baseDirs("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}); }

QStringList applicationDirs()
{
    // The user's own folder comes first, so its entries win over system-wide ones with the same
    // id.
    QStringList dirs{dataHome() + "/applications"};
    for (const QString& dir : dataDirs())
        dirs << dir + "/applications";
    return dirs;
}

// The association lists in their order of precedence: per folder the lists
// of the current desktops first, then the common one.
QStringList mimeappsFiles()
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << desktop.toLower();
    QStringList folders{configHome()};
    folders << configDirs();
    folders << applicationDirs();
    QStringList files;
    // With XDG_CURRENT_DESKTOP set to "One:Two", each folder contributes one-mimeapps.list,
    // two-mimeapps.list and mimeapps.list, in that order, before the next folder gets its turn.
    for (const QString& folder : folders) {
        for (const QString& desktop : desktops)
            files << folder + "/" + desktop + "-mimeapps.list";
        files << folder + "/mimeapps.list";
    }
    return files;
}

// A desktop file id names a file below an applications folder, with "-"
// standing for a subfolder separator ("kde-konsole.desktop" may be
// kde/konsole.desktop). Only folders that exist are tried, so a long id
// costs no more than the folders it can reach.
QString findIdBelow(const QString& dir, const QString& name)
{
    const QString direct = dir + "/" + name;
    if (QFileInfo(direct).isFile())
        return direct;
    // Every dash is tried as a separator, and the recursion does the same with the rest. For
    // "a-b-c.desktop" the order is a-b-c.desktop, a/b-c.desktop, a/b/c.desktop, a-b/c.desktop.
    for (qsizetype dash = name.indexOf(u'-'); dash > 0; dash = name.indexOf(u'-', dash + 1)) {
        const QString sub = dir + "/" + name.left(dash);
        if (QFileInfo(sub).isDir())
            if (QString found = findIdBelow(sub, name.mid(dash + 1)); !found.isEmpty())
                return found;
    }
    return {};
}

// Only the first file found for the id is read. A hidden entry in the user's folder therefore
// masks an application of the same id further down, because the search does not resume after it.
std::optional<DesktopEntry> installedEntry(const QString& desktopId)
{
    const QString file = FindDesktopEntryFile(desktopId);
    return file.isEmpty() ? std::nullopt : ReadDesktopEntry(file);
}

} // namespace

std::optional<DesktopEntry> ReadDesktopEntry(const QString& filePath)
{
    const std::optional<KeyFile> file = readKeyFile(filePath);
    if (!file || !file->contains("Desktop Entry"))
        return std::nullopt;
    const KeyGroup& keys = (*file)["Desktop Entry"];
    if (keys.value("Type") != "Application" || keys.value("Hidden") == "true")
        return std::nullopt;
    // String escapes are undone here, once, and before SplitExecLine applies the quoting rules:
    // "\\$" within quotes in the file becomes "\$" here and "$" there.
    return DesktopEntry{filePath, unescapeString(keys.value("Exec")),
                        unescapeString(keys.value("Path")), unescapeString(keys.value("Name")),
                        unescapeString(keys.value("Icon"))};
}

QString FindDesktopEntryFile(const QString& desktopId)
{
    if (!desktopId.endsWith(".desktop") || desktopId.contains(u'/') || desktopId.startsWith(u'.'))
        return {};
    for (const QString& dir : applicationDirs())
        if (QString found = findIdBelow(dir, desktopId); !found.isEmpty())
            return found;
    return {};
}

std::optional<DesktopEntry> FindDefaultApplication(const QString& mimeType)
{
    // Read once and kept in order of precedence, for both passes below; lists that do not exist
    // are left out.
    QList<KeyFile> lists;
    for (const QString& path : mimeappsFiles())
        if (std::optional<KeyFile> list = readKeyFile(path))
            lists << *list;

    // Defaults of all lists are tried before any association, and removals do not affect them. An
    // id whose application is not installed just gives way to the next.
    for (const KeyFile& list : lists)
        for (const QString& id : listValue(list, "Default Applications", mimeType))
            if (std::optional<DesktopEntry> entry = installedEntry(id))
                return entry;

    // No usable default: the associations, of which a list may remove those
    // that it or a list of lower precedence adds.
    QSet<QString> removed;
    // Removals pile up from list to list and are taken in before the same list's additions. A list
    // can thus veto its own additions and those of later lists, but not the ones an earlier list
    // has already offered.
    for (const KeyFile& list : lists) {
        for (const QString& id : listValue(list, "Removed Associations", mimeType))
            removed.insert(id);
        for (const QString& id : listValue(list, "Added Associations", mimeType))
            if (!removed.contains(id))
                if (std::optional<DesktopEntry> entry = installedEntry(id))
                    return entry;
    }
    // The caches come last, when the set holds the removals of every list.
    for (const QString& dir : applicationDirs()) {
        const std::optional<KeyFile> cache = readKeyFile(dir + "/mimeinfo.cache");
        if (!cache)
            continue;
        for (const QString& id : listValue(*cache, "MIME Cache", mimeType))
            if (!removed.contains(id))
                if (std::optional<DesktopEntry> entry = installedEntry(id))
                    return entry;
    }
    return std::nullopt;
}

std::optional<QStringList> SplitExecLine(const QString& exec)
{
    QStringList args;
    QString current;
    // Tracked apart from current so that a quoted empty string still counts as an argument. Quotes
    // do not end an argument: a"b c"d gives the single argument ab cd.
    bool inArgument = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            // The escaped character is consumed together with its backslash, so an escaped quote
            // cannot close the quotes: "a\"b" gives a"b. Outside quotes a backslash is an ordinary
            // character.
            if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1]))
                current += exec[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inArgument)
                args << current;
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            inQuotes = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inArgument)
        args << current;
    return args;
}

std::optional<QStringList> HandlerArguments(const DesktopEntry& entry, const QString& address)
{
    // Splitting comes before expansion, so blanks or quotes in the name, the path or the address
    // cannot create further arguments.
    const std::optional<QStringList> split = SplitExecLine(entry.exec);
    if (!split)
        return std::nullopt;
    QStringList args;
    bool cut = false;
    for (const QString& arg : *split) {
        // Only an argument that is exactly %i becomes the two arguments "--icon" and the icon;
        // within a longer argument the code vanishes in the switch below.
        if (arg == "%i") {
            if (!entry.icon.isEmpty())
                args << "--icon" << entry.icon;
            continue;
        }
        QString expanded;
        // Set once the argument holds anything other than a known code, which keeps it even if it
        // expands to nothing.
        bool literal = arg.isEmpty();  // "" stays an (empty) argument
        for (qsizetype i = 0; i < arg.size() && !cut; ++i) {
            if (arg[i] != u'%' || i + 1 == arg.size()) {
                expanded += arg[i];
                literal = true;
                continue;
            }
            const QChar code = arg[++i];
            switch (code.unicode()) {
            case '%': expanded += u'%'; literal = true; break;
            case 'f': case 'F': case 'u': case 'U': cut = true; break;
            case 'c': expanded += entry.name; break;
            case 'k': expanded += entry.filePath; break;
            case 'i': case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
            default: expanded += u'%'; expanded += code; literal = true; break;
            }
        }
        // An argument of nothing but codes that expand to nothing vanishes.
        if (literal || !expanded.isEmpty())
            if (!(cut && expanded.isEmpty()))
                args << expanded;
        // Everything after the file or address code is dropped, but text before it in the same
        // argument stays: "app --url=%u --x" gives "app", "--url=" and the address.
        if (cut)
            break;
    }
    // Checked before the address is appended, so that a line such as "%u" cannot make the address
    // itself the program.
    if (args.isEmpty() || args.first().isEmpty())
        return std::nullopt;
    args << address;
    return args;
}

QString ResolveProgram(const QString& program)
{
    // A path with a slash is tested as given, a relative one against the current directory. The
    // isFile test is needed because directories can carry the executable bit too.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}
