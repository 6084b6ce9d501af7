/*
 * Collects the answers to one broadcast, writes them out as tab-separated lines or JSON, and works
 * out when to stop waiting. Reports and looked-up host names go into the server table, and both
 * writers read them back in order of first answer. A hook runs after each report, through which a
 * caller can tell CScanEnd of the answer. That class holds one timer and decides from the gaps
 * between answers whether to end or look again.
 */
#include "ServerScan.h"

#include "ColourCodes.h"
#include "HostLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QString latin1(const QByteArray& text)
{
    return QString::fromLatin1(text);
}

QByteArray serverName(const ServerReport& report, CServerScan::Names names)
{
    return names == CServerScan::Names::Plain ? PlainName(report.serverName) : report.serverName;
}

} // namespace

// The table is updated before the hook runs, so the hook can read the new answer. It runs even for
// a server that a full table turned away.
void CServerScan::OnServerReport(ServerReport report)
{
    m_table.OnServerReport(std::move(report));
    if (m_answered)
        m_answered();
}

void CServerScan::OnHostResolved(const QByteArray& address, const QByteArray& hostName)
{
    m_table.SetHostName(address, hostName);
}

bool CServerScan::KnowsHostName(const QByteArray& address) const
{
    return m_table.KnowsHostName(address);
}

QByteArray EscapeField(const QByteArray& text)
{
    QByteArray plain;
    plain.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': plain += "\\\\"; continue;
        case '\t': plain += "\\t"; continue;
        case '\n': plain += "\\n"; continue;
        case '\r': plain += "\\r"; continue;
        default: break;
        }
        // The control ranges of ASCII and Latin-1, tested on the unsigned byte because char may be
        // signed: 0x85 becomes \x85.
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
            static const char digits[] = "0123456789abcdef";
            plain += "\\x";
            plain += digits[byte >> 4];
            plain += digits[byte & 15];
        } else if (byte >= 0x80) {
            // A Latin-1 byte is its own code point, so 0xE9 comes out as the two bytes 0xC3 0xA9.
            plain += QString(QChar(byte)).toUtf8();
        } else {
            plain += c;
        }
    }
    return plain;
}

QByteArray CServerScan::tabLines(Names names) const
{
    QByteArray out;
    for (int i = 0; i < count(); ++i) {
        const ServerReport& r = report(i);
        const QByteArray players = ServerTable::PlayersText(r);
        const QByteArray name = serverName(r, names);
        const QByteArray connectAddress = ConnectAddress(r.address, r.port);
        // An unknown ping leaves its field empty but keeps the tab before it, so each line has
        // seven fields.
        const QByteArray ping = r.pingMs < 0 ? QByteArray() : QByteArray::number(r.pingMs);
        const QByteArray host = hostName(i);
        for (const QByteArray* field :
             {&connectAddress, &host, &r.gameType, &players, &r.mapName, &name, &ping}) {
            if (field != &connectAddress)
                out += '\t';
            out += EscapeField(*field);
        }
        out += '\n';
    }
    return out;
}

QByteArray CServerScan::json(Names names) const
{
    QJsonArray list;
    for (int i = 0; i < count(); ++i) {
        const ServerReport& r = report(i);
        list.append(QJsonObject{{"address", latin1(r.address)},
                                {"port", qint64(r.port)},
                                {"family", IsIpv6Address(r.address) ? "ipv6" : "ipv4"},
                                {"hostName", latin1(hostName(i))},
                                {"gameType", latin1(r.gameType)},
                                {"clients", latin1(r.clients)},
                                {"maxClients", latin1(r.maxClients)},
                                {"mapName", latin1(r.mapName)},
                                {"serverName", latin1(serverName(r, names))},
                                {"ping_ms", r.pingMs < 0 ? QJsonValue() : QJsonValue(r.pingMs)}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n';
}

CScanEnd::CScanEnd(int waitMs, int idleMs, std::function<bool()> datagramWaiting,
                   std::function<void()> over)
    : m_clock(fw::clock()),
      m_start(m_clock.nowMs()),
      m_waitMs(std::max(waitMs, 0)),
      m_idleMs(std::max(idleMs, 0)),
      m_datagramWaiting(std::move(datagramWaiting)),
      m_over(std::move(over))
{
    Arm(m_waitMs);
}

void CScanEnd::OnAnswer()
{
    const qint64 now = m_clock.nowMs() - m_start;
    // The first gap counts from the query, at 0. Answers at 30 and 45 ms leave gaps of 30 and 15,
    // so with an idle time of 50 the quiet time is 60 and the end 105, if the wait is that long.
    m_longestGapMs = std::max(m_longestGapMs, now - std::max<qint64>(m_lastAnswerMs, 0));
    m_lastAnswerMs = now;
    // Only the first answer brings the end closer; later ones move it on,
    // and the timer looks again when it fires (Fire), so that a burst of
    // answers does not start a timer each.
    if (m_timer && EndMs() < m_timerDueMs)
        Arm(EndMs() - now);
}

qint64 CScanEnd::QuietMs() const
{
    return std::max(m_idleMs, 2 * m_longestGapMs);
}

qint64 CScanEnd::EndMs() const
{
    if (m_lastAnswerMs < 0)
        return m_waitMs;
    return std::min(m_waitMs, m_lastAnswerMs + QuietMs());
}

void CScanEnd::Arm(qint64 inMs)
{
    inMs = std::max<qint64>(inMs, 0);
    // Kept relative to m_start so that OnAnswer can compare it with EndMs.
    m_timerDueMs = m_clock.nowMs() - m_start + inMs;
    m_timer = m_clock.startTimer(int(inMs), false, [this] { Fire(); });
}

void CScanEnd::Fire()
{
    const qint64 now = m_clock.nowMs() - m_start;
    // The full wait ends the scan even while datagrams are unread; only an earlier end is put off
    // by them.
    if (now >= m_waitMs || (now >= EndMs() && !m_datagramWaiting())) {
        // With the timer gone, a later answer arms nothing, so m_over does not run twice.
        m_timer.reset();
        m_over();
        return;
    }
    // An answer moved the end on, or datagrams wait to be read: look again
    // when the end is due, or as soon as the event loop has read them.
    Arm(std::max<qint64>(EndMs() - now, 1));
}
