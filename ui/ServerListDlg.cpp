#include "ServerListDlg.h"

#include "GameInstall.h"
#include "PreferencesDlg.h"
#include "ServerNameColours.h"
#include "discovery/HostLookup.h"
#include "discovery/QueryProtocol.h"
#include "framework/DataExchange.h"
#include "framework/core/Desktop.h"
#include "framework/WinApp.h"
#include "res/Resources.h"
#include "res/resource.h"
#include "settings/Preferences.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

constexpr int COLUMN_COUNT = 6;
constexpr int COLUMN_ADDRESS = 0;
constexpr int COLUMN_HOST_NAME = 1;
constexpr int COLUMN_GAME_TYPE = 2;
constexpr int COLUMN_PLAYERS = 3;
constexpr int COLUMN_MAP = 4;
constexpr int COLUMN_SERVER_NAME = 5;
// A sweep that removes this many rows gives the memory back.
constexpr size_t RELEASE_MEMORY_ROWS = 256;

} // namespace

int CServerColumns::RowCount() const
{
    return m_table.GetCount();
}

QByteArray CServerColumns::ItemText(int index, int column) const
{
    const ServerRow& row = m_table.Row(index);
    switch (column) {
    case COLUMN_ADDRESS: return row.ConnectAddress();
    // Until a lookup names the host: "n/a" while names are not looked up,
    // nothing while they are.
    case COLUMN_HOST_NAME: return m_table.HostColumn(index);
    case COLUMN_GAME_TYPE: return row.GameType().toByteArray();
    case COLUMN_PLAYERS: return ServerTable::PlayersText(row);
    case COLUMN_MAP: return row.MapName().toByteArray();
    case COLUMN_SERVER_NAME: return row.ServerName().toByteArray();
    default: return {};
    }
}

CServerListDlg::CServerListDlg(TrayIconSwitch setTrayIcon)
    : CDialog(IDD_SERVERLIST), m_pSocket(new CQuerySocket), m_table([](PreferenceKey key) { return GetPreference(key); }),
      m_columns(m_table), m_tips(*this, m_listServers, m_table, *m_pSocket), m_setTrayIcon(std::move(setTrayIcon))
{
}

void CServerListDlg::SetTrayIcon(UINT iconId)
{
    if (m_setTrayIcon)
        m_setTrayIcon(iconId);
}

CServerListDlg::~CServerListDlg()
{
    // The list reads nothing more of the table that goes before it.
    m_listServers.SetRows(nullptr);
    delete m_pSocket;
}

void CServerListDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_SERVERLIST, m_listServers);
    DDX_Control(pDX, IDC_HOMEPAGE, m_wndLink);
}

UINT CServerListDlg::RefreshIntervalMs(DWORD delaySeconds)
{
    const qint64 ms = qint64(preference::DelaySeconds(delaySeconds)) * 1000;
    return UINT(std::min<qint64>(ms, INT_MAX));
}

BOOL CServerListDlg::StartRefreshTimer()
{
    return SetTimer(IDT_REFRESH, RefreshIntervalMs(GetPreference(preference::Delay))) != 0;
}

BOOL CServerListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    for (int i = 0; i < COLUMN_COUNT; ++i)
        m_listServers.InsertColumn(i, LoadResourceString(IDS_COLUMN_ADDRESS + i));
    for (int i = 0; i < COLUMN_COUNT; ++i)
        m_listServers.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
    // The list shows the table's rows, and holds none of its own.
    m_listServers.SetRows(&m_columns);
    // Server names in the game's colours, without the codes that set them.
    m_listServers.SetColumnRuns(COLUMN_SERVER_NAME, ServerNameRuns);
    // What a screen reader calls the list.
    if (QWidget* list = GetDlgItem(IDC_SERVERLIST))
        list->setAccessibleName(QString::fromUtf8(LoadResourceString(IDS_SERVERLIST_NAME)));

    m_pSocket->m_pOwner = this;
    if (!m_pSocket->Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr)) {
        FailAndClose();
        return TRUE;
    }
    const int on = 1;
    if (!m_pSocket->SetSockOpt(SO_BROADCAST, &on, sizeof on) || !StartRefreshTimer()) {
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
    else if (id == IDT_PLAYER_TIP)
        m_tips.OnTimer();
    else
        CDialog::OnTimer(id);
}

void CServerListDlg::Refresh()
{
    const ServerSweep sweep = m_table.Sweep();
    m_listServers.RowsDeleted(sweep.removed);
    // After a flood of servers the heap is full of what their rows held:
    // the resident size falls back only when the memory is given back.
    if (sweep.removed.size() >= RELEASE_MEMORY_ROWS)
        fw::desktop().releaseFreeMemory();
    if (sweep.empty)
        SetTrayIcon(IDI_NOSERVERS);
    // A query that went out to some of its ports and not to others is no
    // failure (CQuerySocket::SendQuery): those that work keep their servers
    // listed.
    if (m_pSocket->SendQuery() == SOCKET_ERROR)
        FailAndClose();
}

void CServerListDlg::OnServerReport(ServerReport report)
{
    const ServerChange change = m_table.OnServerReport(std::move(report));
    if (change.row < 0)
        return;  // a new server while the list is full
    if (change.firstRow)
        SetTrayIcon(IDI_SERVERS);
    if (change.inserted)
        m_listServers.RowsInserted(change.row);
    else if (change.texts)
        m_listServers.RowsChanged({change.row});
    if (change.popup)
        m_wndPopup.ShowNotification(*change.popup);
    if (change.sound)
        fw::desktop().playSound(IDR_NEWSERVER_WAVE);
}

void CServerListDlg::OnHostResolved(const QByteArray& address, const QByteArray& hostName)
{
    m_listServers.RowsChanged(m_table.SetHostName(address, hostName));
}

bool CServerListDlg::KnowsHostName(const QByteArray& address) const
{
    return m_table.KnowsHostName(address);
}

void CServerListDlg::OnServerStatus(const QByteArray& address, UINT port,
                                    std::vector<StatusPlayer> players)
{
    m_tips.OnServerStatus(address, port, players);
}

void CServerListDlg::OnGetInfoTip(UINT controlId, int row)
{
    if (controlId == IDC_SERVERLIST)
        m_tips.OnGetInfoTip(row);
}

void CServerListDlg::LaunchGame()
{
    int row = m_listServers.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        row = 0;
    // The row's server as the game's connect takes it ("address" or
    // "address:port"), or nothing when the list is empty; and the protocol
    // its answers gave, which chooses the game without a record of one.
    if (row >= m_table.GetCount()) {
        LaunchInstalledGame({}, 0);
        return;
    }
    const ServerRow& server = m_table.Row(row);
    LaunchInstalledGame(server.ConnectAddress(), server.Protocol());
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
    m_table.OnRulesChanged();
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
