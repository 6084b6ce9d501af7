// lan-probe: the program's receive path (CQuerySocket, the "Resolve"
// preference, StartHostLookup with the real resolver) run in a client
// namespace of the LAN harness. It broadcasts the query as Refresh does
// (once, or --queries N times, --every MS apart), keeps the rows and the
// names found in a server table as the server list window does, and prints
// what happens as JSON lines:
//   {"event":"lookup","address":...}      a reverse lookup was started
//   {"event":"report",...}                OnServerReport with the seven texts
//                                         and the port
//   {"event":"status","address":...,"port":N,"players":[{"name","score","ping"}...]}
//                                         OnServerStatus with the players read
//   {"event":"resolved",...}              a lookup ended (found or not), as the
//                                         resolver hands it to the program
//   {"event":"hostname",...}              OnHostResolved brought the window a
//                                         name, which the table took
//   {"event":"closed","why":...,"pending":N}  the window went (at the end,
//                                         or "file": --close-when-exists)
//   {"event":"statusRefused","label":...} the socket sent no status query
//                                         there (an address no host has)
//   {"event":"end","afterClose":N,"datagrams":N,...}
//                                         completions delivered after
//                                         closing; datagrams read in all
// and with --sweep, which sweeps the table before every query as Refresh
// does:
//   {"event":"inserted","label":...}      a new row: a server announced
//   {"event":"removed","label":...}       a sweep took the row away
//
//   lan-probe [--wait MS] [--queries N] [--every MS] [--resolve N] [--sweep]
//             [--also ADDRESS] [--close-when-exists FILE] [--status LABEL]...
// --also sends every query to ADDRESS as well, to each port: a second copy
// for the network (its own broadcast address), as the query went before it
// went out once for each network.
// --resolve stores the preference first; without it nothing is stored.
// --queries 0 broadcasts nothing. --status sends the status query, as the
// server list does for a row's tool tip, to the server of a row labelled
// LABEL ("address" or "address:port"), once, after the first broadcast.
// --close-when-exists closes the window (as PostNcDestroy does) as soon as
// FILE exists, such as the count file of a name server that got a query: a
// lookup is then under way.

#include "discovery/HostLookup.h"
#include "discovery/QueryProtocol.h"
#include "discovery/QuerySocket.h"
#include "discovery/ConnectAddress.h"
#include "discovery/ServerTable.h"
#include "framework/core/Application.h"
#include "framework/core/CoreDesktop.h"
#include "framework/core/HostResolver.h"
#include "settings/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

namespace {

void print(const QJsonObject& event)
{
    std::printf("%s\n", QJsonDocument(event).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

QString text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

// The lookups the resolver runs: started, and neither ended nor cancelled.
QSet<quint32> UnderWay;

class CountingDesktop : public fw::CoreDesktop {
public:
    quint32 startReverseLookup(const QByteArray& address, fw::LookupCallback done) override
    {
        print({{"event", "lookup"}, {"address", text(address)}});
        const quint32 handle = CoreDesktop::startReverseLookup(
            address, [done = std::move(done)](quint32 ended, bool found, const QByteArray& hostName) {
                UnderWay.remove(ended);
                print({{"event", "resolved"}, {"handle", qint64(ended)}, {"found", found},
                       {"hostName", text(hostName)}});
                done(ended, found, hostName);
            });
        if (handle != 0)
            UnderWay.insert(handle);
        return handle;
    }
    void cancelReverseLookup(quint32 handle) override
    {
        UnderWay.remove(handle);
        CoreDesktop::cancelReverseLookup(handle);
    }
};

// The receive path, counting the datagrams it reads.
class ProbeSocket : public CQuerySocket {
public:
    int datagrams = 0;

protected:
    void OnReceive(int errorCode) override
    {
        char byte;
        if (::recv(m_hSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC) >= 0)
            ++datagrams;
        CQuerySocket::OnReceive(errorCode);
    }
};

class ProbeWindow : public CQueryAndLookupOwner {
public:
    void OnServerReport(ServerReport r) override
    {
        const bool inserted = table.OnServerReport(r).inserted;
        print({{"event", "report"}, {"address", text(r.address)}, {"port", qint64(r.port)},
               {"hostLabel", text(r.hostLabel)},
               {"gameType", text(r.gameType)}, {"clients", text(r.clients)},
               {"maxClients", text(r.maxClients)}, {"mapName", text(r.mapName)},
               {"serverName", text(r.serverName)}});
        if (sweeps && inserted)
            print({{"event", "inserted"}, {"label", text(ConnectAddress(r.address, r.port))}});
    }
    void OnHostResolved(const QByteArray& address, const QByteArray& hostName) override
    {
        if (closed)
            ++afterClose;
        print({{"event", "hostname"}, {"address", text(address)}, {"hostName", text(hostName)},
               {"afterClose", closed}});
        table.SetHostName(address, hostName);
    }
    bool KnowsHostName(const QByteArray& address) const override
    {
        return table.KnowsHostName(address);
    }
    void OnServerStatus(const QByteArray& address, UINT port,
                        std::vector<StatusPlayer> players) override
    {
        QJsonArray list;
        for (const StatusPlayer& p : players)
            list.append(QJsonObject{{"name", text(p.name)}, {"score", p.score}, {"ping", p.ping}});
        print({{"event", "status"}, {"address", text(address)}, {"port", qint64(port)},
               {"players", list}});
    }
    // What the server list window's PostNcDestroy and destructor do.
    void close(const char* why)
    {
        if (!socket)
            return;
        print({{"event", "closed"}, {"why", why}, {"pending", qsizetype(UnderWay.size())}});
        CancelHostLookups();
        datagrams = socket->datagrams;
        delete socket;
        socket = nullptr;
        closed = true;
    }

    // Sends one query as Refresh does, after its sweep with --sweep; false
    // when it went out to no one.
    bool refresh()
    {
        if (sweeps) {
            for (int row = 0; row < table.GetCount(); ++row) {
                if (!table.Answered(row))
                    print({{"event", "removed"}, {"label", text(table.Row(row).ConnectAddress())}});
            }
            table.Sweep();
        }
        for (UINT port = QUERY_PORT; !also.isEmpty() && port < QUERY_PORT + QUERY_PORT_COUNT; ++port)
            socket->SendTo(QUERY_DATAGRAM, sizeof QUERY_DATAGRAM, port, also.constData());
        return socket->SendQuery() > 0;
    }

    ProbeSocket* socket = nullptr;
    int datagrams = 0;
    // The rows, as the server list keeps them (swept only with --sweep).
    ServerTable table;
    bool sweeps = false;
    QByteArray also;
    bool closed = false;
    int afterClose = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int waitMs = 1000;
    int queries = 1;
    int everyMs = 300;
    QString closeWhen;
    QList<QByteArray> statusLabels;
    ProbeWindow window;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--wait") && i + 1 < argc)
            waitMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--queries") && i + 1 < argc)
            queries = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--every") && i + 1 < argc)
            everyMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--resolve") && i + 1 < argc)
            SetPreference(preference::Resolve, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--close-when-exists") && i + 1 < argc)
            closeWhen = argv[++i];
        else if (!std::strcmp(argv[i], "--status") && i + 1 < argc)
            statusLabels << argv[++i];
        else if (!std::strcmp(argv[i], "--sweep"))
            window.sweeps = true;
        else if (!std::strcmp(argv[i], "--also") && i + 1 < argc)
            window.also = argv[++i];
        else {
            std::fprintf(stderr, "lan-probe: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    fw::SetProfileLocation("Vessick\\Brightmere");
    CountingDesktop desktop;
    fw::setDesktop(&desktop);

    window.socket = new ProbeSocket;
    window.socket->m_pOwner = &window;
    const int on = 1;
    if (!window.socket->Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr) ||
        setsockopt(window.socket->m_hSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        (queries > 0 && !window.refresh())) {
        std::perror("lan-probe: the query did not go out");
        return 1;
    }
    for (const QByteArray& label : statusLabels) {
        QByteArray address;
        UINT port = 0;
        if (!ReadConnectAddress(label, &address, &port)) {
            std::fprintf(stderr, "lan-probe: %s is no row's label\n", label.constData());
            return 1;
        }
        errno = 0;
        const int sent = window.socket->SendStatusQuery(address, port);
        if (sent == SOCKET_ERROR && errno == EACCES) {
            print({{"event", "statusRefused"}, {"label", text(label)}});
            continue;
        }
        if (sent <= 0) {
            std::fprintf(stderr, "lan-probe: no status query went to %s\n", label.constData());
            return 1;
        }
    }
    // The later queries, as the refresh timer would send them.
    QTimer again;
    int sent = 1;
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (sent++ >= queries || !window.socket) {
            again.stop();
            return;
        }
        window.refresh();
    });
    again.start(everyMs);
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    QTimer watch;
    if (!closeWhen.isEmpty()) {
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QFile::exists(closeWhen)) {
                watch.stop();
                window.close("file");
            }
        });
        watch.start(5);
    }
    app.exec();
    window.close("end");
    // Every lookup the pool still runs ends within the resolver's time-out;
    // whatever they post is then in the event queue and handled here.
    const bool idle = fw::HostResolver::instance().waitForIdle(20000);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    print({{"event", "end"}, {"afterClose", window.afterClose}, {"idle", idle},
           {"datagrams", window.datagrams},
           {"pending", qsizetype(UnderWay.size())}});
    return 0;
}
