/*
 * Pairs each status answer or timeout with the row whose tip is wanted when it arrives. A request
 * starts a wait in m_queries and sends the query; an answer or the timer ends that wait, and both
 * look the row up again through TipRowOf. The server, not the row number, is carried between these
 * steps.
 */
#include "PlayerTips.h"

#include "discovery/ColourCodes.h"
#include "discovery/ServerStatus.h"
#include "framework/core/Clock.h"
#include "res/Resources.h"
#include "res/resource.h"

namespace {

qint64 now()
{
    return fw::clock().nowMs();
}

} // namespace

QByteArray ServerTipLines(const QByteArray& serverName, const QByteArray& gameType,
                          const QByteArray& mapName, int pingMs)
{
    QByteArray lines = PlainName(serverName) + '\n';
    lines += FormatResourceString(IDS_TIP_GAME_MAP, {gameType, mapName}) + '\n';
    if (pingMs >= 0)
        lines += FormatResourceString(IDS_TIP_PING, {QByteArray::number(pingMs)}) + '\n';
    return lines;
}

CPlayerTips::CPlayerTips(CWnd& window, CListCtrl& list, const ServerTable& table, CQuerySocket& socket)
    : m_window(window), m_list(list), m_table(table), m_socket(socket)
{
}

QByteArray CPlayerTips::TipOf(int row, const QByteArray& text) const
{
    // Read when the tip is shown, not when the query went out, so the lines carry the table's
    // present values.
    const ServerReport report = m_table.Row(row).Report();
    return ServerTipLines(report.serverName, report.gameType, report.mapName, report.pingMs) + text;
}

bool CPlayerTips::ServerOf(int row, StatusServer* server) const
{
    // For a row outside 0 to GetCount() - 1, *server keeps its old value.
    if (row < 0 || row >= m_table.GetCount())
        return false;
    const ServerRow& shown = m_table.Row(row);
    *server = StatusServer{shown.Address().toByteArray(), shown.Port()};
    return true;
}

void CPlayerTips::OnGetInfoTip(int row)
{
    StatusServer server;
    if (!ServerOf(row, &server))
        return;
    if (!m_queries.Start(server, now()))
        return;  // its answer is awaited already
    // A query that cannot go out waits in vain like one that gets no answer.
    m_socket.SendStatusQuery(server.address, server.port);
    ScheduleTimer();
}

void CPlayerTips::OnServerStatus(const QByteArray& address, UINT port,
                                 const std::vector<StatusPlayer>& players)
{
    const StatusServer server{address, port};
    if (!m_queries.Answer(server))
        return;
    // Comes before the row test because the wait is over whether or not a tip still wants the
    // answer.
    ScheduleTimer();
    const int row = TipRowOf(server);
    if (row >= 0)
        m_list.ShowItemTip(row, TipOf(row, PlayersText(players)));
}

void CPlayerTips::OnTimer()
{
    const std::vector<StatusServer> unanswered = m_queries.Expire(now());
    ScheduleTimer();
    for (const StatusServer& server : unanswered) {
        const int row = TipRowOf(server);
        if (row >= 0)
            m_list.ShowItemTip(row, TipOf(row, LoadResourceString(IDS_NO_ANSWER)));
    }
}

int CPlayerTips::TipRowOf(const StatusServer& server) const
{
    const int row = m_list.GetTipItem();
    StatusServer shown;
    if (!ServerOf(row, &shown))
        return -1;
    // Compared by server, so a row that now holds another server does not get this one's players.
    return shown == server ? row : -1;
}

void CPlayerTips::ScheduleTimer()
{
    const qint64 until = m_queries.UntilNextExpiry(now());
    // Tested before the cast: -1 as a 32-bit UINT would be 4294967295 ms, a wait of about 49 days.
    if (until < 0)
        m_window.KillTimer(IDT_PLAYER_TIP);
    else
        m_window.SetTimer(IDT_PLAYER_TIP, UINT(until));
}
