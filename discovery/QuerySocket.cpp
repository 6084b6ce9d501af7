/*
 * Sends the info query to the game's ports over IPv4 and IPv6 and hands the answers to the owner.
 * An IPv4 answer goes to the owner at once, while an IPv6 answer goes through m_twins, which drops
 * it as a twin or holds it until the timer or ReleaseHeldAnswers gives it out. SendQuery stamps
 * the send times that PingMs reads and starts a new round in m_twins, so it comes before the
 * answers it is to measure and match.
 */
#include "QuerySocket.h"

#include "HostLookup.h"
#include "QueryProtocol.h"
#include "framework/core/LocalNetworks.h"
#include "settings/Preferences.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// Both receive paths take their text from here, cut at the first zero byte, so twins are compared
// over the same bytes.
QByteArray infoText(const char* datagram, int length)
{
    const std::string_view text = InfoText(datagram, length);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

void CQuerySocket::OnReceive(int /*errorCode*/)
{
    char buffer[RECEIVE_BUFFER_SIZE];
    QByteArray address;
    UINT port = 0;
    const int length = ReceiveFrom(buffer, sizeof buffer, address, port);
    if (length == SOCKET_ERROR || length == 0 || !m_pOwner)
        return;
    // No server sends from a network's own or broadcast address, nor from a
    // group: such a source is forged, and a row for it would send the
    // status query and the game to a whole network. Nothing of it is
    // looked up or kept.
    if (fw::IsNoHostAddress(address))
        return;
    const bool resolving = ResolvesHostNames();
    if (resolving)
        StartHostLookup(m_pOwner, address);
    ServerReport report;
    if (ReadServerReport(buffer, length, address, port, &report)) {
        NameGameTypeAndHost(report, resolving);
        // Drops a held IPv6 twin before the owner hears of this answer, so the server does not get
        // a second row later.
        m_twins.OnIpv4Answer(port, infoText(buffer, length));
        report.pingMs = PingMs(false, port);
        m_pOwner->OnServerReport(std::move(report));
        return;
    }
    std::vector<StatusPlayer> players;
    if (ReadServerStatus(buffer, length, &players))
        m_pOwner->OnServerStatus(address, port, std::move(players));
}

void CQuerySocket::OnReceive6()
{
    char buffer[RECEIVE_BUFFER_SIZE];
    QByteArray address;
    UINT port = 0;
    const int length = m_socket6.ReceiveFrom(buffer, sizeof buffer, address, port);
    if (length == SOCKET_ERROR || length == 0 || !m_pOwner)
        return;
    const bool resolving = ResolvesHostNames();
    ServerReport report;
    if (ReadServerReport(buffer, length, address, port, &report)) {
        NameGameTypeAndHost(report, resolving);
        // Taken on arrival, not on release: an answer that came after 12 ms and is then held for
        // 250 ms still reports 12.
        report.pingMs = PingMs(true, port);
        // A twin is looked up as nothing: its row is the IPv4 one's.
        if (!m_twins.OnIpv6Answer(std::move(report), infoText(buffer, length), fw::clock().nowMs()))
            ArmHeldAnswers();
        return;
    }
    std::vector<StatusPlayer> players;
    if (ReadServerStatus(buffer, length, &players))
        m_pOwner->OnServerStatus(address, port, std::move(players));
}

// Gives -1 for a port outside 27960 to 27963 or one whose last send failed. The range check also
// guards the index: port 27962 reads slot 2.
int CQuerySocket::PingMs(bool ipv6, UINT port) const
{
    if (port < QUERY_PORT || port >= QUERY_PORT + QUERY_PORT_COUNT)
        return -1;
    const qint64 sentAt = m_sentAtMs[ipv6 ? 1 : 0][port - QUERY_PORT];
    return sentAt < 0 ? -1 : int(std::min<qint64>(fw::clock().nowMs() - sentAt, INT_MAX));
}

// Callers have checked m_pOwner. The lookup comes first because the move empties the report of its
// address.
void CQuerySocket::Report(ServerReport report, bool resolving)
{
    if (resolving)
        StartHostLookup(m_pOwner, report.address);
    m_pOwner->OnServerReport(std::move(report));
}

// One timer serves all held answers, set for the earliest: with one due at 1250 and the clock at
// 1100 it runs 150 ms. An answer already overdue gets 0.
void CQuerySocket::ArmHeldAnswers()
{
    const qint64 due = m_twins.NextDueMs();
    if (due < 0) {
        m_heldTimer.reset();
        return;
    }
    const qint64 in = std::max<qint64>(due - fw::clock().nowMs(), 0);
    m_heldTimer = fw::clock().startTimer(int(in), false, [this] { ReleaseDue(); });
}

void CQuerySocket::ReleaseDue()
{
    // IPv4 answers still unread may be the twins of those due: read first.
    if (CAsyncSocket::DatagramWaiting()) {
        // Nothing is taken out meanwhile, so an answer can stay held beyond HOLD_MS while IPv4
        // datagrams wait. Waiting IPv6 datagrams do not count here, as they cannot bring the
        // missing twin.
        m_heldTimer = fw::clock().startTimer(1, false, [this] { ReleaseDue(); });
        return;
    }
    std::vector<ServerReport> due = m_twins.TakeDue(fw::clock().nowMs());
    // The timer is set for what remains before the owner is called, so the owner's code meets a
    // settled state.
    ArmHeldAnswers();
    if (!m_pOwner)
        return;
    const bool resolving = ResolvesHostNames();
    for (ServerReport& report : due)
        Report(std::move(report), resolving);
}

// Stops the timer but leaves held answers in m_twins, where ReleaseHeldAnswers can still fetch
// them.
void CQuerySocket::Close()
{
    m_heldTimer.reset();
    m_socket6.Close();
    CAsyncSocket::Close();
}

void CQuerySocket::ReleaseHeldAnswers()
{
    m_heldTimer.reset();
    std::vector<ServerReport> held = m_twins.TakeAll();
    if (!m_pOwner)
        return;
    const bool resolving = ResolvesHostNames();
    for (ServerReport& report : held)
        Report(std::move(report), resolving);
}

bool CQuerySocket::DatagramWaiting() const
{
    return CAsyncSocket::DatagramWaiting() || m_socket6.DatagramWaiting();
}

// Returns the bytes of a sent copy, and SOCKET_ERROR only when an IPv4 send failed and no copy
// left over either family.
int CQuerySocket::SendQuery()
{
    int sent = 0;
    int error = 0;
    // The same networks for the four copies.
    const fw::BroadcastBatch batch;
    for (UINT port = QUERY_PORT; port < QUERY_PORT + QUERY_PORT_COUNT; ++port) {
        // Read before the send, so that a quick answer cannot seem to precede its query.
        const qint64 at = fw::clock().nowMs();
        const int result = SendTo(QUERY_DATAGRAM, sizeof QUERY_DATAGRAM, port, nullptr, 0);
        m_sentAtMs[0][port - QUERY_PORT] = result > 0 ? at : -1;
        if (result == SOCKET_ERROR)
            error = errno;
        else if (result > 0)
            sent = result;
    }
    int sent6 = 0;
    // Opened on first use and only beside an open IPv4 socket. Without IPv6 the sends below count
    // as 0, which is no error.
    if (!m_socket6.IsOpen() && m_hSocket != INVALID_SOCKET)
        m_socket6.Create([this] { OnReceive6(); });
    for (UINT port = QUERY_PORT; port < QUERY_PORT + QUERY_PORT_COUNT; ++port) {
        const qint64 at = fw::clock().nowMs();
        const int result = m_socket6.IsOpen() ? m_socket6.SendToGroup(QUERY_DATAGRAM, sizeof QUERY_DATAGRAM,
                                                                      QUERY_GROUP6, port)
                                              : 0;
        m_sentAtMs[1][port - QUERY_PORT] = result > 0 ? at : -1;
        sent6 = std::max(sent6, result);
    }
    // Answers of the last query that come from now on make no twins.
    m_twins.NewQuery(sent6 > 0);
    if (sent > 0 || error == 0)
        return std::max(sent, sent6);
    if (sent6 > 0)
        return sent6;
    // The IPv6 calls since may have changed errno, so the IPv4 error is put back for the caller.
    errno = error;
    return SOCKET_ERROR;
}

int CQuerySocket::SendStatusQuery(const QByteArray& address, UINT port)
{
    // One server is asked, never a whole network or group.
    if (fw::IsNoHostAddress(address)) {
        errno = EACCES;
        return SOCKET_ERROR;
    }
    if (IsIpv6Address(address)) {
        // Lower case first, since the hexadecimal digits may come as "FF02::1".
        if (address.toLower().startsWith("ff")) {  // a group
            errno = EACCES;
            return SOCKET_ERROR;
        }
        if (m_hSocket == INVALID_SOCKET) {
            errno = ENOTSOCK;
            return SOCKET_ERROR;
        }
        // A status query may be the first use of IPv6, before any SendQuery has opened the socket.
        if (!m_socket6.IsOpen() && !m_socket6.Create([this] { OnReceive6(); }))
            return SOCKET_ERROR;
        return m_socket6.SendTo(STATUS_QUERY_DATAGRAM, sizeof STATUS_QUERY_DATAGRAM, port,
                                address.constData());
    }
    return SendTo(STATUS_QUERY_DATAGRAM, sizeof STATUS_QUERY_DATAGRAM, port, address.constData());
}

bool CQuerySocket::ResolvesHostNames() const
{
    // Read for every datagram, so that a change takes effect with the next.
    return IsPreferenceOn(preference::Resolve);
}
