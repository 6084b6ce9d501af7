#pragma once
// Who is playing: the tool tip of a row of the server list. When the pointer
// rests on a row, the row's server is sent the status query (one at a time
// per server); its players become the row's tip if the pointer is still over
// that row when they come, and "No answer" does once the query has waited in
// vain. The window hands this its list's requests, the socket's status
// answers and its timer.

#include "discovery/QuerySocket.h"
#include "discovery/StatusQueries.h"
#include "framework/ListCtrl.h"

#include <vector>

// The window timer that ends the waits: an id of its own, beside the
// window's refresh timer (555) and the pop-up's two (556, 557).
constexpr UINT_PTR IDT_PLAYER_TIP = 558;

class CPlayerTips {
public:
    CPlayerTips(CWnd& window, CListCtrl& list, CQuerySocket& socket);

    // The pointer rests on a row that has no tip.
    void OnGetInfoTip(int row);
    void OnServerStatus(const QByteArray& address, UINT port,
                        const std::vector<StatusPlayer>& players);
    // IDT_PLAYER_TIP: the queries whose wait is over get "No answer".
    void OnTimer();

private:
    // The row under the pointer when it is the server's; -1 otherwise.
    int HotRowOf(const StatusServer& server) const;
    // The timer runs until the next wait is over, and only while one runs.
    void ScheduleTimer();

    CWnd& m_window;
    CListCtrl& m_list;
    CQuerySocket& m_socket;
    StatusQueries m_queries;
};
