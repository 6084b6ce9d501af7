#include "framework/core/LocalNetworks.h"

#include "framework/core/Clock.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <optional>

namespace fw {

namespace {

constexpr qint64 NETWORKS_FRESH_MS = 1000;

in_addr_t ipv4Of(const sockaddr* address)
{
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

} // namespace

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

std::vector<LocalNetwork> ReadLocalNetworks()
{
    std::vector<LocalNetwork> networks;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask ||
            i->ifa_netmask->sa_family != AF_INET)
            continue;
        LocalNetwork network;
        network.address = ipv4Of(i->ifa_addr);
        network.netmask = ipv4Of(i->ifa_netmask);
        // On a point-to-point link the field holds the peer, a host. Where
        // no broadcast address is set, glibc gives the address itself.
        if ((i->ifa_flags & IFF_BROADCAST) && !(i->ifa_flags & IFF_POINTOPOINT) &&
            i->ifa_broadaddr && i->ifa_broadaddr->sa_family == AF_INET) {
            const in_addr_t set = ipv4Of(i->ifa_broadaddr);
            if (set != network.address)
                network.broadcast = set;
        }
        networks.push_back(network);
    }
    freeifaddrs(list);
    return networks;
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
        networks = ReadLocalNetworks();
        readAt = at;
    }
    return IsNoHostAddress(ip, networks);
}

} // namespace fw
