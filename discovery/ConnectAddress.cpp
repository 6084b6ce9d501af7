/*
 * Writes an address and port as the text that names a server, and reads such a text back. Both
 * directions leave the port out for QUERY_PORT and put an IPv6 address in brackets, so what the
 * first writes the second reads as the same pair.
 */
#include "ConnectAddress.h"

#include <algorithm>

QByteArray ConnectAddress(const QByteArray& address, UINT port)
{
    if (IsIpv6Address(address)) {
        const QByteArray bracketed = '[' + address + ']';
        return port == QUERY_PORT ? bracketed : bracketed + ':' + QByteArray::number(port);
    }
    if (port == QUERY_PORT)
        return address;
    return address + ':' + QByteArray::number(port);
}

// Both outputs are written after the last check, so a refused text leaves the caller's values as
// they were.
bool ReadConnectAddress(const QByteArray& connectAddress, QByteArray* address, UINT* port)
{
    QByteArray host;
    QByteArray rest;  // after the address: empty, or ":port"
    if (connectAddress.startsWith('[')) {
        const qsizetype close = connectAddress.indexOf(']');
        if (close < 0)
            return false;
        host = connectAddress.mid(1, close - 1);
        rest = connectAddress.mid(close + 1);
        if (!IsIpv6Address(host) || (!rest.isEmpty() && !rest.startsWith(':')))
            return false;
    } else {
        // An IPv6 address without brackets fails further down: "fd00::5" is cut into "fd00" and
        // "::5", and ":5" is no number.
        const qsizetype colon = connectAddress.indexOf(':');
        host = colon < 0 ? connectAddress : connectAddress.left(colon);
        rest = colon < 0 ? QByteArray() : connectAddress.mid(colon);
    }
    if (host.isEmpty())
        return false;
    UINT number = QUERY_PORT;
    if (!rest.isEmpty()) {
        const QByteArray digits = rest.mid(1);
        // Five digits at most keep toUInt from overflowing; "99999" gets past this and fails the
        // range check.
        if (digits.isEmpty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        number = digits.toUInt();
        if (number < 1 || number > 65535)
            return false;
    }
    *address = host;
    *port = number;
    return true;
}
