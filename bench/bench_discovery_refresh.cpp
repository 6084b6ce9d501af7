// The program's CPU per refresh while N known servers answer every refresh:
// the server list window with its real socket, preferences store, reverse
// lookups (the system resolver, in a pool of threads) and list, on the
// offscreen platform, in a client namespace of the LAN harness. The CPU of
// the whole process (resolver threads included) and of the UI thread alone
// is measured over a number of refreshes once every server is listed.
//
//   bench_discovery_refresh --servers N [--refreshes K] [--mode current|every-datagram]
//
// --mode every-datagram makes the window start a reverse lookup for every
// answer as well, as the receive path once did, so that the cost the
// program's rule saves is measured beside it in the same run. Prints one JSON object.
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
#include "ui/ServerListDlg.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

int Datagrams = 0;
int Lookups = 0;
int Refreshes = 0;

class CountingDesktop : public fw::CoreDesktop {
public:
    quint32 startReverseLookup(const QByteArray& address, fw::LookupCallback done) override
    {
        ++Lookups;
        return CoreDesktop::startReverseLookup(address, std::move(done));
    }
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

    void OnServerReport(ServerReport report) override
    {
        // A report carries no host label while names are resolved.
        if (m_everyDatagram && report.hostLabel.isEmpty()) {
            fw::desktop().startReverseLookup(
                report.address, [this](quint32 handle, bool found, const QByteArray& name) {
                    OnHostResolved(handle, found, name);
                });
        }
        CServerListDlg::OnServerReport(std::move(report));
    }

protected:
    void OnTimer(UINT_PTR id) override
    {
        if (id == IDT_REFRESH)
            ++Refreshes;
        CServerListDlg::OnTimer(id);
    }
    // The window object lives until main ends.
    void PostNcDestroy() override { CancelHostLookups(); }

private:
    const bool m_everyDatagram;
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
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--servers") && i + 1 < argc)
            servers = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--refreshes") && i + 1 < argc)
            refreshes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc)
            everyDatagram = !std::strcmp(argv[++i], "every-datagram");
        else {
            std::fprintf(stderr, "bench_discovery_refresh: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (servers <= 0 || refreshes <= 0) {
        std::fprintf(stderr, "usage: bench_discovery_refresh --servers N [--refreshes K] "
                             "[--mode current|every-datagram]\n");
        return 2;
    }
    fw::SetProfileLocation("Vessick\\Brightmere");
    CountingDesktop desktop;
    fw::setDesktop(&desktop);
    // A refresh a second; no pop-up or sound for the first listing of them all.
    SetPreference(preference::Delay, 1);
    SetPreference(preference::Resolve, 1);
    SetPreference(preference::Tooltip, 0);
    SetPreference(preference::Sounds, 0);

    BenchDlg dlg(everyDatagram);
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
    int leastRows = dlg.rows();
    const bool done = runUntil(
        [&] {
            leastRows = std::min(leastRows, dlg.rows());
            return Refreshes >= from + refreshes;
        },
        (refreshes + 5) * 2000);
    const double process = cpuMs(RUSAGE_SELF) - processBefore;
    const double thread = cpuMs(RUSAGE_THREAD) - threadBefore;
    const int counted = Refreshes - from;
    dlg.DestroyWindow();
    fw::HostResolver::instance().waitForIdle(10000);
    if (!done || counted == 0) {
        std::fprintf(stderr, "bench_discovery_refresh: %d of %d refreshes\n", counted, refreshes);
        return 1;
    }
    const QJsonObject result{
        {"mode", everyDatagram ? "every-datagram" : "current"},
        {"servers", servers},
        {"refreshes", counted},
        {"leastRows", leastRows},
        {"cpuMsPerRefresh", process / counted},
        {"uiThreadCpuMsPerRefresh", thread / counted},
        {"datagramsPerRefresh", double(Datagrams - datagramsBefore) / counted},
        {"lookupsPerRefresh", double(Lookups - lookupsBefore) / counted},
    };
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
