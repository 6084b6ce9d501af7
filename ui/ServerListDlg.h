#pragma once
// The main window: the list of servers on the LAN and the refresh cycle.

#include "LinkLabel.h"
#include "NotifyPopupWnd.h"
#include "PlayerTips.h"
#include "discovery/QuerySocket.h"
#include "discovery/ServerTable.h"
#include "framework/Dialog.h"
#include "framework/ListCtrl.h"

#include <functional>

constexpr UINT_PTR IDT_REFRESH = 555;

// Switches the tray icon to the picture of servers present (IDI_SERVERS) or
// of none (IDI_NOSERVERS).
using TrayIconSwitch = std::function<void(UINT iconId)>;

// The server list's six columns over the table's rows: what the list shows,
// read from the table whenever it is shown.
class CServerColumns : public fw::ListRows {
public:
    explicit CServerColumns(const ServerTable& table) : m_table(table) {}
    int RowCount() const override;
    QByteArray ItemText(int index, int column) const override;

private:
    const ServerTable& m_table;
};

class CServerListDlg : public CDialog, public CQueryAndLookupOwner {
public:
    // The application hands in its tray icon's switch; without one the
    // window shows no picture anywhere.
    explicit CServerListDlg(TrayIconSwitch setTrayIcon = {});
    ~CServerListDlg() override;

    void Refresh();
    void OnServerReport(ServerReport report) override;
    void OnHostResolved(const QByteArray& address, const QByteArray& hostName) override;
    bool KnowsHostName(const QByteArray& address) const override;
    void OnServerStatus(const QByteArray& address, UINT port,
                        std::vector<StatusPlayer> players) override;
    void LaunchGame();
    void OnDblClkServerList();
    void OnHide();
    void OnPreferences();

    // The refresh period for a stored "Delay" in seconds
    // (preference::DelaySeconds: 0 counts as one), and a period longer than
    // the timer can take cut to its longest.
    static UINT RefreshIntervalMs(DWORD delaySeconds);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(UINT controlId) override;
    void OnDblClk(UINT controlId) override;
    void OnGetInfoTip(UINT controlId, int row) override;

    CListCtrl m_listServers;
    CQuerySocket* m_pSocket;
    CNotifyPopupWnd m_wndPopup;
    CLinkLabel m_wndLink;
    // The servers' rows, which the list shows, and whether a new server is
    // announced; the window tells the list what changed, and turns the
    // table's decisions into the pop-up, the sound and the tray.
    ServerTable m_table;
    CServerColumns m_columns;
    // A row's players as its tool tip.
    CPlayerTips m_tips;
    TrayIconSwitch m_setTrayIcon;

private:
    void SetTrayIcon(UINT iconId);
    BOOL StartRefreshTimer();
    // Message 105, then the end of the window (and so of the program).
    void FailAndClose();
};
