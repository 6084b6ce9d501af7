#include "HostLookup.h"

#include "framework/core/Desktop.h"
#include "framework/core/HostResolver.h"

#include <QHash>

namespace {

struct PendingLookup {
    CQueryAndLookupOwner* owner;
    QByteArray address;  // identifies the row: the resolver gives no address list
};

// An address as the tables know it (fw::ReadAddressKey).
using AddressKey = quint64;

// The lookups under way, for the whole program; only the UI thread uses
// these tables.
QHash<quint32, PendingLookup> PendingLookupMap;
// The same by address (its AddressKey), for the one-at-a-time rule.
QHash<AddressKey, quint32> LookupOfAddress;
// When the last lookup of an address ended, and the name it found where it
// found one: what holds the next lookup back for HOST_LOOKUP_RETRY_MS.
// Kept compact (a flood of unnamed sources leaves one small entry each for
// a minute) and pruned of what is older than a minute at most once a
// minute, or once a second while the tables are full.
QHash<AddressKey, qint64> EndedAt;
QHash<AddressKey, QByteArray> FoundName;
qint64 LastPrune = 0;

// The desktop's clock, so that tests can move it on.
qint64 now()
{
    return fw::clock().nowMs();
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
    AddressKey ip = 0;
    if (fw::ReadAddressKey(entry->address, &ip)) {
        const auto byAddress = LookupOfAddress.find(ip);
        if (byAddress != LookupOfAddress.end() && *byAddress == entry.key())
            erase(LookupOfAddress, byAddress);
    }
    erase(PendingLookupMap, entry);
}

bool expired(qint64 endedAt, qint64 at)
{
    return at - endedAt >= HOST_LOOKUP_RETRY_MS;
}

// Lets go of what lookups found a minute or more before at, when the last
// pruning is older than every.
void prune(qint64 at, qint64 every)
{
    if (at - LastPrune < every && at >= LastPrune)
        return;
    LastPrune = at;
    EndedAt.removeIf([at](const auto& entry) { return expired(entry.value(), at); });
    FoundName.removeIf([](const auto& entry) { return !EndedAt.contains(entry.key()); });
    if (EndedAt.isEmpty())
        EndedAt = {};
    if (FoundName.isEmpty())
        FoundName = {};
}

void forgetOutcome(const AddressKey& ip)
{
    const auto ended = EndedAt.find(ip);
    if (ended != EndedAt.end())
        erase(EndedAt, ended);
    const auto name = FoundName.find(ip);
    if (name != FoundName.end())
        erase(FoundName, name);
}

void keepOutcome(const QByteArray& address, const QByteArray& name)
{
    AddressKey ip = 0;
    if (!fw::ReadAddressKey(address, &ip))
        return;
    const qint64 at = now();
    prune(at, HOST_LOOKUP_RETRY_MS);
    EndedAt.insert(ip, at);
    if (!name.isEmpty()) {
        FoundName.insert(ip, name);
        return;
    }
    const auto earlier = FoundName.find(ip);
    if (earlier != FoundName.end())
        erase(FoundName, earlier);
}

// Whether the tables have room for one more address: its lookup now, its
// result later.
bool tablesFull()
{
    if (PendingLookupMap.size() + EndedAt.size() < HOST_LOOKUP_TABLE_SIZE)
        return false;
    prune(now(), 1000);
    return PendingLookupMap.size() + EndedAt.size() >= HOST_LOOKUP_TABLE_SIZE;
}

// Whether the rules let a lookup of the address start now.
bool mayLookUp(CQueryAndLookupOwner* window, const QByteArray& address, const AddressKey& ip)
{
    if (LookupOfAddress.contains(ip))
        return false;
    const auto ended = EndedAt.find(ip);
    if (ended != EndedAt.end()) {
        if (!expired(*ended, now()))
            return false;
        forgetOutcome(ip);
    }
    // A name found earlier is kept where the window shows it; a row that
    // went and came back, or one that says "n/a", has none and gets one.
    return !window->KnowsHostName(address) && !tablesFull();
}

} // namespace

void StartHostLookup(CQueryAndLookupOwner* window, const QByteArray& address)
{
    AddressKey ip = 0;
    const bool isAddress = fw::ReadAddressKey(address, &ip);
    if (isAddress ? !mayLookUp(window, address, ip) : tablesFull())
        return;
    const quint32 handle = fw::desktop().startReverseLookup(
        address, [](quint32 done, bool found, const QByteArray& hostName) {
            // Only a lookup still in the table reaches its window: after
            // CancelHostLookups nothing is delivered.
            const auto entry = PendingLookupMap.find(done);
            if (entry == PendingLookupMap.end())
                return;
            CQueryAndLookupOwner* const owner = entry->owner;
            const QByteArray address = entry->address;
            forget(entry);
            keepOutcome(address, found ? hostName : QByteArray());
            if (found)
                owner->OnHostResolved(address, hostName);
        });
    if (handle == 0)
        return;
    PendingLookupMap.insert(handle, PendingLookup{window, address});
    if (isAddress)
        LookupOfAddress.insert(ip, handle);
}

void CancelHostLookups()
{
    for (auto entry = PendingLookupMap.cbegin(); entry != PendingLookupMap.cend(); ++entry)
        fw::desktop().cancelReverseLookup(entry.key());
    PendingLookupMap = {};
    LookupOfAddress = {};
    EndedAt = {};
    FoundName = {};
}

QByteArray FoundHostName(const QByteArray& address)
{
    AddressKey ip = 0;
    if (!fw::ReadAddressKey(address, &ip))
        return {};
    const auto ended = EndedAt.constFind(ip);
    if (ended == EndedAt.cend() || expired(*ended, now()))
        return {};
    return FoundName.value(ip);
}

bool HostLookupsUnderWay()
{
    return !PendingLookupMap.isEmpty();
}
