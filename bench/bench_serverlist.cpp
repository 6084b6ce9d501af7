// The server list window's costs per report and per sweep, in-process on the
// offscreen platform with the recording desktop:
//   ReportKnownAddress/N  a report for the oldest (bottom) row of N rows
//   ReportNewAddress/N    a report that inserts a row above N rows
//   Sweep*/N              Refresh over N rows (the sweep plus one send)
// bench/bench_serverlist.sh runs it in a network namespace of its own (the
// window's socket broadcasts at every refresh) and prints the ratios.

#include "discovery/ServerReport.h"
#include "res/Resources.h"
#include "support/RecordingDesktop.h"
#include "res/resource.h"
#include "settings/Preferences.h"
#include "ui/ServerListDlg.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

class BenchDlg : public CServerListDlg {
public:
    using CServerListDlg::m_listServers;
};

QByteArray AddressOf(int i)
{
    return "10." + QByteArray::number((i >> 16) & 255) + "." + QByteArray::number((i >> 8) & 255) +
           "." + QByteArray::number(i & 255);
}

ServerReport ReportFor(const QByteArray& address)
{
    return ServerReport{address, "", "Free for All", "3", "16", "oa_dm1", "Bench server"};
}

// A window holding rows 0 .. count-1, the newest (count-1) at the top.
BenchDlg* WindowWith(int count)
{
    auto* dlg = new BenchDlg;
    if (!dlg->Create(IDD_SERVERLIST)) {
        std::fprintf(stderr, "the window could not be created\n");
        std::exit(1);
    }
    for (int i = 0; i < count; ++i)
        dlg->OnServerReport(ReportFor(AddressOf(i)));
    return dlg;
}

void ReportKnownAddress(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(rows);
    const ServerReport report = ReportFor(AddressOf(0));  // the bottom row
    for (auto _ : state)
        dlg->OnServerReport(report);
    if (dlg->m_listServers.GetItemCount() != rows)
        state.SkipWithError("the report inserted a row");
    dlg->DestroyWindow();
}
BENCHMARK(ReportKnownAddress)->Arg(10)->Arg(10000);

void ReportNewAddress(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(rows);
    int next = rows;
    for (auto _ : state) {
        dlg->OnServerReport(ReportFor(AddressOf(next++)));
        state.PauseTiming();
        dlg->m_listServers.DeleteItem(0);
        state.ResumeTiming();
    }
    dlg->DestroyWindow();
}
BENCHMARK(ReportNewAddress)->Arg(10)->Arg(10000);

// Every row answered: the sweep marks them all and removes none.
void SweepAllStay(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(rows);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < rows; ++i)
            dlg->m_listServers.SetItemData(i, 1);
        state.ResumeTiming();
        dlg->Refresh();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    dlg->DestroyWindow();
}
BENCHMARK(SweepAllStay)->Arg(10)->Arg(1000)->Arg(10000);

// Every other row fell silent: the most separate runs of removed rows.
void SweepEveryOtherGoes(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Refilled directly: reports would spend the time reading preferences.
        while (dlg->m_listServers.GetItemCount() < rows)
            dlg->m_listServers.InsertItem(0, AddressOf(next++));
        for (int i = 0; i < rows; ++i)
            dlg->m_listServers.SetItemData(i, i % 2);
        state.ResumeTiming();
        dlg->Refresh();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    dlg->DestroyWindow();
}
BENCHMARK(SweepEveryOtherGoes)->Arg(10)->Arg(1000)->Arg(10000);

// Heap held per row while 10,000 servers are listed, and what is left once
// two sweeps have removed them all: memory follows the rows shown.
void RowMemory(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(0);
    dlg->Refresh();
    double perRow = 0, left = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < rows; ++i)
            dlg->OnServerReport(ReportFor(AddressOf(i)));
        const size_t full = mallinfo2().uordblks;
        dlg->Refresh();
        dlg->Refresh();
        const size_t after = mallinfo2().uordblks;
        perRow = double(full - before) / rows;
        left = double(after) - double(before);
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["bytes_left"] = left;
    dlg->DestroyWindow();
}
BENCHMARK(RowMemory)->Arg(10000)->Iterations(1);

bool InOwnNetworkNamespace()
{
    const char* host = std::getenv("BRIGHTMERE_HOST_NETNS");
    char own[64] = {};
    const ssize_t n = readlink("/proc/self/ns/net", own, sizeof own - 1);
    return host && *host && n > 0 && std::strcmp(own, host) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!InOwnNetworkNamespace()) {
        std::fprintf(stderr, "%s broadcasts: run it with bench/bench_serverlist.sh\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QDir(scratch.path()).filePath("config").toLocal8Bit());
    QApplication app(argc, argv);
    RegisterProgramResources();
    fw::RecordingDesktop desktop;
    desktop.realTime = true;  // the window's timers run as in the program
    fw::setDesktop(&desktop);
    SetPreference(preference::Delay, 3600);  // refreshes only when the benchmark runs one
    SetPreference(preference::Tooltip, 0);   // announcements are not what is measured
    SetPreference(preference::Sounds, 0);
    SetPreference(preference::Resolve, 0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
