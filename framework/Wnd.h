#pragma once
// A window of the program. A CWnd owns at most one Qt widget (its window) and
// receives that widget's events through virtual handlers named as the program
// names them. Timers are per-window ids delivered to OnTimer.

#include "framework/core/WinTypes.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <map>
#include <memory>

class QPainter;
class QWidget;

// Window styles used by CreateEx.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_EX_TOPMOST = 0x00000008u;

class CWnd;

namespace fw {
class WndWidget;
// The window object that owns or has attached a widget; null when none.
CWnd* WindowOf(const QWidget* widget);

// Taken before a nested loop (a modal dialog, a message box) that a handler
// runs: afterwards it tells whether the window still exists. When it does
// not, a window object on the heap may have been deleted with it, so the
// handler must not touch its object again.
class WindowGuard {
public:
    explicit WindowGuard(const CWnd& wnd);
    bool WindowExists() const;

private:
    QPointer<QWidget> m_widget;
};
}

class CWnd {
public:
    CWnd();
    virtual ~CWnd();  // destroys the window if it still exists
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Creates a top-level window of our own. WS_POPUP gives a borderless
    // window of its rectangle's size alone that stands exactly at its
    // rectangle, which the window manager does not move (on X11);
    // WS_VISIBLE shows it at once without taking the focus; WS_EX_TOPMOST
    // keeps it above other windows.
    BOOL CreateEx(DWORD exStyle, const QString& windowName, DWORD style, const QRect& rect);

    // Attaches the object to an existing widget (a dialog's control). The
    // object then gets that widget's events; PreSubclassWindow runs first.
    BOOL Attach(QWidget* widget);

    // Runs OnDestroy, destroys the windows of attached child controls,
    // stops the timers and deletes the widget (IsWindow() is false from here
    // on). When this is the application's main window, clears m_pMainWnd and
    // ends the event loop with status 0. Then runs PostNcDestroy, after which
    // the object may be gone. FALSE when there was no window.
    virtual BOOL DestroyWindow();

    QWidget* GetSafeHwnd() const;
    BOOL IsWindow() const { return GetSafeHwnd() != nullptr; }

    BOOL ShowWindow(int showCommand);
    BOOL IsWindowVisible() const;
    void SetForegroundWindow();

    // Starts (or restarts, for an id already running) a repeating timer
    // delivered to OnTimer(id), on the desktop's clock (fw::clock()). Returns the id, or 0 when the timer cannot be
    // made (no window). Qt timers take at most INT_MAX ms: callers clamp
    // longer intervals themselves (longer ones are cut to INT_MAX here).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

    QRect GetWindowRect() const;  // screen coordinates
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void Invalidate();

    QString GetWindowText() const;
    void SetWindowText(const QString& text);

    // A control of this window by its id (dialogs); null when there is none.
    QWidget* GetDlgItem(int id) const;

protected:
    virtual void PreSubclassWindow() {}
    virtual void OnTimer(UINT_PTR id);
    virtual void OnPaint(QPainter& dc);
    virtual void OnDestroy() {}
    // Runs after the window is gone. A window object on the heap deletes
    // itself here.
    virtual void PostNcDestroy() {}

    // Mouse and cursor events of the window or attached control. Positions
    // are in client coordinates. Return true to stop default processing.
    // OnSetCursor runs when the pointer enters or moves over the widget,
    // OnClicked on a release of the left button inside it. Windows made by
    // CreateEx paint through OnPaint; attached controls paint themselves.
    virtual bool OnMouseMove(const QPoint& /*point*/) { return false; }
    virtual bool OnClicked() { return false; }
    virtual bool OnSetCursor() { return false; }
    virtual void OnMouseLeave() {}

    // Adopts a widget made by a derived class (dialogs) as this window.
    void AdoptWidget(QWidget* widget, bool owned);

private:
    friend class fw::WndWidget;
    struct Impl;
    std::unique_ptr<Impl> d;
};
