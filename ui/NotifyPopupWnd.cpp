#include "NotifyPopupWnd.h"

void CNotifyPopupWnd::ShowNotification(const QByteArray& text)
{
    messageText = text;
}
