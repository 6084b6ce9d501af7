/*
 * Shows plain text over rectangles of watched controls, with one label that is filled, placed and
 * hidden again as needed. AddTool sets the event filter on a control; a ToolTip event there leads
 * through toolAt, which finds the rectangle under the pointer, to show. Create has to come first,
 * because AddTool refuses while there is no label. The label can vanish with its owner's widget,
 * so it is tested before use.
 */
#include "ToolTipCtrl.h"

#include "Wnd.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <map>

// The tip is a window of our own rather than QToolTip: QToolTip guesses
// whether a text is rich text, and an address must always show as it is.
struct CToolTipCtrl::Impl : QObject {
    struct Tool {
        // Becomes null when the control is destroyed, so the entry no longer matches and
        // DestroyWindow skips it.
        QPointer<QWidget> control;
        QString text;
        QRect rect;  // client coordinates of the control
    };

    QPointer<QLabel> tip;
    QTimer hideTimer;
    std::map<UINT, Tool> tools;

    Impl()
    {
        hideTimer.setSingleShot(true);
        QObject::connect(&hideTimer, &QTimer::timeout, this, [this] { hide(); });
    }

    // The label is the owner widget's child, not this object's; if that widget went first, the
    // pointer is null and nothing is deleted twice.
    ~Impl() override { delete tip.data(); }

    void hide()
    {
        hideTimer.stop();
        if (tip)
            tip->hide();
    }

    const Tool* toolAt(QObject* control, const QPoint& pos) const
    {
        // Goes by ascending id, so where rectangles of a control overlap, the lowest id wins.
        for (const auto& [id, tool] : tools)
            if (tool.control == control && tool.rect.contains(pos))
                return &tool;
        return nullptr;
    }

    void show(const Tool& tool, const QPoint& globalPos)
    {
        tip->setText(tool.text);
        tip->adjustSize();
        // Below and right of the pointer, as the toolkit's own tips sit, and
        // kept on the screen.
        QPoint at = globalPos + QPoint(2, 16);
        if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
            const QRect area = screen->availableGeometry();
            // With an area from 0 to 1919 and a tip 300 wide, x is at most 1619. The qMax keeps
            // the upper bound from falling below the lower one when the tip is wider than the
            // screen.
            at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - tip->width())));
            // Flips above the pointer at the bottom edge: with bottom 1079, pointer at 1060 and
            // height 20, 1076 + 20 is too low, so y becomes 1036.
            if (at.y() + tip->height() > area.bottom())
                at.setY(globalPos.y() - tip->height() - 4);
        }
        tip->move(at);
        tip->show();
        tip->raise();
        hideTimer.start(10000);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            // The event's pos() is relative to the watched widget, as the stored rectangles are.
            const Tool* tool = tip ? toolAt(watched, help->pos()) : nullptr;
            if (!tool) {
                hide();
                return false;
            }
            show(*tool, help->globalPos());
            // Consumes the event, so the control's own tip handling does not run as well.
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::Hide:
        case QEvent::KeyPress:
            // Only hides the tip; the event still reaches the control.
            hide();
            break;
        default:
            break;
        }
        return false;
    }
};

CToolTipCtrl::CToolTipCtrl() : d(std::make_unique<Impl>()) {}

CToolTipCtrl::~CToolTipCtrl() = default;

BOOL CToolTipCtrl::Create(CWnd* owner)
{
    QWidget* ownerWidget = owner ? owner->GetSafeHwnd() : nullptr;
    if (!ownerWidget)
        return FALSE;
    // A repeated Create replaces the label but keeps the tools.
    delete d->tip.data();
    // Owned by the control's widget, so it goes when the control goes.
    auto* tip = new QLabel(ownerWidget, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    tip->setObjectName(QStringLiteral("fwToolTip"));
    tip->setTextFormat(Qt::PlainText);
    tip->setForegroundRole(QPalette::ToolTipText);
    tip->setBackgroundRole(QPalette::ToolTipBase);
    tip->setPalette(QToolTip::palette());
    tip->setFont(QToolTip::font());
    tip->setMargin(1 + tip->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, tip));
    tip->setFrameStyle(QFrame::NoFrame);
    tip->setAutoFillBackground(true);
    d->tip = tip;
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* control, const QString& text, const QRect& rect, UINT toolId)
{
    QWidget* widget = control ? control->GetSafeHwnd() : nullptr;
    if (!d->tip || !widget)
        return FALSE;
    // One filter serves all rectangles of a control.
    bool watched = false;
    for (const auto& [id, tool] : d->tools)
        watched = watched || tool.control == widget;
    if (!watched)
        widget->installEventFilter(d.get());
    d->tools[toolId] = Impl::Tool{widget, text, rect};
    return TRUE;
}

QString CToolTipCtrl::GetText(UINT toolId) const
{
    const auto it = d->tools.find(toolId);
    return it == d->tools.end() ? QString() : it->second.text;
}

void CToolTipCtrl::DestroyWindow()
{
    // A control with several tools comes up repeatedly here; removing an absent filter does
    // nothing.
    for (const auto& [id, tool] : d->tools)
        if (tool.control)
            tool.control->removeEventFilter(d.get());
    d->tools.clear();
    d->hideTimer.stop();
    delete d->tip.data();
}
