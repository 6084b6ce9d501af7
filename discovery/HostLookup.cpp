#include "HostLookup.h"

#include "framework/Desktop.h"

#include <QHash>

namespace {

struct PendingLookup {
    CQuerySocketOwner* owner;
    QByteArray address;  // identifies the row: the resolver gives no address list
};

// The lookups under way, for the whole program; only the UI thread uses it.
QHash<quint32, PendingLookup> PendingLookupMap;

void forget(QHash<quint32, PendingLookup>::iterator entry)
{
    PendingLookupMap.erase(entry);
    if (PendingLookupMap.isEmpty())
        PendingLookupMap = {};  // holds no storage while nothing is pending
}

} // namespace

void StartHostLookup(CQuerySocketOwner* window, const QByteArray& address)
{
    const quint32 handle = fw::desktop().startReverseLookup(
        address, [](quint32 done, bool found, const QByteArray& hostName) {
            // Only a lookup still in the table reaches its window: after
            // CancelHostLookups nothing is delivered.
            const auto entry = PendingLookupMap.constFind(done);
            if (entry != PendingLookupMap.cend())
                entry->owner->OnHostResolved(done, found, hostName);
        });
    if (handle == 0)
        return;
    PendingLookupMap.insert(handle, PendingLookup{window, address});
}

LRESULT HandleHostResolved(quint32 handle, bool found, const QByteArray& hostName,
                           const std::function<void(const QByteArray& address,
                                                    const QByteArray& hostName)>& writeHostName)
{
    const auto entry = PendingLookupMap.find(handle);
    if (entry == PendingLookupMap.end())
        return 0;
    const QByteArray address = entry->address;
    forget(entry);
    if (found && writeHostName)
        writeHostName(address, hostName);
    return 0;
}

void CancelHostLookups()
{
    for (auto entry = PendingLookupMap.cbegin(); entry != PendingLookupMap.cend(); ++entry)
        fw::desktop().cancelReverseLookup(entry.key());
    PendingLookupMap = {};
}

int PendingHostLookupCount()
{
    return int(PendingLookupMap.size());
}

bool PendingHostLookupStorageReleased()
{
    return PendingLookupMap.capacity() == 0;
}
