#pragma once
// Moving values between a dialog's fields and its controls.

#include "framework/core/WinTypes.h"

class CDialog;
class CWnd;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    // A field was refused: the exchange stops and UpdateData returns FALSE.
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

private:
    bool m_failed = false;
};

// Attaches a control object to the dialog's control with this id, once.
void DDX_Control(CDataExchange* pDX, int controlId, CWnd& control);

// A check box's state: 0 clear, 1 ticked.
void DDX_Check(CDataExchange* pDX, int controlId, int& value);

// An edit field's text as an unsigned decimal number.
void DDX_Text(CDataExchange* pDX, int controlId, DWORD& value);
