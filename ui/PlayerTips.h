#pragma once
// Who is playing: the tool tip of a row of the server list. When the pointer
// rests on a row, or a key asks for the selected row's tip, the row's server
// is sent the status query (one at a time per server); its players become
// the row's tip if that row's tip is still wanted when they come (the list's
// GetTipItem), and "No answer" does once the query has waited in vain. Above them the tip names the server: its whole name without colour
// codes, its game type and map, and its ping when it has one. The window
// hands this its list's requests, the socket's status answers and its
// timer; the rows are the server table's.

#include "discovery/QuerySocket.h"
#include "discovery/ServerTable.h"
#include "discovery/StatusQueries.h"
#include "framework/ListCtrl.h"

#include <vector>

// The window timer that ends the waits: an id of its own, beside the
// window's refresh timer (555) and the pop-up's two (556, 557).
constexpr UINT_PTR IDT_PLAYER_TIP = 558;

// The lines a row's tip starts with: the server's name without colour codes
// (PlainName), whole; its game type on its map (IDS_TIP_GAME_MAP); and
// "Ping: N ms" (IDS_TIP_PING) unless pingMs is negative. Plain text, each
// line ending in a line break.
QByteArray ServerTipLines(const QByteArray& serverName, const QByteArray& gameType,
                          const QByteArray& mapName, int pingMs);

class CPlayerTips {
public:
    // The list shows the table's rows.
    CPlayerTips(CWnd& window, CListCtrl& list, const ServerTable& table, CQuerySocket& socket);

    // The pointer rests on a row that has no tip.
    void OnGetInfoTip(int row);
    void OnServerStatus(const QByteArray& address, UINT port,
                        const std::vector<StatusPlayer>& players);
    // IDT_PLAYER_TIP: the queries whose wait is over get "No answer".
    void OnTimer();

private:
    // The row whose tip is wanted (the pointer's or a key's) when it is the
    // server's; -1 otherwise.
    int TipRowOf(const StatusServer& server) const;
    // The server of a row of the list; false for none.
    bool ServerOf(int row, StatusServer* server) const;
    // The timer runs until the next wait is over, and only while one runs.
    void ScheduleTimer();
    // The row's tip: its server lines (ServerTipLines of its report), then
    // the text.
    QByteArray TipOf(int row, const QByteArray& text) const;

    CWnd& m_window;
    CListCtrl& m_list;
    const ServerTable& m_table;
    CQuerySocket& m_socket;
    StatusQueries m_queries;
};
