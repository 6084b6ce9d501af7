#pragma once
// The discovery socket: broadcasts the query, turns answers into reports.

#include "ServerReport.h"
#include "ServerStatus.h"
#include "framework/core/AsyncSocket.h"

#include <vector>

// The window that receives the socket's reports and its lookups' results.
class CQuerySocketOwner {
public:
    virtual void OnServerReport(ServerReport report) = 0;
    // A reverse lookup started for this owner has ended. Returns 0, the
    // result of the window message it stands for; nothing reads it.
    virtual LRESULT OnHostResolved(quint32 handle, bool found, const QByteArray& hostName) = 0;
    // Whether the owner shows a host name for the address, found by an
    // earlier lookup: no further lookup of it is started then.
    virtual bool KnowsHostName(const QByteArray& address) const = 0;
    // A status answer from the server at address and port, with its players
    // (ReadServerStatus). An owner that asks no server for its status has
    // nothing to do with one.
    virtual void OnServerStatus(const QByteArray& address, UINT port,
                                std::vector<StatusPlayer> players)
    {
        (void)address;
        (void)port;
        (void)players;
    }

protected:
    ~CQuerySocketOwner() = default;
};

class CQuerySocket : public CAsyncSocket {
public:
    CQuerySocket() = default;
    ~CQuerySocket() override = default;

    CQuerySocketOwner* m_pOwner = nullptr;

    // Broadcasts the info query as SendTo does (to every network this
    // machine is on), once to each of the QUERY_PORT_COUNT ports from
    // QUERY_PORT up, all of them each time. The bytes of one copy when it
    // went out to at least one port; 0 when it went out to none because no
    // network is reachable now; SOCKET_ERROR, with errno of the last failed
    // send, when it went out to none and a send failed otherwise. A send
    // that fails beside others that went out is no failure of the query:
    // the servers on those ports are found, and the next query tries the
    // others again.
    int SendQuery();
    // Sends the status query to one server; what SendTo gives. An address
    // that no host can have (fw::IsNoHostAddress: a network's broadcast or
    // own address, a group) is asked nothing: SOCKET_ERROR with EACCES.
    int SendStatusQuery(const QByteArray& address, UINT port);

protected:
    // One datagram: dropped when its sender is an address that no host can
    // have (fw::IsNoHostAddress); else a lookup of its sender when names are
    // resolved and the sender still needs one (StartHostLookup), as for any
    // datagram; then a report to the owner when it is an info answer, or the
    // players when it is a status answer.
    void OnReceive(int errorCode) override;
    // Whether names are resolved for this datagram: the "Resolve" preference,
    // read every time. A tool that reads no preference decides otherwise.
    virtual bool ResolvesHostNames() const;
};
