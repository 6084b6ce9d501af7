// The program's CPU per refresh while N known servers answer every refresh:
// the server list window with its real socket, preferences store, reverse
// lookups (the system resolver, in a pool of threads) and list, on the
// offscreen platform, in a client namespace of the LAN harness. The CPU of
// the whole process (resolver threads included) and of the UI thread alone
// is measured over a number of refreshes once every server is listed.
//
//   bench_discovery_refresh --servers N [--refreshes K] [--mode current|every-datagram]
//                           [--ports all|one] [--ipv6 on|off]
//
// --mode every-datagram makes the window start a reverse lookup for every
// answer as well, as the receive path once did, so that the cost the
// program's rule saves is measured beside it in the same run. --ports one
// leaves out the query's sends to every port but the game's own (the
// desktop's socket calls take them as sent), as the query once was, so that
// the four ports' cost is measured beside it. --ipv6 off makes the
// program's IPv6 socket fail as on a machine without IPv6, so that the IPv6
// query's cost is measured beside the IPv4 query alone. Besides the CPU: the datagrams
// sent and read per refresh (IPv4; IPv6 apart), the time from the first refresh until every
// server is listed, and the median time from a refresh until every server
// has answered it. Prints one JSON object.
// bench/bench_discovery_refresh.sh makes the LAN and runs it.

#include "discovery/HostLookup.h"
#include "discovery/QuerySocket.h"
#include "framework/core/Application.h"
#include "framework/core/CoreDesktop.h"
#include "framework/core/HostResolver.h"
#include "res/Resources.h"
#include "res/resource.h"
#include "settings/Preferences.h"
#include "tests/unit/support/EventLoopUntil.h"
#include "tests/unit/support/UdpCounters.h"
#include "ui/ServerListDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

int Datagrams = 0;
int Lookups = 0;
int Refreshes = 0;

// The query to the game's port alone (onePort): the sends to the others go
// nowhere and count as sent. The program without IPv6 (noIpv6): its IPv6
// socket cannot be made, as on a machine without IPv6.
class BenchCalls : public fw::SocketCalls {
public:
    int sendTo(int fd, const void* buffer, int length, UINT hostPort, const char* hostAddress,
               int flags) override
    {
        if (onePort && hostPort != QUERY_PORT && !hostAddress)
            return length;
        return SocketCalls::sendTo(fd, buffer, length, hostPort, hostAddress, flags);
    }
    int openSocket6(int type) override
    {
        if (noIpv6) {
            errno = EAFNOSUPPORT;
            return -1;
        }
        return SocketCalls::openSocket6(type);
    }
    bool onePort = false;
    bool noIpv6 = false;
};

// The IPv6 side of the UDP counters (/proc/net/snmp6): datagrams read and
// sent over IPv6 in this namespace.
struct Udp6Counters {
    qint64 read = 0;
    qint64 sent = 0;
    static Udp6Counters now()
    {
        Udp6Counters counters;
        QFile file(QStringLiteral("/proc/net/snmp6"));
        if (!file.open(QIODevice::ReadOnly))
            return counters;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() != 2)
                continue;
            if (fields[0] == "Udp6InDatagrams")
                counters.read = fields[1].toLongLong();
            else if (fields[0] == "Udp6OutDatagrams")
                counters.sent = fields[1].toLongLong();
        }
        return counters;
    }
};

class CountingDesktop : public fw::CoreDesktop {
public:
    quint32 startReverseLookup(const QByteArray& address, fw::LookupCallback done) override
    {
        ++Lookups;
        return CoreDesktop::startReverseLookup(address, std::move(done));
    }
    fw::SocketCalls& socketCalls() override { return calls; }
    BenchCalls calls;
};

class CountingSocket : public CQuerySocket {
protected:
    void OnReceive(int errorCode) override
    {
        ++Datagrams;
        CQuerySocket::OnReceive(errorCode);
    }
};

// Both modes read their datagrams through the program's own receive path.
// With everyDatagram the window also starts a lookup of the sender of every
// answer while names are resolved, whatever the row shows and whatever is
// under way, as the receive path once did, before it takes the report.
class BenchDlg : public CServerListDlg {
public:
    explicit BenchDlg(bool everyDatagram) : m_everyDatagram(everyDatagram)
    {
        delete m_pSocket;
        m_pSocket = new CountingSocket;
    }
    int rows() const { return m_listServers.GetItemCount(); }

    // Every server's count: the time from the first refresh until the list
    // holds them all, and from each timed refresh until each has answered it.
    int servers = 0;
    QElapsedTimer sinceStart;
    double listedMs = -1;
    std::vector<double> answeredMs;

    void OnServerReport(ServerReport report) override
    {
        // A report carries no host label while names are resolved.
        if (m_everyDatagram && report.hostLabel.isEmpty()) {
            fw::desktop().startReverseLookup(
                report.address, [this, address = report.address](quint32, bool found, const QByteArray& name) {
                    if (found)
                        OnHostResolved(address, name);
                });
        }
        const bool first = !m_answeredServers.contains(ConnectAddress(report.address, report.port));
        if (first)
            m_answeredServers.insert(ConnectAddress(report.address, report.port));
        CServerListDlg::OnServerReport(std::move(report));
        if (listedMs < 0 && rows() >= servers)
            listedMs = double(sinceStart.nsecsElapsed()) / 1e6;
        if (first && ++m_answered == servers && m_sinceRefresh.isValid())
            answeredMs.push_back(double(m_sinceRefresh.nsecsElapsed()) / 1e6);
    }

protected:
    void OnTimer(UINT_PTR id) override
    {
        if (id == IDT_REFRESH) {
            ++Refreshes;
            m_answered = 0;
            m_answeredServers.clear();
            m_sinceRefresh.start();
        }
        CServerListDlg::OnTimer(id);
    }
    // The window object lives until main ends.
    void PostNcDestroy() override { CancelHostLookups(); }

private:
    const bool m_everyDatagram;
    int m_answered = 0;
    // The servers that answered since the last refresh (address:port).
    QSet<QByteArray> m_answeredServers;
    QElapsedTimer m_sinceRefresh;
};

double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the event loop until the condition holds (looked at every 20 ms, a
// cost too small to count) or the time is up.
bool runUntil(const std::function<bool()>& condition, int milliseconds)
{
    return RunEventLoopUntil(condition, milliseconds, 20);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterProgramResources();
    int servers = 0;
    int refreshes = 10;
    bool everyDatagram = false;
    bool onePort = false;
    bool noIpv6 = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--servers") && i + 1 < argc)
            servers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--refreshes") && i + 1 < argc)
            refreshes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc)
            everyDatagram = !std::strcmp(argv[++i], "every-datagram");
        else if (!std::strcmp(argv[i], "--ports") && i + 1 < argc)
            onePort = !std::strcmp(argv[++i], "one");
        else if (!std::strcmp(argv[i], "--ipv6") && i + 1 < argc)
            noIpv6 = !std::strcmp(argv[++i], "off");
        else {
            std::fprintf(stderr, "bench_discovery_refresh: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (servers <= 0 || refreshes <= 0) {
        std::fprintf(stderr, "usage: bench_discovery_refresh --servers N [--refreshes K] "
                             "[--mode current|every-datagram] [--ports all|one] [--ipv6 on|off]\n");
        return 2;
    }
    fw::SetProfileLocation("Vessick\\Brightmere");
    CountingDesktop desktop;
    desktop.calls.onePort = onePort;
    desktop.calls.noIpv6 = noIpv6;
    fw::setDesktop(&desktop);
    // A refresh a second; no pop-up or sound for the first listing of them all.
    SetPreference(preference::Delay, 1);
    SetPreference(preference::Resolve, 1);
    SetPreference(preference::Tooltip, 0);
    SetPreference(preference::Sounds, 0);

    BenchDlg dlg(everyDatagram);
    dlg.servers = servers;
    dlg.sinceStart.start();
    if (!dlg.Create(IDD_SERVERLIST)) {
        std::fprintf(stderr, "bench_discovery_refresh: the window could not be created\n");
        return 1;
    }
    // Every server listed, then two refreshes more for the lookups of the
    // first answers to end.
    if (!runUntil([&] { return dlg.rows() >= servers; }, 60000)) {
        std::fprintf(stderr, "bench_discovery_refresh: %d of %d servers listed\n", dlg.rows(),
                     servers);
        return 1;
    }
    const int listedAt = Refreshes;
    runUntil([&] { return Refreshes >= listedAt + 2; }, 10000);

    const int from = Refreshes;
    const double processBefore = cpuMs(RUSAGE_SELF), threadBefore = cpuMs(RUSAGE_THREAD);
    const int datagramsBefore = Datagrams, lookupsBefore = Lookups;
    const qint64 sentBefore = UdpCounters::now().sent;
    const Udp6Counters ipv6Before = Udp6Counters::now();
    dlg.answeredMs.clear();
    int leastRows = dlg.rows();
    const bool done = runUntil(
        [&] {
            leastRows = std::min(leastRows, dlg.rows());
            return Refreshes >= from + refreshes;
        },
        (refreshes + 5) * 2000);
    const double process = cpuMs(RUSAGE_SELF) - processBefore;
    const double thread = cpuMs(RUSAGE_THREAD) - threadBefore;
    const qint64 sent = UdpCounters::now().sent - sentBefore;
    const Udp6Counters ipv6After = Udp6Counters::now();
    std::vector<double> answered = dlg.answeredMs;
    std::sort(answered.begin(), answered.end());
    const double answeredMedian = answered.empty() ? -1 : answered[answered.size() / 2];
    const int counted = Refreshes - from;
    dlg.DestroyWindow();
    fw::HostResolver::instance().waitForIdle(10000);
    if (!done || counted == 0) {
        std::fprintf(stderr, "bench_discovery_refresh: %d of %d refreshes\n", counted, refreshes);
        return 1;
    }
    const QJsonObject result{
        {"mode", everyDatagram ? "every-datagram" : "current"},
        {"ports", onePort ? 1 : int(QUERY_PORT_COUNT)},
        {"ipv6", !noIpv6},
        {"sent6PerRefresh", double(ipv6After.sent - ipv6Before.sent) / counted},
        {"read6PerRefresh", double(ipv6After.read - ipv6Before.read) / counted},
        {"servers", servers},
        {"refreshes", counted},
        {"leastRows", leastRows},
        {"cpuMsPerRefresh", process / counted},
        {"uiThreadCpuMsPerRefresh", thread / counted},
        {"datagramsPerRefresh", double(Datagrams - datagramsBefore) / counted},
        {"lookupsPerRefresh", double(Lookups - lookupsBefore) / counted},
        {"sentPerRefresh", double(sent) / counted},
        {"listedMs", dlg.listedMs},
        {"allAnsweredMs", answeredMedian},
        {"refreshesAllAnswered", int(answered.size())},
    };
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
