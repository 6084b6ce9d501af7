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
    if (!ReadServerReport(buffer, length, address, resolving, &report))
        return;
    m_pOwner->OnServerReport(std::move(report));
}

bool CQuerySocket::ResolvesHostNames() const
{
    // Read for every datagram, so that a change takes effect with the next.
    return IsPreferenceOn(preference::Resolve);
}
