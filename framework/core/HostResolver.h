#pragma once
// Reverse lookups off the UI thread, in a small bounded pool. Results come
// back to the UI thread as queued calls; a cancelled handle delivers nothing.

#include "framework/Desktop.h"

namespace fw {

class HostResolver {
public:
    static HostResolver& instance();

    // A non-zero handle unique among lookups under way, or 0 when the lookup
    // could not be started.
    quint32 start(const QByteArray& address, LookupCallback done);
    void cancel(quint32 handle);
};

} // namespace fw
