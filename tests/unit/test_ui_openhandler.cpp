// The default text/html application and the command that opens an address
// with it.

#include "test_ui_openhandler_xdg.h"
#include "ui/OpenHandler.h"

#include <gtest/gtest.h>

namespace {

// Checks the steps from a MIME type to a command line: finding the default application's desktop
// entry, splitting its Exec line, adding the address and locating the program. The Exec line tests
// work on strings and hand-built entries and need no files. The lookup tests write lists and
// entries into a private XDG tree, often rewriting them between calls, so each lookup has to
// reflect the files as they are at that moment.
const QString ADDRESS = QStringLiteral("https://brightmere.example.org/");

// Makes both sides comparable as text and keeps odd cases apart: an empty argument shows as two
// adjacent bars, as in [prog||address], and a refused line differs from an empty list, which would
// be [].
std::string show(const std::optional<QStringList>& args)
{
    return args ? ("[" + args->join(QStringLiteral("|")) + "]").toStdString() : std::string("refused");
}

// One Exec line and the arguments it must give. Both Exec line tests use it, one with the address
// appended and one without.
struct ExecCase {
    const char* exec;
    std::optional<QStringList> expected;  // nothing: refused
};

TEST(ExecLine, IsCutAtTheFirstFieldCodeAndGetsTheAddressAppended)
{
    // The first file or address code ends the line, quoted or not, so "--after" is dropped. Text
    // before the code in the same word survives as its own argument: --url=%u gives "--url=" and
    // then the address. %i grows into two arguments, %c and %k into one, and %% into a percent
    // sign. The codes %d, %D, %n, %N, %v and %m vanish, while the unknown %x stays as written.
    const ExecCase cases[] = {
        {"prog \"%u\"", QStringList{"prog", ADDRESS}},
        {"prog %U", QStringList{"prog", ADDRESS}},
        {"prog", QStringList{"prog", ADDRESS}},
        {"prog --new-window %u --after", QStringList{"prog", "--new-window", ADDRESS}},
        {"prog %f", QStringList{"prog", ADDRESS}},
        {"prog \"%F\" %u", QStringList{"prog", ADDRESS}},
        {"prog --url=%u", QStringList{"prog", "--url=", ADDRESS}},
        {"  prog\t \"two words\"   %u  ", QStringList{"prog", "two words", ADDRESS}},
        {"prog 100%% %u", QStringList{"prog", "100%", ADDRESS}},
        {"prog %i --name %c --from %k %u", QStringList{"prog", "--icon", "fake-icon", "--name", "Fake Browser",
                                                      "--from", "/apps/fake.desktop", ADDRESS}},
        {"prog %d %D %n %N %v %m %u", QStringList{"prog", ADDRESS}},
        {"prog \"\" %u", QStringList{"prog", "", ADDRESS}},
        {"prog %x %u", QStringList{"prog", "%x", ADDRESS}},
        // No program left, or a quote never closed: not a usable line.
        {"%u", std::nullopt},
        {"\"%U\" prog", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"prog \"%u", std::nullopt},
        {"\"prog %u", std::nullopt},
    };
    for (const ExecCase& c : cases) {
        // In order: the entry's file, which %k yields, the Exec line, an empty working folder, the
        // name for %c and the icon for %i.
        DesktopEntry entry{"/apps/fake.desktop", QString::fromUtf8(c.exec), {}, "Fake Browser", "fake-icon"};
        EXPECT_EQ(show(HandlerArguments(entry, ADDRESS)), show(c.expected)) << "Exec=" << c.exec;
    }
}

// Calls the splitter alone, so no field codes are expanded and no address is added.
TEST(ExecLine, QuotesAndBackslashesFollowTheDesktopEntryRulesAndNothingIsLeftForAShell)
{
    // Inside double quotes a backslash disappears only before a quote, backquote, dollar sign or
    // another backslash; before n it stays. Outside quotes it is ordinary text. Quotes may open in
    // mid-word without splitting it, and single quotes do not group, so 'single quoted' becomes
    // two arguments. In the last case the final quote is escaped, which leaves the string open and
    // the line refused.
    const ExecCase cases[] = {
        {R"(prog "a \"quoted\" word")", QStringList{"prog", "a \"quoted\" word"}},
        {R"(prog "\$HOME \`id\` back\\slash")", QStringList{"prog", "$HOME `id` back\\slash"}},
        {R"(prog "keep \n as is")", QStringList{"prog", "keep \\n as is"}},
        {R"(prog un"quo ted"together)", QStringList{"prog", "unquo tedtogether"}},
        // Shell syntax is just text: no pipes, lists, substitutions,
        // redirections, globs or variables.
        {"prog ; rm -rf ~ | cat > /tmp/x && $(id) `id` * $HOME 'single quoted'",
         QStringList{"prog", ";", "rm", "-rf", "~", "|", "cat", ">", "/tmp/x", "&&", "$(id)", "`id`", "*",
                     "$HOME", "'single", "quoted'"}},
        {R"(prog back\slash)", QStringList{"prog", "back\\slash"}},
        {R"(prog "unterminated \")", std::nullopt},
    };
    for (const ExecCase& c : cases)
        EXPECT_EQ(show(SplitExecLine(QString::fromUtf8(c.exec))), show(c.expected)) << c.exec;
}

class DefaultApplication : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so each starts with empty folders and
    // gives the variables back at its end.
    XdgTree xdg;

    // Reduces a lookup to the path of the entry it chose, which is enough to tell which list or
    // folder won.
    std::string found(const QString& mimeType = QStringLiteral("text/html"))
    {
        const std::optional<DesktopEntry> entry = FindDefaultApplication(mimeType);
        return entry ? entry->filePath.toStdString() : std::string("none");
    }
};

// Would fail if associations of the machine running the test leaked into the lookup.
TEST_F(DefaultApplication, NoneWithoutAnyAssociation)
{
    EXPECT_EQ(found(), "none");
}

TEST_F(DefaultApplication, ReadsTheEntryOfTheDefaultWithItsStringEscapesUndone)
{
    // The entry holds \s, the escape for a space in desktop files. It is undone while reading, but
    // the quotes and %u must stay in exec for the later split.
    const QString file = xdg.writeEntry("data/applications/fake.desktop", R"(fake\s--flag "%u")",
                                        "Path=/srv/web\nIcon=fake-icon\n");
    xdg.writeDefault("config/mimeapps.list", "fake.desktop;");
    const std::optional<DesktopEntry> entry = FindDefaultApplication("text/html");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->filePath, file);
    EXPECT_EQ(entry->exec, R"(fake --flag "%u")");
    EXPECT_EQ(entry->workingDirectory, "/srv/web");
    EXPECT_EQ(entry->name, "Fake Browser");
    EXPECT_EQ(entry->icon, "fake-icon");
    // The list names text/html alone, so another type must not inherit its default.
    EXPECT_EQ(found("application/pdf"), "none");
}

// Each step adds a list in a folder of higher rank that names the other application, so the answer
// has to flip every time. The rank rises from the system data folder through the user's data
// folder and the system config folder to the user's config folder.
TEST_F(DefaultApplication, ListsTakePrecedenceInTheOrderOfTheirFolders)
{
    const QString user = xdg.writeEntry("data/applications/user.desktop", "user %u");
    // Lies in share2 while the list naming it is in share1: a list may refer to an entry in any
    // data folder.
    const QString system = xdg.writeEntry("share2/applications/system.desktop", "system %u");
    xdg.writeDefault("share1/applications/mimeapps.list", "system.desktop");
    EXPECT_EQ(found(), system.toStdString());
    xdg.writeDefault("data/applications/mimeapps.list", "user.desktop");
    EXPECT_EQ(found(), user.toStdString());
    xdg.writeDefault("xdg/mimeapps.list", "system.desktop");
    EXPECT_EQ(found(), system.toStdString());
    xdg.writeDefault("config/mimeapps.list", "user.desktop");
    EXPECT_EQ(found(), user.toStdString());
    // The current desktop's own list comes before the common one.
    xdg.writeDefault("config/xfce-mimeapps.list", "system.desktop");
    // Holds several names separated by colons. No list exists for the first, so the second is
    // used, in lower case as in xfce-mimeapps.list.
    XdgTree::set("XDG_CURRENT_DESKTOP", "Unity:XFCE");
    EXPECT_EQ(found(), system.toStdString());
}

TEST_F(DefaultApplication, SkipsDefaultsThatAreNotInstalledHiddenOrNotApplications)
{
    xdg.write("data/applications/hidden.desktop", "[Desktop Entry]\nType=Application\nExec=h %u\nHidden=true\n");
    xdg.write("data/applications/link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
    const QString good = xdg.writeEntry("share2/applications/good.desktop", "good %u");
    // Five ids that must all be passed over: one without a file, one hidden, one that is a link,
    // and two containing slashes, which are not valid ids.
    xdg.writeDefault("config/mimeapps.list", "missing.desktop;hidden.desktop;link.desktop;../x.desktop;a/b.desktop");
    EXPECT_EQ(found(), "none");
    // The usable entry stands last, so finding it shows that the search goes on through the rest
    // of the list after each rejected id.
    xdg.writeDefault("config/mimeapps.list", "missing.desktop;hidden.desktop;link.desktop;good.desktop");
    EXPECT_EQ(found(), good.toStdString());
}

// The first file found for an id decides. The user's entry is marked hidden, and the lookup must
// stop there instead of going on to the working one in share1.
TEST_F(DefaultApplication, AUserEntryHidesTheSystemEntryOfTheSameId)
{
    xdg.write("data/applications/browser.desktop", "[Desktop Entry]\nType=Application\nExec=b %u\nHidden=true\n");
    xdg.writeEntry("share1/applications/browser.desktop", "b %u");
    xdg.writeDefault("config/mimeapps.list", "browser.desktop");
    EXPECT_EQ(found(), "none");
}

// A dash in an id may stand for a folder separator, so vendor-web-browser.desktop leads to
// vendor/web/browser.desktop. The reverse is refused: an id with slashes, or one lacking the
// .desktop ending, gives an empty string.
TEST_F(DefaultApplication, FindsIdsThatNameSubfolders)
{
    const QString file = xdg.writeEntry("share1/applications/vendor/web/browser.desktop", "browser %u");
    xdg.writeDefault("config/mimeapps.list", "vendor-web-browser.desktop");
    EXPECT_EQ(found(), file.toStdString());
    EXPECT_EQ(FindDesktopEntryFile("vendor-web-browser.desktop"), file);
    EXPECT_EQ(FindDesktopEntryFile("vendor/web/browser.desktop"), QString());
    EXPECT_EQ(FindDesktopEntryFile("vendor-web-browser"), QString());
}

// No list names a default here. The cache alone is enough at first, then an added association
// takes precedence over it. A removal beats both, even an addition in the same file and a cache
// entry in another folder.
TEST_F(DefaultApplication, FallsBackToAssociationsThatAreNotRemoved)
{
    const QString added = xdg.writeEntry("data/applications/added.desktop", "added %u");
    const QString cached = xdg.writeEntry("share2/applications/cached.desktop", "cached %u");
    xdg.write("share2/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=cached.desktop;\n");
    EXPECT_EQ(found(), cached.toStdString());
    xdg.write("config/mimeapps.list", "[Added Associations]\ntext/html=added.desktop;\n");
    EXPECT_EQ(found(), added.toStdString());
    xdg.write("config/mimeapps.list",
              "[Removed Associations]\ntext/html=added.desktop;cached.desktop\n"
              "[Added Associations]\ntext/html=added.desktop;\n");
    EXPECT_EQ(found(), "none");
}

// Broken input must cost only itself: unreadable lines are skipped and the search still reaches
// the valid list of lower rank.
TEST_F(DefaultApplication, ToleratesMalformedFiles)
{
    xdg.write("config/mimeapps.list", "garbage\n=\n[Default Applications\ntext/html\n[]\n\0\xff\xfe");
    // Two mebibytes in a single line without a group or a key.
    xdg.write("data/applications/mimeapps.list", QByteArray(2 << 20, 'x'));
    // The Exec key comes before any group and the real group is empty, so the entry has neither a
    // type nor a command.
    xdg.write("data/applications/broken.desktop", "Exec=no group %u\n[Desktop Entry]\n");
    xdg.writeDefault("xdg/mimeapps.list", " broken.desktop ; ;");
    EXPECT_EQ(found(), "none");
    const QString good = xdg.writeEntry("share1/applications/good.desktop", "good %u");
    // Blanks around the ids and the empty one at the end are ignored, and the broken entry does
    // not stop the search before the good one.
    xdg.writeDefault("xdg/mimeapps.list", " broken.desktop ; good.desktop ;");
    EXPECT_EQ(found(), good.toStdString());
}

// A bare name is searched in PATH, here reduced to one folder, while a full path is checked as it
// stands. Both ways the file must be executable, and a failure gives an empty string.
TEST_F(DefaultApplication, ProgramsWithoutASlashAreLookedUpInPath)
{
    const QString program = xdg.writeProgram("bin/fake-browser", "exit 0\n");
    xdg.write("bin/not-executable", "data");
    XdgTree::set("PATH", xdg.path("bin"));
    EXPECT_EQ(ResolveProgram("fake-browser"), program);
    EXPECT_EQ(ResolveProgram(program), program);
    EXPECT_EQ(ResolveProgram("not-executable"), QString());
    EXPECT_EQ(ResolveProgram(xdg.path("bin/not-executable")), QString());
    EXPECT_EQ(ResolveProgram("no-such-browser"), QString());
}

} // namespace
