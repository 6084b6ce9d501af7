#pragma once
// The main window's link to the product's home page: a static text control
// that shows its text as a link, follows the pointer with its colour, and
// opens the address when clicked.

#include "framework/Static.h"
#include "framework/ToolTipCtrl.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CLinkLabel : public CStatic {
public:
    CLinkLabel();
    ~CLinkLabel() override;

    void MarkVisited(bool isVisited);
    // Opens the address: the desktop's own service first, the default
    // text/html application when that fails. The service is not waited for:
    // done is called later, from the event loop, with a result code of the
    // open-error table (above 32: success) of the way tried last; never once
    // the label is gone.
    void OpenLink(const QString& address, int showCommand, std::function<void(int result)> done);
    void ShowOpenError(int resultCode);
    // The text of a result code, as the error message shows it.
    static QString OpenErrorText(int resultCode);

protected:
    void PreSubclassWindow() override;
    void FitToText();
    void LoadHandCursor();

    // The control's own mouse events. The toolkit reports the pointer
    // leaving the control, which stands in for capturing the mouse while
    // hovering.
    bool OnClicked() override;
    bool OnMouseMove(const QPoint& point) override;
    void OnMouseLeave() override;
    bool OnSetCursor() override;

    // The outcome of a click's open: the colour, or the beep and the message.
    void OnOpened(int result);
    // The fallback after the service failed with serviceResult.
    static int OpenWithHandler(const QString& address, int serviceResult);

    QColor TextColour() const;
    void Redraw();

    QColor normalColour{0, 0, 255};
    QColor visitedColour{0, 0, 255};
    QColor hoverColour{128, 0, 128};
    bool hovering = false;
    bool visited = false;
    bool underline = true;
    bool fitToText = true;
    QString linkAddress;
    std::optional<QFont> linkFont;
    std::optional<QCursor> handCursor;
    CToolTipCtrl toolTip;
    bool opening = false;  // a click's open is under way, its outcome to come
    // Outcomes hold it weakly: one that arrives after the label is gone finds
    // it expired.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};
