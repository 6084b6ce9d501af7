#include "framework/core/LocalNetworks.h"

#include "framework/core/Clock.h"

#include <QList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <optional>

namespace fw {

namespace {

constexpr qint64 NETWORKS_FRESH_MS = 1000;

in_addr_t ipv4Of(const sockaddr* address)
{
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

// The broadcast address set on an IPv4 address, or 0 where none is. On a
// point-to-point link the field holds the peer, a host. An address added
// without `broadcast +` (`ip addr add 10.77.0.2/24 dev eth0`, as
// hand-written set-ups and some DHCP clients leave it) has none set, and
// getifaddrs then gives the address itself (glibc copies the netlink
// IFA_ADDRESS into the field).
in_addr_t setBroadcast(const ifaddrs& entry)
{
    if (!(entry.ifa_flags & IFF_BROADCAST) || (entry.ifa_flags & IFF_POINTOPOINT) ||
        !entry.ifa_broadaddr || entry.ifa_broadaddr->sa_family != AF_INET)
        return 0;
    const in_addr_t set = ipv4Of(entry.ifa_broadaddr);
    return set != ipv4Of(entry.ifa_addr) ? set : 0;
}

// The broadcast address of this address's network, or 0 when it has none:
// the one set on the address where that is on the address's own network,
// or else the subnet's, address | ~netmask; the kernel routes the subnet's
// broadcast as a broadcast all the same. A /31 (RFC 3021: both addresses are
// hosts) and a /32 (no one else on it) have no broadcast address; the
// kernel routes none for them either.
in_addr_t directedBroadcast(const ifaddrs& entry)
{
    if (!entry.ifa_netmask || entry.ifa_netmask->sa_family != AF_INET)
        return 0;
    const in_addr_t address = ipv4Of(entry.ifa_addr);
    const in_addr_t mask = ipv4Of(entry.ifa_netmask);
    if ((ntohl(mask) & 3u) != 0)  // /31 or /32
        return 0;
    const in_addr_t set = setBroadcast(entry);
    if (set != 0 && (set & mask) == (address & mask))
        return set;
    return address | ~mask;
}

void addBroadcastNetwork(const ifaddrs& entry, std::vector<BroadcastNetwork>& networks)
{
    if (!entry.ifa_name || !(entry.ifa_flags & IFF_UP) || !(entry.ifa_flags & IFF_BROADCAST) ||
        (entry.ifa_flags & IFF_POINTOPOINT))
        return;
    const in_addr_t broadcast = directedBroadcast(entry);
    if (broadcast == 0)
        return;
    // The interface of an address with a label ("eth0:1") is the one before
    // the colon.
    const QByteArray name = QByteArray(entry.ifa_name).split(':').constFirst();
    const unsigned index = if_nametoindex(name.constData());
    if (index == 0)
        return;  // gone since the list was read
    const BroadcastNetwork network{index, ipv4Of(entry.ifa_addr), ipv4Of(entry.ifa_netmask),
                                   broadcast};
    const bool known = std::any_of(networks.begin(), networks.end(), [&](const BroadcastNetwork& n) {
        return n.interfaceIndex == network.interfaceIndex && n.netmask == network.netmask &&
               (n.address & n.netmask) == (network.address & network.netmask);
    });
    if (!known)
        networks.push_back(network);
}

void addGroupInterface(const ifaddrs& entry, std::vector<unsigned>& indexes)
{
    if (!entry.ifa_name || !(entry.ifa_flags & IFF_UP) || !(entry.ifa_flags & IFF_MULTICAST) ||
        (entry.ifa_flags & IFF_LOOPBACK))
        return;
    const unsigned index = if_nametoindex(entry.ifa_name);
    if (index != 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end())
        indexes.push_back(index);
}

} // namespace

MachineNetworks ReadMachineNetworks()
{
    MachineNetworks networks;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr)
            continue;
        if (i->ifa_addr->sa_family == AF_INET6) {
            addGroupInterface(*i, networks.groupInterfaces);
            continue;
        }
        if (i->ifa_addr->sa_family != AF_INET)
            continue;
        if (i->ifa_netmask && i->ifa_netmask->sa_family == AF_INET)
            networks.addresses.push_back({ipv4Of(i->ifa_addr), ipv4Of(i->ifa_netmask), setBroadcast(*i)});
        addBroadcastNetwork(*i, networks.broadcastNetworks);
    }
    freeifaddrs(list);
    return networks;
}

bool IsNoHostAddress(in_addr_t address, const std::vector<LocalNetwork>& networks)
{
    const quint32 host = ntohl(address);
    if (host == INADDR_BROADCAST || (host & 0xf0000000u) == 0xe0000000u)
        return true;
    for (const LocalNetwork& network : networks) {
        if (network.broadcast != 0 && address == network.broadcast)
            return true;
        const in_addr_t mask = network.netmask;
        if ((ntohl(mask) & 3u) != 0)  // /31 or /32
            continue;
        const in_addr_t base = network.address & mask;
        if (address == base || address == (base | ~mask))
            return true;
    }
    return false;
}

bool IsNoHostAddress(const QByteArray& address)
{
    in_addr_t ip = 0;
    if (inet_pton(AF_INET, address.constData(), &ip) != 1)
        return false;
    static std::vector<LocalNetwork> networks;
    static std::optional<qint64> readAt;
    const qint64 at = clock().nowMs();
    if (!readAt || at - *readAt >= NETWORKS_FRESH_MS || at < *readAt) {
        networks = ReadMachineNetworks().addresses;
        readAt = at;
    }
    return IsNoHostAddress(ip, networks);
}

} // namespace fw
