/*
 * Puts one icon in the desktop's tray and turns a left click on it into showing the main window.
 * AddIcon fills the icon record and registers a callback that leads to OnTrayNotify; ChangeIcon
 * and OnDestroy later act on that same icon through the desktop object. The record also keeps the
 * icon's number, against which each notification is checked.
 */
#include "TrayIconWnd.h"

#include "framework/core/Desktop.h"
#include "framework/WinApp.h"

#include <cstring>

namespace {
constexpr UINT TRAY_ICON_ID = 1;
}

void CopyTrayTip(char (&field)[64], const char* tip)
{
    std::memset(field, 0, sizeof field);
    std::size_t length = std::strlen(tip);
    if (length > sizeof field - 1) {
        // With a two-byte character at bytes 62 and 63, tip[63] is a continuation byte, so length
        // drops from 63 to 62 and the whole character is left out.
        length = sizeof field - 1;
        // The first byte left out must start a character, not continue one.
        while (length > 0 && (static_cast<unsigned char>(tip[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, tip, length);
}

CTrayIconWnd::CTrayIconWnd()
{
    std::memset(&m_nid, 0, sizeof m_nid);
}

BOOL CTrayIconWnd::AddIcon(const char* tip, HICON icon)
{
    if (!CreateEx(0, QString(), WS_POPUP, QRect(0, 0, 0, 0)))
        return FALSE;
    m_nid.cbSize = 88;
    m_nid.hWnd = this;
    m_nid.uID = TRAY_ICON_ID;
    m_nid.hIcon = icon;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = WM_TRAYNOTIFY;
    CopyTrayTip(m_nid.szTip, tip);
    // The callback captures this, so the object must outlive the last notification.
    return fw::desktop().trayAdd(m_nid.uID, m_nid.hIcon, QByteArray(m_nid.szTip),
                                 [this](UINT iconId, UINT mouseMessage) {
                                     OnTrayNotify(iconId, mouseMessage);
                                 })
               ? TRUE
               : FALSE;
}

BOOL CTrayIconWnd::ChangeIcon(HICON icon)
{
    m_nid.uFlags = NIF_ICON;
    m_nid.hIcon = icon;
    return fw::desktop().trayChange(icon) ? TRUE : FALSE;
}

LRESULT CTrayIconWnd::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId != m_nid.uID)
        return 0;
    if (mouseMessage != WM_LBUTTONUP)
        return 1;
    CWinApp* app = AfxGetApp();
    CWnd* mainWnd = app ? app->GetMainWnd() : nullptr;
    if (mainWnd && mainWnd->IsWindow()) {
        // Hidden or minimised, the window comes back as it was.
        mainWnd->ShowWindow(SW_RESTORE);
        mainWnd->SetForegroundWindow();
    }
    return 1;
}

void CTrayIconWnd::OnDestroy()
{
    fw::desktop().trayRemove();
    CWnd::OnDestroy();
}
