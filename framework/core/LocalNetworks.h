#pragma once
// The IPv4 networks this machine is on, and the addresses on them that no
// host can have: each network's own address (all host bits 0) and its
// broadcast address (all host bits 1, or the one set on the interface), and
// beside them every multicast group (224.0.0.0/4) and the limited broadcast
// 255.255.255.255. A datagram "from" one of them was forged, and a datagram
// sent to one reaches a whole network or group, not one host.

#include <QByteArray>

#include <netinet/in.h>

#include <vector>

namespace fw {

// One IPv4 address of an interface; all in network order.
struct LocalNetwork {
    in_addr_t address = 0;
    in_addr_t netmask = 0;
    in_addr_t broadcast = 0;  // set on the interface; 0 when none is
};

// Whether the address is one of those above for these networks. A /31 (both
// of its addresses are hosts) and a /32 have neither a network nor a
// broadcast address.
bool IsNoHostAddress(in_addr_t address, const std::vector<LocalNetwork>& networks);

// The same for a dotted-decimal address and the networks this machine is on
// now, read again when they were read more than a second before on the
// desktop's clock (a datagram costs no netlink dump). Text that is no IPv4
// address is no such address.
bool IsNoHostAddress(const QByteArray& address);

// The IPv4 addresses of this machine's interfaces, whether they are up or
// not.
std::vector<LocalNetwork> ReadLocalNetworks();

} // namespace fw
