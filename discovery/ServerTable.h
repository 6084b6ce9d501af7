#pragma once
// The servers on the LAN as the program knows them, without a widget, and
// the one owner of their rows: one row per answering server (address and
// port), newest at the top, holding the server's latest report (the texts
// the list shows, the game protocol that chooses the game to join it) and
// whether it answered since the last sweep; the host name found for each
// address, shown on every row of it; and whether a new server is worth
// announcing. The server list window shows these rows as they stand (its
// list reads them here), the scanner prints them, and both hand the table
// every report and every name found; the table answers with the rows to
// repaint.

#include "ServerReport.h"
#include "framework/core/WinTypes.h"
#include "settings/Preferences.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The rows the table holds at most: far more servers than any LAN has, and
// a bound on what a flood of answers from made-up addresses can cost.
constexpr int SERVER_TABLE_SIZE = 4096;

// One server's row as the table's readers see it: the texts of its latest
// report, kept together in one block of the row's own (a row costs one
// allocation for its texts, not one for each), its port and its ping. A
// reference to a row, and a view of its texts, holds until the table next
// changes.
class ServerRow {
public:
    // The latest report's texts, as the report had them.
    QByteArrayView Address() const { return text(ADDRESS); }
    QByteArrayView HostLabel() const { return text(HOST_LABEL); }
    QByteArrayView GameType() const { return text(GAME_TYPE); }
    QByteArrayView Clients() const { return text(CLIENTS); }
    QByteArrayView MaxClients() const { return text(MAX_CLIENTS); }
    QByteArrayView MapName() const { return text(MAP_NAME); }
    QByteArrayView ServerName() const { return text(SERVER_NAME); }
    UINT Port() const { return m_port; }
    int PingMs() const { return m_pingMs; }
    // The latest report as it came, its texts copied out.
    ServerReport Report() const;

    // The text that names the server in the list and in the game's
    // "connect" (ConnectAddress).
    QByteArray ConnectAddress() const;
    // The game protocol of the latest answer as a number (InfoNumber); 0 for
    // none.
    int Protocol() const;

private:
    friend class ServerTable;

    // The texts in their block, one after the other; the host name a lookup
    // found for the address (empty while none has) comes last.
    enum Text {
        ADDRESS, HOST_LABEL, GAME_TYPE, CLIENTS, MAX_CLIENTS, MAP_NAME, SERVER_NAME, PROTOCOL,
        HOST_NAME, TEXT_COUNT
    };

    QByteArrayView text(int which) const
    {
        const quint32 start = which == 0 ? 0 : m_ends[which - 1];
        return {m_texts.get() + start, qsizetype(m_ends[which] - start)};
    }
    // The report's texts, its port and ping, and the host name.
    void take(const ServerReport& report, QByteArrayView hostName);
    // The report's texts at the start of the block, which has room for
    // them there, its port and ping.
    void put(const ServerReport& report);
    // The report's texts, the row's host name kept.
    void takeTexts(const ServerReport& report);
    void setHostName(QByteArrayView hostName);
    // Whether the report's texts are the row's, byte for byte.
    bool hasTexts(const ServerReport& report) const;
    // Room for `size` bytes of texts, the first `keep` kept.
    void reserve(quint32 size, quint32 keep);

    std::unique_ptr<char[]> m_texts;
    quint32 m_ends[TEXT_COUNT] = {};  // where each text ends in m_texts
    quint32 m_capacity = 0;
    UINT m_port = QUERY_PORT;
    int m_pingMs = -1;
};

// What one report did to the table, in the order the window shows it.
struct ServerChange {
    // The report's row, counted from the top; -1 when the report was for a
    // new server and the table was full: nothing changed.
    int row = -1;
    bool inserted = false;  // a new row, at the top
    bool texts = false;     // a known row shows other texts (its host-name column among them)
    bool firstRow = false;  // inserted into an empty table: the tray shows servers
    std::optional<QByteArray> popup;  // the announcement, when one is shown
    bool sound = false;               // the new-server sound
};

// What a sweep did.
struct ServerSweep {
    std::vector<int> removed;  // rows that went, counted from the top before the sweep, ascending
    bool empty = false;        // none is left: the tray shows no servers
};

class ServerTable {
public:
    // Reads one notification preference (Full, Empty, Tooltip, Sounds) or
    // its default, each time a new server could be announced.
    using ReadRule = std::function<DWORD(PreferenceKey key)>;

    // Without rules nothing is announced and nothing is read.
    explicit ServerTable(ReadRule readRule = {});
    ~ServerTable();
    ServerTable(const ServerTable&) = delete;
    ServerTable& operator=(const ServerTable&) = delete;

    // Folds one answer in: a known server (address and port) keeps its row
    // and place and takes the report's texts; a new one gets a row at the
    // top, showing the name found for its address if another row of it has
    // one, or else the name a lookup found for it within the past minute
    // (FoundHostName), and is announced as the rules allow, with one sound
    // at most between two sweeps; while the table holds SERVER_TABLE_SIZE
    // rows, a new server gets no row and no announcement.
    ServerChange OnServerReport(ServerReport report);

    // A row that answered since the last sweep is marked unanswered; one
    // that did not goes. A new refresh starts: its first new server may
    // sound again.
    ServerSweep Sweep();

    // The rules may have changed: the next new server reads them again, also
    // "Sounds" where this refresh already found it off.
    void OnRulesChanged() { m_soundDecided = false; }

    // A lookup found the address's name (IPv4 or IPv6): every row of the
    // address shows it, also one that comes later while the address has
    // rows. The rows to repaint, counted from the top, ascending; none when
    // the address has no row (any more): a row that comes for it takes the
    // name the lookups keep for a minute (FoundHostName). Takes time with the
    // rows of the address, not with the table.
    std::vector<int> SetHostName(const QByteArray& address, const QByteArray& hostName);
    // Whether the address's rows show a host name found by a lookup.
    bool KnowsHostName(const QByteArray& address) const;

    int GetCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }
    // The row at an index counted from the top, 0 .. GetCount() - 1.
    const ServerRow& Row(int index) const { return *at(index); }
    // Whether the row answered since the last sweep.
    bool Answered(int index) const { return at(index)->answeredIn == m_refresh; }
    // The name a lookup found for the row's address; empty while none has.
    QByteArrayView HostName(int index) const;
    // What the row's host-name column shows: the name once a lookup found
    // one; until then the latest report's host label ("n/a" while names are
    // not looked up, nothing while they are), as a new row would show it.
    QByteArray HostColumn(int index) const;

    // The players column: clients and maxClients as "%s/%s".
    static QByteArray PlayersText(const ServerReport& report);
    static QByteArray PlayersText(const ServerRow& row);

private:
    static constexpr quint32 NONE = ~quint32(0);

    // A row with the table's own bookkeeping.
    struct Entry : ServerRow {
        // The refresh of its latest answer: a row lives two refreshes at
        // most without one, so the count may wrap.
        quint32 answeredIn = 0;
        quint32 hash = 0;             // of its address (AddressHash)
        quint32 nextInBucket = NONE;  // the place in m_rows of the next row of its bucket
    };

    // The one place where an index counted from the top meets m_rows,
    // which keeps the bottom row first so that a row at the top is an
    // append.
    const Entry* at(int index) const { return &m_rows[m_rows.size() - 1 - size_t(index)]; }
    int indexOf(size_t slot) const { return int(m_rows.size() - 1 - slot); }

    static quint32 AddressHash(QByteArrayView address);
    // The place in m_rows of the first row of the address in its bucket
    // (hash, AddressHash), or NONE; the next with next().
    quint32 firstOf(QByteArrayView address, quint32 hash) const;
    quint32 next(quint32 slot, QByteArrayView address) const;
    // The buckets made anew for the rows where they stand now: room for
    // as many as there are, and none at all for none.
    void reindex();

    // Whether the rules let a new server be announced at all.
    bool Announces(const ServerReport& report) const;
    // The rows of the address, top first.
    std::vector<int> rowsOf(QByteArrayView address) const;

    ReadRule m_readRule;
    // The rows, bottom first.
    std::vector<Entry> m_rows;
    // The rows by address (IPv4 or IPv6, as the report has it): per bucket
    // the place in m_rows of its first row, or NONE; a power of two of them,
    // at least as many as rows. The rows of an address (one per port) share
    // its bucket and its host name.
    std::vector<quint32> m_buckets;
    // The present refresh (rows that answered in it are marked with it) and
    // how many rows answered in it: when all did, a sweep removes nothing
    // and need not look at them.
    quint32 m_refresh = 1;
    size_t m_answered = 0;
    // Whether a new server since the last sweep has had its sound (or found
    // "Sounds" off).
    bool m_soundDecided = false;
};
