#pragma once
// The preferences dialog: edits the six settings of the preferences store.
// Run modally; OK writes all six, Cancel writes nothing.

#include "framework/Dialog.h"

class CPreferencesDlg : public CDialog {
public:
    explicit CPreferencesDlg(CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // One field per setting, in the order of the data exchange.
    int m_nEmpty = 0;
    int m_nFull = 0;
    int m_nResolve = 0;
    int m_nSounds = 0;
    int m_nTooltip = 0;
    DWORD m_dwDelay = 0;
};
