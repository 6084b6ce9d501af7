#pragma once
// The UDP counters of the network namespace the caller runs in, from
// /proc/net/snmp: how many datagrams its sockets have read and sent, and how
// many the kernel dropped because a socket's buffer was full. In a client
// namespace of the LAN harness the program's socket is the only one that
// gets or sends datagrams.

#include <QByteArray>
#include <QFile>
#include <QList>

struct UdpCounters {
    qint64 read = 0;     // InDatagrams: counted as they are read
    qint64 dropped = 0;  // RcvbufErrors
    qint64 sent = 0;     // OutDatagrams

    static UdpCounters now()
    {
        QFile file(QStringLiteral("/proc/net/snmp"));
        UdpCounters counters;
        if (!file.open(QIODevice::ReadOnly))
            return counters;
        QList<QByteArray> names;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.startsWith("Udp: "))
                continue;
            const QList<QByteArray> fields = line.mid(5).split(' ');
            if (names.isEmpty()) {
                names = fields;
                continue;
            }
            for (qsizetype i = 0; i < fields.size() && i < names.size(); ++i) {
                if (names[i] == "InDatagrams")
                    counters.read = fields[i].toLongLong();
                else if (names[i] == "RcvbufErrors")
                    counters.dropped = fields[i].toLongLong();
                else if (names[i] == "OutDatagrams")
                    counters.sent = fields[i].toLongLong();
            }
            break;
        }
        return counters;
    }
};
