#pragma once
// The application object: one per program, a global constructed before main.
// Run() takes it through InitInstance, the event loop and ExitInstance.

#include "framework/core/WinTypes.h"

#include <QByteArray>
#include <QString>

class CWnd;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // The whole life of the program: the QApplication is made with argv[0]
    // alone (every argument is ignored), InitInstance runs, then the loop
    // while there is a main window, then ExitInstance, whose result is the
    // exit status.
    // On a Wayland session Qt is asked for xcb (XWayland) and, where there
    // is none, Wayland, unless the user chose a platform.
    int Run(int argc, char** argv);

    // Run() for a QApplication that already exists (Run makes one; tests
    // bring their own). Installs the system desktop unless a desktop is
    // already installed.
    int RunWithApplication();

    // Fixes where the preferences are stored (see settings/Preferences.h).
    void SetRegistryKey(const char* key);

    CWnd* GetMainWnd() const { return m_pMainWnd; }

    // The window whose destruction ends the event loop.
    CWnd* m_pMainWnd = nullptr;

    // The application name: the executable's base name.
    QString m_appName;
};

CWinApp* AfxGetApp();

// Ends the event loop of Run() with this status; nothing when no loop runs
// (during InitInstance, where Run then sees that there is no main window).
void PostQuitMessage(int exitCode);

// Whether the system's socket layer can be used (through the desktop).
BOOL AfxSocketInit();

// Message box with a string of the string table: warning icon, one OK button,
// the application name as caption. Returns IDOK.
int AfxMessageBox(UINT stringId);
// The same with a text of its own.
int AfxMessageBox(const QString& text);

// Loads an icon of the program's resources; 0 when there is none with that id.
HICON AfxLoadIcon(UINT iconId);
