#pragma once
// Which IPv6 answers are servers of their own. A server of the ioquake3 line
// listens on both families and answers the IPv4 broadcast and the IPv6 group
// query alike, with the same info text: such an IPv6 answer belongs to the
// row of its IPv4 answer, and only a server that answers over IPv6 alone is
// listed by its IPv6 address. An IPv6 answer is its IPv4 twin's when an
// IPv4 answer of the same query came from the same port with the info text
// byte for byte the same. The IPv4 answer may come later than its twin (the
// two sockets are read one after the other, and the server's own frame may
// fall between them): an IPv6 answer without a twin is held for HOLD_MS,
// and given out as a server of its own only when none came by then.
// Widget-free; the time is the caller's.

#include "ServerReport.h"

#include <QByteArray>
#include <QSet>

#include <vector>

class CAnswerTwins {
public:
    // How long an IPv6 answer waits for its IPv4 twin. Both answers leave a
    // server within its one game frame (50 ms at most), and its copies of the
    // query go out together.
    static constexpr qint64 HOLD_MS = 250;
    // IPv4 answers kept for one query at most: a LAN that answers with more
    // distinct texts (a flood) makes the later IPv6 answers servers of
    // their own rather than growing the table.
    static constexpr int MOST_KEPT = 4096;

    // A new query went out: the IPv4 answers of the last one no longer make
    // twins. Held answers are not touched (TakeDue gives them out). Only a
    // query that went out over IPv6 too has its IPv4 answers kept: without
    // IPv6 nothing is kept for a LAN's answers.
    void NewQuery(bool overIpv6);
    // An IPv4 answer from the port with this info text (InfoText): held
    // IPv6 answers that are its twins are dropped.
    void OnIpv4Answer(UINT port, const QByteArray& infoText);
    // An IPv6 answer came at nowMs: true when it is the twin of an IPv4
    // answer of this query (nothing more to do with it); else it is held.
    bool OnIpv6Answer(ServerReport report, const QByteArray& infoText, qint64 nowMs);

    // The held answers whose time is up at nowMs, in the order they came.
    std::vector<ServerReport> TakeDue(qint64 nowMs);
    // Every held answer, the time left or not (a scan that ends).
    std::vector<ServerReport> TakeAll();
    // When the next held answer is due, or -1 when none is held.
    qint64 NextDueMs() const;
    int HeldCount() const { return int(m_held.size()); }

    // A digest of an answer's port and info text, kept in place (a LAN's
    // worth of them for each query).
    struct Key {
        quint64 high = 0, low = 0;
        bool operator==(const Key& other) const { return high == other.high && low == other.low; }
    };

private:
    static Key KeyOf(UINT port, const QByteArray& infoText);

    struct Held {
        ServerReport report;
        Key key;
        qint64 dueMs;
    };
    bool m_keeping = false;  // the query went out over IPv6
    QSet<Key> m_ipv4;        // the IPv4 answers of this query
    std::vector<Held> m_held;
};

inline size_t qHash(const CAnswerTwins::Key& key, size_t seed = 0)
{
    return size_t(key.low) ^ seed;
}
