#pragma once
// A dialog built from one of the program's dialog templates. Create() makes
// it modeless (the main window); DoModal() runs it in a nested loop that keeps
// timers and sockets served.

#include "Wnd.h"

#include <QFont>
#include <QSize>

class CDataExchange;
class QEventLoop;
struct DialogTemplate;

namespace fw {
class DialogWidget;

// The font a template's controls are laid out in: the template's face when
// the desktop has it, else the desktop's own sans-serif face ("MS Sans Serif"
// is not found on Linux), at the template's point size.
QFont DialogFont(const DialogTemplate& dialogTemplate);

// The dialog base units of a font in pixels: the average width of the 52
// letters A-Z and a-z, and the font's height. A horizontal dialog unit is a
// quarter of the first, a vertical one an eighth of the second.
QSize DialogBaseUnits(const QFont& font);

// A rectangle in dialog units in pixels, rounded to the nearest pixel.
QRect DialogUnitsToPixels(const QRect& dialogUnits, const QSize& baseUnits);
} // namespace fw

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the widgets of the template (hidden) and runs OnInitDialog;
    // when that returns TRUE, the first tab stop of the template gets the
    // focus. FALSE when the template does not exist, the window cannot be
    // made or OnInitDialog destroyed it.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);

    // Builds, runs OnInitDialog, shows modally with the application's main
    // window as owner (disabled meanwhile). Returns IDOK or IDCANCEL.
    // A dialog whose window is destroyed while it runs (its owner went)
    // ends its run with IDCANCEL.
    INT_PTR DoModal();
    void EndDialog(int result);

    BOOL DestroyWindow() override;

    // Runs DoDataExchange; FALSE when a field was refused.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Gives a control the keyboard focus (and selects all of an edit's text
    // when selectAll).
    void GotoDlgCtrl(int controlId, bool selectAll = false);

    UINT TemplateId() const { return m_templateId; }

protected:
    virtual BOOL OnInitDialog();  // runs UpdateData(FALSE)
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();          // UpdateData(TRUE), then EndDialog(IDOK)
    virtual void OnCancel();      // EndDialog(IDCANCEL); Escape and the close box

    // A push button was pressed (the Enter key presses the default button).
    // The default sends IDOK to OnOK and IDCANCEL to OnCancel.
    virtual BOOL OnCommand(UINT controlId);
    // A list control was double-clicked.
    virtual void OnDblClk(UINT controlId);
    // The pointer rests on a row of a list control that has no tool tip yet
    // (CListCtrl::ShowItemTip). The default gives it none.
    virtual void OnGetInfoTip(UINT controlId, int row);

private:
    friend class fw::DialogWidget;
    UINT m_templateId;
    CWnd* m_pParent;
    bool m_modal = false;
    int m_nModalResult = -1;
    QEventLoop* m_pModalLoop = nullptr;
};
