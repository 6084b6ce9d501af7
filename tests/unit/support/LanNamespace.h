#pragma once
// A network of the test's own for a test whose broadcast must go out to a LAN
// whatever network the test process was started in (one with loopback alone
// has no route for a broadcast). The calling thread enters a new network
// namespace holding loopback and one LAN interface, lan0, with the address
// 10.98.0.1/24 and its broadcast address: one end of a veth pair whose other
// end is up too, so that a broadcast goes out and reaches no one. Sockets
// made while it stands belong to that namespace and keep it while they are
// open; the destructor takes the thread back to the namespace it came from.
// Needs the right to make namespaces (root, or a user namespace of its own).

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

class LanNamespace {
public:
    LanNamespace()
    {
        m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_previous < 0) {
            m_error = std::string("the thread's network namespace: ") + std::strerror(errno);
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            m_error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return;
        }
        m_entered = true;
        // The shell is a child of this thread, so it starts in the new
        // namespace.
        if (std::system("set -e; exec >/dev/null; ip link set lo up;"
                        " ip link add lan0 type veth peer name lan1; ip link set lan1 up;"
                        " ip addr add 10.98.0.1/24 broadcast + dev lan0; ip link set lan0 up") != 0)
            m_error = "ip could not set up the LAN interface";
    }
    ~LanNamespace()
    {
        if (m_entered)
            ::setns(m_previous, CLONE_NEWNET);
        if (m_previous >= 0)
            ::close(m_previous);
    }
    LanNamespace(const LanNamespace&) = delete;
    LanNamespace& operator=(const LanNamespace&) = delete;

    bool ready() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

private:
    int m_previous = -1;
    bool m_entered = false;
    std::string m_error;
};
