#pragma once
// The status queries waiting for their answers, without a widget: at most one
// per server at a time, each waiting a second. The server list window sends
// what this allows and shows what it decides.

#include "framework/core/WinTypes.h"

#include <QByteArray>

#include <vector>

// How long a query waits for its answer.
constexpr qint64 STATUS_ANSWER_WAIT_MS = 1000;
// The queries that wait at once at most (one per row of the server list at
// most, and the list holds as many rows).
constexpr int STATUS_QUERY_TABLE_SIZE = 4096;

struct StatusServer {
    QByteArray address;  // dotted decimal
    UINT port = 0;
    bool operator==(const StatusServer&) const = default;
};

class StatusQueries {
public:
    // Whether a query to the server is to go out now: none to it is waiting,
    // and fewer than STATUS_QUERY_TABLE_SIZE wait. When true, its wait
    // starts at nowMs.
    bool Start(const StatusServer& server, qint64 nowMs);

    // An answer from the server: true when it ends a query that waits; an
    // answer that no query waits for (one from elsewhere, or late) counts
    // for nothing.
    bool Answer(const StatusServer& server);

    // Ends the queries whose wait is over at nowMs and gives their servers,
    // in the order they were started.
    std::vector<StatusServer> Expire(qint64 nowMs);

    // The time from nowMs until the next wait is over (0 when one is over
    // already); -1 when none waits.
    qint64 UntilNextExpiry(qint64 nowMs) const;

    bool IsWaiting(const StatusServer& server) const;

private:
    struct Waiting {
        StatusServer server;
        qint64 deadline;
    };
    // In the order started, which is the order of their deadlines.
    std::vector<Waiting> m_waiting;
};
