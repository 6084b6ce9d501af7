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
#include <QHashFunctions>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The rows the table holds at most: far more servers than any LAN has, and
// a bound on what a flood of answers from made-up addresses can cost.
constexpr int SERVER_TABLE_SIZE = 4096;

// One server's row as the table's readers see it.
struct ServerRow {
    // The latest answer: its address and port name the server, its texts
    // are what the row shows.
    ServerReport report;

    // The text that names the server in the list and in the game's
    // "connect" (ConnectAddress).
    QByteArray ConnectAddress() const { return ::ConnectAddress(report.address, report.port); }
    // The game protocol of the latest answer as a number (InfoNumber); 0 for
    // none.
    int Protocol() const;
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
    const QByteArray& HostName(int index) const;
    // What the row's host-name column shows: the name once a lookup found
    // one; until then the latest report's host label ("n/a" while names are
    // not looked up, nothing while they are), as a new row would show it.
    const QByteArray& HostColumn(int index) const;

    // The players column: clients and maxClients as "%s/%s".
    static QByteArray PlayersText(const ServerReport& report);

private:
    // A row with the table's own bookkeeping.
    struct Entry : ServerRow {
        // The refresh of its latest answer: a row lives two refreshes at
        // most without one, so the count may wrap.
        quint32 answeredIn = 0;
        quint32 slot = 0;                // its place in m_rows
        Entry* nextOfAddress = nullptr;  // the address's next row (on another port)
    };
    // An address with rows: its name, and its rows (one per port).
    struct Address {
        QByteArray hostName;  // found by a lookup; empty while none has
        Entry* rows = nullptr;
    };
    struct TextHash {
        size_t operator()(const QByteArray& text) const { return qHash(text); }
    };
    using Addresses = std::unordered_map<QByteArray, Address, TextHash>;

    // The one place where an index counted from the top meets m_rows,
    // which keeps the bottom row first so that a row at the top is an
    // append.
    Entry* at(int index) const { return m_rows[m_rows.size() - 1 - size_t(index)].get(); }
    int indexOf(const Entry& row) const { return int(m_rows.size() - 1 - size_t(row.slot)); }

    // Whether the rules let a new server be announced at all.
    bool Announces(const ServerReport& report) const;
    // The rows of the address, top first.
    std::vector<int> rowsOf(const Address& address) const;
    // Takes a row that goes out of its address; the address goes with its
    // last row.
    void unlink(Entry& row);

    ReadRule m_readRule;
    // Address (IPv4 or IPv6, as the report has it) -> its name and rows.
    Addresses m_addresses;
    // The rows, bottom first; a sweep moves pointers.
    std::vector<std::unique_ptr<Entry>> m_rows;
    // The present refresh (rows that answered in it are marked with it) and
    // how many rows answered in it: when all did, a sweep removes nothing
    // and need not look at them.
    quint32 m_refresh = 1;
    size_t m_answered = 0;
    // Whether a new server since the last sweep has had its sound (or found
    // "Sounds" off).
    bool m_soundDecided = false;
};
