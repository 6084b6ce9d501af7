// The IPv6 socket's reading on a LAN of the test's own: what waits in the
// kernel comes into the program at every read, so that a handler that holds
// up the event loop loses nothing that arrives meanwhile.

#include "support/LanNamespace.h"
#include "support/TestSupport.h"

#include "framework/core/AsyncSocket6.h"

#include <QByteArray>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// lan0's own link-local address, usable at once: a sender there is named
// with its interface ("%lan0").
constexpr const char* LINK_LOCAL = "fe80::98:1";

sockaddr_in6 linkLocal(quint16 port)
{
    sockaddr_in6 at{};
    at.sin6_family = AF_INET6;
    at.sin6_port = htons(port);
    inet_pton(AF_INET6, LINK_LOCAL, &at.sin6_addr);
    at.sin6_scope_id = if_nametoindex("lan0");
    return at;
}

quint16 localPort(int fd)
{
    sockaddr_in6 at{};
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    return ntohs(at.sin6_port);
}

// Whether the kernel holds a datagram for this socket, asked of the kernel.
bool kernelHoldsOne(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0;
}

// An answer of a usual size (some 1.3 KiB of the kernel's buffer each),
// numbered.
QByteArray numberedAnswer(int number)
{
    return QByteArray("\xFF\xFF\xFF\xFFinfoResponse\n\\n\\") + QByteArray::number(number) +
           QByteArray(280, 'x');
}

// A server on lan0's link-local address.
struct Server {
    Server()
    {
        fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in6 at = linkLocal(0);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        if (!bound)
            error = std::strerror(errno);
    }
    ~Server() { ::close(fd); }
    // The answers from first up to (not with) last.
    void sendAnswers(int first, int last, quint16 port)
    {
        const sockaddr_in6 to = linkLocal(port);
        for (int i = first; i < last; ++i) {
            const QByteArray answer = numberedAnswer(i);
            ASSERT_EQ(::sendto(fd, answer.constData(), size_t(answer.size()), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to),
                      answer.size())
                << std::strerror(errno);
        }
    }
    int fd = -1;
    bool bound = false;
    std::string error;
};

// With its buffer capped as a desktop's default net.core.rmem_max caps it
// (212992 bytes asked: some 320 answers), the first read takes all that
// waits into the program; while its handler still holds up the event loop
// as many again arrive, and none of the burst, twice what the kernel holds,
// is lost. What the kernel no longer holds is handled all the same, in
// order and with its sender.
TEST(AsyncSocket6, EveryReadTakesAllThatWaitsSoABurstDuringAStalledLoopIsKept)
{
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    ASSERT_EQ(std::system("ip addr add fe80::98:1/64 dev lan0 nodad"), 0);
    Server server;
    ASSERT_TRUE(server.bound) << server.error;
    constexpr int HALF = 250;
    CAsyncSocket6 socket;
    struct Received {
        QByteArray bytes, sender;
        UINT port;
    };
    std::vector<Received> received;
    bool keptInKernel = false;
    quint16 port = 0;
    ASSERT_TRUE(socket.Create([&] {
        char buffer[1400];
        Received one;
        const int length = socket.ReceiveFrom(buffer, sizeof buffer, one.sender, one.port);
        if (length <= 0)
            return;
        one.bytes = QByteArray(buffer, length);
        received.push_back(one);
        if (received.size() == 1) {
            keptInKernel = kernelHoldsOne(socket.m_hSocket);
            server.sendAnswers(HALF, 2 * HALF, port);  // while the loop waits for this handler
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // listing a server
    }));
    const int capped = 212992;
    ASSERT_EQ(setsockopt(socket.m_hSocket, SOL_SOCKET, SO_RCVBUF, &capped, sizeof capped), 0);
    port = localPort(socket.m_hSocket);
    server.sendAnswers(0, HALF, port);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 2 * HALF; }, 10000))
        << received.size() << " of " << 2 * HALF << " handled: answers lost";
    EXPECT_FALSE(keptInKernel) << "the first read left datagrams in the kernel";
    EXPECT_FALSE(socket.DatagramWaiting());
    for (size_t i = 0; i < received.size(); ++i) {
        ASSERT_EQ(received[i].bytes, numberedAnswer(int(i))) << "out of order or changed";
        ASSERT_EQ(received[i].sender, QByteArray(LINK_LOCAL) + "%lan0") << i;
        ASSERT_EQ(received[i].port, localPort(server.fd)) << i;
    }
}

} // namespace
