#include "QuerySocket.h"

#include "HostLookup.h"
#include "QueryProtocol.h"
#include "settings/Preferences.h"

void CQuerySocket::OnReceive(int /*errorCode*/)
{
    char buffer[RECEIVE_BUFFER_SIZE];
    QByteArray address;
    UINT port = 0;
    const int length = ReceiveFrom(buffer, sizeof buffer, address, port);
    if (length == SOCKET_ERROR || length == 0 || !m_pOwner)
        return;
    const bool resolving = ResolvesHostNames();
    if (resolving)
        StartHostLookup(m_pOwner, address);
    ServerReport report;
    if (ReadServerReport(buffer, length, address, resolving, &report)) {
        m_pOwner->OnServerReport(std::move(report));
        return;
    }
    std::vector<StatusPlayer> players;
    if (ReadServerStatus(buffer, length, &players))
        m_pOwner->OnServerStatus(address, port, std::move(players));
}

int CQuerySocket::SendStatusQuery(const QByteArray& address, UINT port)
{
    return SendTo(STATUS_QUERY_DATAGRAM, sizeof STATUS_QUERY_DATAGRAM, port, address.constData());
}

bool CQuerySocket::ResolvesHostNames() const
{
    // Read for every datagram, so that a change takes effect with the next.
    return IsPreferenceOn(preference::Resolve);
}
