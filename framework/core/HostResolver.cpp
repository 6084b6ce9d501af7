#include "framework/core/HostResolver.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

namespace fw {
namespace {

struct Lookup {
    LookupCallback done;
    std::shared_ptr<std::atomic_bool> cancelled;
};

// The name of an IPv4 address, or false. NI_NAMEREQD: an address without a
// name is a failure, not its own text; EAI_AGAIN (the resolver gave up) too.
bool reverseLookup(in_addr address, QByteArray* name)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr = address;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&at), sizeof at, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0)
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

quint32 HostResolver::start(const QByteArray& address, LookupCallback done)
{
    State& s = state();
    in_addr ip{};
    if (inet_pton(AF_INET, address.constData(), &ip) != 1 || s.inPool >= MAX_LOOKUPS)
        return 0;
    if (!s.home)
        s.home = new QObject;
    const quint32 handle = s.freeHandle();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    s.underWay.insert(handle, Lookup{std::move(done), cancelled});
    ++s.inPool;
    QObject* home = s.home;
    s.pool->start([handle, ip, cancelled, home] {
        QByteArray name;
        const bool found = !*cancelled && reverseLookup(ip, &name);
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
