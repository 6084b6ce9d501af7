#include "PreferencesDlg.h"

#include "framework/DataExchange.h"
#include "res/resource.h"
#include "settings/Preferences.h"

CPreferencesDlg::CPreferencesDlg(CWnd* parent)
    : CDialog(IDD_PREFERENCES, parent)
{
}

void CPreferencesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // "Full" and "Empty" have no visible box; exchanging them anyway carries
    // their stored values through OK unchanged.
    DDX_Check(pDX, IDC_NOTIFY_EMPTY, m_nEmpty);
    DDX_Check(pDX, IDC_NOTIFY_FULL, m_nFull);
    DDX_Check(pDX, IDC_RESOLVE, m_nResolve);
    DDX_Check(pDX, IDC_SOUNDS, m_nSounds);
    DDX_Check(pDX, IDC_TOOLTIP, m_nTooltip);
    DDX_Text(pDX, IDC_DELAY, m_dwDelay);
}

BOOL CPreferencesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nFull = static_cast<int>(GetPreference("Full", 1));
    m_nEmpty = static_cast<int>(GetPreference("Empty", 1));
    m_nSounds = static_cast<int>(GetPreference("Sounds", 1));
    m_nTooltip = static_cast<int>(GetPreference("Tooltip", 1));
    m_nResolve = static_cast<int>(GetPreference("Resolve", 1));
    m_dwDelay = GetPreference("Delay", 5);
    UpdateData(FALSE);
    return TRUE;  // the first tab stop, OK, gets the focus
}

void CPreferencesDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;  // the delay was refused; the field already has the focus
    SetPreference("Full", m_nFull);
    SetPreference("Empty", m_nEmpty);
    SetPreference("Sounds", m_nSounds);
    SetPreference("Tooltip", m_nTooltip);
    SetPreference("Resolve", m_nResolve);
    // A zero delay would make the refresh timer fire without pause.
    SetPreference("Delay", static_cast<int>(m_dwDelay == 0 ? 1u : m_dwDelay));
    EndDialog(IDOK);
}
