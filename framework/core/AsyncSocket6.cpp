#include "framework/core/AsyncSocket6.h"

#include "framework/core/AsyncSocket.h"
#include "framework/core/LocalNetworks.h"
#include "framework/core/SocketParts.h"

#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

struct CAsyncSocket6::Impl {
    fw::sockets::DatagramReader reader;
};

using fw::sockets::socketCalls;

namespace fw {

int SocketCalls::openSocket6(int type)
{
    const int fd = ::socket(AF_INET6, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The IPv4 socket answers for IPv4: this one sees no mapped addresses.
    const int on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    return fd;
}

int SocketCalls::sendTo6(int fd, const void* buffer, int length, UINT hostPort,
                         const char* hostAddress, unsigned interfaceIndex, int flags)
{
    if (fd == INVALID_SOCKET) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    if (length < 0 || !hostAddress) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    // getaddrinfo reads the "%interface" of a link-local address.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(hostPort);
    if (getaddrinfo(hostAddress, port.constData(), &hints, &found) != 0 || !found) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    sockaddr_in6 to{};
    std::memcpy(&to, found->ai_addr, std::min<size_t>(sizeof to, found->ai_addrlen));
    freeaddrinfo(found);
    if (IN6_IS_ADDR_MULTICAST(&to.sin6_addr)) {
        const int index = int(interfaceIndex);
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0)
            return SOCKET_ERROR;
    }
    const ssize_t sent = ::sendto(fd, buffer, size_t(length), flags | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent < 0 ? SOCKET_ERROR : int(sent);
}

} // namespace fw

CAsyncSocket6::CAsyncSocket6() : d(std::make_unique<Impl>()) {}

CAsyncSocket6::~CAsyncSocket6()
{
    Close();
}

bool CAsyncSocket6::Create(std::function<void()> onReceive)
{
    if (m_hSocket != INVALID_SOCKET) {
        errno = EISCONN;
        return false;
    }
    const int fd = socketCalls().openSocket6(SOCK_DGRAM);
    if (fd < 0)
        return false;
    const sockaddr_in6 any{AF_INET6, 0, 0, in6addr_any, 0};
    if (!fw::sockets::bindForAnswers(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any))
        return false;
    m_hSocket = fd;
    d->reader.open(fd);
    // Readiness comes by the thread's event loop; a thread without one (a
    // test's worker that only sends) gets none.
    if (QThread::currentThread()->eventDispatcher())
        d->reader.notify(std::move(onReceive));
    return true;
}

int CAsyncSocket6::SendToGroup(const void* buffer, int length, const char* group, UINT port)
{
    fw::sockets::CopiesSent copies;
    for (const unsigned index : fw::ReadMachineNetworks().groupInterfaces)
        copies.add(socketCalls().sendTo6(m_hSocket, buffer, length, port, group, index, 0));
    return copies.result();
}

int CAsyncSocket6::SendTo(const void* buffer, int length, UINT port, const char* address)
{
    return socketCalls().sendTo6(m_hSocket, buffer, length, port, address, 0, 0);
}

int CAsyncSocket6::ReceiveFrom(void* buffer, int length, QByteArray& senderAddress,
                               UINT& senderPort)
{
    if (m_hSocket == INVALID_SOCKET) {
        errno = ENOTSOCK;
        return SOCKET_ERROR;
    }
    fw::sockets::SenderAddress sender;
    const int n = d->reader.receive(buffer, length, sender, 0);
    if (n < 0)
        return SOCKET_ERROR;
    const sockaddr_in6& from = sender.v6;
    char text[INET6_ADDRSTRLEN] = {};
    senderAddress.clear();
    if (from.sin6_family == AF_INET6 && inet_ntop(AF_INET6, &from.sin6_addr, text, sizeof text)) {
        senderAddress = text;
        char name[IF_NAMESIZE] = {};
        if (IN6_IS_ADDR_LINKLOCAL(&from.sin6_addr) && from.sin6_scope_id != 0 &&
            if_indextoname(from.sin6_scope_id, name))
            senderAddress += '%' + QByteArray(name);
    }
    senderPort = ntohs(from.sin6_port);
    return n;
}

bool CAsyncSocket6::DatagramWaiting() const
{
    return m_hSocket != INVALID_SOCKET && d->reader.waiting();
}

void CAsyncSocket6::Close()
{
    d->reader.close();
    if (m_hSocket != INVALID_SOCKET) {
        ::close(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
}
