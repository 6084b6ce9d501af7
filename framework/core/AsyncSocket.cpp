#include "framework/core/AsyncSocket.h"

#include "framework/core/LocalNetworks.h"
#include "framework/core/SocketParts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

struct CAsyncSocket::Impl {
    fw::sockets::DatagramReader reader;
};

namespace {

using fw::sockets::socketCalls;

// While a batch of broadcasts is under way (fw::BroadcastBatch), the
// networks its first send read.
std::optional<std::vector<fw::BroadcastNetwork>>& batchNetworks()
{
    static std::optional<std::vector<fw::BroadcastNetwork>> networks;
    return networks;
}
int batchDepth = 0;

std::vector<fw::BroadcastNetwork> broadcastNetworks()
{
    if (batchDepth == 0)
        return fw::ReadMachineNetworks().broadcastNetworks;
    auto& batch = batchNetworks();
    if (!batch)
        batch = fw::ReadMachineNetworks().broadcastNetworks;
    return *batch;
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
                             const fw::BroadcastNetwork& network)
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
    if (!fw::sockets::bindForAnswers(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at))
        return FALSE;
    m_hSocket = fd;
    d->reader.open(fd);
    if (events & FD_READ)
        d->reader.notify([this] { OnReceive(0); });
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
    fw::sockets::CopiesSent copies;
    for (const BroadcastNetwork& network : broadcastNetworks()) {
        ssize_t n = sendLimitedBroadcast(fd, buffer, length, hostPort, flags, network);
        // The network's own broadcast address where the limited broadcast
        // cannot leave by it (a firewall that refuses it, say).
        if (n < 0) {
            const sockaddr_in to = ipv4(network.broadcast, hostPort);
            n = ::sendto(fd, buffer, size_t(length), flags, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to);
        }
        copies.add(n);
    }
    return copies.result();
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
    return m_hSocket != INVALID_SOCKET && d->reader.waiting();
}

int CAsyncSocket::ReceiveFrom(void* buffer, int length, QByteArray& senderAddress,
                              UINT& senderPort, int flags)
{
    if (m_hSocket == INVALID_SOCKET) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    fw::sockets::SenderAddress from;
    const int n = d->reader.receive(buffer, length, from, flags);
    if (n < 0)
        return SOCKET_ERROR;
    char text[INET_ADDRSTRLEN] = {};
    if (from.v4.sin_family == AF_INET && inet_ntop(AF_INET, &from.v4.sin_addr, text, sizeof text))
        senderAddress = text;
    else
        senderAddress.clear();
    senderPort = ntohs(from.v4.sin_port);
    return n;
}

void CAsyncSocket::Close()
{
    d->reader.close();
    if (m_hSocket != INVALID_SOCKET) {
        ::close(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
}

void CAsyncSocket::OnReceive(int /*errorCode*/) {}
