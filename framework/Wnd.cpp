#include "Wnd.h"

#include "framework/core/Clock.h"
#include "ControlProperties.h"
#include "WinApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {
// The dynamic property that ties a widget to its window object.
constexpr char WINDOW_PROPERTY[] = "fwWnd";
} // namespace

namespace fw {

CWnd* WindowOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return reinterpret_cast<CWnd*>(widget->property(WINDOW_PROPERTY).value<quintptr>());
}

WindowGuard::WindowGuard(const CWnd& wnd) : m_widget(wnd.GetSafeHwnd()) {}

bool WindowGuard::WindowExists() const
{
    // A destroyed window's widget may still wait for its deferred deletion,
    // but no longer belongs to a window object.
    return m_widget && WindowOf(m_widget) != nullptr;
}

// A window made by CreateEx: paints through the owner's OnPaint.
class WndWidget : public QWidget {
public:
    explicit WndWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (CWnd* owner = WindowOf(this)) {
            QPainter painter(this);
            owner->OnPaint(painter);
        }
    }
};

} // namespace fw

struct CWnd::Impl {
    // Receives the window's events for the object (its timers come from the
    // clock). It may be deleted while one of its own handlers runs (a handler
    // that destroys the window and deletes the object), so then it only lets
    // go of the owner and goes later.
    struct Hook : QObject {
        CWnd* owner;
        int depth = 0;
        explicit Hook(CWnd* wnd) : owner(wnd) {}

        struct Depth {
            Hook* hook;
            explicit Depth(Hook* h) : hook(h) { ++hook->depth; }
            ~Depth() { --hook->depth; }
        };

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (!owner || watched != owner->GetSafeHwnd())
                return false;
            Depth guard(this);
            switch (event->type()) {
            case QEvent::Enter:
                owner->OnSetCursor();
                return false;
            case QEvent::MouseMove: {
                const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
                owner->OnSetCursor();
                return !owner || owner->OnMouseMove(point);
            }
            case QEvent::Leave:
                owner->OnMouseLeave();
                return false;
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                auto* widget = static_cast<QWidget*>(watched);
                if (mouse->button() == Qt::LeftButton &&
                    widget->rect().contains(mouse->position().toPoint()))
                    return owner->OnClicked();
                return false;
            }
            default:
                return false;
            }
        }
    };

    QPointer<QWidget> widget;
    bool owned = false;
    bool destroying = false;
    Hook* hook = nullptr;
    std::map<UINT_PTR, std::unique_ptr<fw::ClockTimer>> timers;

    Hook* ensureHook(CWnd* owner)
    {
        if (!hook)
            hook = new Hook(owner);
        return hook;
    }

    ~Impl()
    {
        timers.clear();
        if (!hook)
            return;
        hook->owner = nullptr;
        if (hook->depth > 0)
            hook->deleteLater();
        else
            delete hook;
    }
};

CWnd::CWnd() : d(std::make_unique<Impl>()) {}

CWnd::~CWnd()
{
    if (IsWindow())
        DestroyWindow();
}

BOOL CWnd::CreateEx(DWORD exStyle, const QString& windowName, DWORD style, const QRect& rect)
{
    if (IsWindow())
        return FALSE;
    Qt::WindowFlags flags = Qt::Window;
    const bool popup = style & WS_POPUP;
    // A pop-up stands exactly where it is put, also partly off the screen:
    // the window manager neither places nor frames it (an override-redirect
    // window on X11), and it never takes the focus.
    if (popup)
        flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                | Qt::BypassWindowManagerHint;
    if (exStyle & WS_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    auto* widget = new fw::WndWidget(flags);
    if (popup) {
        // A pop-up never takes the focus from what the user is doing, and
        // paints every pixel itself.
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->setAttribute(Qt::WA_NoSystemBackground);
    }
    widget->setWindowTitle(windowName);
    widget->setGeometry(rect);
    // A pop-up has the one size it is given. Where the window manager places
    // every window all the same (Wayland), a tiling one then floats it at
    // that size instead of spreading it over the screen.
    if (popup)
        widget->setFixedSize(rect.size());
    AdoptWidget(widget, true);
    if (style & WS_VISIBLE)
        widget->show();
    return TRUE;
}

BOOL CWnd::Attach(QWidget* widget)
{
    if (!widget || IsWindow() || fw::WindowOf(widget))
        return FALSE;
    AdoptWidget(widget, false);
    PreSubclassWindow();
    return TRUE;
}

void CWnd::AdoptWidget(QWidget* widget, bool owned)
{
    d->widget = widget;
    d->owned = owned;
    widget->setProperty(WINDOW_PROPERTY, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    widget->installEventFilter(d->ensureHook(this));
}

BOOL CWnd::DestroyWindow()
{
    if (!d->widget || d->destroying)
        return FALSE;
    d->destroying = true;
    OnDestroy();

    // The child controls' objects get their own destroy processing, as the
    // children of a destroyed window do.
    if (d->widget) {
        const auto children = d->widget->findChildren<QWidget*>();
        for (QWidget* child : children) {
            CWnd* wnd = fw::WindowOf(child);
            if (wnd && wnd != this)
                wnd->DestroyWindow();
        }
    }

    d->timers.clear();
    QWidget* widget = d->widget;
    d->widget = nullptr;
    d->destroying = false;
    if (widget) {
        widget->removeEventFilter(d->hook);
        widget->setProperty(WINDOW_PROPERTY, QVariant());
        // Deleted from the event loop: this may run inside one of the
        // widget's own event handlers (a key, a button, a timer).
        widget->hide();
        widget->deleteLater();
    }

    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    PostNcDestroy();
    return TRUE;
}

QWidget* CWnd::GetSafeHwnd() const
{
    return d->widget.data();
}

BOOL CWnd::ShowWindow(int showCommand)
{
    if (!d->widget)
        return FALSE;
    const bool wasVisible = d->widget->isVisible();
    if (showCommand == SW_HIDE) {
        d->widget->hide();
        return wasVisible;
    }
    // SW_RESTORE also brings a minimised window back to its own size.
    if (showCommand == SW_RESTORE && (d->widget->windowState() & Qt::WindowMinimized))
        d->widget->setWindowState(d->widget->windowState() & ~Qt::WindowMinimized);
    d->widget->show();
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    return d->widget && d->widget->isVisible();
}

namespace {

// The modal dialog or box that keeps the window from taking input: one owned
// by it (or by a dialog it owns), or one modal to the whole program.
QWidget* modalOver(QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window)
        return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal)
        return modal;
    for (QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->window() == window)
            return modal;
    }
    return nullptr;
}

} // namespace

void CWnd::SetForegroundWindow()
{
    if (!d->widget)
        return;
    QWidget* window = d->widget->window();
    window->raise();
    // With a dialog or box open over it, that comes in front and takes the
    // focus, as the window itself takes no input: also a box that opened
    // while the window was hidden, which the window would cover when shown.
    QWidget* target = modalOver(window);
    if (!target)
        target = window;
    else
        target->raise();
    target->activateWindow();
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    if (!d->widget)
        return 0;
    const int interval = static_cast<int>(std::min<UINT>(elapseMs, INT_MAX));
    // The timer of an id set again is replaced, also from inside its own
    // OnTimer (the clock lets go of it once that call returns).
    d->timers[id] = fw::clock().startTimer(interval, true, [this, id] { OnTimer(id); });
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return d->timers.erase(id) > 0;
}

QRect CWnd::GetWindowRect() const
{
    if (!d->widget)
        return {};
    if (d->widget->isWindow())
        return d->widget->frameGeometry();
    return QRect(d->widget->mapToGlobal(QPoint(0, 0)), d->widget->size());
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (!d->widget)
        return;
    if (d->widget->isWindow()) {
        d->widget->move(x, y);
        if (d->widget->minimumSize() == d->widget->maximumSize())
            d->widget->setFixedSize(width, height);  // a window of one size keeps one
        else
            d->widget->resize(width, height);
    } else {
        d->widget->setGeometry(x, y, width, height);
    }
    if (repaint)
        d->widget->update();
}

void CWnd::Invalidate()
{
    if (d->widget)
        d->widget->update();
}

QString CWnd::GetWindowText() const
{
    QWidget* widget = d->widget;
    if (!widget)
        return {};
    if (widget->isWindow())
        return widget->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return widget->windowTitle();
}

void CWnd::SetWindowText(const QString& text)
{
    QWidget* widget = d->widget;
    if (!widget)
        return;
    if (widget->isWindow())
        widget->setWindowTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else
        widget->setWindowTitle(text);
}

QWidget* CWnd::GetDlgItem(int id) const
{
    if (!d->widget)
        return nullptr;
    const auto children = d->widget->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (fw::ControlId(child) == id)
            return child;
    }
    return nullptr;
}

void CWnd::OnTimer(UINT_PTR /*id*/) {}

void CWnd::OnPaint(QPainter& /*dc*/) {}
