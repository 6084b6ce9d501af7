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

// Whether a row showing `before` shows other texts with `after`.
bool ShowsOtherTexts(const ServerReport& before, const ServerReport& after)
{
    return before.gameType != after.gameType || before.clients != after.clients ||
           before.maxClients != after.maxClients || before.mapName != after.mapName ||
           before.serverName != after.serverName;
}

} // namespace

int ServerRow::Protocol() const
{
    return InfoNumber(report.protocol);
}

ServerTable::ServerTable(ReadRule readRule) : m_readRule(std::move(readRule)) {}

ServerTable::~ServerTable() = default;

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
    const auto known = m_addresses.find(report.address);
    Entry* row = known == m_addresses.end() ? nullptr : known->second.rows;
    while (row && row->report.port != report.port)
        row = row->nextOfAddress;
    if (row) {
        // "Resolve" switched on or off changes the label a row without a
        // name shows.
        change.texts = ShowsOtherTexts(row->report, report) ||
                       (known->second.hostName.isEmpty() && row->report.hostLabel != report.hostLabel);
        row->report = std::move(report);
        if (row->answeredIn != m_refresh) {
            row->answeredIn = m_refresh;
            ++m_answered;
        }
        change.row = indexOf(*row);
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
    Address& address = known != m_addresses.end() ? known->second : m_addresses[report.address];
    // The first row of the address: the name a lookup found for it lately,
    // while it had no row, is its name at once. Later rows show the
    // address's name.
    if (!address.rows)
        address.hostName = FoundHostName(report.address);
    auto added = std::make_unique<Entry>();
    added->report = std::move(report);
    added->answeredIn = m_refresh;
    added->slot = quint32(m_rows.size());
    added->nextOfAddress = address.rows;
    address.rows = added.get();
    m_rows.push_back(std::move(added));
    ++m_answered;
    return change;
}

void ServerTable::unlink(Entry& row)
{
    const auto address = m_addresses.find(row.report.address);
    if (address == m_addresses.end())
        return;
    Entry** link = &address->second.rows;
    while (*link && *link != &row)
        link = &(*link)->nextOfAddress;
    if (*link)
        *link = row.nextOfAddress;
    // Once every row of the address is gone, so is its name.
    if (!address->second.rows)
        m_addresses.erase(address);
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
        for (size_t slot = 0; slot < rows; ++slot) {
            std::unique_ptr<Entry>& entry = m_rows[slot];
            if (entry->answeredIn != m_refresh) {
                sweep.removed.push_back(indexOf(*entry));  // as numbered before the sweep
                unlink(*entry);
                entry.reset();
                continue;
            }
            if (kept != slot) {
                entry->slot = quint32(kept);
                m_rows[kept] = std::move(entry);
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
    fitStorage(m_addresses);
    sweep.empty = m_rows.empty();
    return sweep;
}

std::vector<int> ServerTable::rowsOf(const Address& address) const
{
    std::vector<int> rows;
    for (const Entry* row = address.rows; row; row = row->nextOfAddress)
        rows.push_back(indexOf(*row));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<int> ServerTable::SetHostName(const QByteArray& address, const QByteArray& hostName)
{
    const auto known = m_addresses.find(address);
    if (known == m_addresses.end())
        return {};
    known->second.hostName = hostName;
    return rowsOf(known->second);
}

bool ServerTable::KnowsHostName(const QByteArray& address) const
{
    const auto known = m_addresses.find(address);
    return known != m_addresses.end() && !known->second.hostName.isEmpty();
}

const QByteArray& ServerTable::HostName(int index) const
{
    return m_addresses.find(at(index)->report.address)->second.hostName;
}

const QByteArray& ServerTable::HostColumn(int index) const
{
    const QByteArray& name = HostName(index);
    return name.isEmpty() ? at(index)->report.hostLabel : name;
}
