// The string table, and the icons and the sound compiled in through the Qt
// resource system (res/icons/*.ico, *.png and res/sounds/*.wav, see
// CMakeLists.txt).

#include "Resources.h"

#include "res/Version.h"
#include "resource.h"

#include <QFile>

#include <algorithm>
#include <iterator>

// Finds the program's texts, icon paths and sound bytes by numeric id, and answers an unknown id
// with an empty result. Texts come from a constant table: LoadResourceString finds one, and
// FormatResourceString fills in its placeholders. Icon and sound ids are compared with the known
// ones before resourcePath builds a path from them.
const char* const BRIGHTMERE_VERSION_TEXT = BRIGHTMERE_VERSION_STRING;

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

// The order does not matter to the lookup, but of two entries with one id only the first would be
// found. The "%s" of a text are filled by position, so rewording one must keep their order in step
// with the arguments its callers pass.
constexpr StringEntry STRING_TABLE[] = {
    {103, "Windows sockets initialization failed."},
    {104, "Brightmere"},
    {105, "An unexpected error has occurred. Perhaps your system is low on resources. "
          "The application will now close."},
    {106, "%s/%s"},
    {107, "Free for All"},
    {108, "1-on-1 Tournament"},
    {109, "Single Player"},
    {110, "Team Deathmatch"},
    {111, "Capture the Flag"},
    {112, "One Flag Capture the Flag"},
    {113, "Overload"},
    {114, "Harvester"},
    {115, "Server IP Address"},
    {116, "IP Host name"},
    {117, "Game Type"},
    {118, "Players"},
    {119, "Map Name"},
    {120, "Quake Host"},
    {121, "%s started a %s server on the %s map"},
    {122, "n/a"},
    // The program's own texts beside those above.
    {140, "Brightmere: no system tray appeared within %s s, and its icon needs one: a panel with a "
          "tray (a notification area or status notifier applet, or waybar's tray), or a tray of its "
          "own such as trayer or stalonetray. On GNOME, install and enable the "
          "\"AppIndicator and KStatusNotifierItem Support\" extension "
          "(package gnome-shell-extension-appindicator)."},
    {141, "Servers"},
    {150, "No players"},
    {151, "No answer"},
    {152, "%s  %s  %s ms"},
    {153, "%s on %s"},
    {154, "Ping: %s ms"},
    {160, "The settings could not be stored in %s: %s."},
};

// "icons", 128 and "ico" give ":/res/icons/128.ico". Each arg() fills the lowest marker left, so
// the folder must not contain one itself.
QString resourcePath(const char* folder, int id, const char* extension)
{
    return QStringLiteral(":/res/%1/%2.%3").arg(QLatin1String(folder)).arg(id).arg(QLatin1String(extension));
}

} // namespace

QByteArray LoadResourceString(unsigned id)
{
    const auto* end = std::end(STRING_TABLE);
    const auto* entry = std::find_if(std::begin(STRING_TABLE), end,
                                     [id](const StringEntry& e) { return e.id == id; });
    // The table lives as long as the program: hand out its text without a copy.
    return entry == end ? QByteArray()
                        : QByteArray::fromRawData(entry->text, qstrlen(entry->text));
}

// One pass over the format, with arguments going straight to the result and never scanned again.
// Text 106, "%s/%s", with "3" and "8" gives "3/8", and with "3" alone "3/"; surplus arguments are
// ignored.
QByteArray FormatResourceString(unsigned id, std::initializer_list<QByteArray> args)
{
    const QByteArray format = LoadResourceString(id);
    QByteArray result;
    auto arg = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        // Only "%s" is special: a '%' at the end or before another character is copied, and "%%"
        // is no escape, so "%%s" gives '%' and then the argument.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (arg != args.end())
                result += *arg++;
            // Steps onto the 's', which the loop then passes; done without an argument too, so
            // that the placeholder still vanishes.
            ++i;
            continue;
        }
        result += format[i];
    }
    return result;
}

QString IconResourcePath(int id)
{
    if (id != IDI_SERVERS && id != IDI_NOSERVERS)
        return {};
    return resourcePath("icons", id, "ico");
}

// For 128: 128.ico, then 128-22.png, 128-24.png, 128-48.png and 128-64.png. A size added to
// ICON_EXTRA_SIZES needs its PNG for both icons.
QStringList IconResourceFiles(int id)
{
    const QString icon = IconResourcePath(id);
    if (icon.isEmpty())
        return {};
    QStringList files{icon};
    for (int size : ICON_EXTRA_SIZES)
        files << QStringLiteral(":/res/icons/%1-%2.png").arg(id).arg(size);
    return files;
}

QString IconThemeName(int id)
{
    switch (id) {
    case IDI_SERVERS:
        return QStringLiteral("brightmere");
    case IDI_NOSERVERS:
        return QStringLiteral("brightmere-no-servers");
    default:
        return {};
    }
}

// The sound shares the number 129 with IDI_NOSERVERS; the folder and extension keep their files
// apart.
QByteArray LoadSoundResource(int id)
{
    if (id != IDR_NEWSERVER_WAVE)
        return {};
    QFile file(resourcePath("sounds", id, "wav"));
    // A file that cannot be opened gives the same empty result as an unknown id.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
