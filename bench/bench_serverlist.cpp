// The server list window's costs per report and per sweep, in-process on the
// offscreen platform with the recording desktop:
//   ReportKnownAddress/N  a report for the oldest (bottom) row of N rows
//   ReportNewAddress/N    a report that inserts a row above N rows (to N + 63:
//                         every 64 the new rows are swept out again)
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
    using CServerListDlg::m_table;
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

// The rows from index first down answer: in the table only, as the texts they
// would write are the ones shown.
void Answer(BenchDlg* dlg, int first, int step = 1)
{
    const int rows = dlg->m_table.GetCount();
    for (int i = first; i < rows; i += step)
        dlg->m_table.OnServerReport(ReportFor(dlg->m_table.Row(i).Address().toByteArray()));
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
BENCHMARK(ReportKnownAddress)->Arg(10)->Arg(4000);

void ReportNewAddress(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(rows);
    int next = rows;
    int added = 0;
    for (auto _ : state) {
        dlg->OnServerReport(ReportFor(AddressOf(next++)));
        if (++added < 64)
            continue;
        // Two sweeps with the old rows answering before each: the new ones go.
        state.PauseTiming();
        for (int sweep = 0; sweep < 2; ++sweep) {
            Answer(dlg, added);
            dlg->Refresh();
        }
        added = 0;
        state.ResumeTiming();
    }
    if (dlg->m_listServers.GetItemCount() != rows + added)
        state.SkipWithError("the new rows were not swept out");
    dlg->DestroyWindow();
}
BENCHMARK(ReportNewAddress)->Arg(10)->Arg(4000);

// Every row answered: the sweep marks them all and removes none.
void SweepAllStay(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(rows);
    for (auto _ : state) {
        state.PauseTiming();
        Answer(dlg, 0);
        state.ResumeTiming();
        dlg->Refresh();
    }
    if (dlg->m_listServers.GetItemCount() != rows)
        state.SkipWithError("a row went");
    state.SetItemsProcessed(state.iterations() * rows);
    dlg->DestroyWindow();
}
BENCHMARK(SweepAllStay)->Arg(10)->Arg(1000)->Arg(4000);

// Every other row fell silent: the most separate runs of removed rows.
void SweepEveryOtherGoes(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchDlg* dlg = WindowWith(0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Two sweeps empty the list; new rows fill it, a sweep marks them
        // all unanswered, and every other one answers again.
        dlg->Refresh();
        dlg->Refresh();
        while (dlg->m_listServers.GetItemCount() < rows)
            dlg->OnServerReport(ReportFor(AddressOf(next++)));
        dlg->Refresh();
        Answer(dlg, 1, 2);
        state.ResumeTiming();
        dlg->Refresh();
    }
    if (dlg->m_listServers.GetItemCount() != rows / 2)
        state.SkipWithError("not every other row went");
    state.SetItemsProcessed(state.iterations() * rows);
    dlg->DestroyWindow();
}
BENCHMARK(SweepEveryOtherGoes)->Arg(10)->Arg(1000)->Arg(4000);

// Heap held per row while 4,000 servers are listed, and what is left once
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
BENCHMARK(RowMemory)->Arg(4000)->Iterations(1);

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
