#pragma once
// The networks this machine is on, read in one walk of its interfaces for
// everyone who asks: the IPv4 networks a broadcast goes out to, the
// interfaces an IPv6 group query leaves by, and the IPv4 addresses that no
// host can have. Those are each network's own address (all host bits 0) and
// its broadcast address (all host bits 1, or the one set on the interface),
// and beside them every multicast group (224.0.0.0/4) and the limited
// broadcast 255.255.255.255. A datagram "from" one of them was forged, and a
// datagram sent to one reaches a whole network or group, not one host.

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

// One network a broadcast reaches: an interface and this machine's address
// on it, whose subnet has a broadcast address; all in network order.
struct BroadcastNetwork {
    unsigned interfaceIndex = 0;
    in_addr_t address = 0;
    in_addr_t netmask = 0;
    in_addr_t broadcast = 0;  // the network's own broadcast address
};

// What one reading of this machine's interfaces gives.
struct MachineNetworks {
    // Every IPv4 address of an interface, whether it is up or not.
    std::vector<LocalNetwork> addresses;
    // The IPv4 networks of interfaces that are up and can broadcast, each
    // subnet of an interface once (a second address on it adds none: the
    // first, the kernel's primary, speaks for it). A point-to-point link
    // (tun, ppp, WireGuard) is left out: it has one peer and no broadcast.
    // A /31 (both addresses are hosts) and a /32 have no broadcast address
    // and are left out too.
    std::vector<BroadcastNetwork> broadcastNetworks;
    // The interfaces that are up, can multicast, are not loopback and have
    // an IPv6 address (a link-local one is enough), each once.
    std::vector<unsigned> groupInterfaces;
};

// The networks as they are now (a netlink dump each time); none where the
// system gives no list.
MachineNetworks ReadMachineNetworks();

// Whether the address is one of those above for these networks. A /31 (both
// of its addresses are hosts) and a /32 have neither a network nor a
// broadcast address.
bool IsNoHostAddress(in_addr_t address, const std::vector<LocalNetwork>& networks);

// The same for a dotted-decimal address and the networks this machine is on
// now, read again when they were read more than a second before on the
// desktop's clock (a datagram costs no netlink dump). Text that is no IPv4
// address is no such address.
bool IsNoHostAddress(const QByteArray& address);

} // namespace fw
