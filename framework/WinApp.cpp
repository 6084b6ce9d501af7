#include "WinApp.h"

#include "DesktopNotifier.h"
#include "SystemDesktop.h"
#include "Wnd.h"
#include "framework/core/Application.h"
#include "framework/core/Desktop.h"
#include "framework/core/ProgramResources.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>

#include <memory>

namespace {
CWinApp* g_app = nullptr;
bool g_loopRunning = false;

// In a Wayland session X11 (XWayland) comes first where it is there, where
// windows can at least be placed, and Wayland itself where it is not. Only
// the user's own platform choice goes before this.
void preferX11OnWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (fw::IsWaylandSession())
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}
} // namespace

CWinApp::CWinApp() : m_appName(fw::ApplicationName())
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run(int argc, char** argv)
{
    preferX11OnWayland();
    // The program takes nothing from its command line, and neither does Qt
    // ("-platform", "-display", "-stylesheet" ...): only the program's name
    // is handed on.
    int qtArgc = argc > 0 ? 1 : 0;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication application(qtArgc, qtArgv);
    return RunWithApplication();
}

int CWinApp::RunWithApplication()
{
    m_appName = fw::ApplicationName();
    // Before the first window: it names the windows' class on X11 (which the
    // desktop entry's StartupWMClass names), and the desktop entry names
    // the program's Wayland app_id, by which the compositor and docks find
    // the entry and its icon. Every window shows the program's own icon.
    QCoreApplication::setApplicationName(m_appName);
    QGuiApplication::setDesktopFileName(fw::DesktopEntryName());
    if (const int icon = fw::ProgramIcon())
        QApplication::setWindowIcon(fw::IconPictures(static_cast<HICON>(icon)));
    // Only the main window's destruction ends the program; closing a message
    // box or hiding the window must not.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<fw::SystemDesktop> systemDesktop;
    if (!fw::hasDesktop()) {
        systemDesktop = std::make_unique<fw::SystemDesktop>();
        fw::setDesktop(systemDesktop.get());
    }

    if (InitInstance() && m_pMainWnd) {
        g_loopRunning = true;
        QCoreApplication::exec();
        g_loopRunning = false;
    }
    const int status = ExitInstance();

    // Windows destroyed on the way out are deleted from the event loop, which
    // no longer runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (systemDesktop)
        fw::setDesktop(nullptr);
    return status;
}

void CWinApp::SetRegistryKey(const char* key)
{
    fw::SetProfileLocation(QString::fromLatin1(key));
}

CWinApp* AfxGetApp()
{
    return g_app;
}

void PostQuitMessage(int exitCode)
{
    if (g_loopRunning)
        QCoreApplication::exit(exitCode);
}

BOOL AfxSocketInit()
{
    return fw::desktop().startSocketLayer();
}

int AfxMessageBox(UINT stringId)
{
    return AfxMessageBox(QString::fromUtf8(fw::ResourceString(stringId)));
}

int AfxMessageBox(const QString& text)
{
    const CWinApp* app = AfxGetApp();
    fw::desktop().messageBox(text, app ? app->m_appName : fw::ApplicationName());
    return IDOK;
}

HICON AfxLoadIcon(UINT iconId)
{
    return fw::ResourceIconFiles(static_cast<int>(iconId)).isEmpty() ? 0 : static_cast<HICON>(iconId);
}
