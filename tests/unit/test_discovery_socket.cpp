// The discovery socket on real UDP sockets: the broadcast to every network,
// the receive path datagram by datagram, and the test hooks of the socket.

#include "support/LanNamespace.h"
#include "support/TestSupport.h"

#include "discovery/HostLookup.h"
#include "discovery/QueryProtocol.h"
#include "discovery/QuerySocket.h"
#include "framework/core/LocalNetworks.h"
#include "settings/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

const QByteArray FF("\xFF\xFF\xFF\xFF", 4);

// A plain UDP socket for the other side of the wire.
struct Peer {
    explicit Peer(quint16 port = 0, bool pktinfo = false)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (pktinfo)
            setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Peer() { ::close(fd); }

    void sendTo(const QByteArray& bytes, quint16 port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to),
                  bytes.size());
    }

    // One datagram and the address it was sent to; false after 5 s or when
    // none is waiting and wait is false.
    bool receive(QByteArray* bytes, std::string* destination = nullptr, bool wait = true)
    {
        Copy copy;
        if (!receiveCopy(bytes, &copy, wait))
            return false;
        if (destination)
            *destination = copy.destination;
        return true;
    }

    // How a copy of a broadcast came: from which address, to which, by
    // which interface (with IP_PKTINFO on).
    struct Copy {
        std::string source, destination, interface;
        std::string text() const { return source + " > " + destination + " by " + interface; }
    };
    bool receiveCopy(QByteArray* bytes, Copy* copy, bool wait = true)
    {
        char buffer[65536];
        char control[256];
        sockaddr_in from{};
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &message, wait ? 0 : MSG_DONTWAIT);
        if (n < 0)
            return false;
        *bytes = QByteArray(buffer, n);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        copy->source = text;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
                copy->destination = text;
                char name[IF_NAMESIZE] = {};
                copy->interface = if_indextoname(unsigned(info.ipi_ifindex), name) ? name : "?";
            }
        }
        return true;
    }

    int fd = -1;
    bool bound = false;
};

// The same on ::1, for the IPv6 side.
struct Peer6 {
    explicit Peer6(quint16 port = 0)
    {
        fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 at{};
        at.sin6_family = AF_INET6;
        at.sin6_port = htons(port);
        at.sin6_addr = in6addr_loopback;
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        socklen_t length = sizeof at;
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        this->port = ntohs(at.sin6_port);
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Peer6() { ::close(fd); }

    void sendTo(const QByteArray& bytes, quint16 to)
    {
        sockaddr_in6 at{};
        at.sin6_family = AF_INET6;
        at.sin6_port = htons(to);
        at.sin6_addr = in6addr_loopback;
        ASSERT_EQ(::sendto(fd, bytes.constData(), size_t(bytes.size()), 0,
                           reinterpret_cast<sockaddr*>(&at), sizeof at),
                  bytes.size());
    }
    // One datagram and the port it came from; false after 5 s.
    bool receive(QByteArray* bytes, quint16* from)
    {
        char buffer[65536];
        sockaddr_in6 sender{};
        socklen_t length = sizeof sender;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0)
            return false;
        *bytes = QByteArray(buffer, n);
        *from = ntohs(sender.sin6_port);
        return true;
    }

    int fd = -1;
    bool bound = false;
    quint16 port = 0;
};

quint16 localPort(SOCKET fd)
{
    sockaddr_in at{};
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    return ntohs(at.sin_port);
}

// Sends bytes to the port of 127.0.0.1 as if they came from source: a raw
// socket writes the IP header itself, with any source address, as any host
// of a LAN can.
void sendForged(const char* source, quint16 sourcePort, quint16 port, const QByteArray& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    ASSERT_GE(fd, 0) << "a raw socket: " << std::strerror(errno);
    QByteArray packet(int(sizeof(iphdr) + sizeof(udphdr)), '\0');
    auto* ip = reinterpret_cast<iphdr*>(packet.data());
    ip->version = 4;
    ip->ihl = 5;
    ip->ttl = 64;
    ip->protocol = IPPROTO_UDP;
    ip->tot_len = htons(quint16(packet.size() + bytes.size()));
    inet_pton(AF_INET, source, &ip->saddr);
    ip->daddr = htonl(INADDR_LOOPBACK);
    auto* udp = reinterpret_cast<udphdr*>(packet.data() + sizeof(iphdr));
    udp->source = htons(sourcePort);
    udp->dest = htons(port);
    udp->len = htons(quint16(sizeof(udphdr) + size_t(bytes.size())));
    packet += bytes;  // the kernel fills in the IP checksum; UDP's 0 is none
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent = ::sendto(fd, packet.constData(), size_t(packet.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(fd);
    ASSERT_EQ(sent, packet.size()) << source << ": " << std::strerror(errno);
}

in_addr_t ip(const char* text)
{
    in_addr_t address = 0;
    inet_pton(AF_INET, text, &address);
    return address;
}

bool enableBroadcast(CAsyncSocket& socket)
{
    const int on = 1;
    return setsockopt(socket.m_hSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

// Runs body on a thread of its own in a new, empty network namespace (the
// thread's alone; sockets made there stay in it). setup is a shell command
// run in that namespace first.
void inFreshNamespace(const std::string& setup, const std::function<void()>& body)
{
    std::thread worker([&] {
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "unshare: " << std::strerror(errno);
        ASSERT_EQ(std::system(("set -e; ip link set lo up; " + setup).c_str()), 0) << setup;
        body();
    });
    worker.join();
}

TEST(AsyncSocket, CreateBindsAnyAddressAndASystemChosenPort)
{
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr));
    ASSERT_NE(socket.m_hSocket, INVALID_SOCKET);
    sockaddr_in at{};
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(socket.m_hSocket, reinterpret_cast<sockaddr*>(&at), &length), 0);
    EXPECT_EQ(at.sin_family, AF_INET);
    EXPECT_EQ(at.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_NE(at.sin_port, 0);
    int type = 0;
    length = sizeof type;
    getsockopt(socket.m_hSocket, SOL_SOCKET, SO_TYPE, &type, &length);
    EXPECT_EQ(type, SOCK_DGRAM);
    EXPECT_TRUE(enableBroadcast(socket));
    socket.Close();
    EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET);
}

// 400 servers answering their network's copy of a query: 400 answers, more
// than twice what the kernel's default buffer holds, arrive before the
// first is read, and the socket keeps every one.
TEST(AsyncSocket, HoldsTheAnswersOfAWholeLanArrivingAtOnce)
{
    long systemLimit = 0;
    if (FILE* limit = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(limit, "%ld", &systemLimit) != 1)
            systemLimit = 0;
        std::fclose(limit);
    }
    if (systemLimit < (1 << 20))
        GTEST_SKIP() << "net.core.rmem_max is " << systemLimit << ": the system allows less";
    constexpr int ANSWERS = 400;
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create());
    sockaddr_in at{};
    socklen_t length = sizeof at;
    ASSERT_EQ(getsockname(socket.m_hSocket, reinterpret_cast<sockaddr*>(&at), &length), 0);
    Peer server;
    const QByteArray answer = FF + "infoResponse\n" + QByteArray(280, 'x');
    for (int i = 0; i < ANSWERS && !HasFatalFailure(); ++i)
        server.sendTo(answer, ntohs(at.sin_port));
    ASSERT_FALSE(HasFatalFailure());
    char buffer[RECEIVE_BUFFER_SIZE];
    QByteArray sender;
    UINT port = 0;
    int received = 0;
    while (socket.ReceiveFrom(buffer, sizeof buffer, sender, port) == answer.size())
        ++received;
    EXPECT_EQ(received, ANSWERS);
}

// Whether the kernel holds a datagram for this socket, asked of the kernel.
bool kernelHoldsOne(SOCKET fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0;
}

QByteArray numberedAnswer(int number)
{
    return FF + "infoResponse\n\\n\\" + QByteArray::number(number) + QByteArray(280, 'x');
}

// With its buffer capped as a desktop's default net.core.rmem_max caps it
// (212992 bytes asked: some 320 answers), every read takes all that waits
// in the kernel into the program: the kernel's whole buffer is room again
// for what arrives next, and nothing of a burst twice its size is lost.
TEST(AsyncSocket, EveryReadTakesAllThatWaitsSoACappedKernelBufferIsRoomAgain)
{
    constexpr int HALF = 250;
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
    const int capped = 212992;
    ASSERT_EQ(setsockopt(socket.m_hSocket, SOL_SOCKET, SO_RCVBUF, &capped, sizeof capped), 0);
    Peer server;
    const quint16 port = localPort(socket.m_hSocket);
    for (int i = 0; i < HALF && !HasFatalFailure(); ++i)
        server.sendTo(numberedAnswer(i), port);
    ASSERT_FALSE(HasFatalFailure());
    char buffer[RECEIVE_BUFFER_SIZE];
    QByteArray sender;
    UINT senderPort = 0;
    ASSERT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort), numberedAnswer(0).size());
    EXPECT_FALSE(kernelHoldsOne(socket.m_hSocket)) << "the read left datagrams in the kernel";
    EXPECT_TRUE(socket.DatagramWaiting());
    for (int i = HALF; i < 2 * HALF && !HasFatalFailure(); ++i)
        server.sendTo(numberedAnswer(i), port);
    ASSERT_FALSE(HasFatalFailure());
    int next = 1;
    for (int length; (length = socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort)) > 0; ++next) {
        ASSERT_EQ(QByteArray(buffer, length), numberedAnswer(next)) << "out of order or changed";
        EXPECT_EQ(sender, "127.0.0.1");
        EXPECT_EQ(senderPort, localPort(server.fd));
    }
    EXPECT_EQ(next, 2 * HALF) << "answers lost";
    EXPECT_FALSE(socket.DatagramWaiting());
}

// What the program takes from the kernel ahead of handling it is bounded (as
// much as it asks the kernel to hold): a flood beyond that stays in the
// kernel's buffer, where the kernel drops what does not fit.
TEST(AsyncSocket, TakesAtMostItsOwnShareAndLeavesTheRestInTheKernel)
{
    long systemLimit = 0;
    if (FILE* limit = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(limit, "%ld", &systemLimit) != 1)
            systemLimit = 0;
        std::fclose(limit);
    }
    if (systemLimit < (4 << 20))
        GTEST_SKIP() << "net.core.rmem_max is " << systemLimit << ": the kernel holds too little for this";
    constexpr int DATAGRAMS = 400;  // 6.4 MB: more than 4 MiB
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
    Peer server;
    const quint16 port = localPort(socket.m_hSocket);
    for (int i = 0; i < DATAGRAMS && !HasFatalFailure(); ++i)
        server.sendTo(QByteArray::number(i).leftJustified(16000, '.'), port);
    ASSERT_FALSE(HasFatalFailure());
    char buffer[RECEIVE_BUFFER_SIZE];
    QByteArray sender;
    UINT senderPort = 0;
    ASSERT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort), 16000);
    EXPECT_TRUE(kernelHoldsOne(socket.m_hSocket)) << "took more than 4 MiB into the program";
    int next = 1;
    for (int length; (length = socket.ReceiveFrom(buffer, sizeof buffer, sender, senderPort)) > 0; ++next)
        ASSERT_EQ(QByteArray(buffer, length), QByteArray::number(next).leftJustified(16000, '.'));
    EXPECT_EQ(next, DATAGRAMS);
}

// Datagrams taken from the kernel that one notification's few milliseconds
// left unhandled are handled from the event loop, though the kernel, empty,
// tells of nothing more.
TEST(AsyncSocket, DatagramsTakenButNotYetHandledReachOnReceive)
{
    class SlowSocket : public CAsyncSocket {
    public:
        int handled = 0;

    protected:
        void OnReceive(int) override
        {
            char buffer[64];
            QByteArray sender;
            UINT port = 0;
            if (ReceiveFrom(buffer, sizeof buffer, sender, port) > 0)
                ++handled;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // listing a server
        }
    };
    constexpr int DATAGRAMS = 50;
    SlowSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, FD_READ));
    Peer server;
    for (int i = 0; i < DATAGRAMS && !HasFatalFailure(); ++i)
        server.sendTo(QByteArray::number(i), localPort(socket.m_hSocket));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.handled == DATAGRAMS; }, 10000))
        << socket.handled << " of " << DATAGRAMS << " handled";
    EXPECT_FALSE(socket.DatagramWaiting());
}

TEST(AsyncSocket, TheDesktopsSocketCallsCanFailCreateAndCountEverySend)
{
    testDesktop().failSocketsWith = EMFILE;
    CAsyncSocket failing;
    errno = 0;
    EXPECT_FALSE(failing.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr));
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(failing.m_hSocket, INVALID_SOCKET);
    testDesktop().failSocketsWith = 0;

    const int before = testDesktop().sendToCount;
    EXPECT_EQ(failing.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), SOCKET_ERROR);
    CAsyncSocket working;
    ASSERT_TRUE(working.Create());
    Peer peer;
    EXPECT_EQ(working.SendTo("x", 1, localPort(peer.fd), "127.0.0.1"), 1);
    EXPECT_EQ(testDesktop().sendToCount, before + 2);
}

TEST(AsyncSocket, BroadcastReachesTheSuiteNetworkWithTheExactQuery)
{
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    Peer listener(QUERY_PORT);
    ASSERT_TRUE(listener.bound);
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(enableBroadcast(socket));
    EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT, nullptr, 0), 15);
    QByteArray bytes;
    ASSERT_TRUE(listener.receive(&bytes));
    EXPECT_EQ(bytes, FF + "getinfo xxx");
}

TEST(AsyncSocket, BroadcastWithoutTheOptionIsAnError)
{
    // On a LAN, where a broadcast has a route: without one the send fails
    // for that first.
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create());
    errno = 0;
    EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), SOCKET_ERROR);
    EXPECT_EQ(errno, EACCES);
}

TEST(AsyncSocket, SetSockOptSetsTheSystemsOptionAndTellsWhyNot)
{
    CAsyncSocket socket;
    const int on = 1;
    errno = 0;
    EXPECT_FALSE(socket.SetSockOpt(SO_BROADCAST, &on, sizeof on)) << "no socket yet";
    EXPECT_EQ(errno, EBADF);
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.SetSockOpt(SO_BROADCAST, &on, sizeof on));
    int value = 0;
    socklen_t size = sizeof value;
    ASSERT_EQ(getsockopt(socket.m_hSocket, SOL_SOCKET, SO_BROADCAST, &value, &size), 0);
    EXPECT_EQ(value, 1);
    errno = 0;
    EXPECT_FALSE(socket.SetSockOpt(0x7fff, &on, sizeof on)) << "an option the system does not have";
    EXPECT_EQ(errno, ENOPROTOOPT);
}

// The copies of one broadcast that reached a listener on the query port, as
// "source > destination by interface", once all expected are in (and what
// else came with them).
std::multiset<std::string> broadcastCopies(Peer& listener, size_t expected)
{
    std::multiset<std::string> seen;
    QByteArray bytes;
    Peer::Copy copy;
    while (seen.size() < expected && listener.receiveCopy(&bytes, &copy)) {
        EXPECT_EQ(bytes, FF + "getinfo xxx");
        seen.insert(copy.text());
    }
    while (listener.receiveCopy(&bytes, &copy, false))
        seen.insert(copy.text());
    return seen;
}

// veth pairs with both ends here (this kernel may lack dummy links); a
// broadcast that leaves by d<i> comes back to this machine's own listener as
// one that arrived by it.
const std::string VETHS =
    "for i in 1 2 3 4 5 6 7; do ip link add d$i type veth peer name p$i; ip link set p$i up; done;";

// Linux sends the limited broadcast out of the default route's interface
// alone, and not at all without a default route: it goes out once for each
// network, by its interface and from this machine's address there, and a
// server on the network gets that one copy. The network's own broadcast
// address is used only where the limited broadcast cannot leave.
TEST(AsyncSocket, BroadcastGoesOnceToEveryNetworkWithOrWithoutADefaultRoute)
{
    struct Case {
        const char* what;
        std::string setup;
        std::multiset<std::string> copies;
        int result = 15;
        int error = 0;
    };
    const std::string twoNetworks = VETHS +
        "ip addr add 10.1.0.1/24 broadcast + dev d1; ip link set d1 up;"
        "ip addr add 10.2.0.1/16 broadcast + dev d2; ip link set d2 up;"
        "ip addr add 10.3.0.1/24 broadcast + dev d3;";  // d3 is down
    // Addresses as `ip addr add` leaves them without `broadcast +`: the
    // interface gives 0.0.0.0 as their broadcast address.
    const std::string plainAddresses = VETHS +
        "ip addr add 10.1.0.1/24 dev d1; ip link set d1 up;"
        "ip addr add 10.2.0.1/16 dev d2; ip link set d2 up;"
        "ip addr add 10.2.0.7/16 dev d2;"                 // the same network twice: one copy
        "ip addr add 10.8.0.1/24 dev d2;"                 // a second network on one interface
        "ip addr add 10.10.0.1/24 dev d1 label d1:x;"     // one more, with a label
        "ip addr add 10.3.0.1/24 dev d3;"                 // down
        "ip addr add 10.4.0.1/31 dev d4; ip link set d4 up;"   // two hosts, no broadcast
        "ip addr add 10.5.0.1/32 dev d5; ip link set d5 up;"   // no one else on it
        "ip addr add 10.6.0.1 peer 10.6.0.2 dev d6; ip link set d6 up;"
        "ip addr add 10.7.0.1/24 broadcast 10.7.0.127 dev d7; ip link set d7 up;"
        // A point-to-point link: the kernel routes 10.9.0.255 as a broadcast
        // on it, but there is only its peer to reach.
        "ip tuntap add dev t9 mode tun; ip addr add 10.9.0.1/24 dev t9; ip link set t9 up;";
    const std::multiset<std::string> twoCopies{"10.1.0.1 > 255.255.255.255 by d1",
                                               "10.2.0.1 > 255.255.255.255 by d2"};
    const std::multiset<std::string> plainCopies{
        "10.1.0.1 > 255.255.255.255 by d1", "10.2.0.1 > 255.255.255.255 by d2",
        "10.8.0.1 > 255.255.255.255 by d2", "10.10.0.1 > 255.255.255.255 by d1",
        "10.7.0.1 > 255.255.255.255 by d7"};
    // A firewall that refuses what leaves by d2 for the limited broadcast,
    // or for every broadcast.
    const std::string refuseLimited =
        "nft add table ip f; nft add chain ip f out '{ type filter hook output priority 0; }';"
        "nft add rule ip f out oifname d2 ip daddr 255.255.255.255 drop;";
    const std::string refuseAll = refuseLimited +
        "nft add rule ip f out oifname d2 ip daddr 10.2.255.255 drop;"
        "nft add rule ip f out oifname d1 ip daddr '{ 255.255.255.255, 10.1.0.255 }' drop;";
    const Case cases[] = {
        {"no default route", twoNetworks, twoCopies},
        {"a default route", twoNetworks + "ip route add default via 10.1.0.2", twoCopies},
        {"a default route by the second network", twoNetworks + "ip route add default via 10.2.0.2",
         twoCopies},
        {"addresses without a broadcast address, no default route", plainAddresses, plainCopies},
        {"addresses without a broadcast address, a default route",
         plainAddresses + "ip route add default via 10.1.0.2", plainCopies},
        {"the limited broadcast refused on one network: its own broadcast address there",
         twoNetworks + refuseLimited,
         {"10.1.0.1 > 255.255.255.255 by d1", "10.2.0.1 > 10.2.255.255 by d2"}},
        {"every broadcast refused", twoNetworks + refuseAll, {}, SOCKET_ERROR, EPERM},
    };
    for (const Case& c : cases) {
        inFreshNamespace(c.setup, [&] {
            Peer listener(QUERY_PORT, true);
            ASSERT_TRUE(listener.bound);
            CAsyncSocket socket;
            ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));  // no notifier on this thread
            ASSERT_TRUE(enableBroadcast(socket));
            errno = 0;
            EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), c.result) << c.what;
            if (c.result == SOCKET_ERROR) {
                EXPECT_EQ(errno, c.error) << c.what;
            }
            EXPECT_EQ(broadcastCopies(listener, c.copies.size()), c.copies) << c.what;
        });
    }
}

// The copies of a batch go to the networks its first send found; one whose
// interface has gone down or away since is left out, and the others still
// get theirs.
TEST(AsyncSocket, BroadcastBatchLeavesOutAnInterfaceThatWentDownOrAway)
{
    const std::string setup = VETHS +
        "ip addr add 10.1.0.1/24 dev d1; ip link set d1 up;"
        "ip addr add 10.2.0.1/24 dev d2; ip link set d2 up;";
    inFreshNamespace(setup, [] {
        Peer listener(QUERY_PORT, true);
        ASSERT_TRUE(listener.bound);
        CAsyncSocket socket;
        ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
        ASSERT_TRUE(enableBroadcast(socket));
        const fw::BroadcastBatch batch;
        const std::string d1 = "10.1.0.1 > 255.255.255.255 by d1";
        EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), 15);
        EXPECT_EQ(broadcastCopies(listener, 2),
                  (std::multiset<std::string>{d1, "10.2.0.1 > 255.255.255.255 by d2"}));
        ASSERT_EQ(std::system("ip link set d2 down"), 0);
        EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), 15) << "d2 down";
        EXPECT_EQ(broadcastCopies(listener, 1), std::multiset<std::string>{d1}) << "d2 down";
        ASSERT_EQ(std::system("ip link del d2"), 0);
        EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), 15) << "d2 gone";
        EXPECT_EQ(broadcastCopies(listener, 1), std::multiset<std::string>{d1}) << "d2 gone";
        ASSERT_EQ(std::system("ip link set d1 down"), 0);
        EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), 0) << "nothing up";
        EXPECT_EQ(broadcastCopies(listener, 0), std::multiset<std::string>{}) << "nothing up";
    });
}

// A second server on a machine listens on the next free port: the query
// goes to each of the game's ports, every copy of the broadcast to each.
TEST(QuerySocket, TheQueryGoesToEachOfTheFourPortsOnEveryNetwork)
{
    const std::string setup =
        "for i in 1 2; do ip link add d$i type veth peer name p$i; ip link set p$i up; done;"
        "ip addr add 10.1.0.1/24 dev d1; ip link set d1 up;"
        "ip addr add 10.2.0.1/16 dev d2; ip link set d2 up;";
    inFreshNamespace(setup, [] {
        std::vector<std::unique_ptr<Peer>> listeners;
        for (quint16 port = 27959; port <= 27964; ++port) {
            listeners.push_back(std::make_unique<Peer>(port, true));
            ASSERT_TRUE(listeners.back()->bound) << port;
        }
        CQuerySocket socket;
        ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
        ASSERT_TRUE(enableBroadcast(socket));
        EXPECT_EQ(socket.SendQuery(), 15);
        const std::multiset<std::string> everyNetwork{"10.1.0.1 > 255.255.255.255 by d1",
                                                      "10.2.0.1 > 255.255.255.255 by d2"};
        // The four ports first: once their copies are in, a copy to a
        // neighbour would be too.
        for (const size_t i : {1, 2, 3, 4, 0, 5}) {
            const quint16 port = quint16(27959 + i);
            const bool queried = port >= QUERY_PORT && port < QUERY_PORT + QUERY_PORT_COUNT;
            EXPECT_EQ(broadcastCopies(*listeners[i], queried ? everyNetwork.size() : 0),
                      queried ? everyNetwork : std::multiset<std::string>{})
                << port << ": one copy to each network";
        }
    });
}

// A port whose send fails beside others that go out costs only the servers
// behind it; the query fails when it went out nowhere and not merely for
// want of a network.
TEST(QuerySocket, TheQueryFailsOnlyWhenItWentOutToNoPort)
{
    struct Case {
        const char* what;
        QMap<UINT, int> failing;  // port -> errno
        bool network;
        int result;
        int error;
    };
    const QMap<UINT, int> allRefused{{27960, EPERM}, {27961, EPERM}, {27962, EPERM}, {27963, EPERM}};
    const QMap<UINT, int> noneReachable{
        {27960, ENETUNREACH}, {27961, ENETUNREACH}, {27962, ENETUNREACH}, {27963, ENETUNREACH}};
    QMap<UINT, int> oneRefusedNoneReachable = noneReachable;
    oneRefusedNoneReachable[27962] = ENOBUFS;
    const Case cases[] = {
        {"every send goes out", {}, true, 15, 0},
        {"one port refused", {{27961, EPERM}}, true, 15, 0},
        {"only the game's own port goes out", {{27961, EPERM}, {27962, EACCES}, {27963, EPERM}},
         true, 15, 0},
        {"only the last port goes out", {{27960, EPERM}, {27961, EPERM}, {27962, EPERM}}, true, 15, 0},
        {"every port refused", allRefused, true, SOCKET_ERROR, EPERM},
        {"no network", {}, false, 0, 0},
        {"no network reachable on any port", noneReachable, true, 0, 0},
        {"one refused, the others unreachable", oneRefusedNoneReachable, true, SOCKET_ERROR, ENOBUFS},
    };
    for (const Case& c : cases) {
        inFreshNamespace(c.network ? "ip link add d1 type veth peer name p1; ip link set p1 up;"
                                     "ip addr add 10.1.0.1/24 dev d1; ip link set d1 up"
                                   : "",
                         [&] {
                             CQuerySocket socket;
                             ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
                             ASSERT_TRUE(enableBroadcast(socket));
                             testDesktop().failSendsTo = c.failing;
                             const qsizetype before = testDesktop().sendPorts.size();
                             errno = 0;
                             const int result = socket.SendQuery();
                             const int error = errno;
                             testDesktop().failSendsTo.clear();
                             EXPECT_EQ(result, c.result) << c.what;
                             if (c.result == SOCKET_ERROR) {
                                 EXPECT_EQ(error, c.error) << c.what;
                             }
                             EXPECT_EQ(testDesktop().sendPorts.mid(before),
                                       (QList<UINT>{27960, 27961, 27962, 27963}))
                                 << c.what << ": every port is tried";
                         });
    }
}

TEST(AsyncSocket, NoReachableNetworkIsNotAnError)
{
    inFreshNamespace("", [] {
        CAsyncSocket socket;
        ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
        ASSERT_TRUE(enableBroadcast(socket));
        EXPECT_EQ(socket.SendTo(QUERY_DATAGRAM, 15, QUERY_PORT), 0);
    });
}

TEST(AsyncSocket, ReceiveFromTableOfDatagrams)
{
    struct Case {
        const char* what;
        int size;
        int result;
    };
    const Case cases[] = {
        {"an empty datagram", 0, 0},
        {"one byte", 1, 1},
        {"exactly the buffer", 16384, 16384},
        {"one byte longer than the buffer", 16385, SOCKET_ERROR},
        {"20000 bytes", 20000, SOCKET_ERROR},
        {"the largest datagram", 65507, SOCKET_ERROR},
    };
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, 0));
    Peer peer;
    const quint16 port = localPort(socket.m_hSocket);
    for (const Case& c : cases) {
        peer.sendTo(QByteArray(c.size, 'a'), port);
        peer.sendTo("next", port);
        char buffer[16384];
        QByteArray from;
        UINT fromPort = 0;
        // The datagrams are on loopback: they are there at once.
        EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, from, fromPort), c.result) << c.what;
        if (c.result == SOCKET_ERROR) {
            EXPECT_EQ(errno, EMSGSIZE) << c.what;
        }
        // A dropped datagram is gone as a whole; the next one is intact.
        ASSERT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, from, fromPort), 4) << c.what;
        EXPECT_EQ(QByteArray(buffer, 4), "next");
        EXPECT_EQ(from, "127.0.0.1");
        EXPECT_EQ(fromPort, localPort(peer.fd));
    }
    char buffer[16];
    QByteArray from;
    UINT fromPort = 0;
    EXPECT_EQ(socket.ReceiveFrom(buffer, sizeof buffer, from, fromPort), SOCKET_ERROR)
        << "nothing waiting: the socket does not block";
}

// The receive path of the program, on the UI thread.
class Owner : public CQueryAndLookupOwner {
public:
    void OnServerReport(ServerReport report) override { reports.append(report); }
    void OnHostResolved(const QByteArray& address, const QByteArray&) override { named.insert(address); }
    bool KnowsHostName(const QByteArray& address) const override { return named.contains(address); }
    void OnServerStatus(const QByteArray& address, UINT port,
                        std::vector<StatusPlayer> players) override
    {
        statuses.append({address, port, std::move(players)});
    }
    QList<ServerReport> reports;
    QSet<QByteArray> named;
    struct Status {
        QByteArray address;
        UINT port;
        std::vector<StatusPlayer> players;
    };
    QList<Status> statuses;
};

class ReceivePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(scratchDir() + "/config/Vessick/Brightmere/test_discovery_socket.conf");
        testDesktop().take();
        socket.m_pOwner = &owner;
        ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr));
        port = localPort(socket.m_hSocket);
    }
    void TearDown() override
    {
        CancelHostLookups();
        testDesktop().take();
    }

    // Sends the datagrams, then one marker answer, and waits for the marker:
    // by then every datagram before it has been handled.
    void deliver(const QList<QByteArray>& datagrams, Peer& from)
    {
        for (const QByteArray& d : datagrams)
            from.sendTo(d, port);
        from.sendTo(FF + "infoResponse\\hostname\\marker\\", port);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !owner.reports.isEmpty() && owner.reports.last().serverName == "marker"; },
            5000));
        owner.reports.removeLast();
    }
    QStringList lookups() { return testDesktop().matching("lookup"); }

    Owner owner;
    CQuerySocket socket;
    quint16 port = 0;
    Peer peer;
};

TEST_F(ReceivePath, AnswersBecomeReportsAndOnlyASendersFirstDatagramStartsALookup)
{
    // The first datagram of a sender starts its lookup, also one that is no
    // answer.
    deliver({FF + "print\nnot an answer\n"}, peer);
    EXPECT_TRUE(owner.reports.isEmpty());
    ASSERT_EQ(lookups().size(), 1);
    EXPECT_TRUE(lookups().first().startsWith("lookup 127.0.0.1 -> "));

    const QByteArray real =
        FF + "infoResponse\n\\gametype\\4\\sv_maxclients\\12\\clients\\3\\mapname\\oa_ctf2"
             "\\hostname\\^1Blue\\protocol\\71";
    deliver({real, FF + "infoResponse", real}, peer);
    ASSERT_EQ(owner.reports.size(), 3);
    const ServerReport& first = owner.reports[0];
    EXPECT_EQ(first.address, "127.0.0.1");
    EXPECT_EQ(first.port, localPort(peer.fd)) << "the sender's port, whatever it is";
    EXPECT_EQ(first.hostLabel, "");
    EXPECT_EQ(first.gameType, "Capture the Flag");
    EXPECT_EQ(first.clients, "3");
    EXPECT_EQ(first.maxClients, "12");
    EXPECT_EQ(first.mapName, "oa_ctf2");
    EXPECT_EQ(first.serverName, "^1Blue");
    const ServerReport& exact = owner.reports[1];
    EXPECT_EQ(exact.gameType, "Free for All");
    EXPECT_EQ(exact.clients + exact.maxClients + exact.mapName + exact.serverName, "");
    EXPECT_EQ(owner.reports[2].serverName, "^1Blue") << "a second answer is a second report";
    EXPECT_EQ(lookups().size(), 1) << "none while the sender's lookup is under way";
    EXPECT_EQ(testDesktop().pendingLookups.size(), 1);

    // Once the name is known, answers start no lookup at all.
    testDesktop().completeLookup(testDesktop().pendingLookups.firstKey(), true, "loop.lan");
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.named.contains("127.0.0.1"); }, 5000));
    testDesktop().take();
    owner.reports.clear();
    deliver({real, real}, peer);
    EXPECT_EQ(owner.reports.size(), 2);
    EXPECT_TRUE(lookups().isEmpty());
}

TEST_F(ReceivePath, ResolvePreferenceIsReadForEveryDatagram)
{
    struct Case {
        const char* what;
        int resolve;  // -1: not stored
        const char* hostLabel;
        int lookups;
    };
    const Case cases[] = {
        {"not stored", -1, "", 1},
        {"0", 0, "n/a", 0},
        {"1", 1, "", 1},
        {"0 again", 0, "n/a", 0},
        {"7", 7, "", 1},
    };
    for (const Case& c : cases) {
        if (c.resolve < 0)
            QFile::remove(scratchDir() + "/config/Vessick/Brightmere/test_discovery_socket.conf");
        else
            ASSERT_TRUE(SetPreference(preference::Resolve, c.resolve));
        CancelHostLookups();  // the sender is new to every case
        testDesktop().take();
        peer.sendTo(FF + "infoResponse\\hostname\\marker\\", port);
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner.reports.size() == 1; }, 5000)) << c.what;
        EXPECT_EQ(owner.reports[0].hostLabel, c.hostLabel) << c.what;
        EXPECT_EQ(lookups().size(), c.lookups) << c.what;
        owner.reports.clear();
    }
}

TEST_F(ReceivePath, DatagramsThatAreDroppedStartNothing)
{
    const QList<QByteArray> dropped = {
        QByteArray(),                                           // empty
        FF + "infoResponse" + QByteArray(20000 - 16, 'x'),      // longer than the buffer
        FF + "infoResponse" + QByteArray(16385 - 16, 'x'),      // one byte too long
    };
    deliver(dropped, peer);
    EXPECT_TRUE(owner.reports.isEmpty());
    EXPECT_EQ(lookups().size(), 1) << "only the marker's";
    // The longest datagram the buffer holds is read.
    deliver({FF + "infoResponse\\hostname\\big\\" + QByteArray(16384 - 30, 'x')}, peer);
    ASSERT_EQ(owner.reports.size(), 1);
    EXPECT_EQ(owner.reports[0].serverName, "big");
}

TEST_F(ReceivePath, EachWaitingDatagramGetsItsOwnCallInOrder)
{
    Peer otherPort;
    QList<QByteArray> answers;
    for (int i = 0; i < 50; ++i)
        answers << FF + "infoResponse\\hostname\\s" + QByteArray::number(i) + "\\";
    for (int i = 0; i < 50; ++i)
        (i % 2 ? otherPort : peer).sendTo(answers[i], port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.reports.size() == 50; }, 5000));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(owner.reports[i].serverName, "s" + QByteArray::number(i));
    QTest::qWait(0);
    EXPECT_EQ(owner.reports.size(), 50);
}

TEST_F(ReceivePath, ABurstOfWaitingDatagramsIsReadWithoutATripThroughTheEventLoopForEach)
{
    // A zero timer runs once per pass of the event loop: the passes that
    // reports were made in.
    int pass = 0;
    QTimer passes;
    QObject::connect(&passes, &QTimer::timeout, [&] { ++pass; });
    passes.start(0);
    QSet<int> passesWithReports;
    struct Counting : Owner {
        std::function<void()> onReport;
        void OnServerReport(ServerReport report) override
        {
            onReport();
            Owner::OnServerReport(std::move(report));
        }
    } counting;
    counting.onReport = [&] { passesWithReports.insert(pass); };
    socket.m_pOwner = &counting;
    constexpr int BURST = 400;
    for (int i = 0; i < BURST; ++i)
        peer.sendTo(FF + "infoResponse\\hostname\\s" + QByteArray::number(i) + "\\", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.reports.size() == BURST; }, 5000));
    passes.stop();
    for (int i = 0; i < BURST; ++i)
        ASSERT_EQ(counting.reports[i].serverName, "s" + QByteArray::number(i)) << "in order";
    // Everything waited at once: read in a few passes, not one per datagram
    // (a machine so busy that the batch's time runs out takes a few more).
    EXPECT_LT(passesWithReports.size(), BURST / 10);
    socket.m_pOwner = &owner;
}

TEST_F(ReceivePath, StatusAnswersGoToTheOwnerWithTheirSenderAndNeverAsReports)
{
    Peer otherPort;
    const QByteArray answer = FF + "statusResponse\n\\sv_hostname\\Blue\\clients\\2\\mapname\\oa_ctf2"
                                   "\n0 0 \"Grunt\"\n3 48 \"^1Dark\"\n";
    otherPort.sendTo(answer, port);
    deliver({answer, FF + "statusResponse\n\\hostname\\x\n"}, peer);
    EXPECT_TRUE(owner.reports.isEmpty()) << "a status answer is no info answer";
    ASSERT_EQ(owner.statuses.size(), 3);
    EXPECT_EQ(owner.statuses[0].address, "127.0.0.1");
    EXPECT_EQ(owner.statuses[0].port, localPort(otherPort.fd));
    EXPECT_EQ(owner.statuses[1].port, localPort(peer.fd));
    for (const auto& status : owner.statuses.mid(0, 2)) {
        ASSERT_EQ(status.players.size(), 2u);
        EXPECT_EQ(status.players[0].name, "Dark");
        EXPECT_EQ(status.players[0].score, 3);
        EXPECT_EQ(status.players[0].ping, 48);
        EXPECT_EQ(status.players[1].name, "Grunt");
    }
    EXPECT_TRUE(owner.statuses[2].players.empty());
    // Each sender's first datagram starts its lookup, as any datagram does:
    // the two ports are one address.
    EXPECT_EQ(lookups().size(), 1);
}

// A status answer over IPv6 reaches the owner with its sender, and a closed
// query socket sends nothing over IPv6 either.
TEST_F(ReceivePath, StatusAnswersComeOverIpv6AndAClosedSocketSendsNothing)
{
    Peer6 six;
    if (!six.bound)
        GTEST_SKIP() << "no IPv6 on loopback here";
    ASSERT_EQ(socket.SendStatusQuery("::1", six.port), 13);
    QByteArray got;
    quint16 port6 = 0;
    ASSERT_TRUE(six.receive(&got, &port6));
    six.sendTo(FF + "statusResponse\n\\sv_hostname\\Six\n2 30 \"Grunt\"\n", port6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.statuses.size() == 1; }, 5000));
    EXPECT_EQ(owner.statuses[0].address, "::1");
    EXPECT_EQ(owner.statuses[0].port, six.port);
    ASSERT_EQ(owner.statuses[0].players.size(), 1u);
    EXPECT_EQ(owner.statuses[0].players[0].name, "Grunt");
    EXPECT_EQ(socket.SendStatusQuery("ff04::696f:7175:616b:6533", six.port), SOCKET_ERROR)
        << "never to a group";
    socket.Close();
    const qsizetype before = testDesktop().sends6.size();
    EXPECT_EQ(socket.SendStatusQuery("::1", six.port), SOCKET_ERROR);
    EXPECT_EQ(socket.SendQuery(), SOCKET_ERROR);
    EXPECT_EQ(testDesktop().sends6.mid(before), QList<QByteArray>{})
        << "nothing over IPv6 from a closed socket";
}

TEST_F(ReceivePath, TheStatusQueryGoesToOneServerExactly)
{
    EXPECT_EQ(socket.SendStatusQuery("127.0.0.1", localPort(peer.fd)), 13);
    QByteArray got;
    ASSERT_TRUE(peer.receive(&got));
    EXPECT_EQ(got, FF + "getstatus");
    EXPECT_FALSE(peer.receive(&got, nullptr, false)) << "one datagram";
    EXPECT_EQ(socket.SendStatusQuery("not an address", 27960), SOCKET_ERROR);
    EXPECT_EQ(socket.SendStatusQuery("", 27960), SOCKET_ERROR) << "never a broadcast";
}

// The socket of a query test on a LAN of its own (LanNamespace), with an
// IPv6 address usable at once beside lan0's link-local one, so that the
// query goes out over both families; its owner records what comes.
struct QueryOnALan {
    QueryOnALan()
    {
        if (!lan.ready() ||
            std::system("ip addr add fd00:98::1/64 dev lan0 nodad >/dev/null") != 0)
            return;
        socket.m_pOwner = &owner;
        const int on = 1;
        ready = socket.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr) &&
                socket.SetSockOpt(SO_BROADCAST, &on, sizeof on);
        port = localPort(socket.m_hSocket);
    }
    ~QueryOnALan() { CancelHostLookups(); }
    // Until the owner has this many reports.
    bool reports(qsizetype count)
    {
        return QTest::qWaitFor([&] { return owner.reports.size() >= count; }, 5000);
    }
    const LanNamespace lan;
    Owner owner;
    CQuerySocket socket;
    quint16 port = 0;
    bool ready = false;
};

// The ping: from the send of the query's copy to the server's port to its
// answer, on the desktop's clock; an answer from a port whose copy did not go
// out, or from a port the query does not go to, has none.
TEST(QuerySocket, ThePingIsTheTimeFromTheCopyToTheServersPortToItsAnswer)
{
    testDesktop().take();
    QueryOnALan query;
    ASSERT_TRUE(query.ready) << query.lan.error();
    Peer server(27961);
    Peer game(27960);
    Peer elsewhere;
    ASSERT_TRUE(server.bound && game.bound && elsewhere.bound);
    testDesktop().failSendsTo = {{27960, EPERM}};
    ASSERT_GT(query.socket.SendQuery(), 0);
    testDesktop().failSendsTo.clear();
    QByteArray got;
    ASSERT_TRUE(server.receive(&got)) << "the broadcast comes back to this machine";
    testClock().advance(7);
    const QByteArray answer = FF + "infoResponse\n\\hostname\\Seven";
    server.sendTo(answer, query.port);
    ASSERT_TRUE(query.reports(1));
    game.sendTo(answer, query.port);
    ASSERT_TRUE(query.reports(2));
    elsewhere.sendTo(answer, query.port);
    ASSERT_TRUE(query.reports(3));
    const QList<ServerReport>& reports = query.owner.reports;
    EXPECT_EQ(reports[0].port, 27961u);
    EXPECT_EQ(reports[0].pingMs, 7);
    EXPECT_EQ(reports[1].pingMs, -1) << "the copy to 27960 did not go out";
    EXPECT_EQ(reports[2].pingMs, -1) << "no copy goes to the peer's port";
}

// Over IPv6 (::1 standing in for a server of the LAN): a server that answers
// a query that went out over both families with the same text is reported
// once, by its IPv4 answer, whether the IPv6 one comes first or later; one
// that answers over IPv6 with a text of its own is reported once its hold is
// over, and only then looked up.
TEST(QuerySocket, AnIpv6AnswerIsAReportOnlyWithoutAnIpv4Twin)
{
    testDesktop().take();
    QueryOnALan query;
    ASSERT_TRUE(query.ready) << query.lan.error();
    Peer6 six;
    ASSERT_TRUE(six.bound);
    Peer four(six.port);
    ASSERT_TRUE(four.bound);
    const qsizetype sentBefore = testDesktop().sends6.size();
    ASSERT_GT(query.socket.SendQuery(), 0);
    // lan0 and its peer lan1 both have IPv6: a copy out of each, to each port.
    const QList<QByteArray> sent = testDesktop().sends6.mid(sentBefore);
    for (const char* port : {" 27960", " 27961", " 27962", " 27963"}) {
        EXPECT_EQ(std::count_if(sent.cbegin(), sent.cend(),
                                [&](const QByteArray& send) {
                                    return send.startsWith("ff04::696f:7175:616b:6533%") &&
                                           send.endsWith(port);
                                }),
                  2)
            << "the group query to" << port << " out of lan0 and lan1";
    }
    // A status query shows the IPv6 socket's port, where answers go.
    ASSERT_EQ(query.socket.SendStatusQuery("::1", six.port), 13);
    QByteArray got;
    quint16 port6 = 0;
    ASSERT_TRUE(six.receive(&got, &port6));
    EXPECT_EQ(got, FF + "getstatus");
    const auto read = [&] { return QTest::qWaitFor([&] { return !query.socket.DatagramWaiting(); }, 5000); };
    const QByteArray twin = FF + "infoResponse\n\\hostname\\Twin\\protocol\\71";
    QList<ServerReport>& reports = query.owner.reports;

    // The IPv6 answer first: held, then dropped when its IPv4 twin comes.
    six.sendTo(twin, port6);
    ASSERT_TRUE(read());
    testClock().advance(CAnswerTwins::HOLD_MS - 1);
    EXPECT_TRUE(reports.isEmpty()) << "held for its hold";
    four.sendTo(twin, query.port);
    ASSERT_TRUE(query.reports(1));
    testClock().advance(CAnswerTwins::HOLD_MS);
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].address, "127.0.0.1");
    EXPECT_EQ(reports[0].port, six.port);

    // The IPv6 answer after its twin: nothing.
    six.sendTo(twin, port6);
    ASSERT_TRUE(read());
    testClock().advance(CAnswerTwins::HOLD_MS);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1);
    EXPECT_TRUE(testDesktop().matching("lookup ::1").isEmpty()) << "a twin is looked up as nothing";

    // Another text: a server of its own, by its IPv6 address.
    six.sendTo(FF + "infoResponse\n\\hostname\\Six\\protocol\\71", port6);
    ASSERT_TRUE(read());
    testClock().advance(CAnswerTwins::HOLD_MS);
    ASSERT_TRUE(query.reports(2));
    EXPECT_EQ(reports[1].address, "::1");
    EXPECT_EQ(reports[1].port, six.port);
    EXPECT_EQ(reports[1].serverName, "Six");
    EXPECT_EQ(testDesktop().matching("lookup ::1").size(), 1);
}

// No host has a network's own address or its broadcast address, nor a
// group's: a datagram from one was forged.
TEST(LocalNetworks, NoHostHasANetworksOwnOrBroadcastAddressNorAGroupsAddress)
{
    const std::vector<fw::LocalNetwork> networks = {
        {ip("10.77.0.2"), ip("255.255.255.0"), 0},                      // no broadcast set
        {ip("192.168.5.9"), ip("255.255.0.0"), ip("192.168.255.255")},  // the usual one set
        {ip("172.16.0.5"), ip("255.255.255.0"), ip("172.16.0.127")},    // another one set
        {ip("10.1.2.2"), ip("255.255.255.254"), 0},                     // a /31: two hosts
        {ip("10.9.9.9"), ip("255.255.255.255"), 0},                     // a /32
    };
    struct Case {
        const char* address;
        bool noHost;
    };
    const Case cases[] = {
        {"10.77.0.255", true},  {"10.77.0.0", true},     {"10.77.0.1", false},
        {"10.77.0.254", false}, {"192.168.255.255", true}, {"192.168.0.0", true},
        {"192.168.0.255", false}, {"192.168.1.0", false}, {"172.16.0.127", true},
        {"172.16.0.255", true}, {"172.16.0.0", true},    {"10.1.2.2", false},
        {"10.1.2.3", false},    {"10.9.9.9", false},     {"10.78.0.255", false},
        {"224.0.0.1", true},    {"239.255.255.250", true}, {"255.255.255.255", true},
        {"223.255.255.254", false}, {"240.0.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::IsNoHostAddress(ip(c.address), networks), c.noHost) << c.address;
    EXPECT_FALSE(fw::IsNoHostAddress(ip("10.77.0.255"), {})) << "on no network of this machine";
    EXPECT_TRUE(fw::IsNoHostAddress(ip("224.0.0.251"), {}));
    // This machine's own: the suite's namespace has the loopback network.
    EXPECT_TRUE(fw::IsNoHostAddress(QByteArray("127.255.255.255")));
    EXPECT_TRUE(fw::IsNoHostAddress(QByteArray("127.0.0.0")));
    EXPECT_FALSE(fw::IsNoHostAddress(QByteArray("127.0.0.1")));
    EXPECT_FALSE(fw::IsNoHostAddress(QByteArray("not an address")));
}

// A datagram whose source is a network's broadcast or own address or a
// group (forged: the kernel takes them where reverse paths are not checked)
// is dropped before anything else: no lookup, no report, no row.
TEST_F(ReceivePath, ADatagramFromAnAddressNoHostHasStartsNothing)
{
    const QByteArray answer = FF + "infoResponse\n\\hostname\\Forged\\mapname\\oa_dm1";
    for (const char* source : {"127.255.255.255", "127.0.0.0", "224.0.0.1", "239.1.2.3",
                               "255.255.255.255"})
        sendForged(source, 27960, port, answer);
    deliver({}, peer);
    EXPECT_TRUE(owner.reports.isEmpty()) << owner.reports.value(0).address.constData();
    ASSERT_EQ(lookups().size(), 1);
    EXPECT_TRUE(lookups().first().startsWith("lookup 127.0.0.1 -> "));
    // The same way from a host's address is an answer like any other.
    sendForged("127.0.0.2", 27960, port, answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.reports.size() == 1; }, 5000));
    EXPECT_EQ(owner.reports[0].address, "127.0.0.2");
    EXPECT_EQ(owner.reports[0].serverName, "Forged");
    EXPECT_EQ(testDesktop().matching("lookup 127.0.0.2 -> ").size(), 1);
    EXPECT_EQ(lookups().size(), 2) << "the marker's and this one's";
}

// The status query goes to one server: never to a network's broadcast or
// own address, nor to a group, where every server would answer.
TEST_F(ReceivePath, NoStatusQueryGoesToAWholeNetworkOrGroup)
{
    Peer listener(27960);
    ASSERT_TRUE(listener.bound);
    const int on = 1;
    setsockopt(socket.m_hSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int sendsBefore = testDesktop().sendToCount;
    for (const char* address : {"127.255.255.255", "127.0.0.0", "255.255.255.255", "224.0.0.1"}) {
        errno = 0;
        EXPECT_EQ(socket.SendStatusQuery(address, 27960), SOCKET_ERROR) << address;
        EXPECT_EQ(errno, EACCES) << address;
    }
    EXPECT_EQ(testDesktop().sendToCount, sendsBefore) << "nothing went out";
    QByteArray got;
    EXPECT_FALSE(listener.receive(&got, nullptr, false)) << "a server was asked";
    EXPECT_EQ(socket.SendStatusQuery("127.0.0.1", 27960), 13);
    EXPECT_TRUE(listener.receive(&got));
}

TEST_F(ReceivePath, DeletingTheSocketInsideItsOwnReportIsSafe)
{
    class Closing : public CQueryAndLookupOwner {
    public:
        void OnServerReport(ServerReport) override
        {
            ++calls;
            delete socket;
            socket = nullptr;
        }
        void OnHostResolved(const QByteArray&, const QByteArray&) override {}
        bool KnowsHostName(const QByteArray&) const override { return false; }
        CQuerySocket* socket = nullptr;
        int calls = 0;
    } closing;
    closing.socket = new CQuerySocket;
    closing.socket->m_pOwner = &closing;
    ASSERT_TRUE(closing.socket->Create());
    const quint16 to = localPort(closing.socket->m_hSocket);
    peer.sendTo(FF + "infoResponse", to);
    peer.sendTo(FF + "infoResponse", to);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.calls == 1; }, 5000));
    // Both datagrams were waiting; the closed socket reads no more, and its
    // notifier goes only once its own signal has returned.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(closing.calls, 1);
}

} // namespace
