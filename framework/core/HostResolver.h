#pragma once
// Reverse lookups off the UI thread, in a small bounded pool. Results come
// back to the UI thread as queued calls; a cancelled handle delivers nothing.

#include "framework/core/Desktop.h"

namespace fw {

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
