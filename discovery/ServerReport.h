#pragma once
// What one answer says about one server: made by the receive path of what it
// read (ReadServerReport) and handed to the server list. Texts are 8-bit,
// exactly as received, but for the two the program names itself
// (NameGameTypeAndHost).

#include "ConnectAddress.h"

#include <QByteArray>

struct ServerReport {
    QByteArray address;     // sender, dotted decimal
    QByteArray hostLabel;   // "n/a" when names are not resolved, else empty
    QByteArray gameType;    // name of the game type, or the value itself
    QByteArray clients;
    QByteArray maxClients;
    QByteArray mapName;
    QByteArray serverName;
    UINT port = QUERY_PORT;  // the sender's; with the address, the server's row (ConnectAddress)
    QByteArray protocol;    // the game's network protocol ("71" for OpenArena, "68" for Quake III 1.32)
    // Milliseconds from the send of the query's copy to the server's port
    // (over the answer's family) to the answer; -1 when no copy of the
    // latest query went there.
    int pingMs = -1;
};

// The texts the program names itself in a report read as it came: the game
// type's name for the values 0 to 7 as the C library's atoi reads them
// (strings 107 to 114), any other value as received; and as host label
// "n/a" (string 122) when names are not resolved, nothing when they are.
void NameGameTypeAndHost(ServerReport& report, bool resolving);
