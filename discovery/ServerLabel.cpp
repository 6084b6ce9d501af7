/*
 * Writes a server's address and port as one label and reads such a label back, filling the outputs
 * only when the whole label is valid.
 */
#include "ServerLabel.h"

#include <algorithm>

QByteArray ServerLabel(const QByteArray& address, UINT port)
{
    if (port == QUERY_PORT)
        return address;
    return address + ':' + QByteArray::number(port);
}

bool ReadServerLabel(const QByteArray& label, QByteArray* address, UINT* port)
{
    const qsizetype colon = label.lastIndexOf(':');
    const QByteArray host = colon < 0 ? label : label.left(colon);
    if (host.isEmpty())
        return false;
    UINT number = QUERY_PORT;
    if (colon >= 0) {
        const QByteArray digits = label.mid(colon + 1);
        if (digits.isEmpty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // Five digits give at most 99999, which fits; the range test then turns away 0 and 70000,
        // while "00080" passes as 80.
        number = digits.toUInt();
        if (number < 1 || number > 65535)
            return false;
    }
    *address = host;
    *port = number;
    return true;
}
