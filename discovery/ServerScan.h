#pragma once
// One sweep of the LAN as the command-line scanner makes it: the answers of
// one broadcast folded by address in the server table, as the server list
// folds them (the latest answer wins; host names from the lookups), in order
// of first answer. Nothing is announced and no preference is read. The scan
// never sweeps: its table's rows stand in the order of first answer from the
// bottom up, as the reports here do from the front.

#include "QuerySocket.h"
#include "ServerTable.h"

#include <vector>

class CServerScan : public CQuerySocketOwner {
public:
    void OnServerReport(ServerReport report) override;
    LRESULT OnHostResolved(quint32 handle, bool found, const QByteArray& hostName) override;
    bool KnowsHostName(const QByteArray& address) const override;

    // The servers in order of first answer: the latest report of each and
    // the host name found for it.
    int count() const { return int(m_reports.size()); }
    const ServerReport& report(int arrival) const { return m_reports[size_t(arrival)]; }
    const QByteArray& hostName(int arrival) const
    {
        return m_table.Row(m_table.GetCount() - 1 - arrival).hostName;
    }

    // How the server name is written: as received, or without its colour
    // codes (the other fields are always as received).
    enum class Names { AsReceived, Plain };

    // One line per server: address, host name, game type, players, map and
    // server name, separated by tabs, texts read as Latin-1 and written as
    // UTF-8, control characters and backslashes escaped.
    QByteArray tabLines(Names names = Names::AsReceived) const;
    // One JSON array of objects with the texts exactly as received (the
    // server name as `names` says).
    QByteArray json(Names names = Names::AsReceived) const;

private:
    ServerTable m_table;
    std::vector<ServerReport> m_reports;
};

// A text for one tab-separated field: backslash, tab, line feed and carriage
// return as \\ \t \n \r, other control characters as \xHH, the rest as UTF-8.
QByteArray EscapeField(const QByteArray& text);

// A CQuerySocket whose caller decides whether names are resolved, instead of
// the "Resolve" preference.
class CScanSocket : public CQuerySocket {
public:
    explicit CScanSocket(bool resolve) : m_resolve(resolve) {}

protected:
    bool ResolvesHostNames() const override { return m_resolve; }

private:
    bool m_resolve;
};
