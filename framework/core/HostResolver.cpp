#include "framework/core/HostResolver.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace fw {
namespace {

struct Lookup {
    LookupCallback done;
    std::shared_ptr<std::atomic_bool> cancelled;
};

// The address of the text (IPv4, or IPv6 with its "%interface" where it
// has one), or false.
bool readAddress(const QByteArray& address, sockaddr_storage* at, socklen_t* length)
{
    // Only the strict forms: getaddrinfo would also take "10.1" and the like.
    in6_addr bytes{};
    const qsizetype percent = address.indexOf('%');
    if (inet_pton(AF_INET, address.constData(), &bytes) != 1 &&
        inet_pton(AF_INET6, (percent < 0 ? address : address.left(percent)).constData(), &bytes) != 1)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    const bool fits = found->ai_addrlen <= sizeof *at;
    if (fits) {
        std::memcpy(at, found->ai_addr, found->ai_addrlen);
        *length = found->ai_addrlen;
    }
    freeaddrinfo(found);
    return fits;
}

// The name of an address, or false. NI_NAMEREQD: an address without a name
// is a failure, not its own text; EAI_AGAIN (the resolver gave up) too.
bool reverseLookup(const sockaddr_storage& at, socklen_t length, QByteArray* name)
{
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&at), length, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0)
        return false;
    *name = host;
    return true;
}

struct State {
    // Neither is ever destroyed: at exit a thread may still sit in a lookup
    // that the system resolver holds for seconds, and the process must not
    // wait for it.
    QThreadPool* pool = new QThreadPool;
    QObject* home = nullptr;  // lives on the UI thread; completions are queued to it
    QHash<quint32, Lookup> underWay;
    std::atomic_int inPool{0};
    quint32 lastHandle = 0;

    State() { pool->setMaxThreadCount(HostResolver::THREADS); }

    quint32 freeHandle()
    {
        do
            ++lastHandle;
        while (lastHandle == 0 || underWay.contains(lastHandle));
        return lastHandle;
    }
};

State& state()
{
    static State* s = new State;
    return *s;
}

} // namespace

HostResolver& HostResolver::instance()
{
    static HostResolver resolver;
    return resolver;
}

bool ReadAddressKey(const QByteArray& address, quint64* key)
{
    in_addr ip4{};
    if (inet_pton(AF_INET, address.constData(), &ip4) == 1) {
        *key = ntohl(ip4.s_addr);
        return true;
    }
    const qsizetype percent = address.indexOf('%');
    const QByteArray bare = percent < 0 ? address : address.left(percent);
    struct {
        in6_addr address;
        quint32 scope;
    } ip6{};
    if (inet_pton(AF_INET6, bare.constData(), &ip6.address) != 1)
        return false;
    if (percent >= 0)
        ip6.scope = if_nametoindex(address.mid(percent + 1).constData());
    *key = quint64(qHashBits(&ip6, sizeof ip6, QHashSeed::globalSeed())) | (quint64(1) << 63);
    return true;
}

quint32 HostResolver::start(const QByteArray& address, LookupCallback done)
{
    State& s = state();
    sockaddr_storage ip{};
    socklen_t ipLength = 0;
    if (!readAddress(address, &ip, &ipLength) || s.inPool >= MAX_LOOKUPS)
        return 0;
    if (!s.home)
        s.home = new QObject;
    const quint32 handle = s.freeHandle();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    s.underWay.insert(handle, Lookup{std::move(done), cancelled});
    ++s.inPool;
    QObject* home = s.home;
    s.pool->start([handle, ip, ipLength, cancelled, home] {
        QByteArray name;
        const bool found = !*cancelled && reverseLookup(ip, ipLength, &name);
        if (!*cancelled) {
            QMetaObject::invokeMethod(
                home,
                [handle, found, name, cancelled] {
                    State& s = state();
                    const auto lookup = s.underWay.find(handle);
                    // A cancelled handle may have been given to a newer
                    // lookup meanwhile: only this lookup's own entry counts.
                    if (lookup == s.underWay.end() || lookup->cancelled != cancelled ||
                        *cancelled)
                        return;
                    const LookupCallback done = std::move(lookup->done);
                    s.underWay.erase(lookup);
                    if (done)
                        done(handle, found, name);
                },
                Qt::QueuedConnection);
        }
        --state().inPool;
    });
    return handle;
}

void HostResolver::cancel(quint32 handle)
{
    State& s = state();
    const auto lookup = s.underWay.find(handle);
    if (lookup == s.underWay.end())
        return;
    *lookup->cancelled = true;
    s.underWay.erase(lookup);
}

bool HostResolver::waitForIdle(int msecs)
{
    return state().pool->waitForDone(msecs);
}

} // namespace fw
