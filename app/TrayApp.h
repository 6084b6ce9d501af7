#pragma once
// The application object: brings up the tray icon and the hidden main window,
// and takes the icon away again on the way out.

#include "TrayIconWnd.h"

#include "framework/WinApp.h"

class CTrayApp : public CWinApp {
public:
    BOOL InitInstance() override;
    int ExitInstance() override;

    // Switches the tray icon's picture (IDI_SERVERS: servers present,
    // IDI_NOSERVERS: none), repeating the change even when the picture is
    // already shown. The main window is handed this.
    void SetTrayIcon(UINT iconId);

    CTrayIconWnd& TrayWnd() { return m_wndTray; }

private:
    CTrayIconWnd m_wndTray;
};
