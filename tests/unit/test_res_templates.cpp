// Dialog templates 102 and 130, control by control.

#include "res/Resources.h"
#include "res/Version.h"
#include "res/resource.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace ds;

// Expected frame of one dialog. The style is compared as a whole number, so a missing flag fails
// just as an extra one does. controlCount has to agree with the number of CONTROLS rows for the
// same id: 6 for 102 and 9 for 130.
struct DialogCase {
    int id;
    const char* title;
    int x, y, cx, cy;
    unsigned style;
    size_t controlCount;
};

const DialogCase DIALOGS[] = {
    {102, "Brightmere", 0, 0, 347, 101, POPUP | CAPTION | SYSMENU | MODALFRAME | EX_APPWINDOW, 6},
    {130, "Brightmere Preferences", 0, 0, 186, 76, POPUP | CAPTION | SYSMENU | MODALFRAME, 9},
};

// One expected control, tied to its dialog by id and to its place by the order of the rows. The
// text is a std::string, not a literal pointer, because two rows take text that is computed at run
// time.
struct ControlCase {
    int dialog;
    int id;
    ControlKind kind;
    const char* className;
    std::string text;
    int x, y, cx, cy;
    unsigned style;
};

// Must stay above CONTROLS: objects in one source file are initialised from top to bottom, and the
// table copies this string while it is being built.
const std::string VERSION_LABEL = std::string("Version ") + BRIGHTMERE_VERSION_STRING;

// In template order, which is also the Tab order.
const ControlCase CONTROLS[] = {
    {102, 1001, ControlKind::PushButton, "Button", "Hide", 295, 85, 40, 15, VISIBLE | TABSTOP},
    {102, 1003, ControlKind::PushButton, "Button", "FIGHT!!!", 5, 85, 95, 15, VISIBLE | TABSTOP | DEFPUSHBUTTON},
    {102, 1004, ControlKind::ListView, "SysListView32", "List1", 5, 20, 335, 60,
     VISIBLE | BORDER | TABSTOP | REPORT | SINGLESEL},
    {102, 1006, ControlKind::PushButton, "Button", "Preferences", 225, 85, 65, 15, VISIBLE | TABSTOP},
    {102, 1013, ControlKind::Static, "Static", HomePageAddress(), 5, 5, 115, 10, VISIBLE | GROUP | SS_LEFT},
    {102, -1, ControlKind::Static, "Static", VERSION_LABEL, 210, 5, 130, 10, VISIBLE | GROUP | SS_RIGHT},

    {130, 1, ControlKind::PushButton, "Button", "OK", 75, 55, 50, 14, VISIBLE | TABSTOP | DEFPUSHBUTTON},
    {130, 2, ControlKind::PushButton, "Button", "Cancel", 130, 55, 50, 14, VISIBLE | TABSTOP},
    {130, 1005, ControlKind::CheckBox, "Button", "Notify for Full Servers", 10, 55, 170, 10, TABSTOP | AUTOCHECKBOX},
    {130, 1006, ControlKind::CheckBox, "Button", "Notify for Empty Servers", 10, 65, 170, 10, TABSTOP | AUTOCHECKBOX},
    {130, 1007, ControlKind::CheckBox, "Button", "Enable Sound Notification", 10, 5, 170, 10,
     VISIBLE | TABSTOP | AUTOCHECKBOX},
    {130, 1008, ControlKind::CheckBox, "Button", "Enable Tooltip Notification", 10, 15, 170, 10,
     VISIBLE | TABSTOP | AUTOCHECKBOX},
    {130, 1009, ControlKind::CheckBox, "Button", "Resolve IP Addresses to Host Names", 10, 25, 170, 10,
     VISIBLE | TABSTOP | AUTOCHECKBOX},
    {130, 1011, ControlKind::Edit, "Edit", "", 10, 36, 40, 14, VISIBLE | BORDER | TABSTOP | NUMBER | AUTOHSCROLL},
    {130, 1012, ControlKind::Static, "Static", "Seconds to wait between refreshes", 55, 39, 120, 10,
     VISIBLE | GROUP | SS_LEFT},
};

TEST(DialogTemplates, DialogsAsListed)
{
    for (const DialogCase& d : DIALOGS) {
        SCOPED_TRACE(d.id);
        const DialogTemplate* t = FindDialogTemplate(d.id);
        // A fatal check, since the lines below dereference the pointer. It ends the test at once,
        // so later dialogs go unchecked after a failure here.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->id, d.id);
        EXPECT_STREQ(t->title, d.title);
        EXPECT_EQ(t->x, d.x);
        EXPECT_EQ(t->y, d.y);
        EXPECT_EQ(t->cx, d.cx);
        EXPECT_EQ(t->cy, d.cy);
        EXPECT_STREQ(t->fontName, "MS Sans Serif");
        EXPECT_EQ(t->pointSize, 8);
        // Never visible by creation alone: the window is shown when the program says so.
        EXPECT_EQ(t->style, d.style);
        EXPECT_EQ(t->controls.size(), d.controlCount);
    }
}

TEST(DialogTemplates, ControlsInTemplateOrder)
{
    // Next expected position per dialog, indexed directly by dialog id. An id added to the table
    // must therefore lie between 0 and 999.
    size_t order[1000] = {};
    for (const ControlCase& c : CONTROLS) {
        const DialogTemplate* t = FindDialogTemplate(c.dialog);
        ASSERT_NE(t, nullptr);
        // Takes the current position and then advances it. The rows of 102 get 0 to 5, and the
        // first row of 130 starts at 0 again because it has its own counter. Position identifies a
        // control here, as ids repeat between dialogs: 1006 is a button in one and a check box in
        // the other.
        const size_t index = order[c.dialog]++;
        SCOPED_TRACE(testing::Message() << "dialog " << c.dialog << " control " << index << " (id " << c.id << ")");
        // Stops before the index runs past the template's controls when the table has more rows
        // than the template.
        ASSERT_LT(index, t->controls.size());
        const ControlTemplate& control = t->controls[index];
        EXPECT_EQ(control.id, c.id);
        EXPECT_EQ(control.kind, c.kind);
        EXPECT_STREQ(control.className, c.className);
        EXPECT_EQ(std::string(control.text), c.text);
        EXPECT_EQ(control.x, c.x);
        EXPECT_EQ(control.y, c.y);
        EXPECT_EQ(control.cx, c.cx);
        EXPECT_EQ(control.cy, c.cy);
        EXPECT_EQ(control.style, c.style);
    }
    // Catches the opposite mismatch, a template with more controls than the table has rows, which
    // the loop would pass over. Both lookups were already found non-null in the loop, since a
    // failure there ends the test.
    EXPECT_EQ(order[102], FindDialogTemplate(102)->controls.size());
    EXPECT_EQ(order[130], FindDialogTemplate(130)->controls.size());
}

TEST(DialogTemplates, UnknownIdsHaveNone)
{
    // Includes the direct neighbours of both real ids, so a lookup that settles for the nearest
    // match would fail.
    for (int id : {0, 101, 103, 128, 129, 131, 30721, -1})
        EXPECT_EQ(FindDialogTemplate(id), nullptr) << id;
}

TEST(DialogTemplates, NamedControlIdsAreTheTemplates)
{
    const DialogTemplate* list = FindDialogTemplate(IDD_SERVERLIST);
    ASSERT_NE(list, nullptr);
    // The fixed positions follow the row order of CONTROLS: 4 is id 1013, 5 is id -1, and 7 in the
    // other dialog is id 1011. Reordering a template means changing these too.
    EXPECT_EQ(list->controls[4].id, IDC_HOMEPAGE);
    EXPECT_EQ(list->controls[5].id, IDC_STATIC);
    const DialogTemplate* prefs = FindDialogTemplate(IDD_PREFERENCES);
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(prefs->controls[7].id, IDC_DELAY);
}

// Without a web address from the build, the link opens the user's guide
// where it is installed beside the program: share/brightmere/guide.html
// under the program's prefix, wherever that is.
TEST(DialogTemplates, HomePageIsTheGuideBesideTheProgramUnlessTheBuildGaveAWebAddress)
{
    // A null and an empty web address both have to select the guide. For "/opt/LAN
    // Games/bin/arena-watch" the file name and "bin" are dropped, leaving "/opt/LAN Games" as the
    // prefix, and the blank becomes %20.
    const struct {
        const char* webAddress;
        const char* programFile;
        const char* expected;
        const char* why;
    } cases[] = {
        {"", "/usr/bin/brightmere", "file:///usr/share/brightmere/guide.html", "the package"},
        {nullptr, "/usr/local/bin/brightmere", "file:///usr/local/share/brightmere/guide.html",
         "cmake --install's default prefix"},
        {"", "/home/ann/unpacked/usr/bin/brightmere", "file:///home/ann/unpacked/usr/share/brightmere/guide.html",
         "a package unpacked into a folder"},
        {"", "/opt/LAN Games/bin/arena-watch", "file:///opt/LAN%20Games/share/brightmere/guide.html",
         "a prefix with a blank, a renamed copy"},
        {"https://games.example.org/brightmere/", "/usr/bin/brightmere", "https://games.example.org/brightmere/",
         "the web address the build was given"},
    };
    for (const auto& c : cases) {
        const QByteArray address = HomePageAddressFor(c.webAddress, QString::fromUtf8(c.programFile));
        EXPECT_EQ(address.toStdString(), c.expected) << c.why;
        // Strict parsing does not repair the address, so a blank left unescaped is reported here.
        EXPECT_TRUE(QUrl(QString::fromLatin1(address), QUrl::StrictMode).isValid()) << c.why;
    }
}

TEST(DialogTemplates, HomePageOfThisBuildIsTheGuideBesideTheRunningProgram)
{
    // The expectations below hold for a file address, so a build configured with a web address
    // stops here with that reason.
    ASSERT_STREQ(BRIGHTMERE_HOME_PAGE_SETTING, "") << "a build given a web address";
    const QUrl url(QString::fromLatin1(HomePageAddress()), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << HomePageAddress();
    EXPECT_EQ(url.scheme(), "file");
    // On Linux this link leads to the running executable; canonicalFilePath resolves it to the
    // real path, independent of the working directory or how the program was started.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    // toLocalFile undoes the percent-encoding, so plain paths are compared. absolutePath drops the
    // program's name and section drops one more folder: /usr/bin/x gives /usr/bin, then /usr.
    EXPECT_EQ(url.toLocalFile(),
              QFileInfo(program.canonicalFilePath()).absolutePath().section('/', 0, -2) + "/share/brightmere/guide.html");
}

TEST(DialogTemplates, VersionLabelShowsTheBuildsVersionNumber)
{
    EXPECT_STREQ(BRIGHTMERE_VERSION_TEXT, BRIGHTMERE_VERSION_STRING);
    // The one version number is the project's, in the top CMakeLists.txt.
    QFile cmakeLists(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../../CMakeLists.txt");
    // The path starts from where this source was compiled, two folders below the top, so the
    // source tree must still be there when the test runs.
    ASSERT_TRUE(cmakeLists.open(QIODevice::ReadOnly));
    // The capture takes digits and dots and ends at the first other character, so "VERSION 1.2.3
    // LANGUAGES" would give 1.2.3. Case and single blanks must match exactly; a reformatted
    // project line fails at the next check.
    const auto match = QRegularExpression("project\\(Brightmere VERSION ([0-9.]+)").match(cmakeLists.readAll());
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(match.captured(1).toStdString(), BRIGHTMERE_VERSION_TEXT);
}

} // namespace
