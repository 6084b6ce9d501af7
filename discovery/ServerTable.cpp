#include "ServerTable.h"

#include "ColourCodes.h"
#include "QueryProtocol.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <algorithm>
#include <utility>

ServerTable::ServerTable(ReadRule readRule) : m_readRule(std::move(readRule)) {}

QByteArray ServerTable::PlayersText(const ServerReport& report)
{
    return FormatResourceString(IDS_PLAYERS_FORMAT, {report.clients, report.maxClients});
}

bool ServerTable::Announces(const ServerReport& report) const
{
    // Each rule is read only for a server that it could hold back.
    const int clients = InfoNumber(report.clients);
    if (clients >= InfoNumber(report.maxClients) && m_readRule(preference::Full) == 0)
        return false;
    if (clients == 0 && m_readRule(preference::Empty) == 0)
        return false;
    return true;
}

ServerChange ServerTable::OnServerReport(ServerReport report)
{
    ServerChange change;
    const auto known = m_byAddress.constFind(report.address);
    if (known != m_byAddress.cend()) {
        ServerRow& row = **known;
        // "Resolve" was switched on or off: a row without a name takes the
        // new label.
        change.hostColumn = row.hostName.isEmpty() && row.report.hostLabel != report.hostLabel;
        row.report = std::move(report);
        row.fresh = true;
        change.row = int(m_rows.size() - 1 - size_t(row.slot));
        return change;
    }

    change.row = 0;
    change.inserted = true;
    change.firstRow = m_rows.empty();
    if (m_readRule && Announces(report)) {
        // The announcement names the server as a player reads it, without
        // the game's colour codes.
        if (m_readRule(preference::Tooltip) != 0)
            change.popup = FormatResourceString(
                IDS_NEW_SERVER_FORMAT, {PlainName(report.serverName), report.gameType, report.mapName});
        // The new servers of one refresh answer together: one sound for them
        // all, rather than a sound started over for each of a burst.
        if (!m_soundDecided) {
            m_soundDecided = true;
            change.sound = m_readRule(preference::Sounds) != 0;
        }
    }
    auto row = std::make_unique<ServerRow>(
        ServerRow{std::move(report), {}, true, qsizetype(m_rows.size())});
    m_byAddress.insert(row->report.address, row.get());
    m_rows.push_back(std::move(row));
    return change;
}

ServerSweep ServerTable::Sweep()
{
    m_soundDecided = false;
    ServerSweep sweep;
    // One pass from the bottom up: the rows that stay move down over the
    // ones that went, each once.
    const size_t rows = m_rows.size();
    size_t kept = 0;
    for (size_t at = 0; at < rows; ++at) {
        ServerRow& row = *m_rows[at];
        if (!row.fresh) {
            m_byAddress.remove(row.report.address);
            sweep.removed.push_back(int(rows - 1 - at));
            m_rows[at].reset();
            continue;
        }
        row.fresh = false;
        if (kept != at) {
            row.slot = qsizetype(kept);
            m_rows[kept] = std::move(m_rows[at]);
        }
        ++kept;
    }
    m_rows.erase(m_rows.begin() + std::ptrdiff_t(kept), m_rows.end());
    std::reverse(sweep.removed.begin(), sweep.removed.end());
    // Memory follows the rows listed.
    if (m_rows.capacity() > 2 * m_rows.size() + 64)
        m_rows.shrink_to_fit();
    if (m_byAddress.isEmpty())
        m_byAddress = {};
    else if (m_byAddress.capacity() > 4 * m_byAddress.size() + 64)
        m_byAddress.squeeze();
    sweep.empty = m_rows.empty();
    return sweep;
}

int ServerTable::SetHostName(const QByteArray& address, const QByteArray& hostName)
{
    const int index = FindItem(address);
    if (index >= 0)
        m_rows[slot(index)]->hostName = hostName;
    return index;
}

bool ServerTable::KnowsHostName(const QByteArray& address) const
{
    const int index = FindItem(address);
    return index >= 0 && !Row(index).hostName.isEmpty();
}

int ServerTable::FindItem(const QByteArray& address) const
{
    const auto known = m_byAddress.constFind(address);
    return known == m_byAddress.cend() ? -1 : int(m_rows.size() - 1 - size_t((*known)->slot));
}
