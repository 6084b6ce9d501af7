#include "ServerListDlg.h"

#include "GameInstall.h"
#include "PreferencesDlg.h"
#include "discovery/HostLookup.h"
#include "discovery/QueryProtocol.h"
#include "framework/DataExchange.h"
#include "framework/Desktop.h"
#include "framework/WinApp.h"
#include "res/Resources.h"
#include "res/resource.h"
#include "settings/Preferences.h"

#include <QWidget>

#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace {

constexpr int COLUMN_COUNT = 6;
constexpr int COLUMN_HOST_NAME = 1;
constexpr int COLUMN_GAME_TYPE = 2;
constexpr int COLUMN_PLAYERS = 3;
constexpr int COLUMN_MAP = 4;
constexpr int COLUMN_SERVER_NAME = 5;

void SetTrayIcon(UINT iconId)
{
    if (CWinApp* app = AfxGetApp())
        app->SetTrayIcon(iconId);
}

} // namespace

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

UINT CServerListDlg::RefreshIntervalMs(DWORD delaySeconds)
{
    const qint64 ms = qint64(std::max<DWORD>(delaySeconds, 1)) * 1000;
    return UINT(std::min<qint64>(ms, INT_MAX));
}

BOOL CServerListDlg::StartRefreshTimer()
{
    return SetTimer(IDT_REFRESH, RefreshIntervalMs(GetPreference("Delay", 5))) != 0;
}

BOOL CServerListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    for (int i = 0; i < COLUMN_COUNT; ++i)
        m_listServers.InsertColumn(i, LoadResourceString(IDS_COLUMN_ADDRESS + i), LVCFMT_LEFT);
    for (int i = 0; i < COLUMN_COUNT; ++i)
        m_listServers.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
    // What a screen reader calls the list.
    if (QWidget* list = GetDlgItem(IDC_SERVERLIST))
        list->setAccessibleName(QString::fromUtf8(LoadResourceString(IDS_SERVERLIST_NAME)));

    m_pSocket->m_pOwner = this;
    if (!m_pSocket->Create(0, SOCK_DGRAM, 63, nullptr)) {
        FailAndClose();
        return TRUE;
    }
    const int on = 1;
    if (setsockopt(m_pSocket->m_hSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == SOCKET_ERROR
        || !StartRefreshTimer()) {
        FailAndClose();
        return TRUE;
    }
    Refresh();
    return TRUE;
}

void CServerListDlg::FailAndClose()
{
    // No tick may refresh again while the message is up, nor reach the
    // window once it is gone.
    KillTimer(IDT_REFRESH);
    AfxMessageBox(IDS_LOW_RESOURCES);
    DestroyWindow();
}

void CServerListDlg::OnTimer(UINT_PTR id)
{
    if (id == IDT_REFRESH)
        Refresh();
    else
        CDialog::OnTimer(id);
}

void CServerListDlg::Refresh()
{
    m_bSoundDecided = false;
    // A row that answered since the last sweep is marked unanswered; one that
    // did not is dropped.
    m_listServers.KeepItemsWhere([](UINT_PTR& fresh) {
        if (!fresh)
            return false;
        fresh = 0;
        return true;
    });
    if (m_listServers.GetItemCount() == 0)
        SetTrayIcon(IDI_NOSERVERS);
    if (m_pSocket->SendTo(QUERY_DATAGRAM, sizeof QUERY_DATAGRAM, QUERY_PORT, nullptr, 0)
        == SOCKET_ERROR)
        FailAndClose();
}

bool CServerListDlg::Announces(const ServerReport& report) const
{
    // Each rule is read only for a server that it could hold back.
    const int clients = InfoNumber(report.clients);
    if (clients >= InfoNumber(report.maxClients) && GetPreference("Full", 1) == 0)
        return false;
    if (clients == 0 && GetPreference("Empty", 1) == 0)
        return false;
    return true;
}

void CServerListDlg::OnServerReport(ServerReport report)
{
    const QByteArray players =
        FormatResourceString(IDS_PLAYERS_FORMAT, {report.clients, report.maxClients});

    int row = m_listServers.FindItem(report.address);
    if (row < 0) {
        if (m_listServers.GetItemCount() == 0)
            SetTrayIcon(IDI_SERVERS);
        row = m_listServers.InsertItem(0, report.address);
        // Until a lookup names the host, say "n/a" when names are not being
        // looked up at all (the label is empty otherwise).
        m_listServers.SetItemText(row, COLUMN_HOST_NAME, report.hostLabel);
        if (Announces(report)) {
            if (GetPreference("Tooltip", 1) != 0)
                m_wndPopup.ShowNotification(FormatResourceString(
                    IDS_NEW_SERVER_FORMAT, {report.serverName, report.gameType, report.mapName}));
            // The new servers of one refresh answer together: one sound for
            // them all, rather than a sound started over for each of a burst.
            if (!m_bSoundDecided) {
                m_bSoundDecided = true;
                if (GetPreference("Sounds", 1) != 0)
                    fw::desktop().playSound(IDR_NEWSERVER_WAVE);
            }
        }
    }
    m_listServers.SetItemData(row, 1);
    m_listServers.SetItemText(row, COLUMN_GAME_TYPE, report.gameType);
    m_listServers.SetItemText(row, COLUMN_PLAYERS, players);
    m_listServers.SetItemText(row, COLUMN_MAP, report.mapName);
    m_listServers.SetItemText(row, COLUMN_SERVER_NAME, report.serverName);
}

LRESULT CServerListDlg::OnHostResolved(quint32 handle, bool found, const QByteArray& hostName)
{
    return HandleHostResolved(handle, found, hostName,
                              [this](const QByteArray& address, const QByteArray& name) {
                                  const int row = m_listServers.FindItem(address);
                                  if (row >= 0)
                                      m_listServers.SetItemText(row, COLUMN_HOST_NAME, name);
                              });
}

bool CServerListDlg::KnowsHostName(const QByteArray& address) const
{
    // What column 1 shows: a name, or nothing yet, or "n/a" from a time when
    // names were not looked up.
    const int row = m_listServers.FindItem(address);
    if (row < 0)
        return false;
    const QByteArray shown = m_listServers.GetItemText(row, COLUMN_HOST_NAME);
    return !shown.isEmpty() && shown != LoadResourceString(IDS_NOT_AVAILABLE);
}

void CServerListDlg::LaunchGame()
{
    int row = m_listServers.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        row = 0;
    // Column 0 of the row, or nothing when the list is empty.
    LaunchInstalledGame(m_listServers.GetItemText(row, 0));
}

void CServerListDlg::OnDblClkServerList()
{
    LaunchGame();
}

void CServerListDlg::OnHide()
{
    ShowWindow(SW_HIDE);
}

void CServerListDlg::OnPreferences()
{
    // A refresh that fails while the dialog is open destroys this window and
    // deletes this object; the dialog then ends with its owner.
    const fw::WindowGuard guard(*this);
    CPreferencesDlg dialog;
    dialog.DoModal();
    if (!guard.WindowExists())
        return;
    // "Sounds" may have changed: the next new server reads it again.
    m_bSoundDecided = false;
    // Whatever the user chose, the interval is read again and the countdown
    // starts over.
    KillTimer(IDT_REFRESH);
    StartRefreshTimer();
}

void CServerListDlg::OnCancel()
{
    DestroyWindow();
}

void CServerListDlg::PostNcDestroy()
{
    CancelHostLookups();
    delete this;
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

void CServerListDlg::OnDblClk(UINT controlId)
{
    if (controlId == IDC_SERVERLIST)
        OnDblClkServerList();
    else
        CDialog::OnDblClk(controlId);
}
