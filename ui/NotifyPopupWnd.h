#pragma once
// The pop-up that announces a new server and follows the pointer.

#include "framework/Wnd.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>

constexpr int POPUP_WIDTH = 150;
constexpr int POPUP_HEIGHT = 50;
constexpr int POPUP_OFFSET = 20;
constexpr int POPUP_TEXT_INSET = 5;
constexpr UINT_PTR IDT_POPUP_CLOSE = 556;
constexpr UINT_PTR IDT_POPUP_FOLLOW = 557;
constexpr UINT POPUP_CLOSE_MS = 5000;
constexpr UINT POPUP_FOLLOW_MS = 50;
// The smallest font the pop-up shrinks its text to, in pixels; a text that
// does not fit even then is cut.
constexpr int POPUP_SMALLEST_FONT_PIXELS = 9;

// An announcement as the pop-up shows it in its text area.
struct PopupText {
    QFont font;
    QStringList lines;  // top down; the last one ends in "…" when the text was cut
    QList<qreal> tops;  // of each line, from the top of the area
    bool cut = false;
};

// Lays the text out in an area: wrapped at words (a word longer than a line
// anywhere in it), each line no wider than the area and all of them within
// its height. The font is the desktop's, made smaller one pixel at a time
// down to POPUP_SMALLEST_FONT_PIXELS, at each size first as it is and then
// semi-condensed, until the whole text fits; a text that
// does not fit at the smallest size is cut after its last word that leaves
// room for "…" (after a character when not even its first word does).
PopupText LayOutPopupText(const QString& text, const QFont& desktopFont, const QSize& area);

// Where the pop-up's top-left corner goes for the pointer at `pointer` on the
// screen (the monitor) `screen` that holds it: POPUP_OFFSET right of and
// below the pointer, also where that runs past the screen's edge. Only on an
// axis where that would leave no pixel of the pop-up on the screen does it go
// POPUP_OFFSET before the pointer instead (to its left, or above it), where it
// is seen. With no screen (an empty rectangle) it is the pointer plus the
// offset.
QPoint PopupPlace(const QPoint& pointer, const QRect& screen);

class CNotifyPopupWnd : public CWnd {
public:
    CNotifyPopupWnd();
    ~CNotifyPopupWnd() override;

    // Replaces any announcement on screen with this one, for five seconds.
    // A pop-up on screen keeps its window and its place and shows the new
    // text. Otherwise the desktop's notification service takes the text
    // where the desktop has it do so (fw::Desktop::announce, a Wayland
    // session), and no window is made unless the service does not take it
    // after all; elsewhere a window is made at the screen's top-left corner,
    // and the first follow tick takes it to the pointer.
    void ShowNotification(const QByteArray& text);

    // The desktop's default font for ordinary text, which the pop-up starts from.
    static QFont DesktopFont();

protected:
    void OnPaint(QPainter& dc) override;
    void OnTimer(UINT_PTR id) override;

private:
    // The announcement in the pop-up's own window.
    void ShowInWindow(const QByteArray& text);
    void FollowPointer();
    // The announcement as it is painted, laid out at its first paint.
    const PopupText& ShownText();

    QByteArray m_messageText;  // the latest announcement, painted by every repaint
    // This object while it lives, for what the desktop hands back later.
    std::shared_ptr<CNotifyPopupWnd*> m_self;

    std::optional<PopupText> m_shownText;  // laid out at the first paint of a text
};
