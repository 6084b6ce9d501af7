#include "HostLookup.h"

#include "framework/core/Desktop.h"

#include <QHash>

#include <arpa/inet.h>

namespace {

struct PendingLookup {
    CQuerySocketOwner* owner;
    QByteArray address;  // identifies the row: the resolver gives no address list
};

// The lookups under way, for the whole program; only the UI thread uses
// these tables.
QHash<quint32, PendingLookup> PendingLookupMap;
// The same by IPv4 address (network order), for the one-at-a-time rule.
QHash<in_addr_t, quint32> LookupOfAddress;
// When the last lookup of an address failed. Kept compact (a flood of
// unnamed sources leaves one entry each for a minute) and pruned of what is
// older than a minute at most once a minute.
QHash<in_addr_t, qint64> FailedAt;
qint64 LastPrune = 0;

// The desktop's clock, so that tests can move it on.
qint64 now()
{
    return fw::clock().nowMs();
}

bool ipv4(const QByteArray& address, in_addr_t* ip)
{
    return inet_pton(AF_INET, address.constData(), ip) == 1;
}

template <typename Table, typename Iterator>
void erase(Table& table, Iterator entry)
{
    table.erase(entry);
    if (table.isEmpty())
        table = {};  // holds no storage while empty
}

void forget(QHash<quint32, PendingLookup>::iterator entry)
{
    in_addr_t ip = 0;
    if (ipv4(entry->address, &ip)) {
        const auto byAddress = LookupOfAddress.find(ip);
        if (byAddress != LookupOfAddress.end() && *byAddress == entry.key())
            erase(LookupOfAddress, byAddress);
    }
    erase(PendingLookupMap, entry);
}

void noteFailure(const QByteArray& address)
{
    in_addr_t ip = 0;
    if (!ipv4(address, &ip))
        return;
    const qint64 at = now();
    if (at - LastPrune >= HOST_LOOKUP_RETRY_MS) {
        LastPrune = at;
        FailedAt.removeIf([at](const auto& entry) { return at - entry.value() >= HOST_LOOKUP_RETRY_MS; });
    }
    FailedAt.insert(ip, at);
}

void noteSuccess(const QByteArray& address)
{
    in_addr_t ip = 0;
    if (!ipv4(address, &ip))
        return;
    const auto failed = FailedAt.find(ip);
    if (failed != FailedAt.end())
        erase(FailedAt, failed);
}

// Whether the rule lets a lookup of the address start now.
bool mayLookUp(CQuerySocketOwner* window, const QByteArray& address, in_addr_t ip)
{
    if (LookupOfAddress.contains(ip))
        return false;
    const auto failed = FailedAt.find(ip);
    if (failed != FailedAt.end()) {
        if (now() - *failed < HOST_LOOKUP_RETRY_MS)
            return false;
        erase(FailedAt, failed);
    }
    // A name found earlier is kept where the window shows it; a row that
    // went and came back, or one that says "n/a", has none and gets one.
    return !window->KnowsHostName(address);
}

} // namespace

void StartHostLookup(CQuerySocketOwner* window, const QByteArray& address)
{
    in_addr_t ip = 0;
    const bool isAddress = ipv4(address, &ip);
    if (isAddress && !mayLookUp(window, address, ip))
        return;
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
    if (isAddress)
        LookupOfAddress.insert(ip, handle);
}

void HandleHostResolved(quint32 handle, bool found, const QByteArray& hostName,
                        const std::function<void(const QByteArray& address,
                                                 const QByteArray& hostName)>& writeHostName)
{
    const auto entry = PendingLookupMap.find(handle);
    if (entry == PendingLookupMap.end())
        return;
    const QByteArray address = entry->address;
    forget(entry);
    if (!found) {
        noteFailure(address);
        return;
    }
    noteSuccess(address);
    if (writeHostName)
        writeHostName(address, hostName);
}

void CancelHostLookups()
{
    for (auto entry = PendingLookupMap.cbegin(); entry != PendingLookupMap.cend(); ++entry)
        fw::desktop().cancelReverseLookup(entry.key());
    PendingLookupMap = {};
    LookupOfAddress = {};
    FailedAt = {};
}

int PendingHostLookupCount()
{
    return int(PendingLookupMap.size());
}

bool PendingHostLookupStorageReleased()
{
    return PendingLookupMap.capacity() == 0 && LookupOfAddress.capacity() == 0;
}
