#pragma once
// Reverse lookups of server addresses, one per received datagram while
// "Resolve" is on. The table of lookups under way lives for the whole program.

#include "QuerySocket.h"

#include <QByteArray>

#include <functional>

// Starts a lookup of the address; its end reaches window->OnHostResolved.
void StartHostLookup(CQuerySocketOwner* window, const QByteArray& address);

// The body of OnHostResolved: takes the lookup out of the table, and when it
// found a name calls writeHostName(address, name). Returns 0.
LRESULT HandleHostResolved(quint32 handle, bool found, const QByteArray& hostName,
                           const std::function<void(const QByteArray& address,
                                                    const QByteArray& hostName)>& writeHostName);

// Cancels every lookup under way: nothing of them is delivered afterwards.
void CancelHostLookups();

// For tests: the lookups in the table, and whether an empty table has given
// back its storage.
int PendingHostLookupCount();
bool PendingHostLookupStorageReleased();
