#pragma once
// Whether the calling thread is on a network of the tests' own, where a
// datagram beyond loopback reaches no one else's machine: a network namespace
// other than the machine's ($BRIGHTMERE_HOST_NETNS: scripts/test.sh sets it to
// the machine's before it makes the suite's namespace; so may a developer
// before `unshare -rn`), or one the test made itself (LanNamespace), other
// than the one the process started in. Without $BRIGHTMERE_HOST_NETNS the
// process's own network counts as the machine's.

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace testnet {

inline std::string NamespaceOf(const char* link)
{
    char name[64] = {};
    const ssize_t n = readlink(link, name, sizeof name - 1);
    return n > 0 ? std::string(name, size_t(n)) : std::string();
}

// The network the process started in: read once, at the first call (the
// test main makes it before any test runs).
inline const std::string& StartingNamespace()
{
    static const std::string start = NamespaceOf("/proc/self/ns/net");
    return start;
}

inline bool OnPrivateNetwork()
{
    const std::string own = NamespaceOf("/proc/thread-self/ns/net");
    if (own.empty())
        return false;
    if (own != StartingNamespace())
        return true;
    const char* host = std::getenv("BRIGHTMERE_HOST_NETNS");
    return host && *host && own != host;
}

} // namespace testnet
