#pragma once
// The discovery socket: broadcasts the query, turns answers into reports.

#include "AnswerTwins.h"
#include "ServerReport.h"
#include "ServerStatus.h"
#include "framework/core/AsyncSocket.h"
#include "framework/core/AsyncSocket6.h"
#include "framework/core/Clock.h"

#include <memory>
#include <vector>

// The group that servers of the ioquake3 line join on IPv6 (their
// net_mcast6addr), to which the game's own LAN browser sends its query
// besides the IPv4 broadcast.
constexpr char QUERY_GROUP6[] = "ff04::696f:7175:616b:6533";

// The window that receives what the socket's queries bring (the reports and
// status answers) and what the reverse lookups of their senders find
// (StartHostLookup).
class CQueryAndLookupOwner {
public:
    virtual void OnServerReport(ServerReport report) = 0;
    // A reverse lookup started for this owner found the name of the address
    // (dotted decimal). A lookup that found none tells nothing.
    virtual void OnHostResolved(const QByteArray& address, const QByteArray& hostName) = 0;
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
    ~CQueryAndLookupOwner() = default;
};

// The servers that answer over IPv6 are asked by a second socket beside
// this one (m_socket6), opened with the first query after Create where the
// machine has IPv6; its answers take the same road as those of this socket. An IPv6
// answer that is the twin of an IPv4 one (CAnswerTwins) goes no further:
// the server is listed once, by its IPv4 address.
class CQuerySocket : public CAsyncSocket {
public:
    CQuerySocket() = default;
    ~CQuerySocket() override = default;

    CQueryAndLookupOwner* m_pOwner = nullptr;

    // Broadcasts the info query as SendTo does (to every network this
    // machine is on), once to each of the QUERY_PORT_COUNT ports from
    // QUERY_PORT up, all of them each time. The bytes of one copy when it
    // went out to at least one port; 0 when it went out to none because no
    // network is reachable now; SOCKET_ERROR, with errno of the last failed
    // send, when it went out to none and a send failed otherwise. A send
    // that fails beside others that went out is no failure of the query:
    // the servers on those ports are found, and the next query tries the
    // others again. The same query goes to QUERY_GROUP6 on those ports out
    // of each IPv6 interface (CAsyncSocket6::SendToGroup); a copy that went
    // out there makes the query no failure, and its failures change
    // nothing: a machine without IPv6, or whose IPv6 sends fail, fares as
    // with IPv4 alone.
    int SendQuery();
    // Sends the status query to one server (an IPv6 one by the IPv6
    // socket); what SendTo gives. An address that no host can have
    // (fw::IsNoHostAddress: a network's broadcast or own address, a group)
    // is asked nothing: SOCKET_ERROR with EACCES.
    int SendStatusQuery(const QByteArray& address, UINT port);

    // Closes both sockets: a closed query socket sends nothing, over
    // either family.
    void Close();

    // Gives out the IPv6 answers still waiting for an IPv4 twin as servers
    // of their own now: the scan that ends.
    void ReleaseHeldAnswers();
    // Whether a datagram waits unread on either socket.
    bool DatagramWaiting() const;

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

private:
    // One datagram of the IPv6 socket: as OnReceive, but an answer goes to
    // the owner (and its sender is looked up) only once it is known to be
    // no IPv4 answer's twin.
    void OnReceive6();
    // The time from the latest query's copy to the port over the family to
    // now, or -1 (PingMs of the report).
    int PingMs(bool ipv6, UINT port) const;
    void Report(ServerReport report, bool resolving);
    void ArmHeldAnswers();
    void ReleaseDue();

    // When the latest copy of the query went to each port, over IPv4 [0]
    // and IPv6 [1], on the desktop's (monotonic) clock; -1 for none.
    qint64 m_sentAtMs[2][QUERY_PORT_COUNT] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
    CAsyncSocket6 m_socket6;
    CAnswerTwins m_twins;
    std::unique_ptr<fw::ClockTimer> m_heldTimer;
};
