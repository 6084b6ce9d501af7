#include "PreferencesDlg.h"

#include "framework/DataExchange.h"
#include "framework/WinApp.h"
#include "res/Resources.h"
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
    m_nFull = GetPreference(preference::Full);
    m_nEmpty = GetPreference(preference::Empty);
    m_nSounds = GetPreference(preference::Sounds);
    m_nTooltip = GetPreference(preference::Tooltip);
    m_nResolve = GetPreference(preference::Resolve);
    m_dwDelay = GetPreference(preference::Delay);
    UpdateData(FALSE);
    return TRUE;  // the first tab stop, OK, gets the focus
}

// All six in one rewrite of the store: another instance saving at the same
// moment stores its six wholly before or after these, and a write that fails
// stores none of them.
void CPreferencesDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;  // the delay was refused; the field already has the focus
    PreferenceError error;
    const bool stored = SetPreferences({
        {preference::Full, m_nFull},
        {preference::Empty, m_nEmpty},
        {preference::Sounds, m_nSounds},
        {preference::Tooltip, m_nTooltip},
        {preference::Resolve, m_nResolve},
        {preference::Delay, preference::DelaySeconds(m_dwDelay)},
    }, &error);
    if (!stored) {
        // The dialog stays open with the user's choices, to try again or cancel.
        AfxMessageBox(QString::fromUtf8(
            FormatResourceString(IDS_SETTINGS_NOT_STORED, {error.file.toUtf8(), error.reason.toUtf8()})));
        return;
    }
    EndDialog(IDOK);
}
