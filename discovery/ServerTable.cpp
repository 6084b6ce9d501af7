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

ServerChange ServerTable::OnServerReport(const ServerReport& report)
{
    ServerChange change;
    const auto known = m_byAddress.find(report.address);
    if (known != m_byAddress.end()) {
        ServerRow& row = known->second;
        // "Resolve" was switched on or off: a row without a name takes the
        // new label.
        change.hostColumn = row.hostName.isEmpty() && row.hostLabel != report.hostLabel;
        if (change.hostColumn)
            row.hostLabel = report.hostLabel;
        if (row.answeredIn != m_refresh) {
            row.answeredIn = m_refresh;
            ++m_answered;
        }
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
    const auto added = m_byAddress.try_emplace(
        report.address, ServerRow{report.hostLabel, {}, qsizetype(m_rows.size()), m_refresh});
    m_rows.push_back(&*added.first);
    ++m_answered;
    return change;
}

ServerSweep ServerTable::Sweep()
{
    m_soundDecided = false;
    ServerSweep sweep;
    const size_t rows = m_rows.size();
    if (m_answered != rows) {
        // One pass from the bottom up: the rows that stay move down over the
        // ones that went, each once.
        size_t kept = 0;
        for (size_t at = 0; at < rows; ++at) {
            Rows::value_type* entry = m_rows[at];
            if (entry->second.answeredIn != m_refresh) {
                sweep.removed.push_back(int(rows - 1 - at));
                const QByteArray address = entry->first;  // the key outlives its row
                m_byAddress.erase(address);
                continue;
            }
            if (kept != at) {
                entry->second.slot = qsizetype(kept);
                m_rows[kept] = entry;
            }
            ++kept;
        }
        m_rows.resize(kept);
        std::reverse(sweep.removed.begin(), sweep.removed.end());
    }
    // Every row left is now unanswered in the refresh that starts.
    ++m_refresh;
    m_answered = 0;
    // Memory follows the rows listed.
    if (m_rows.capacity() > 2 * m_rows.size() + 64)
        m_rows.shrink_to_fit();
    if (m_byAddress.empty())
        Rows().swap(m_byAddress);
    else if (m_byAddress.bucket_count() > 4 * m_byAddress.size() + 64)
        m_byAddress.rehash(0);
    sweep.empty = m_rows.empty();
    return sweep;
}

int ServerTable::SetHostName(const QByteArray& address, const QByteArray& hostName)
{
    const int index = FindItem(address);
    if (index >= 0)
        m_rows[slot(index)]->second.hostName = hostName;
    return index;
}

bool ServerTable::KnowsHostName(const QByteArray& address) const
{
    const int index = FindItem(address);
    return index >= 0 && !Row(index).hostName.isEmpty();
}

int ServerTable::FindItem(const QByteArray& address) const
{
    const auto known = m_byAddress.find(address);
    return known == m_byAddress.end() ? -1 : int(m_rows.size() - 1 - size_t(known->second.slot));
}
