#include "framework/core/AsyncSocket.h"

#include "framework/core/Desktop.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>


struct CAsyncSocket::Impl {
    std::unique_ptr<QSocketNotifier> readNotifier;
    // Expires with the object: a handler may delete its own socket.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Datagrams already taken from the kernel, oldest first, that
    // ReceiveFrom hands out before it reads the socket again (see drain).
    struct Datagram {
        QByteArray data;
        sockaddr_in from;
    };
    std::deque<Datagram> taken;
    qsizetype takenBytes = 0;
    // One notification's reading; run again from the event loop while taken
    // datagrams remain, which the socket's notifier no longer tells of.
    std::function<void()> readBatch;
    bool batchQueued = false;
};

namespace {

// What the socket asks of the kernel for datagrams waiting to be read: a
// whole LAN's answers to one query (5000 servers: none of the first 5000
// answers of a burst was dropped, where 1 MiB lost 2076 to 2480 of them).
constexpr int RECEIVE_BUFFER_BYTES = 4 << 20;

// What the program holds itself of datagrams taken from the kernel ahead of
// their handling, at most: as much as it asks the kernel to hold. A
// desktop's net.core.rmem_max (212992 bytes by default) cuts the kernel's
// part to some 320 answers, which a LAN sends faster than the UI thread can
// handle them (some 25,000 a second while it lists new servers); taking them
// out takes a microsecond or two each.
constexpr qsizetype TAKEN_BYTES_MAX = RECEIVE_BUFFER_BYTES;
// What one taken datagram costs beside its bytes.
constexpr qsizetype TAKEN_OVERHEAD_BYTES = 64;

// How long one notification goes on reading datagrams that wait. A trip
// through the event loop for every datagram would repaint every window with
// something new (the list, the pop-up) once per datagram: a burst of
// thousands of answers was read at a tenth of the rate they came, and the
// kernel dropped the rest. A few milliseconds keep timers and input served.
constexpr qint64 RECEIVE_BATCH_NS = 4'000'000;

bool datagramWaiting(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0;
}

// Errors that mean no one can be reached through this destination now: also
// an interface that went away (ENODEV) or down since the networks were read.
bool isUnreachable(int error)
{
    return error == ENETUNREACH || error == EHOSTUNREACH || error == ENETDOWN ||
           error == EADDRNOTAVAIL || error == ENODEV;
}

// The broadcast address of this address's network, or 0 when it has none:
// the one set on the address, or else the subnet's, address | ~netmask.
// An address added without `broadcast +` (`ip addr add 10.77.0.2/24 dev
// eth0`, as hand-written set-ups and some DHCP clients leave it) has none
// set, and getifaddrs then gives the address itself (glibc copies the
// netlink IFA_ADDRESS into the field; the peer with `peer`), so only a value
// on the address's own network other than the address counts as set. The
// kernel routes the subnet's broadcast as a broadcast all the same. A /31
// (RFC 3021: both addresses are hosts) and a /32 (no one else on it) have no
// broadcast address; the kernel routes none for them either.
in_addr_t directedBroadcast(const ifaddrs& entry)
{
    if (!entry.ifa_netmask || entry.ifa_netmask->sa_family != AF_INET)
        return 0;
    const in_addr_t address = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr.s_addr;
    const in_addr_t mask = reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr.s_addr;
    if ((ntohl(mask) & 3u) != 0)  // /31 or /32
        return 0;
    if (entry.ifa_broadaddr && entry.ifa_broadaddr->sa_family == AF_INET) {
        const in_addr_t set =
            reinterpret_cast<const sockaddr_in*>(entry.ifa_broadaddr)->sin_addr.s_addr;
        if (set != address && (set & mask) == (address & mask))
            return set;
    }
    return address | ~mask;
}

// One network this machine is on: an interface and an address on it, whose
// subnet has a broadcast address.
struct Network {
    unsigned interfaceIndex;
    in_addr_t address;    // this machine's on the network
    in_addr_t mask;
    in_addr_t broadcast;  // the network's own broadcast address
};

// While a batch of broadcasts is under way (fw::BroadcastBatch), the
// networks its first send read.
std::optional<std::vector<Network>>& batchNetworks()
{
    static std::optional<std::vector<Network>> networks;
    return networks;
}
int batchDepth = 0;

// Each network once: a second address on the same subnet of the same
// interface adds none (the first, the kernel's primary, speaks for it). A
// point-to-point link (tun, ppp, WireGuard) is left out: it has one peer and
// no broadcast, and the field that holds a broadcast address holds the
// peer's address there.
std::vector<Network> readNetworks()
{
    std::vector<Network> networks;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name)
            continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) ||
            (i->ifa_flags & IFF_POINTOPOINT))
            continue;
        const in_addr_t broadcast = directedBroadcast(*i);
        if (broadcast == 0)
            continue;
        // The interface of an address with a label ("eth0:1") is the one
        // before the colon.
        const QByteArray name = QByteArray(i->ifa_name).split(':').constFirst();
        const unsigned index = if_nametoindex(name.constData());
        if (index == 0)
            continue;  // gone since the list was read
        const Network network{
            index, reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr,
            reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr, broadcast};
        const bool known = std::any_of(networks.begin(), networks.end(), [&](const Network& n) {
            return n.interfaceIndex == network.interfaceIndex && n.mask == network.mask &&
                   (n.address & n.mask) == (network.address & network.mask);
        });
        if (!known)
            networks.push_back(network);
    }
    freeifaddrs(list);
    return networks;
}

std::vector<Network> broadcastNetworks()
{
    if (batchDepth == 0)
        return readNetworks();
    auto& batch = batchNetworks();
    if (!batch)
        batch = readNetworks();
    return *batch;
}

// The desktop's, so that a test can fail or count them.
fw::SocketCalls& socketCalls()
{
    return fw::hasDesktop() ? fw::desktop().socketCalls() : fw::systemSocketCalls();
}

sockaddr_in ipv4(in_addr_t address, UINT port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = address;
    return to;
}

// The query to 255.255.255.255, once for the network: out of its interface,
// from this machine's address on it (IP_PKTINFO), so that every server there
// gets one copy and can answer it. Linux would otherwise send the limited
// broadcast out of the default route's interface alone, and without a
// default route not at all (ENETUNREACH). Each server of the ioquake3 line
// answers about one query a second from one address and drops the rest: a
// second copy for the same network (to its own broadcast address besides)
// would halve the refreshes it can answer.
ssize_t sendLimitedBroadcast(int fd, const void* buffer, int length, UINT port, int flags,
                             const Network& network)
{
    sockaddr_in to = ipv4(htonl(INADDR_BROADCAST), port);
    iovec part{const_cast<void*>(buffer), size_t(length)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = int(network.interfaceIndex);
    info.ipi_spec_dst.s_addr = network.address;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return ::sendmsg(fd, &message, flags);
}

} // namespace

CAsyncSocket::CAsyncSocket() : d(std::make_unique<Impl>()) {}

CAsyncSocket::~CAsyncSocket()
{
    Close();
}

BOOL CAsyncSocket::Create(UINT port, int type, long events, const char* address)
{
    if (m_hSocket != INVALID_SOCKET) {
        errno = EISCONN;
        return FALSE;
    }
    const int fd = socketCalls().openSocket(type);
    if (fd < 0)
        return FALSE;
    in_addr_t local = htonl(INADDR_ANY);
    if (address && inet_pton(AF_INET, address, &local) != 1) {
        ::close(fd);
        errno = EINVAL;
        return FALSE;
    }
    const sockaddr_in at = ipv4(local, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return FALSE;
    }
    // A whole LAN answers a broadcast at once, every server once for its
    // network's copy of the query: 200 servers send 200 answers within
    // milliseconds. The kernel counts about 1.3 KiB of buffer for an answer
    // of 300 bytes, so the usual default of 208 KiB holds some 160 of them
    // and the rest would be lost while the UI thread is busy with the first.
    // Ask for 4 MiB, room for the answers of thousands of servers (the
    // kernel doubles what it grants, which the system's net.core.rmem_max
    // caps); it costs nothing while nothing waits. Never shrink a larger
    // default.
    int buffer = 0;
    socklen_t size = sizeof buffer;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, &size) == 0 && buffer < RECEIVE_BUFFER_BYTES)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &RECEIVE_BUFFER_BYTES, sizeof RECEIVE_BUFFER_BYTES);
    m_hSocket = fd;
    if (events & FD_READ) {
        // Each waiting datagram gets its own OnReceive: those waiting now, one
        // after the other for a few milliseconds; and as the notifier is
        // level-triggered, it fires again while more wait.
        // Datagrams that ReceiveFrom took from the kernel and that the batch
        // left unhandled get a batch of their own from the event loop.
        d->readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        d->readBatch = [this, alive = std::weak_ptr<bool>(d->alive)] {
            if (alive.expired() || m_hSocket == INVALID_SOCKET)
                return;
            d->batchQueued = false;
            QElapsedTimer batch;
            batch.start();
            do {
                OnReceive(0);
                if (alive.expired() || m_hSocket == INVALID_SOCKET)
                    return;  // deleted or closed in there
            } while (batch.nsecsElapsed() < RECEIVE_BATCH_NS && DatagramWaiting());
            if (!d->taken.empty() && !d->batchQueued) {
                d->batchQueued = true;
                QMetaObject::invokeMethod(d->readNotifier.get(), d->readBatch, Qt::QueuedConnection);
            }
        };
        QObject::connect(d->readNotifier.get(), &QSocketNotifier::activated, d->readBatch);
    }
    return TRUE;
}

BOOL CAsyncSocket::SetSockOpt(int optionName, const void* optionValue, int optionLength, int level)
{
    if (m_hSocket == INVALID_SOCKET) {
        errno = EBADF;
        return FALSE;
    }
    return ::setsockopt(m_hSocket, level, optionName, optionValue, socklen_t(optionLength)) == 0;
}

namespace fw {

int SocketCalls::openSocket(int type)
{
    // Non-blocking, as the notifications promise: a read or write never
    // holds up the UI thread.
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

int SocketCalls::sendTo(int fd, const void* buffer, int length, UINT hostPort,
                        const char* hostAddress, int flags)
{
    if (fd == INVALID_SOCKET) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    if (length < 0) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    flags |= MSG_NOSIGNAL;
    if (hostAddress) {
        in_addr_t host = 0;
        if (inet_pton(AF_INET, hostAddress, &host) != 1) {
            errno = EINVAL;
            return SOCKET_ERROR;
        }
        const sockaddr_in to = ipv4(host, hostPort);
        const ssize_t sent = ::sendto(fd, buffer, size_t(length), flags,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return sent < 0 ? SOCKET_ERROR : int(sent);
    }
    int sent = -1;
    int hardError = 0;
    for (const Network& network : broadcastNetworks()) {
        ssize_t n = sendLimitedBroadcast(fd, buffer, length, hostPort, flags, network);
        // The network's own broadcast address where the limited broadcast
        // cannot leave by it (a firewall that refuses it, say).
        if (n < 0) {
            const sockaddr_in to = ipv4(network.broadcast, hostPort);
            n = ::sendto(fd, buffer, size_t(length), flags, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to);
        }
        if (n >= 0)
            sent = int(n);
        else if (!isUnreachable(errno))
            hardError = errno;
    }
    if (sent >= 0)
        return sent;
    if (hardError) {
        errno = hardError;
        return SOCKET_ERROR;
    }
    return 0;  // nobody reachable now; the next send tries again
}

BroadcastBatch::BroadcastBatch()
{
    ++batchDepth;
}

BroadcastBatch::~BroadcastBatch()
{
    if (--batchDepth == 0)
        batchNetworks().reset();
}

SocketCalls& systemSocketCalls()
{
    static SocketCalls calls;
    return calls;
}

} // namespace fw

int CAsyncSocket::SendTo(const void* buffer, int length, UINT hostPort, const char* hostAddress,
                         int flags)
{
    return socketCalls().sendTo(m_hSocket, buffer, length, hostPort, hostAddress, flags);
}

bool CAsyncSocket::DatagramWaiting() const
{
    return m_hSocket != INVALID_SOCKET && (!d->taken.empty() || datagramWaiting(m_hSocket));
}

void CAsyncSocket::TakeWaitingDatagrams()
{
    // Every datagram the kernel holds, into the program's own memory, while
    // that holds less than its most; the largest datagram fits the scratch
    // buffer. An error other than "nothing waits" is left for the next
    // read of the socket itself to report.
    static char scratch[65536];
    while (d->takenBytes < TAKEN_BYTES_MAX) {
        sockaddr_in from{};
        iovec part{scratch, sizeof scratch};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(m_hSocket, &message, MSG_DONTWAIT);
        if (n < 0)
            return;
        d->taken.push_back({QByteArray(scratch, qsizetype(n)), from});
        d->takenBytes += qsizetype(n) + TAKEN_OVERHEAD_BYTES;
    }
}

int CAsyncSocket::ReceiveFrom(void* buffer, int length, QByteArray& senderAddress,
                              UINT& senderPort, int flags)
{
    if (m_hSocket == INVALID_SOCKET) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    // The kernel's buffer is emptied at every read, so that what it can hold
    // (which the system may cap far below what was asked) is room for what
    // arrives until the next read, not for all that waits to be handled.
    TakeWaitingDatagrams();
    if (!d->taken.empty()) {
        const Impl::Datagram next = d->taken.front();
        if (!(flags & MSG_PEEK)) {
            d->taken.pop_front();
            d->takenBytes -= next.data.size() + TAKEN_OVERHEAD_BYTES;
        }
        // As recvmsg would have cut it: a datagram longer than the buffer
        // is dropped as a whole.
        if (next.data.size() > length) {
            errno = EMSGSIZE;
            return SOCKET_ERROR;
        }
        std::memcpy(buffer, next.data.constData(), size_t(next.data.size()));
        char text[INET_ADDRSTRLEN] = {};
        if (next.from.sin_family == AF_INET && inet_ntop(AF_INET, &next.from.sin_addr, text, sizeof text))
            senderAddress = text;
        else
            senderAddress.clear();
        senderPort = ntohs(next.from.sin_port);
        return int(next.data.size());
    }
    sockaddr_in from{};
    iovec part{buffer, size_t(length > 0 ? length : 0)};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(m_hSocket, &message, flags);
    if (n < 0)
        return SOCKET_ERROR;
    // recvmsg cuts a datagram longer than the buffer without an error; the
    // rest of it is gone, so the datagram as a whole is dropped.
    if (message.msg_flags & MSG_TRUNC) {
        errno = EMSGSIZE;
        return SOCKET_ERROR;
    }
    char text[INET_ADDRSTRLEN] = {};
    if (from.sin_family == AF_INET && inet_ntop(AF_INET, &from.sin_addr, text, sizeof text))
        senderAddress = text;
    else
        senderAddress.clear();
    senderPort = ntohs(from.sin_port);
    return int(n);
}

void CAsyncSocket::Close()
{
    // The socket may be closed from inside its own OnReceive: the notifier
    // goes later, once its signal has returned.
    if (QSocketNotifier* notifier = d->readNotifier.release()) {
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        notifier->deleteLater();
    }
    if (m_hSocket != INVALID_SOCKET) {
        ::close(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
    d->taken.clear();
    d->takenBytes = 0;
}

void CAsyncSocket::OnReceive(int /*errorCode*/) {}
