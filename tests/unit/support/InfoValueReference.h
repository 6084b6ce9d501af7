#pragma once
// The lookup of a key in an answer's info text as plainly as it can be
// written, for checking the receive path's own against it (the property test
// of the protocol and the fuzz target): the info text ends at the first zero
// byte; the first "\key\" in it counts; the value runs to the next
// backslash, and without one it is empty.

#include <QByteArray>

inline QByteArray ReferenceInfoValue(const QByteArray& datagram, const QByteArray& key)
{
    const qsizetype zero = datagram.indexOf('\0');
    const QByteArray info = zero < 0 ? datagram : datagram.left(zero);
    const QByteArray pattern = "\\" + key + "\\";
    const qsizetype at = info.indexOf(pattern);
    if (at < 0)
        return {};
    const qsizetype begin = at + pattern.size();
    const qsizetype stop = info.indexOf('\\', begin);
    return stop < 0 ? QByteArray() : info.mid(begin, stop - begin);
}
