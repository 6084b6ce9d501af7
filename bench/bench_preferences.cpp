// A read of a setting, as the receive path makes one for every datagram,
// from an unchanged settings file against the same read from a file that
// changed since (which must be read and parsed again: what every read cost
// before readings were kept). For a file of the usual size and one of 10 MB.
// Prints the ratios.

#include "bench/TimePerIteration.h"
#include "framework/core/Application.h"
#include "settings/Preferences.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <sys/stat.h>

namespace {

QString g_file;

void writeSettings(qsizetype notes)
{
    QByteArray text = "[Preferences]\nDelay=5\nResolve=1\nTooltip=1\nSounds=1\nFull=1\nEmpty=1\n";
    for (qsizetype i = 0; i < notes; ++i)
        text += "Note" + QByteArray::number(i) + "=a value that makes the file long\n";
    QFile file(g_file);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    file.close();
    // A file changed within the last moment is read again at every use;
    // let it settle so that the unchanged case is what it is in use.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The notes that make a file of about 10 MB.
constexpr qsizetype LARGE = 250000;

void Unchanged(benchmark::State& state)
{
    writeSettings(state.range(0));
    GetPreference(preference::Resolve);  // the reading that the others keep
    for (auto _ : state)
        benchmark::DoNotOptimize(GetPreference(preference::Resolve));
}
BENCHMARK(Unchanged)->Arg(0)->Arg(LARGE);

// The file's change time moves before every read (chmod to the mode it has),
// so every read reads and parses the whole file.
void Changed(benchmark::State& state)
{
    writeSettings(state.range(0));
    const QByteArray name = QFile::encodeName(g_file);
    for (auto _ : state) {
        state.PauseTiming();
        ::chmod(name.constData(), 0644);
        state.ResumeTiming();
        benchmark::DoNotOptimize(GetPreference(preference::Resolve));
    }
}
BENCHMARK(Changed)->Arg(0)->Arg(LARGE)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit());
    fw::SetProfileLocation("Vessick\\Brightmere");
    g_file = scratch.path() + "/Vessick/Brightmere/" + fw::ApplicationName() + ".conf";
    QDir().mkpath(scratch.path() + "/Vessick/Brightmere");

    benchmark::Initialize(&argc, argv);
    TimePerIteration reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* size : {"0", "250000"}) {
        const double kept = reporter.ns[std::string("Unchanged/") + size];
        const double read = reporter.ns[std::string("Changed/") + size];
        if (kept > 0 && read > 0)
            std::printf("%s file: a read of an unchanged file %.2f us, of a changed one %.1f us: %.0fx less\n",
                        size[0] == '0' ? "usual" : "10 MB", kept / 1000, read / 1000, read / kept);
    }
    return 0;
}
