#pragma once
// The pop-up that announces a new server and follows the pointer.

#include "framework/Wnd.h"

constexpr int POPUP_WIDTH = 150;
constexpr int POPUP_HEIGHT = 50;
constexpr int POPUP_OFFSET = 20;
constexpr UINT_PTR IDT_POPUP_CLOSE = 556;
constexpr UINT_PTR IDT_POPUP_FOLLOW = 557;
constexpr UINT POPUP_CLOSE_MS = 5000;
constexpr UINT POPUP_FOLLOW_MS = 50;

class CNotifyPopupWnd : public CWnd {
public:
    // Replaces any announcement on screen with this one, for five seconds.
    void ShowNotification(const QByteArray& text);

    const QByteArray& MessageText() const { return messageText; }

protected:
    void OnPaint(QPainter& dc) override;
    void OnTimer(UINT_PTR id) override;

    QByteArray messageText;

private:
    void FollowPointer();
};
