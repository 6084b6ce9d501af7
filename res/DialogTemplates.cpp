// Dialog templates 102 (the server list window) and 130 (the preferences
// dialog), control by control in template order.

#include "Resources.h"

#include "framework/core/WinTypes.h"  // IDOK, IDCANCEL
#include "res/Version.h"
#include "resource.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// Holds the layouts of the two dialogs as static tables that FindDialogTemplate searches by id,
// and works out the text of the server list window's link label. HomePageAddress passes the
// build's web address and the running program's path to HomePageAddressFor and keeps the result.
// The server list's controls need that text, so their table is built at the first lookup, while
// the preferences controls are compile-time constants.
QByteArray HomePageAddressFor(const char* webAddress, const QString& programFile)
{
    if (webAddress && *webAddress)
        return webAddress;
    // cleanPath works on the text alone, so the guide need not exist: a relative part
    // "../share/a.html" for /usr/bin/prog gives /usr/share/a.html.
    const QString guide = QDir::cleanPath(QFileInfo(programFile).absolutePath() + QLatin1Char('/') +
                                          QLatin1String(BRIGHTMERE_GUIDE_FROM_PROGRAM));
    // Encoded, so that a blank in the installation path becomes %20.
    return QUrl::fromLocalFile(guide).toEncoded();
}

// Worked out at the first call only; the static owns the bytes, so the returned pointer stays
// valid after the call.
const char* HomePageAddress()
{
    // The program's own file, links resolved: the guide lies beside where
    // it really is installed.
    static const QByteArray address = HomePageAddressFor(
        BRIGHTMERE_HOME_PAGE_SETTING, QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return address.constData();
}

namespace {

using enum ControlKind;
using namespace ds;

constexpr unsigned DIALOG_STYLE = POPUP | CAPTION | SYSMENU | MODALFRAME;

// The two notify boxes lack VISIBLE and overlap the OK and Cancel buttons from y 55 down, so
// showing them needs a new layout. Ids need to differ only within one dialog: IDC_NOTIFY_EMPTY and
// IDC_PREFERENCES are both 1006.
constexpr ControlTemplate PREFERENCES_CONTROLS[] = {
    {IDOK, PushButton, "Button", "OK", 75, 55, 50, 14, VISIBLE | TABSTOP | DEFPUSHBUTTON},
    {IDCANCEL, PushButton, "Button", "Cancel", 130, 55, 50, 14, VISIBLE | TABSTOP},
    {IDC_NOTIFY_FULL, CheckBox, "Button", "Notify for Full Servers", 10, 55, 170, 10, TABSTOP | AUTOCHECKBOX},
    {IDC_NOTIFY_EMPTY, CheckBox, "Button", "Notify for Empty Servers", 10, 65, 170, 10, TABSTOP | AUTOCHECKBOX},
    {IDC_SOUNDS, CheckBox, "Button", "Enable Sound Notification", 10, 5, 170, 10,
     VISIBLE | TABSTOP | AUTOCHECKBOX},
    {IDC_TOOLTIP, CheckBox, "Button", "Enable Tooltip Notification", 10, 15, 170, 10,
     VISIBLE | TABSTOP | AUTOCHECKBOX},
    {IDC_RESOLVE, CheckBox, "Button", "Resolve IP Addresses to Host Names", 10, 25, 170, 10,
     VISIBLE | TABSTOP | AUTOCHECKBOX},
    {IDC_DELAY, Edit, "Edit", "", 10, 36, 40, 14, VISIBLE | BORDER | TABSTOP | NUMBER | AUTOHSCROLL},
    {IDC_DELAY_LABEL, Static, "Static", "Seconds to wait between refreshes", 55, 39, 120, 10,
     VISIBLE | GROUP | SS_LEFT},
};

} // namespace

const DialogTemplate* FindDialogTemplate(int id)
{
    // The link's text is the home page, known once the program knows where
    // it is installed.
    static const ControlTemplate serverListControls[] = {
        {IDC_HIDE, PushButton, "Button", "Hide", 295, 85, 40, 15, VISIBLE | TABSTOP},
        {IDC_FIGHT, PushButton, "Button", "FIGHT!!!", 5, 85, 95, 15, VISIBLE | TABSTOP | DEFPUSHBUTTON},
        {IDC_SERVERLIST, ListView, "SysListView32", "List1", 5, 20, 335, 60,
         VISIBLE | BORDER | TABSTOP | REPORT | SINGLESEL},
        {IDC_PREFERENCES, PushButton, "Button", "Preferences", 225, 85, 65, 15, VISIBLE | TABSTOP},
        {IDC_HOMEPAGE, Static, "Static", HomePageAddress(), 5, 5, 115, 10, VISIBLE | GROUP | SS_LEFT},
        {IDC_STATIC, Static, "Static", "Version " BRIGHTMERE_VERSION_STRING, 210, 5, 130, 10,
         VISIBLE | GROUP | SS_RIGHT},
    };
    // Stands after serverListControls, which its first entry refers to.
    static const DialogTemplate templates[] = {
        {IDD_SERVERLIST, "Brightmere", 0, 0, 347, 101, "MS Sans Serif", 8, DIALOG_STYLE | EX_APPWINDOW,
         serverListControls},
        {IDD_PREFERENCES, "Brightmere Preferences", 0, 0, 186, 76, "MS Sans Serif", 8, DIALOG_STYLE,
         PREFERENCES_CONTROLS},
    };
    // By reference, since the address returned must be that of the static entry, not of a loop
    // copy.
    for (const DialogTemplate& dialog : templates)
        if (dialog.id == id)
            return &dialog;
    return nullptr;
}
