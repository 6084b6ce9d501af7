#include "ServerScan.h"

#include "ColourCodes.h"
#include "HostLookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

void CServerScan::OnServerReport(ServerReport report)
{
    const ServerChange change = m_table.OnServerReport(report);
    if (change.inserted)
        m_reports.push_back(std::move(report));
    else
        m_reports[size_t(m_table.GetCount() - 1 - change.row)] = std::move(report);
}

LRESULT CServerScan::OnHostResolved(quint32 handle, bool found, const QByteArray& hostName)
{
    HandleHostResolved(handle, found, hostName, [this](const QByteArray& address, const QByteArray& name) {
        m_table.SetHostName(address, name);
    });
    return 0;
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
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) {
            static const char digits[] = "0123456789abcdef";
            plain += "\\x";
            plain += digits[byte >> 4];
            plain += digits[byte & 15];
        } else if (byte >= 0x80) {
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
        for (const QByteArray* field :
             {&r.address, &hostName(i), &r.gameType, &players, &r.mapName, &name}) {
            if (field != &r.address)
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
                                {"hostName", latin1(hostName(i))},
                                {"gameType", latin1(r.gameType)},
                                {"clients", latin1(r.clients)},
                                {"maxClients", latin1(r.maxClients)},
                                {"mapName", latin1(r.mapName)},
                                {"serverName", latin1(serverName(r, names))}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n';
}
