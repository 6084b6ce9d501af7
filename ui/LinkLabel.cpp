#include "LinkLabel.h"

#include "OpenHandler.h"
#include "framework/core/Desktop.h"
#include "framework/WinApp.h"
#include "framework/core/DialogTemplate.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <cerrno>

namespace {

// Result codes of opening an address, numbered as the open-error table
// numbers them; above 32 means the address was opened. Failures of this
// system map to them thus:
//   the desktop service (xdg-open) ran and failed, or is missing, and no
//   text/html application is set up               -> 31, no association
//   the application's desktop entry has no usable Exec line
//                                                 -> 27, association invalid
//   the application's program does not exist (ENOENT, or not in $PATH)
//                                                 -> 2, file not found
//   EACCES or EPERM                               -> 5, access denied
//   ENOMEM                                        -> 8, not enough memory
//   ENOEXEC (the file is no program)              -> 11, invalid program file
//   ETXTBSY (the program file is being written)   -> 26, sharing violation
//   any other errno e                             -> -e, shown as an unknown
//                                                    error with that number
constexpr int OPEN_SUCCEEDED = 33;
constexpr int NO_ASSOCIATION = 31;
constexpr int BAD_ASSOCIATION = 27;
constexpr int SHARING_VIOLATION = 26;
constexpr int BAD_PROGRAM_FILE = 11;
constexpr int OUT_OF_MEMORY = 8;
constexpr int ACCESS_DENIED = 5;
constexpr int FILE_NOT_FOUND = 2;

constexpr int SUCCESS_LIMIT = 32;  // results above it are successes
constexpr UINT TOOL_ID = 1;

int resultFromErrno(int error)
{
    switch (error) {
    case 0: return OPEN_SUCCEEDED;
    case ENOENT: return FILE_NOT_FOUND;
    case EACCES: case EPERM: return ACCESS_DENIED;
    case ENOMEM: return OUT_OF_MEMORY;
    case ENOEXEC: return BAD_PROGRAM_FILE;
    case ETXTBSY: return SHARING_VIOLATION;
    default: return error > 0 ? -error : error;
    }
}

int resultOfDesktopService(int status)
{
    if (status == 0)
        return OPEN_SUCCEEDED;
    if (status == -1 || status == ENOENT)
        return NO_ASSOCIATION;
    return resultFromErrno(status);
}

} // namespace

CLinkLabel::CLinkLabel() = default;

CLinkLabel::~CLinkLabel()
{
    toolTip.DestroyWindow();
    if (QWidget* widget = GetSafeHwnd(); widget && handCursor)
        widget->unsetCursor();
}

void CLinkLabel::PreSubclassWindow()
{
    QWidget* widget = GetSafeHwnd();
    if (!widget)
        return;
    ModifyStyle(0, ds::SS_NOTIFY);
    if (linkAddress.isEmpty())
        linkAddress = GetWindowText();
    if (GetWindowText().isEmpty())
        SetWindowText(linkAddress);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setTextFormat(Qt::PlainText);

    QFont font = widget->font();
    font.setUnderline(underline);
    linkFont = font;
    widget->setFont(font);

    // No background of its own: the dialog shows through behind the text.
    widget->setAutoFillBackground(false);
    Redraw();

    FitToText();
    LoadHandCursor();

    toolTip.Create(this);
    toolTip.AddTool(this, linkAddress, widget->rect(), TOOL_ID);

    // Moves without a button pressed reach the control only when tracked.
    widget->setMouseTracking(true);

    CStatic::PreSubclassWindow();
}

void CLinkLabel::FitToText()
{
    QWidget* widget = GetSafeHwnd();
    if (!widget || !fitToText)
        return;
    // Edges as the classic rectangle has them: right and bottom exclusive.
    const QRect geometry = widget->geometry();
    int left = geometry.x(), top = geometry.y();
    int right = left + geometry.width(), bottom = top + geometry.height();

    const QFontMetrics metrics(linkFont.value_or(widget->font()));
    const int cx = metrics.horizontalAdvance(GetWindowText());
    const int cy = metrics.height();

    const unsigned style = GetStyle();
    if (style & ds::SS_CENTERIMAGE) {
        const int shrink = (bottom - top - cy) / 2;
        top += shrink;
        bottom -= shrink;
    } else {
        bottom = top + cy;
    }
    if (style & ds::SS_CENTER) {
        const int shrink = (right - left - cx) / 2;
        left += shrink;
        right -= shrink;
    } else if (style & ds::SS_RIGHT) {
        left = right - cx;
    } else {
        right = left + cx;
    }
    widget->setGeometry(left, top, right - left + 1, bottom - top);
}

void CLinkLabel::LoadHandCursor()
{
    if (handCursor)
        return;
    handCursor = QCursor(Qt::PointingHandCursor);
}

bool CLinkLabel::OnSetCursor()
{
    QWidget* widget = GetSafeHwnd();
    if (!handCursor || !widget)
        return false;
    widget->setCursor(*handCursor);
    return true;
}

void CLinkLabel::MarkVisited(bool isVisited)
{
    visited = isVisited;
    Redraw();
}

QColor CLinkLabel::TextColour() const
{
    if (hovering)
        return hoverColour;
    return visited ? visitedColour : normalColour;
}

void CLinkLabel::Redraw()
{
    QWidget* widget = GetSafeHwnd();
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, TextColour());
    widget->setPalette(palette);
    widget->update();
}

bool CLinkLabel::OnMouseMove(const QPoint& point)
{
    if (hovering) {
        if (!GetSafeHwnd()->rect().contains(point))
            OnMouseLeave();
        return false;
    }
    hovering = true;
    Redraw();
    return false;
}

void CLinkLabel::OnMouseLeave()
{
    if (!hovering)
        return;
    hovering = false;
    Redraw();
}

bool CLinkLabel::OnClicked()
{
    // The outcome of a click comes later; a click before it joins the open
    // under way, so that a launcher that never ends starts once, not once a
    // click.
    if (opening)
        return true;
    opening = true;
    OpenLink(linkAddress, SW_SHOW, [this](int result) {
        opening = false;
        OnOpened(result);
    });
    return true;
}

void CLinkLabel::OnOpened(int result)
{
    visited = result > SUCCESS_LIMIT;
    if (visited) {
        MarkVisited(true);
        return;
    }
    Redraw();
    fw::desktop().beep();
    ShowOpenError(result);
}

// The show command has no counterpart here: a started program shows its
// windows as the desktop places them.
void CLinkLabel::OpenLink(const QString& address, int /*showCommand*/, std::function<void(int)> done)
{
    fw::desktop().openAddress(address, [alive = std::weak_ptr<int>(lifetime), address,
                                        done = std::move(done)](int status) {
        if (alive.expired())
            return;  // the label went while the desktop's service ran
        const int serviceResult = resultOfDesktopService(status);
        done(serviceResult > SUCCESS_LIMIT ? serviceResult : OpenWithHandler(address, serviceResult));
    });
}

int CLinkLabel::OpenWithHandler(const QString& address, int serviceResult)
{
    const std::optional<DesktopEntry> handler = FindDefaultApplication(QStringLiteral("text/html"));
    if (!handler)
        return serviceResult;
    std::optional<QStringList> args = HandlerArguments(*handler, address);
    if (!args)
        return BAD_ASSOCIATION;
    const QString program = ResolveProgram(args->takeFirst());
    if (program.isEmpty())
        return FILE_NOT_FOUND;
    return resultFromErrno(fw::desktop().startProgram(program, *args, handler->workingDirectory));
}

QString CLinkLabel::OpenErrorText(int resultCode)
{
    switch (resultCode) {
    case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30: return QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.");
    case 31: return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("Unknown Error (%1) occurred.").arg(resultCode);
    }
}

void CLinkLabel::ShowOpenError(int resultCode)
{
    AfxMessageBox(QStringLiteral("Unable to open hyperlink:\n\n") + OpenErrorText(resultCode));
}
