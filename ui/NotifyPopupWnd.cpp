#include "NotifyPopupWnd.h"

#include "framework/Desktop.h"

#include <QFontDatabase>
#include <QPainter>

namespace {

const QColor POPUP_BACKGROUND(128, 128, 196);

} // namespace

void CNotifyPopupWnd::ShowNotification(const QByteArray& text)
{
    if (IsWindow())
        DestroyWindow();
    messageText = text;
    // The screen's top-left corner until the first follow tick.
    if (!CreateEx(WS_EX_TOPMOST, QString::fromLatin1(messageText), WS_POPUP | WS_VISIBLE,
                  QRect(0, 0, POPUP_WIDTH, POPUP_HEIGHT)))
        return;
    SetTimer(IDT_POPUP_CLOSE, POPUP_CLOSE_MS);
    SetTimer(IDT_POPUP_FOLLOW, POPUP_FOLLOW_MS);
}

void CNotifyPopupWnd::OnPaint(QPainter& dc)
{
    const QRect client(0, 0, POPUP_WIDTH, POPUP_HEIGHT);
    dc.save();
    dc.fillRect(client, POPUP_BACKGROUND);
    // A one-pixel frame on the edge of the window.
    dc.fillRect(QRect(client.left(), client.top(), client.width(), 1), Qt::black);
    dc.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), Qt::black);
    dc.fillRect(QRect(client.left(), client.top(), 1, client.height()), Qt::black);
    dc.fillRect(QRect(client.right(), client.top(), 1, client.height()), Qt::black);

    const QRect textArea = client.adjusted(5, 5, -5, -5);
    dc.setClipRect(textArea);
    dc.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    dc.setPen(Qt::black);
    dc.setBackgroundMode(Qt::TransparentMode);
    // Plain text: a name from the network is never read as markup.
    dc.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                QString::fromLatin1(messageText));
    dc.restore();
}

void CNotifyPopupWnd::OnTimer(UINT_PTR id)
{
    switch (id) {
    case IDT_POPUP_CLOSE: DestroyWindow(); break;
    case IDT_POPUP_FOLLOW: FollowPointer(); break;
    default: CWnd::OnTimer(id); break;
    }
}

void CNotifyPopupWnd::FollowPointer()
{
    QPoint pointer;
    if (!fw::desktop().pointerPosition(&pointer))
        return;
    const QPoint target = pointer + QPoint(POPUP_OFFSET, POPUP_OFFSET);
    const QRect window = GetWindowRect();
    // A still pointer touches neither the window nor the screen.
    if (window.topLeft() == target)
        return;
    MoveWindow(target.x(), target.y(), window.width(), window.height(), TRUE);
}
