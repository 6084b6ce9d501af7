#pragma once
// The servers on the LAN as the program knows them, without a widget: one row
// per answering server, named by its label (ServerLabel: the address, or
// "address:port" for a server on another port than the game's own), newest
// at the top; whether each answered since the last sweep; the host name
// found for each address, shown on every row of it; the game protocol each
// speaks, which chooses the game that joins it; and whether a new
// server is worth announcing. The texts of the answers are not kept here:
// the server list window shows them in its list where the table's decisions
// put them, and the scanner keeps them in the order the table gives.

#include "ServerReport.h"
#include "framework/core/WinTypes.h"
#include "settings/Preferences.h"

#include <QByteArray>
#include <QHashFunctions>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// The rows the table holds at most: far more servers than any LAN has, and
// a bound on what a flood of answers from made-up addresses can cost.
constexpr int SERVER_TABLE_SIZE = 4096;

struct ServerRow {
    QByteArray hostLabel;     // the latest report's label
    QByteArray hostName;      // from the latest lookup of its address that found a name
    // The other rows of the same address, before and after this one in a
    // ring of their own (this row itself when it is the only one): a name
    // found for the address goes on each.
    ServerRow* previousOfAddress = nullptr;
    ServerRow* nextOfAddress = nullptr;
    qsizetype slot = 0;       // where the table keeps it: the index from the bottom
    quint64 answeredIn = 0;   // the refresh of its latest answer
    int protocol = 0;         // the latest answer's "protocol" as a number (InfoNumber); 0 for none
    int pingMs = -1;          // the latest answer's ping (ServerReport::pingMs); -1 for none

    // What the host-name column shows: the name once a lookup found one;
    // until then the latest report's label ("n/a" while names are not
    // looked up, nothing while they are), as a new row would show it.
    const QByteArray& HostColumn() const { return hostName.isEmpty() ? hostLabel : hostName; }
};

// What one report did to the table, in the order the window shows it.
struct ServerChange {
    // The report's row, counted from the top; -1 when the report was for a
    // new server and the table was full: nothing changed.
    int row = -1;
    bool inserted = false;  // a new row, at the top
    bool hostColumn = false;  // a known row's host-name column shows another text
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

    // Folds one answer in: a known server (address and port) keeps its row
    // and place; a new one gets a row at the top, showing the name found for
    // its address if another row of it has one, or else the name a lookup
    // found for it within the past minute (FoundHostName), and is announced
    // as the rules allow, with one sound at most between two sweeps; while
    // the table holds SERVER_TABLE_SIZE rows, a new server gets no row and
    // no announcement.
    ServerChange OnServerReport(const ServerReport& report);

    // A row that answered since the last sweep is marked unanswered; one
    // that did not goes. A new refresh starts: its first new server may
    // sound again.
    ServerSweep Sweep();

    // The rules may have changed: the next new server reads them again, also
    // "Sounds" where this refresh already found it off.
    void OnRulesChanged() { m_soundDecided = false; }

    // A lookup found the address's name (dotted decimal): every row of the
    // address shows it, also one that comes later while the address has
    // rows. The rows it is on, counted from the top, ascending; none when the
    // address has no row (any more): a row that comes for it takes the name
    // the lookups keep for a minute (FoundHostName). Takes time with the
    // rows of the address, not with the table.
    std::vector<int> SetHostName(const QByteArray& address, const QByteArray& hostName);
    // Whether the address's rows show a host name found by a lookup.
    bool KnowsHostName(const QByteArray& address) const;

    // The row of the label, counted from the top; -1 when none. Takes
    // constant time whatever the number of rows.
    int FindItem(const QByteArray& label) const;
    int GetCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }
    // The row at an index counted from the top (0 .. GetCount() - 1), and
    // its label.
    const ServerRow& Row(int index) const { return m_rows[slot(index)]->second; }
    const QByteArray& Label(int index) const { return m_rows[slot(index)]->first; }
    // Whether the row answered since the last sweep.
    bool Answered(int index) const { return Row(index).answeredIn == m_refresh; }

    // The players column: clients and maxClients as "%s/%s".
    static QByteArray PlayersText(const ServerReport& report);

private:
    size_t slot(int index) const { return m_rows.size() - 1 - size_t(index); }
    // Whether the rules let a new server be announced at all.
    bool Announces(const ServerReport& report) const;

    struct TextHash {
        size_t operator()(const QByteArray& text) const { return qHash(text); }
    };
    using Rows = std::unordered_map<QByteArray, ServerRow, TextHash>;
    // An address with rows on other ports than QUERY_PORT: one of its rows
    // (on any port), and how many of them are on other ports.
    struct OtherPorts {
        ServerRow* row = nullptr;
        qsizetype count = 0;
    };
    using Addresses = std::unordered_map<QByteArray, OtherPorts, TextHash>;

    // One of the rows of the address, whose ring holds them all; null when
    // it has none. Of its rows on other ports than QUERY_PORT; null when it
    // has none there.
    ServerRow* anyRowOf(const QByteArray& address) const;
    ServerRow* otherPortRowOf(const QByteArray& address) const;
    // Takes a row that goes out of its address's ring.
    void unlinkFromAddress(const QByteArray& label, ServerRow& row);

    ReadRule m_readRule;
    // Label -> its row. A row stays where the map put it while it lives,
    // and knows its own place in m_rows, so that a sweep that moves rows
    // touches the map only for the rows that go.
    Rows m_byLabel;
    // The addresses with rows on other ports. The row of an address on
    // QUERY_PORT is found by the address itself, which is its label: an
    // address whose servers all listen on the game's own port costs nothing
    // here.
    Addresses m_otherPorts;
    // The bottom row first, so that a row at the top is an append; a sweep
    // moves pointers.
    std::vector<Rows::value_type*> m_rows;
    // The present refresh (rows that answered in it are marked with it) and
    // how many rows answered in it: when all did, a sweep removes nothing
    // and need not look at them.
    quint64 m_refresh = 1;
    size_t m_answered = 0;
    // Whether a new server since the last sweep has had its sound (or found
    // "Sounds" off).
    bool m_soundDecided = false;
};
