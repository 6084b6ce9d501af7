#include "HostLookup.h"

#include "framework/core/Desktop.h"

#include <QHash>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace {

struct PendingLookup {
    CQuerySocketOwner* owner;
    QByteArray address;  // identifies the row: the resolver gives no address list
};

// An address as the tables know it, as small as the IPv4 address itself
// (the tables hold thousands for a minute): an IPv4 address is its 32 bits;
// an IPv6 one, with the interface its "%name" names, a 63-bit digest (the
// process's random seed: no sender can choose two addresses of one key)
// with the top bit set, so that it is no IPv4 key.
using AddressKey = quint64;

// False for text that is no address.
bool addressKey(const QByteArray& address, AddressKey* key)
{
    in_addr ip4{};
    if (inet_pton(AF_INET, address.constData(), &ip4) == 1) {
        *key = ntohl(ip4.s_addr);
        return true;
    }
    const qsizetype percent = address.indexOf('%');
    const QByteArray bare = percent < 0 ? address : address.left(percent);
    struct {
        in6_addr address;
        quint32 scope;
    } ip6{};
    if (inet_pton(AF_INET6, bare.constData(), &ip6.address) != 1)
        return false;
    if (percent >= 0)
        ip6.scope = if_nametoindex(address.mid(percent + 1).constData());
    *key = quint64(qHashBits(&ip6, sizeof ip6, QHashSeed::globalSeed())) | (quint64(1) << 63);
    return true;
}

// The lookups under way, for the whole program; only the UI thread uses
// these tables.
QHash<quint32, PendingLookup> PendingLookupMap;
// The same by address (addressKey), for the one-at-a-time rule.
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
    if (addressKey(entry->address, &ip)) {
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
    if (!addressKey(address, &ip))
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
bool mayLookUp(CQuerySocketOwner* window, const QByteArray& address, const AddressKey& ip)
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

void StartHostLookup(CQuerySocketOwner* window, const QByteArray& address)
{
    AddressKey ip = 0;
    const bool isAddress = addressKey(address, &ip);
    if (isAddress ? !mayLookUp(window, address, ip) : tablesFull())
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
    keepOutcome(address, found ? hostName : QByteArray());
    if (found && writeHostName)
        writeHostName(address, hostName);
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
    if (!addressKey(address, &ip))
        return {};
    const auto ended = EndedAt.constFind(ip);
    if (ended == EndedAt.cend() || expired(*ended, now()))
        return {};
    return FoundName.value(ip);
}

int PendingHostLookupCount()
{
    return int(PendingLookupMap.size());
}

int KeptHostLookupCount()
{
    const qint64 at = now();
    return int(std::count_if(EndedAt.cbegin(), EndedAt.cend(),
                             [at](qint64 endedAt) { return !expired(endedAt, at); }));
}

bool PendingHostLookupStorageReleased()
{
    return PendingLookupMap.capacity() == 0 && LookupOfAddress.capacity() == 0;
}
