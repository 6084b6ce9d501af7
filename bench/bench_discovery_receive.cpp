// The receive path from the bytes of a real OpenArena answer to a
// ServerReport (answer test, five lookups, naming), against the physical
// floor: a plain memchr over the same bytes five times. Prints the ratio.

#include "bench/TimePerIteration.h"
#include "discovery/QueryProtocol.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Captured from Debian's openarena-server (CTF, two bots), as it is on the wire.
const QByteArray REAL_ANSWER = QByteArray("\xFF\xFF\xFF\xFF", 4) +
    "infoResponse\n\\voip\\opus\\g_needpass\\0\\pure\\1\\gametype\\4\\sv_maxclients\\12"
    "\\g_humanplayers\\0\\clients\\2\\mapname\\oa_ctf2\\hostname\\^4Blue ^3CTF\\protocol\\71"
    "\\gamename\\Quake3Arena\\challenge\\xxx";

void ReceivePath(benchmark::State& state)
{
    char buffer[RECEIVE_BUFFER_SIZE];
    std::memcpy(buffer, REAL_ANSWER.constData(), size_t(REAL_ANSWER.size()));
    const int length = int(REAL_ANSWER.size());
    const QByteArray from = "10.77.0.12";
    for (auto _ : state) {
        ServerReport report;
        benchmark::DoNotOptimize(ReadServerReport(buffer, length, from, QUERY_PORT, &report));
        NameGameTypeAndHost(report, true);
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(ReceivePath);

void MemchrFloor(benchmark::State& state)
{
    char buffer[RECEIVE_BUFFER_SIZE];
    std::memcpy(buffer, REAL_ANSWER.constData(), size_t(REAL_ANSWER.size()));
    const size_t length = size_t(REAL_ANSWER.size());
    for (auto _ : state) {
        for (int key = 0; key < 5; ++key) {
            benchmark::DoNotOptimize(buffer);
            benchmark::DoNotOptimize(std::memchr(buffer, '\x01', length));  // not there: a full scan
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(length));
}
BENCHMARK(MemchrFloor);

// What the report itself costs whatever the parsing: five texts copied out
// of the datagram into texts of their own (the name of the game type and
// four values), as every report must own them. Their lengths are those of
// the texts the receive path makes of the same answer.
void ReportTextsAlone(benchmark::State& state)
{
    char buffer[RECEIVE_BUFFER_SIZE];
    std::memcpy(buffer, REAL_ANSWER.constData(), size_t(REAL_ANSWER.size()));
    const QByteArray from = "10.77.0.12";
    ServerReport read;
    if (!ReadServerReport(buffer, int(REAL_ANSWER.size()), from, QUERY_PORT, &read)) {
        state.SkipWithError("the answer was not read as one");
        return;
    }
    NameGameTypeAndHost(read, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer);
        ServerReport report;
        report.address = from;
        report.gameType = QByteArray(buffer + 40, read.gameType.size());
        report.maxClients = QByteArray(buffer + 70, read.maxClients.size());
        report.clients = QByteArray(buffer + 100, read.clients.size());
        report.mapName = QByteArray(buffer + 120, read.mapName.size());
        report.serverName = QByteArray(buffer + 140, read.serverName.size());
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReportTextsAlone);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimePerIteration reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double path = reporter.ns["ReceivePath"];
    const double floor = reporter.ns["MemchrFloor"];
    const double texts = reporter.ns["ReportTextsAlone"];
    if (path > 0 && floor > 0 && texts > 0)
        std::printf("\nreceive path: %.0f answers/s (%.0f ns each); %.2fx the memchr floor "
                    "(aim: within 3x);\nthe report's own five texts alone take %.0f ns, "
                    "%.2fx the floor; parsing beyond them: %.2fx the floor\n",
                    1e9 / path, path, path / floor, texts, texts / floor, (path - texts) / floor);
    return 0;
}
