#pragma once
// What the IPv4 socket (CAsyncSocket) and the IPv6 one (CAsyncSocket6) share
// beneath them: the system calls the desktop steers, the room they ask of
// the kernel for a LAN's answers, how a send that goes out as several copies
// ends, and the reading of their datagrams on the UI thread.

#include "framework/core/AsyncSocket.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

class QSocketNotifier;

namespace fw::sockets {

// The desktop's, so that a test can fail or count them.
SocketCalls& socketCalls();

// Binds the socket and asks the kernel for room for a whole LAN's answers.
// When it cannot be bound, false with errno set, and the socket closed.
bool bindForAnswers(int fd, const sockaddr* at, socklen_t length);

// How a send that goes out as several copies (one for each network, or for
// each interface) ends: the bytes of one copy when at least one went out; 0
// when none could because no one is reachable through any of them now
// (ENETUNREACH, EHOSTUNREACH, ENETDOWN, EADDRNOTAVAIL, ENODEV: also an
// interface that went away or down since the networks were read); otherwise
// SOCKET_ERROR with errno of the last copy that failed for another reason.
class CopiesSent {
public:
    // One copy's result: the bytes sent, or below 0 with errno set.
    void add(ssize_t result);
    int result() const;

private:
    int m_sent = -1;
    int m_hardError = 0;
};

// Where a datagram came from, of either family.
union SenderAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
};

// The reading of one socket's datagrams. The kernel's queue is emptied into
// the program at every read, so that what the kernel holds for the socket
// (which the system may cap far below what was asked) is room for what
// arrives until the next read, not for all that waits to be handled; what
// the program holds so is bounded. Readiness comes from the event loop of
// the thread that asks for it, one handler call for each waiting datagram.
class DatagramReader {
public:
    DatagramReader();
    ~DatagramReader();
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // The socket read from now on.
    void open(int fd);
    // Calls onReceive on this thread for each waiting datagram: those
    // waiting now one after the other, for a few milliseconds at most before
    // the event loop runs again, and as the notifier is level-triggered, the
    // next ones when it fires again. Datagrams already taken from the kernel
    // that a batch left unhandled get a batch of their own from the event
    // loop, since the kernel, empty, tells of nothing more. The handler may
    // close or delete the socket.
    void notify(std::function<void()> onReceive);

    // One datagram into the buffer, the oldest first, and its sender. The
    // count of bytes, or -1 with errno set (EMSGSIZE for a datagram longer
    // than the buffer: it is dropped as a whole). flags as recvmsg's
    // (MSG_PEEK leaves the datagram to be read again).
    int receive(void* buffer, int length, SenderAddress& from, int flags);
    // Whether a datagram waits to be read (false for a closed socket).
    bool waiting() const;

    // Nothing more is read or told of; what was taken is dropped. A batch
    // still queued in the event loop calls no handler, also once the socket
    // is opened again on this reader: the new one gets batches of its own.
    void close();

private:
    void take();
    // A batch from the event loop while taken datagrams remain and none is
    // queued.
    void queueBatch();

    struct Datagram {
        QByteArray data;
        SenderAddress from;
    };
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Expires with the object: a handler may delete its own socket.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Taken from the kernel, oldest first, handed out before the socket is
    // read again.
    std::deque<Datagram> m_taken;
    qsizetype m_takenBytes = 0;
    // One notification's reading; run again from the event loop while taken
    // datagrams remain.
    std::function<void()> m_readBatch;
    bool m_batchQueued = false;
    // Counts the closes: the socket that a batch was queued for is gone
    // once it differs, whether or not one was made anew since.
    quint64 m_opening = 0;
};

} // namespace fw::sockets
