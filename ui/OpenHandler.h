#pragma once
// The desktop's default application for a MIME type, found the way the XDG
// "MIME Applications" and "Desktop Entry" specifications describe, and the
// command that opens one address with it. Nothing here goes through a shell:
// the Exec line is split into arguments by the desktop-entry quoting rules.

#include <QString>
#include <QStringList>

#include <optional>

// The fields of a desktop entry that starting it needs.
struct DesktopEntry {
    QString filePath;
    QString exec;              // string escapes already undone
    QString workingDirectory;  // the Path key
    QString name;
    QString icon;
};

// Reads the [Desktop Entry] group of a .desktop file. Nothing when the file
// cannot be read, is not an application or is hidden.
std::optional<DesktopEntry> ReadDesktopEntry(const QString& filePath);

// The file of an installed desktop entry by its desktop file id (as
// "org.example.Browser.desktop"), searched in the applications folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS; empty when there is none.
QString FindDesktopEntryFile(const QString& desktopId);

// The default application of a MIME type: the [Default Applications] of the
// mimeapps.list files in their order of precedence, then the associations
// ([Added Associations], then mimeinfo.cache) not removed by the user.
// Nothing when no installed application takes the type.
std::optional<DesktopEntry> FindDefaultApplication(const QString& mimeType);

// Splits an Exec value into its arguments: blanks separate them, double
// quotes group them, and inside quotes a backslash makes the next ", `, $ or
// \ literal. Nothing when a quote is left open.
std::optional<QStringList> SplitExecLine(const QString& exec);

// The arguments that open one address with an entry: its Exec line split,
// cut at the first field code for files or addresses (%f, %F, %u, %U, quoted
// or not), with the address appended as one more argument. %i, %c and %k
// expand as desktop entries define them, %% is a percent sign, deprecated codes
// vanish. Nothing when the line is malformed or names no program.
std::optional<QStringList> HandlerArguments(const DesktopEntry& entry, const QString& address);

// The program file of an Exec line's first argument: a name without a slash
// is looked up in $PATH. Empty when there is no such executable.
QString ResolveProgram(const QString& program);
