#pragma once
// Reverse lookups of server addresses while "Resolve" is on. What a lookup
// of an address found, a name or none, is kept for a minute, whether or not
// the address has a row: within that minute no further lookup of it starts,
// however many datagrams it sends, and a row that appears for it takes the
// kept name at once. Beyond that minute a lookup starts for an address only
// while its window shows no name for it and none is under way for it: the
// first answer of a server starts one at once, later answers start none.
// The tables of lookups under way and of what they found live for the whole
// program and hold HOST_LOOKUP_TABLE_SIZE addresses at most between them:
// while they are full, no lookup starts until a kept result has had its
// minute.

#include "QuerySocket.h"

#include <QByteArray>

// How long what a lookup of an address found (a name, or that it found
// none) holds the next lookup of it back.
constexpr qint64 HOST_LOOKUP_RETRY_MS = 60 * 1000;
// The addresses looked up or being looked up that the tables hold at most,
// far more than any LAN has servers.
constexpr int HOST_LOOKUP_TABLE_SIZE = 4096;

// Starts a lookup of the address, unless the rules above hold it back. When
// it ends, it is taken out of the table and what it found kept; a name it
// found reaches window->OnHostResolved.
void StartHostLookup(CQueryAndLookupOwner* window, const QByteArray& address);

// The name a lookup of the address (IPv4 or IPv6) found within the past
// minute; empty when none did.
QByteArray FoundHostName(const QByteArray& address);

// Cancels every lookup under way: nothing of them is delivered afterwards.
// What the lookups found so far is forgotten with them.
void CancelHostLookups();

// Whether a lookup is under way (one that was started and has neither ended
// nor been cancelled).
bool HostLookupsUnderWay();
