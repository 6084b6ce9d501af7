#pragma once
// A real IPv6 socket beside the IPv4 one of CAsyncSocket, for the servers
// that answer over IPv6: it sends to a multicast group out of each
// interface, or to one address, and delivers the readiness of its datagrams
// on the UI thread as CAsyncSocket does (those waiting together read one
// after the other for a few milliseconds).

#include "WinTypes.h"

#include <QByteArray>

#include <functional>
#include <memory>

class CAsyncSocket6 {
public:
    CAsyncSocket6();
    ~CAsyncSocket6();  // closes the socket
    CAsyncSocket6(const CAsyncSocket6&) = delete;
    CAsyncSocket6& operator=(const CAsyncSocket6&) = delete;

    // A datagram socket for IPv6 alone on any address and a free port; each
    // waiting datagram calls onReceive on this thread. False, with errno
    // set, when none could be made (a machine without IPv6: EAFNOSUPPORT).
    bool Create(std::function<void()> onReceive);
    bool IsOpen() const { return m_hSocket != INVALID_SOCKET; }

    // Sends to the multicast group (text) once out of each interface that
    // is up, can multicast and has an IPv6 address (loopback aside): the
    // group's scope needs the interface chosen for each send. The bytes of
    // one copy when at least one went out; 0 when none could because no
    // such interface is there or none reaches anyone now; SOCKET_ERROR
    // otherwise, with errno of the last failed send.
    int SendToGroup(const void* buffer, int length, const char* group, UINT port);
    // Sends to one address (text, a link-local one with its "%interface"):
    // the bytes sent or SOCKET_ERROR.
    int SendTo(const void* buffer, int length, UINT port, const char* address);

    // One datagram into the buffer; the sender as text, a link-local one
    // with "%" and its interface's name, as the game and getaddrinfo read
    // it. The count of bytes, or SOCKET_ERROR (also for a datagram longer
    // than the buffer).
    int ReceiveFrom(void* buffer, int length, QByteArray& senderAddress, UINT& senderPort);
    // Whether a datagram waits unread (false for a closed socket).
    bool DatagramWaiting() const;

    void Close();

    SOCKET m_hSocket = INVALID_SOCKET;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
