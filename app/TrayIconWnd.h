#pragma once
// The invisible window that owns the program's tray icon and receives the
// tray's mouse notifications.

#include "framework/Wnd.h"

constexpr UINT WM_TRAYNOTIFY = WM_USER;

constexpr UINT NIF_MESSAGE = 1;
constexpr UINT NIF_ICON = 2;
constexpr UINT NIF_TIP = 4;

// The icon record in the layout the tray once took: the tip is 63 bytes of
// text at most and a terminating zero, the rest of the field zero.
struct NotifyIconData {
    DWORD cbSize;
    CWnd* hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[64];
};

// The tip as the record holds it: cut to at most 63 bytes, never inside a
// UTF-8 character, and zero-filled to the end of the field.
void CopyTrayTip(char (&field)[64], const char* tip);

class CTrayIconWnd : public CWnd {
public:
    CTrayIconWnd();

    // Creates the hidden window and adds the icon; TRUE when the icon is in
    // the tray. When the tray refuses, the window stays until the end.
    BOOL AddIcon(const char* tip, HICON icon);
    // Changes the picture only; the tip stays. Nobody reads the result; it is
    // the change's result as the tray window's interface has it.
    BOOL ChangeIcon(HICON icon);

    // A mouse action over an icon: 0 when it is not our icon, else 1. The
    // release of the left button shows the main window and brings it to the
    // front; everything else does nothing.
    virtual LRESULT OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);

protected:
    void OnDestroy() override;  // removes the icon

private:
    NotifyIconData m_nid;
};
