#include "PreferencesDlg.h"

#include "framework/DataExchange.h"
#include "res/resource.h"

CPreferencesDlg::CPreferencesDlg(CWnd* parent)
    : CDialog(IDD_PREFERENCES, parent)
{
}

void CPreferencesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
}

BOOL CPreferencesDlg::OnInitDialog()
{
    return CDialog::OnInitDialog();
}

void CPreferencesDlg::OnOK()
{
    CDialog::OnOK();
}
