// The string table by id, and the filling of its "%s" placeholders.

#include "res/Resources.h"
#include "res/resource.h"

#include <gtest/gtest.h>

namespace {

struct StringCase {
    unsigned id;
    const char* text;
};

const StringCase STRINGS[] = {
    {103, "Windows sockets initialization failed."},
    {104, "Brightmere"},
    {105, "An unexpected error has occurred. Perhaps your system is low on resources. The application will now close."},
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

TEST(StringTable, EveryStringByIdExactly)
{
    for (const StringCase& c : STRINGS) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadResourceString(c.id), QByteArray(c.text));
    }
}

TEST(StringTable, IdsOutsideTheTableAreEmpty)
{
    // 57344 is the application-title id of the framework: this program has none.
    for (unsigned id : {0u, 1u, 102u, 123u, 128u, 129u, 130u, 57344u, 61440u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LoadResourceString(id).isEmpty());
    }
}

TEST(StringTable, NamedIdsMatchTheirTexts)
{
    EXPECT_EQ(LoadResourceString(IDS_APP_TITLE), "Brightmere");
    EXPECT_EQ(LoadResourceString(IDS_GAMETYPE_FFA + 7), LoadResourceString(IDS_GAMETYPE_HARVESTER));
    EXPECT_EQ(LoadResourceString(IDS_COLUMN_SERVERNAME), "Quake Host");
    EXPECT_EQ(LoadResourceString(IDS_NOT_AVAILABLE), "n/a");
}

struct FormatCase {
    unsigned id;
    std::initializer_list<QByteArray> args;
    QByteArray expected;
};

TEST(StringTable, FormatFillsPlaceholdersInOrder)
{
    const FormatCase cases[] = {
        {IDS_PLAYERS_FORMAT, {"3", "16"}, "3/16"},
        {IDS_NEW_SERVER_FORMAT, {"Arena", "Capture the Flag", "q3ctf1"},
         "Arena started a Capture the Flag server on the q3ctf1 map"},
        // Arguments are inserted as they are: printf directives in network
        // text are never interpreted, and a "%s" in one argument does not
        // take the next argument.
        {IDS_NEW_SERVER_FORMAT, {"100% %s%n%x", "%s", "%%"},
         "100% %s%n%x started a %s server on the %% map"},
        {IDS_PLAYERS_FORMAT, {QByteArray("a\0b", 3), ""}, QByteArray("a\0b/", 4)},
        // Missing arguments leave their placeholders empty; extra ones are unused.
        {IDS_PLAYERS_FORMAT, {"7"}, "7/"},
        {IDS_PLAYERS_FORMAT, {}, "/"},
        {IDS_PLAYERS_FORMAT, {"1", "2", "3"}, "1/2"},
        // A text without placeholders comes back unchanged; an unknown id is empty.
        {IDS_APP_TITLE, {"x"}, "Brightmere"},
        {999, {"x"}, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(FormatResourceString(c.id, c.args), c.expected);
    }
}

TEST(StringTable, FormatKeepsEightBitBytes)
{
    const QByteArray name = "\xc3\xa9t\xe9\xff";  // UTF-8, Latin-1 and a stray byte, as received
    EXPECT_EQ(FormatResourceString(IDS_PLAYERS_FORMAT, {name, name}), name + "/" + name);
}

} // namespace
