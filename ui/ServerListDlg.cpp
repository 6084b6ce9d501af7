#include "ServerListDlg.h"

#include "framework/DataExchange.h"
#include "res/resource.h"

CServerListDlg::CServerListDlg()
    : CDialog(IDD_SERVERLIST), m_pSocket(new CQuerySocket)
{
}

CServerListDlg::~CServerListDlg()
{
    delete m_pSocket;
}

void CServerListDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_SERVERLIST, m_listServers);
    DDX_Control(pDX, IDC_HOMEPAGE, m_wndLink);
}

BOOL CServerListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CServerListDlg::Refresh() {}
void CServerListDlg::OnServerReport(ServerReport) {}
LRESULT CServerListDlg::OnHostResolved(quint32, bool, const QByteArray&) { return 0; }
void CServerListDlg::LaunchGame() {}
void CServerListDlg::OnPreferences() {}

void CServerListDlg::OnHide()
{
    ShowWindow(SW_HIDE);
}

void CServerListDlg::OnCancel()
{
    DestroyWindow();
}

void CServerListDlg::PostNcDestroy()
{
    delete this;
}

void CServerListDlg::OnTimer(UINT_PTR id)
{
    CDialog::OnTimer(id);
}

BOOL CServerListDlg::OnCommand(UINT controlId)
{
    switch (controlId) {
    case IDC_HIDE: OnHide(); return TRUE;
    case IDC_FIGHT: LaunchGame(); return TRUE;
    case IDC_PREFERENCES: OnPreferences(); return TRUE;
    default: return CDialog::OnCommand(controlId);
    }
}

void CServerListDlg::OnDblClk(UINT) {}
