#pragma once
// The pop-up that announces a new server and follows the pointer.

#include "framework/Wnd.h"

class CNotifyPopupWnd : public CWnd {
public:
    void ShowNotification(const QByteArray& text);

protected:
    QByteArray messageText;
};
