#pragma once
// Reverse lookups off the UI thread, in a small bounded pool. Results come
// back to the UI thread as queued calls; a cancelled handle delivers nothing.

#include "framework/core/Desktop.h"

namespace fw {

// An address as tables of addresses know it, as small as the IPv4 address
// itself (they may hold thousands for a minute): an IPv4 address is its 32
// bits; an IPv6 one, with the interface its "%name" names, a 63-bit digest
// (the process's random seed: no sender can choose two addresses of one
// key) with the top bit set, so that it is no IPv4 key. False for text that
// is no address.
bool ReadAddressKey(const QByteArray& address, quint64* key);

class HostResolver {
public:
    static HostResolver& instance();

    // At most this many lookups wait or run at once; past it start returns 0,
    // so a flood of datagrams cannot pile up lookups without end.
    static constexpr int MAX_LOOKUPS = 256;
    static constexpr int THREADS = 4;

    // A non-zero handle unique among lookups under way, or 0 when the lookup
    // could not be started. done runs on the thread that called start, which
    // must run an event loop (the UI thread).
    quint32 start(const QByteArray& address, LookupCallback done);
    void cancel(quint32 handle);

    // For tests and tools: waits until no lookup waits or runs in the pool,
    // at most msecs. Completions still have to pass the event loop.
    bool waitForIdle(int msecs);
};

} // namespace fw
