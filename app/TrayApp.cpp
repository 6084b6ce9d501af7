#include "TrayApp.h"

#include "res/Resources.h"
#include "res/resource.h"
#include "ui/ServerListDlg.h"

BOOL CTrayApp::InitInstance()
{
    if (!AfxSocketInit()) {
        AfxMessageBox(IDS_WINSOCK_INIT_FAILED);
        return FALSE;
    }

    SetRegistryKey("Vessick\\Brightmere");

    const QByteArray tip = LoadResourceString(IDS_APP_TITLE);
    if (tip.isEmpty()) {
        AfxMessageBox(IDS_LOW_RESOURCES);
        return TRUE;
    }
    const HICON icon = AfxLoadIcon(IDI_NOSERVERS);
    if (!m_wndTray.AddIcon(tip.constData(), icon)) {
        AfxMessageBox(IDS_LOW_RESOURCES);
        return TRUE;
    }

    // The main window's first refresh already switches the tray icon, which
    // is why the icon exists before the window is created.
    auto* dialog = new CServerListDlg([this](UINT iconId) { SetTrayIcon(iconId); });
    m_pMainWnd = dialog;
    if (!dialog->Create(IDD_SERVERLIST)) {
        // A window that destroyed itself during its own initialisation has
        // already said why and deleted itself (and is no longer the main
        // window). One that could not be made at all is ended here in the
        // same way, rather than leaving an icon that opens nothing.
        if (m_pMainWnd == dialog) {
            m_pMainWnd = nullptr;
            delete dialog;
            AfxMessageBox(IDS_LOW_RESOURCES);
        }
        return TRUE;
    }
    if (m_pMainWnd && m_pMainWnd->IsWindow())
        m_pMainWnd->ShowWindow(SW_HIDE);
    return TRUE;
}

int CTrayApp::ExitInstance()
{
    m_wndTray.DestroyWindow();
    return 0;
}

void CTrayApp::SetTrayIcon(UINT iconId)
{
    m_wndTray.ChangeIcon(AfxLoadIcon(iconId));
}
