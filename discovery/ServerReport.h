#pragma once
// What one answer says about one server: handed from the receive path to the
// server list. Texts are 8-bit, exactly as received.

#include "ServerLabel.h"

#include <QByteArray>

struct ServerReport {
    QByteArray address;     // sender, dotted decimal
    QByteArray hostLabel;   // "n/a" when names are not resolved, else empty
    QByteArray gameType;    // name of the game type, or the value itself
    QByteArray clients;
    QByteArray maxClients;
    QByteArray mapName;
    QByteArray serverName;
    UINT port = QUERY_PORT;  // the sender's; with the address, the server's row (ServerLabel)
    QByteArray protocol;    // the game's network protocol ("71" for OpenArena, "68" for Quake III 1.32)
    // Milliseconds from the send of the query's copy to the server's port
    // (over the answer's family) to the answer; -1 when no copy of the
    // latest query went there.
    int pingMs = -1;
};
