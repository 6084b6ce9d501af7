#pragma once
// Where the game's servers listen, and the connect address: the text that
// names one server in the list and in the game's "connect", its address
// alone when it answers from QUERY_PORT, "address:port" otherwise. (Not the
// host label of a report, which is what the host-name column shows before a
// lookup.) Pure functions.

#include "framework/core/WinTypes.h"

#include <QByteArray>

// The game's own port. A second server started on the same machine takes the
// next free one, and the game's own browser looks at the first
// QUERY_PORT_COUNT of them: the query goes to each.
constexpr UINT QUERY_PORT = 27960;
constexpr UINT QUERY_PORT_COUNT = 4;

// The connect address of the server at the address (dotted decimal) and
// port: the address itself for QUERY_PORT (sharing its bytes), else
// "address:port". Any other port gets one of its own, also one the query
// was not sent to: the server answered from there, and that is where it is
// joined. An IPv6 address (IsIpv6Address; a link-local one with its
// "%interface") stands in brackets, as the game reads it: "[fd00::5]",
// "[fd00::5]:27961".
QByteArray ConnectAddress(const QByteArray& address, UINT port);

// The server a connect address names: "address", which is QUERY_PORT, or
// "address:port", the address of either in brackets for IPv6. False for a
// text of another form (an empty one, a port that is no number from 1 to
// 65535, an IPv6 address without its brackets).
bool ReadConnectAddress(const QByteArray& connectAddress, QByteArray* address, UINT* port);

// Whether the address is an IPv6 one: its text has two colons at least
// ("::1" the shortest), where "address:port" has one.
inline bool IsIpv6Address(const QByteArray& address)
{
    return address.count(':') >= 2;
}
