#pragma once
// Reverse lookups of server addresses while "Resolve" is on. A lookup starts
// for an address only while its window shows no name for it, none is under
// way for it, and its last one did not fail within the past minute: the
// first answer of a server starts one at once, later answers start none. The
// tables of lookups under way and of failures live for the whole program.

#include "QuerySocket.h"

#include <QByteArray>

#include <functional>

// How long after a failed lookup of an address the next may start.
constexpr qint64 HOST_LOOKUP_RETRY_MS = 60 * 1000;

// Starts a lookup of the address, unless the rule above holds it back; its
// end reaches window->OnHostResolved.
void StartHostLookup(CQuerySocketOwner* window, const QByteArray& address);

// The body of OnHostResolved: takes the lookup out of the table, notes a
// failure, and when it found a name calls writeHostName(address, name).
void HandleHostResolved(quint32 handle, bool found, const QByteArray& hostName,
                        const std::function<void(const QByteArray& address,
                                                 const QByteArray& hostName)>& writeHostName);

// Cancels every lookup under way: nothing of them is delivered afterwards.
// The failures noted so far are forgotten with them.
void CancelHostLookups();

// For tests: the lookups in the table, and whether the empty tables have
// given back their storage.
int PendingHostLookupCount();
bool PendingHostLookupStorageReleased();
