#pragma once
// A real IPv4 socket whose readiness is delivered on the UI thread, one
// OnReceive per waiting datagram (those waiting together called one after
// the other, for a few milliseconds at most before the event loop runs).

#include "WinTypes.h"

#include <QByteArray>

#include <memory>

// The socket types, levels and options are the system's (SOCK_DGRAM,
// SOL_SOCKET, SO_BROADCAST), as the program names them.
#include <sys/socket.h>

// The notifications a socket can ask for. The program's sockets ask for all
// six (FD_ALL_EVENTS, the default of Create), though a datagram socket only
// ever gets FD_READ.
constexpr long FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32;
constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;  // 63

namespace fw {
// The two system calls under the program's sockets that a test desktop
// steers (fw::Desktop::socketCalls): the real ones by default.
class SocketCalls {
public:
    virtual ~SocketCalls() = default;
    // A new non-blocking, close-on-exec IPv4 socket of this type; -1 with
    // errno set when none could be made.
    virtual int openSocket(int type);
    // One CAsyncSocket::SendTo, with its result and errno, on the socket fd
    // (INVALID_SOCKET for a closed socket).
    virtual int sendTo(int fd, const void* buffer, int length, UINT hostPort,
                       const char* hostAddress, int flags);
    // The same for CAsyncSocket6: a new IPv6 socket (IPv6 alone), and one
    // datagram to an IPv6 address (text; a link-local one with its
    // "%interface"), a multicast group leaving by the interface of that
    // index.
    virtual int openSocket6(int type);
    virtual int sendTo6(int fd, const void* buffer, int length, UINT hostPort,
                        const char* hostAddress, unsigned interfaceIndex, int flags);
};
SocketCalls& systemSocketCalls();

// While one lives, the broadcasts of every socket go to the networks this
// machine was on at the first of them: the networks are read once for the
// batch (a netlink dump each time) instead of once for every send.
class BroadcastBatch {
public:
    BroadcastBatch();
    ~BroadcastBatch();
    BroadcastBatch(const BroadcastBatch&) = delete;
    BroadcastBatch& operator=(const BroadcastBatch&) = delete;
};
} // namespace fw

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();  // closes the socket
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // socket(), notifications for the events asked for, bind to the address
    // (any when null) and port. Non-zero on success. Of the notifications a
    // datagram socket has only FD_READ, delivered to OnReceive on the thread
    // that called Create; it is always writable.
    BOOL Create(UINT port = 0, int type = SOCK_DGRAM, long events = FD_ALL_EVENTS,
                const char* address = nullptr);

    // Sets an option of the socket (setsockopt()): non-zero on success; 0
    // with errno set, also for a socket that is not open.
    BOOL SetSockOpt(int optionName, const void* optionValue, int optionLength, int level = SOL_SOCKET);

    // Sends to the host (dotted decimal); with no host address, to the
    // limited broadcast address once for each network of this machine (an
    // IPv4 address on an interface that is up and can broadcast, whose
    // subnet has a broadcast address: none for a /31 or /32), out of that
    // network's interface from this machine's address there, also without a
    // default route; to the network's own broadcast address (address |
    // ~netmask where the address has none set) only where that fails. One
    // copy per network: a server gets the query once. The count of bytes
    // sent when at least one copy went out; 0 when none could because no
    // network is reachable now (ENETUNREACH, EHOSTUNREACH, ENETDOWN,
    // EADDRNOTAVAIL, ENODEV); SOCKET_ERROR otherwise, with errno set.
    int SendTo(const void* buffer, int length, UINT hostPort, const char* hostAddress = nullptr,
               int flags = 0);

    // One datagram into the buffer; the sender as dotted decimal. The count of
    // bytes, or SOCKET_ERROR (also for a datagram longer than the buffer).
    int ReceiveFrom(void* buffer, int length, QByteArray& senderAddress, UINT& senderPort,
                    int flags = 0);

    // Whether a datagram waits to be read (false for a closed socket).
    bool DatagramWaiting() const;

    void Close();

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    // A datagram waits. The error code is always 0 (no error reaches a
    // socket through here) and no override examines it.
    virtual void OnReceive(int errorCode);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
