#include "ServerTable.h"

#include "ColourCodes.h"
#include "HostLookup.h"
#include "QueryProtocol.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// How many texts of a report a row's block holds before the host name.
constexpr int REPORT_TEXTS = 8;

// The report's texts in the order of a row's block.
std::array<QByteArrayView, REPORT_TEXTS> TextsOf(const ServerReport& report)
{
    return {report.address, report.hostLabel, report.gameType, report.clients,
            report.maxClients, report.mapName, report.serverName, report.protocol};
}

quint32 SizeOf(const std::array<QByteArrayView, REPORT_TEXTS>& texts)
{
    qsizetype size = 0;
    for (const QByteArrayView text : texts)
        size += text.size();
    return quint32(size);
}

// Whether the texts are the same, byte for byte (the report's path calls
// it a dozen times for an answer).
bool Same(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

void Copy(char* to, QByteArrayView text)
{
    if (!text.isEmpty())
        std::memcpy(to, text.data(), size_t(text.size()));
}

// Whether a row showing `before` shows other texts with `after`.
bool ShowsOtherTexts(const ServerRow& before, const ServerReport& after)
{
    return !Same(before.GameType(), after.gameType) || !Same(before.Clients(), after.clients) ||
           !Same(before.MaxClients(), after.maxClients) || !Same(before.MapName(), after.mapName) ||
           !Same(before.ServerName(), after.serverName);
}

} // namespace

ServerReport ServerRow::Report() const
{
    ServerReport report;
    report.address = Address().toByteArray();
    report.hostLabel = HostLabel().toByteArray();
    report.gameType = GameType().toByteArray();
    report.clients = Clients().toByteArray();
    report.maxClients = MaxClients().toByteArray();
    report.mapName = MapName().toByteArray();
    report.serverName = ServerName().toByteArray();
    report.port = m_port;
    report.protocol = text(PROTOCOL).toByteArray();
    report.pingMs = m_pingMs;
    return report;
}

QByteArray ServerRow::ConnectAddress() const
{
    return ::ConnectAddress(Address().toByteArray(), m_port);
}

int ServerRow::Protocol() const
{
    const QByteArrayView protocol = text(PROTOCOL);
    return InfoNumber(std::string_view(protocol.data(), size_t(protocol.size())));
}

void ServerRow::reserve(quint32 size, quint32 keep)
{
    if (size <= m_capacity)
        return;
    // All the heap hands out for the size anyway (in steps of 16 bytes, 8
    // of them its own): a text that grows by a byte or two stays in place.
    const quint32 capacity = ((size + 8 + 15) & ~quint32(15)) - 8;
    std::unique_ptr<char[]> texts(new char[capacity]);
    if (keep > 0)
        std::memcpy(texts.get(), m_texts.get(), keep);
    m_texts = std::move(texts);
    m_capacity = capacity;
}

void ServerRow::put(const ServerReport& report)
{
    const auto texts = TextsOf(report);
    quint32 at = 0;
    for (int i = 0; i < REPORT_TEXTS; ++i) {
        Copy(m_texts.get() + at, texts[size_t(i)]);
        at += quint32(texts[size_t(i)].size());
        m_ends[i] = at;
    }
    m_port = report.port;
    m_pingMs = report.pingMs;
}

void ServerRow::take(const ServerReport& report, QByteArrayView hostName)
{
    const quint32 size = SizeOf(TextsOf(report)) + quint32(hostName.size());
    // A block far larger than the texts (after a very long answer) goes.
    if (m_capacity > 2 * size + 64) {
        m_texts.reset();
        m_capacity = 0;
    }
    reserve(size, 0);
    put(report);
    Copy(m_texts.get() + m_ends[PROTOCOL], hostName);
    m_ends[HOST_NAME] = size;
}

void ServerRow::takeTexts(const ServerReport& report)
{
    const QByteArrayView name = text(HOST_NAME);
    const quint32 size = SizeOf(TextsOf(report)) + quint32(name.size());
    if (size > m_capacity || m_capacity > 2 * size + 64) {
        // A new block, the name copied from the old one.
        ServerRow row;
        row.take(report, name);
        *this = std::move(row);
        return;
    }
    // In place: the name first to where it now begins, then the texts
    // before it.
    char* const nameAt = m_texts.get() + (size - quint32(name.size()));
    if (!name.isEmpty() && name.data() != nameAt)
        std::memmove(nameAt, name.data(), size_t(name.size()));
    put(report);
    m_ends[HOST_NAME] = size;
}

void ServerRow::setHostName(QByteArrayView hostName)
{
    const quint32 start = m_ends[PROTOCOL];
    const quint32 size = start + quint32(hostName.size());
    reserve(size, start);
    Copy(m_texts.get() + start, hostName);
    m_ends[HOST_NAME] = size;
}

bool ServerRow::hasTexts(const ServerReport& report) const
{
    const auto texts = TextsOf(report);
    for (int i = 0; i < REPORT_TEXTS; ++i)
        if (!Same(text(i), texts[size_t(i)]))
            return false;
    return true;
}

ServerTable::ServerTable(ReadRule readRule) : m_readRule(std::move(readRule)) {}

ServerTable::~ServerTable() = default;

QByteArray ServerTable::PlayersText(const ServerReport& report)
{
    return FormatResourceString(IDS_PLAYERS_FORMAT, {report.clients, report.maxClients});
}

QByteArray ServerTable::PlayersText(const ServerRow& row)
{
    // The counts are read where they stand, while the text is made.
    const QByteArrayView clients = row.Clients(), maxClients = row.MaxClients();
    return FormatResourceString(IDS_PLAYERS_FORMAT, {QByteArray::fromRawData(clients.data(), clients.size()),
                                                     QByteArray::fromRawData(maxClients.data(), maxClients.size())});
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

quint32 ServerTable::AddressHash(QByteArrayView address)
{
    // Seeded for the process: no sender can choose addresses that share a
    // bucket.
    return quint32(qHash(address, QHashSeed::globalSeed()));
}

quint32 ServerTable::firstOf(QByteArrayView address, quint32 hash) const
{
    if (m_buckets.empty())
        return NONE;
    quint32 slot = m_buckets[hash & (m_buckets.size() - 1)];
    while (slot != NONE && (m_rows[slot].hash != hash || !Same(m_rows[slot].Address(), address)))
        slot = m_rows[slot].nextInBucket;
    return slot;
}

quint32 ServerTable::next(quint32 slot, QByteArrayView address) const
{
    const quint32 hash = m_rows[slot].hash;
    slot = m_rows[slot].nextInBucket;
    while (slot != NONE && (m_rows[slot].hash != hash || !Same(m_rows[slot].Address(), address)))
        slot = m_rows[slot].nextInBucket;
    return slot;
}

void ServerTable::reindex()
{
    if (m_rows.empty()) {
        std::vector<quint32>().swap(m_buckets);
        return;
    }
    size_t buckets = 16;
    while (buckets < m_rows.size())
        buckets *= 2;
    if (buckets == m_buckets.size())
        std::fill(m_buckets.begin(), m_buckets.end(), NONE);
    else
        std::vector<quint32>(buckets, NONE).swap(m_buckets);
    for (size_t slot = 0; slot < m_rows.size(); ++slot) {
        quint32& head = m_buckets[m_rows[slot].hash & (buckets - 1)];
        m_rows[slot].nextInBucket = head;
        head = quint32(slot);
    }
}

ServerChange ServerTable::OnServerReport(ServerReport report)
{
    ServerChange change;
    const quint32 hash = AddressHash(report.address);
    const quint32 first = firstOf(report.address, hash);
    quint32 slot = first;
    while (slot != NONE && m_rows[slot].Port() != report.port)
        slot = next(slot, report.address);
    if (slot != NONE) {
        Entry& row = m_rows[slot];
        // An answer like the last one, as most are, changes only the ping.
        if (row.hasTexts(report)) {
            row.m_pingMs = report.pingMs;
        } else {
            // "Resolve" switched on or off changes the label a row without
            // a name shows.
            change.texts = ShowsOtherTexts(row, report) ||
                           (row.text(ServerRow::HOST_NAME).isEmpty() && !Same(row.HostLabel(), report.hostLabel));
            row.takeTexts(report);
        }
        if (row.answeredIn != m_refresh) {
            row.answeredIn = m_refresh;
            ++m_answered;
        }
        change.row = indexOf(slot);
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
    Entry added;
    // The first row of the address: the name a lookup found for it lately,
    // while it had no row, is its name at once. Later rows show the
    // address's name.
    if (first == NONE)
        added.take(report, FoundHostName(report.address));
    else
        added.take(report, m_rows[first].text(ServerRow::HOST_NAME));
    added.answeredIn = m_refresh;
    added.hash = hash;
    m_rows.push_back(std::move(added));
    ++m_answered;
    if (m_rows.size() > m_buckets.size()) {
        reindex();
    } else {
        quint32& head = m_buckets[hash & (m_buckets.size() - 1)];
        m_rows.back().nextInBucket = head;
        head = quint32(m_rows.size() - 1);
    }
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
        for (size_t slot = 0; slot < rows; ++slot) {
            if (m_rows[slot].answeredIn != m_refresh) {
                sweep.removed.push_back(indexOf(slot));  // as numbered before the sweep
                continue;
            }
            if (kept != slot)
                m_rows[kept] = std::move(m_rows[slot]);
            ++kept;
        }
        m_rows.resize(kept);
        std::reverse(sweep.removed.begin(), sweep.removed.end());
        // Memory follows the rows listed.
        if (m_rows.capacity() > 2 * m_rows.size() + 64)
            m_rows.shrink_to_fit();
        reindex();
    }
    // Every row left is now unanswered in the refresh that starts.
    ++m_refresh;
    m_answered = 0;
    sweep.empty = m_rows.empty();
    return sweep;
}

std::vector<int> ServerTable::rowsOf(QByteArrayView address) const
{
    std::vector<int> rows;
    for (quint32 slot = firstOf(address, AddressHash(address)); slot != NONE; slot = next(slot, address))
        rows.push_back(indexOf(slot));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<int> ServerTable::SetHostName(const QByteArray& address, const QByteArray& hostName)
{
    for (quint32 slot = firstOf(address, AddressHash(address)); slot != NONE; slot = next(slot, address))
        m_rows[slot].setHostName(hostName);
    return rowsOf(address);
}

bool ServerTable::KnowsHostName(const QByteArray& address) const
{
    // The rows of an address show one name.
    const quint32 slot = firstOf(address, AddressHash(address));
    return slot != NONE && !m_rows[slot].text(ServerRow::HOST_NAME).isEmpty();
}

QByteArrayView ServerTable::HostName(int index) const
{
    return at(index)->text(ServerRow::HOST_NAME);
}

QByteArray ServerTable::HostColumn(int index) const
{
    const QByteArrayView name = HostName(index);
    return (name.isEmpty() ? at(index)->HostLabel() : name).toByteArray();
}
