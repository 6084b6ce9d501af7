#include "ServerTable.h"

#include "ColourCodes.h"
#include "HostLookup.h"
#include "QueryProtocol.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <algorithm>
#include <utility>

namespace {

// A map that holds far fewer entries than it has room for gives the room
// back: none at all once it is empty.
template <typename Map>
void fitStorage(Map& map)
{
    if (map.empty())
        Map().swap(map);
    else if (map.bucket_count() > 4 * map.size() + 64)
        map.rehash(0);
}

} // namespace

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
    const QByteArray label = ServerLabel(report.address, report.port);
    const auto known = m_byLabel.find(label);
    if (known != m_byLabel.end()) {
        ServerRow& row = known->second;
        // "Resolve" was switched on or off: a row without a name takes the
        // new label.
        change.hostColumn = row.hostName.isEmpty() && row.hostLabel != report.hostLabel;
        if (change.hostColumn)
            row.hostLabel = report.hostLabel;
        row.protocol = InfoNumber(report.protocol);
        row.pingMs = report.pingMs;
        if (row.answeredIn != m_refresh) {
            row.answeredIn = m_refresh;
            ++m_answered;
        }
        change.row = int(m_rows.size() - 1 - size_t(row.slot));
        return change;
    }

    // A table that holds as many rows as it may takes no new server until a
    // sweep makes room: a flood of made-up sources costs no more than that.
    if (m_rows.size() >= size_t(SERVER_TABLE_SIZE))
        return change;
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
    // The address's other rows, if any, before this one joins them: the
    // name found for the address is this row's too. (A server on the
    // game's port has just been looked for by its address.)
    ServerRow* const sibling =
        report.port == QUERY_PORT ? otherPortRowOf(report.address) : anyRowOf(report.address);
    Rows::value_type& added =
        *m_byLabel.try_emplace(label, ServerRow{report.hostLabel, {}, nullptr, nullptr,
                                                qsizetype(m_rows.size()), m_refresh})
             .first;
    ServerRow& row = added.second;
    row.protocol = InfoNumber(report.protocol);
    row.pingMs = report.pingMs;
    if (!sibling) {
        row.previousOfAddress = row.nextOfAddress = &row;
        // The first row of the address: the name a lookup found for it
        // lately, while it had no row, is its name at once.
        row.hostName = FoundHostName(report.address);
    } else {
        row.hostName = sibling->hostName;
        row.previousOfAddress = sibling->previousOfAddress;
        row.nextOfAddress = sibling;
        sibling->previousOfAddress->nextOfAddress = &row;
        sibling->previousOfAddress = &row;
    }
    if (report.port != QUERY_PORT) {
        OtherPorts& other = m_otherPorts[report.address];
        other.row = &row;
        ++other.count;
    }
    m_rows.push_back(&added);
    ++m_answered;
    return change;
}

ServerRow* ServerTable::otherPortRowOf(const QByteArray& address) const
{
    const auto other = m_otherPorts.find(address);
    return other == m_otherPorts.end() ? nullptr : other->second.row;
}

ServerRow* ServerTable::anyRowOf(const QByteArray& address) const
{
    // The row on QUERY_PORT is labelled with the address alone (an IPv6 one
    // in brackets); a label with a port names no address.
    if (address.contains(':') && !IsIpv6Address(address))
        return nullptr;
    const auto own = m_byLabel.find(ServerLabel(address, QUERY_PORT));
    return own != m_byLabel.end() ? const_cast<ServerRow*>(&own->second) : otherPortRowOf(address);
}

void ServerTable::unlinkFromAddress(const QByteArray& label, ServerRow& row)
{
    ServerRow* const next = row.nextOfAddress == &row ? nullptr : row.nextOfAddress;
    row.previousOfAddress->nextOfAddress = row.nextOfAddress;
    row.nextOfAddress->previousOfAddress = row.previousOfAddress;
    if (m_otherPorts.empty())
        return;
    // The label is the address, or the address and ":port" (ServerLabel).
    const qsizetype colon = label.lastIndexOf(':');
    const auto other = m_otherPorts.find(colon < 0 ? label : label.left(colon));
    if (other == m_otherPorts.end())
        return;
    if (colon >= 0 && --other->second.count == 0)
        m_otherPorts.erase(other);
    else if (other->second.row == &row)
        other->second.row = next;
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
                const QByteArray label = entry->first;  // the key outlives its row
                unlinkFromAddress(label, entry->second);
                m_byLabel.erase(label);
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
    fitStorage(m_byLabel);
    fitStorage(m_otherPorts);
    sweep.empty = m_rows.empty();
    return sweep;
}

std::vector<int> ServerTable::SetHostName(const QByteArray& address, const QByteArray& hostName)
{
    std::vector<int> rows;
    ServerRow* const first = anyRowOf(address);
    if (!first)
        return rows;
    ServerRow* row = first;
    do {
        row->hostName = hostName;
        rows.push_back(int(m_rows.size() - 1 - size_t(row->slot)));
        row = row->nextOfAddress;
    } while (row != first);
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ServerTable::KnowsHostName(const QByteArray& address) const
{
    // Every row of an address shows the same name, or none.
    const ServerRow* row = anyRowOf(address);
    return row && !row->hostName.isEmpty();
}

int ServerTable::FindItem(const QByteArray& label) const
{
    const auto known = m_byLabel.find(label);
    return known == m_byLabel.end() ? -1 : int(m_rows.size() - 1 - size_t(known->second.slot));
}
