// The IPv4 and IPv6 sockets closed and made again on the same object while
// datagrams they had taken from the kernel still waited for their handling
// from the event loop: the new socket's answers are all handled, by the
// handler it was made with, and nothing of the old socket reaches it.

#include "support/LanNamespace.h"
#include "support/TestSupport.h"

#include "framework/core/AsyncSocket.h"
#include "framework/core/AsyncSocket6.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whether the kernel holds a datagram for this socket, asked of the kernel.
bool kernelHoldsOne(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0;
}

quint16 localPort(int fd)
{
    sockaddr_storage at{};
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    return at.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(at).sin6_port)
                                    : ntohs(reinterpret_cast<sockaddr_in&>(at).sin_port);
}

// One socket of either family, made with the handler of its datagrams.
class Socket {
public:
    virtual ~Socket() = default;
    virtual bool create(std::function<void()> onReceive) = 0;
    virtual void close() = 0;
    // One datagram, its length, or below 1 when none could be read.
    virtual int receive(char* buffer, int length) = 0;
    virtual bool waiting() const = 0;
    virtual int fd() const = 0;
};

class Ipv4Socket : public Socket, private CAsyncSocket {
public:
    bool create(std::function<void()> onReceive) override
    {
        m_onReceive = std::make_shared<std::function<void()>>(std::move(onReceive));
        return Create(0, SOCK_DGRAM, FD_READ) != 0;
    }
    void close() override { Close(); }
    int receive(char* buffer, int length) override
    {
        QByteArray sender;
        UINT port = 0;
        return ReceiveFrom(buffer, length, sender, port);
    }
    bool waiting() const override { return DatagramWaiting(); }
    int fd() const override { return m_hSocket; }

private:
    // The IPv4 socket has one handler, whichever socket it was made for;
    // the one running lives on though the socket is made anew in it.
    void OnReceive(int) override
    {
        const std::shared_ptr<std::function<void()>> running = m_onReceive;
        (*running)();
    }
    std::shared_ptr<std::function<void()>> m_onReceive;
};

class Ipv6Socket : public Socket {
public:
    bool create(std::function<void()> onReceive) override { return m_socket.Create(std::move(onReceive)); }
    void close() override { m_socket.Close(); }
    int receive(char* buffer, int length) override
    {
        QByteArray sender;
        UINT port = 0;
        return m_socket.ReceiveFrom(buffer, length, sender, port);
    }
    bool waiting() const override { return m_socket.DatagramWaiting(); }
    int fd() const override { return m_socket.m_hSocket; }

private:
    CAsyncSocket6 m_socket;
};

// A server on the loopback address of the family.
struct Server {
    explicit Server(int family) : family(family)
    {
        fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            error = std::strerror(errno);
    }
    ~Server() { ::close(fd); }
    void send(const QByteArray& datagram, quint16 port)
    {
        sockaddr_storage to{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto& at = reinterpret_cast<sockaddr_in6&>(to);
            at.sin6_family = AF_INET6;
            at.sin6_port = htons(port);
            at.sin6_addr = in6addr_loopback;
            length = sizeof at;
        } else {
            auto& at = reinterpret_cast<sockaddr_in&>(to);
            at.sin_family = AF_INET;
            at.sin_port = htons(port);
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof at;
        }
        ASSERT_EQ(::sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                           reinterpret_cast<const sockaddr*>(&to), length),
                  datagram.size())
            << std::strerror(errno);
    }
    int family;
    int fd = -1;
    std::string error;
};

QByteArray answer(const char* socket, int number)
{
    return QByteArray("\xFF\xFF\xFF\xFFinfoResponse\n\\") + socket + "\\" + QByteArray::number(number);
}

std::unique_ptr<Socket> makeIpv4()
{
    return std::make_unique<Ipv4Socket>();
}

std::unique_ptr<Socket> makeIpv6()
{
    return std::make_unique<Ipv6Socket>();
}

struct Family {
    const char* name;
    int family;
    std::unique_ptr<Socket> (*make)();
};

const Family FAMILIES[] = {{"Ipv4", AF_INET, makeIpv4}, {"Ipv6", AF_INET6, makeIpv6}};

// When the socket is made again and its server answers, after it was closed
// while the batch of the old socket waited in the event loop.
enum class Timing {
    AtOnce,         // made again and answered before the event loop runs on
    AnsweredLater,  // made again at once, answered once the event loop ran
    MadeLater,      // made again and answered once the event loop ran
};

struct Case {
    Family family;
    Timing timing;
};

// The handler of one socket's answers: each read and kept in into, the
// calls that found nothing to read counted in *idleCalls. A server is
// listed in about a millisecond, so 50 answers take several batches.
std::function<void()> listingHandler(Socket& socket, std::vector<QByteArray>& into, int* idleCalls)
{
    return [&socket, &into, idleCalls] {
        char buffer[1400];
        const int length = socket.receive(buffer, sizeof buffer);
        if (length <= 0) {
            ++*idleCalls;
            return;
        }
        into.push_back(QByteArray(buffer, length));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

constexpr int ANSWERS = 50;

void answerAll(Server& server, Socket& socket, const char* name)
{
    const quint16 port = localPort(socket.fd());
    for (int i = 0; i < ANSWERS && !testing::Test::HasFatalFailure(); ++i)
        server.send(answer(name, i), port);
}

class Reopen : public testing::TestWithParam<Case> {};

// The first notification's batch handles a few of the old socket's answers
// and queues one for those it took from the kernel; before that one runs,
// the socket is closed and made anew. None of the old socket's answers is
// handled after the close, the queued batch calls no handler for the new
// socket (the IPv6 socket's is the one the new socket was made with), and
// every answer to the new socket is handled once, in order.
TEST_P(Reopen, ClosedWhileABatchWaitsTheNewSocketsAnswersAreItsOwn)
{
    const Case& c = GetParam();
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    Server server(c.family.family);
    ASSERT_GE(server.fd, 0) << server.error;
    const std::unique_ptr<Socket> socket = c.family.make();
    std::vector<QByteArray> first, second;
    int idleCalls = 0;
    int firstAtClose = -1;
    bool takenAtClose = false, kernelHeldAtClose = true;
    QObject context;
    const auto makeAgain = [&] { ASSERT_TRUE(socket->create(listingHandler(*socket, second, &idleCalls))); };
    const auto reopen = [&] {
        takenAtClose = socket->waiting();
        kernelHeldAtClose = kernelHoldsOne(socket->fd());
        socket->close();
        firstAtClose = int(first.size());
        if (c.timing == Timing::MadeLater) {
            QMetaObject::invokeMethod(&context, [&] {
                makeAgain();
                answerAll(server, *socket, "second");
            }, Qt::QueuedConnection);
            return;
        }
        makeAgain();
        if (c.timing == Timing::AtOnce)
            answerAll(server, *socket, "second");
        else
            QMetaObject::invokeMethod(&context, [&] { answerAll(server, *socket, "second"); },
                                      Qt::QueuedConnection);
    };
    const std::function<void()> listFirst = listingHandler(*socket, first, &idleCalls);
    ASSERT_TRUE(socket->create([&] {
        // Queued ahead of the batch this notification queues for what it
        // leaves.
        if (first.empty())
            QMetaObject::invokeMethod(&context, reopen, Qt::QueuedConnection);
        listFirst();
    }));
    answerAll(server, *socket, "first");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.size() >= size_t(ANSWERS); }, 10000))
        << second.size() << " of the new socket's " << ANSWERS << " answers handled";
    ASSERT_GE(firstAtClose, 1) << "closed before any answer was handled";
    EXPECT_LT(firstAtClose, ANSWERS) << "all handled before the close: no batch waited";
    EXPECT_TRUE(takenAtClose) << "nothing waited to be handled when the socket was closed";
    EXPECT_FALSE(kernelHeldAtClose) << "the kernel still held answers when the socket was closed";
    EXPECT_EQ(int(first.size()), firstAtClose) << "the old socket's handler ran after it was closed";
    EXPECT_EQ(idleCalls, 0) << "a handler was called with nothing to read";
    for (size_t i = 0; i < second.size(); ++i)
        ASSERT_EQ(second[i], answer("second", int(i))) << "out of order, changed or of the old socket";
    EXPECT_FALSE(socket->waiting());
}

class ReopenFamily : public testing::TestWithParam<Family> {};

// The handler shows a message (a modal loop runs) before it reads its
// answer. While the message is up, the socket's next notification handles a
// few answers and queues a batch for those it took from the kernel; the
// socket is closed before that batch runs, made anew, and its server
// answers the new socket. Once the message is gone the handler reads its
// answer, from the new socket, and so every answer waiting in the kernel is
// taken: the rest are handled all the same, though the kernel, now empty,
// tells of nothing more.
TEST_P(ReopenFamily, MadeAgainDuringTheHandlersModalLoopNoAnswerIsLeftWaiting)
{
    const Family& family = GetParam();
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    Server server(family.family);
    ASSERT_GE(server.fd, 0) << server.error;
    const std::unique_ptr<Socket> socket = family.make();
    std::vector<QByteArray> first, second;
    int idleCalls = 0;
    size_t firstAtClose = 0;
    bool modalShown = false, reopened = false, madeAgain = false;
    QObject context;
    const std::function<void()> listFirst = listingHandler(*socket, first, &idleCalls);
    ASSERT_TRUE(socket->create([&] {
        if (!modalShown) {
            modalShown = true;
            QEventLoop modal;
            const QDeadlineTimer limit(5000);
            std::function<void()> step;
            step = [&] {
                // Until the notification during the message has handled
                // some answers and queued a batch for the rest.
                if (first.empty() && !limit.hasExpired()) {
                    QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
                    return;
                }
                if (first.empty()) {
                    modal.quit();
                    return;
                }
                reopened = true;
                socket->close();
                firstAtClose = first.size();
                QMetaObject::invokeMethod(&context, [&] {
                    madeAgain = socket->create(listingHandler(*socket, second, &idleCalls));
                    if (madeAgain)
                        answerAll(server, *socket, "second");
                    modal.quit();
                }, Qt::QueuedConnection);
            };
            QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
            modal.exec();
        }
        listFirst();
    }));
    answerAll(server, *socket, "first");
    ASSERT_FALSE(HasFatalFailure());
    const auto answersOfTheNewSocket = [&] {
        std::vector<QByteArray> all(first.begin() + qsizetype(std::min(firstAtClose, first.size())), first.end());
        all.insert(all.end(), second.begin(), second.end());
        return all;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return answersOfTheNewSocket().size() >= size_t(ANSWERS); }, 10000))
        << answersOfTheNewSocket().size() << " of the new socket's " << ANSWERS << " answers handled";
    ASSERT_TRUE(reopened) << "no notification came while the message was up";
    ASSERT_TRUE(madeAgain) << std::strerror(errno);
    EXPECT_LT(firstAtClose, size_t(ANSWERS)) << "all handled before the close: no batch waited";
    EXPECT_EQ(first.size(), firstAtClose + 1)
        << "the old socket's handler read more than its own answer after the close";
    EXPECT_EQ(idleCalls, 0) << "a handler was called with nothing to read";
    const std::vector<QByteArray> handled = answersOfTheNewSocket();
    for (size_t i = 0; i < handled.size(); ++i)
        ASSERT_EQ(handled[i], answer("second", int(i))) << "out of order, changed or of the old socket";
    EXPECT_FALSE(socket->waiting());
}

// Closed and made anew while a batch of the old socket waits in the event
// loop, and deleted before it runs: the batch, when it comes, touches
// nothing of the deleted socket (AddressSanitizer would tell) and calls no
// handler.
TEST_P(ReopenFamily, DeletedWhileTheOldSocketsBatchWaitsNothingRuns)
{
    const Family& family = GetParam();
    const LanNamespace lan;
    ASSERT_TRUE(lan.ready()) << lan.error();
    Server server(family.family);
    ASSERT_GE(server.fd, 0) << server.error;
    std::unique_ptr<Socket> socket = family.make();
    std::vector<QByteArray> first, second;
    int idleCalls = 0;
    size_t firstAtClose = 0;
    bool deleted = false, gone = false;
    QObject context;
    const std::function<void()> listFirst = listingHandler(*socket, first, &idleCalls);
    ASSERT_TRUE(socket->create([&] {
        if (first.empty())
            QMetaObject::invokeMethod(&context, [&] {
                socket->close();
                firstAtClose = first.size();
                if (socket->create(listingHandler(*socket, second, &idleCalls)))
                    answerAll(server, *socket, "second");
                socket.reset();
                deleted = true;
                // Queued behind the old socket's batch.
                QMetaObject::invokeMethod(&context, [&] { gone = true; }, Qt::QueuedConnection);
            }, Qt::QueuedConnection);
        listFirst();
    }));
    answerAll(server, *socket, "first");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone; }, 10000));
    ASSERT_TRUE(deleted);
    EXPECT_GE(firstAtClose, size_t(1));
    EXPECT_LT(firstAtClose, size_t(ANSWERS)) << "all handled before the close: no batch waited";
    EXPECT_EQ(first.size(), firstAtClose) << "the old socket's handler ran after it was closed";
    EXPECT_TRUE(second.empty()) << "the deleted socket's handler ran";
    EXPECT_EQ(idleCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, ReopenFamily, testing::ValuesIn(FAMILIES),
                         [](const testing::TestParamInfo<Family>& info) {
                             return std::string(info.param.name);
                         });

std::vector<Case> reopenCases()
{
    std::vector<Case> cases;
    for (const Family& family : FAMILIES)
        for (const Timing timing : {Timing::AtOnce, Timing::AnsweredLater, Timing::MadeLater})
            cases.push_back({family, timing});
    return cases;
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    static const char* const WHEN[] = {"MadeAgainAndAnsweredAtOnce", "MadeAgainAtOnceAnsweredLater",
                                       "MadeAgainLater"};
    return std::string(info.param.family.name) + WHEN[int(info.param.timing)];
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, Reopen, testing::ValuesIn(reopenCases()), caseName);

} // namespace
