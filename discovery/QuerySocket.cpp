#include "QuerySocket.h"

#include "HostLookup.h"
#include "QueryProtocol.h"
#include "framework/core/LocalNetworks.h"
#include "settings/Preferences.h"

#include <cerrno>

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
    if (ReadServerReport(buffer, length, address, port, resolving, &report)) {
        m_pOwner->OnServerReport(std::move(report));
        return;
    }
    std::vector<StatusPlayer> players;
    if (ReadServerStatus(buffer, length, &players))
        m_pOwner->OnServerStatus(address, port, std::move(players));
}

int CQuerySocket::SendQuery()
{
    int sent = 0;
    int error = 0;
    // The same networks for the four copies.
    const fw::BroadcastBatch batch;
    for (UINT port = QUERY_PORT; port < QUERY_PORT + QUERY_PORT_COUNT; ++port) {
        const int result = SendTo(QUERY_DATAGRAM, sizeof QUERY_DATAGRAM, port, nullptr, 0);
        if (result == SOCKET_ERROR)
            error = errno;
        else if (result > 0)
            sent = result;
    }
    if (sent > 0 || error == 0)
        return sent;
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
    return SendTo(STATUS_QUERY_DATAGRAM, sizeof STATUS_QUERY_DATAGRAM, port, address.constData());
}

bool CQuerySocket::ResolvesHostNames() const
{
    // Read for every datagram, so that a change takes effect with the next.
    return IsPreferenceOn(preference::Resolve);
}
