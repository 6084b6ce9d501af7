// brightmere-scan: broadcasts the info query once, as the program's refresh
// does (to each query port), collects the answers until the network has
// gone quiet (CScanEnd), and prints one line (or one JSON object) per
// server. It reads no preference: its options decide.

#include "discovery/HostLookup.h"
#include "discovery/QueryProtocol.h"
#include "discovery/ServerScan.h"
#include "framework/core/CoreDesktop.h"
#include "framework/core/HostResolver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Runs one scan from start to finish on a single thread driven by Qt's event loop. parse() fills
// an Options, and main() then ties a CScanSocket to the CServerScan that gathers its answers and
// sends the query. The first run of the event loop lasts until CScanEnd quits it; a second, short
// run happens only if host lookups are still under way. Printing comes last, from the CServerScan,
// so standard output stays empty when an earlier step fails. The help text states its defaults by
// hand, so it must change along with the constants and Options.
const char USAGE[] =
    "Usage: brightmere-scan [--wait MS] [--idle MS] [--no-resolve] [--plain] [--json]\n"
    "\n"
    "Broadcasts the Quake III Arena info query once on every IPv4 network of\n"
    "this machine and sends it to the game's IPv6 group ff04::696f:7175:616b:6533\n"
    "out of every IPv6 interface, to the ports 27960 to 27963, collects the\n"
    "answers until the network has gone quiet, and prints one line per server,\n"
    "in the order of their first answer, with seven fields separated by tabs:\n"
    "address, host name, game type, players (clients/maximum), map, server\n"
    "name and ping (the milliseconds from the query's copy to the server's port\n"
    "to its answer; empty for a server that answered from a port the query did\n"
    "not go to). The address of a server that answers from another port than 27960\n"
    "is written address:port, as the game's connect takes it; an IPv6 address\n"
    "in brackets, [fd00::5] or [fd00::5]:27961. A server that answers over\n"
    "both families with the same text is listed once, by its IPv4 address.\n"
    "Control characters and\n"
    "backslashes inside a field are escaped (\\t, \\n, \\r, \\xHH, \\\\) so\n"
    "that each server stays on one line. Server names are printed as\n"
    "received, with the game's colour codes (^1 and the like).\n"
    "\n"
    "  --wait MS     listen for at most MS milliseconds (default 1000); before\n"
    "                the first answer nothing else ends the scan, so with no\n"
    "                server on the network it lasts the whole wait\n"
    "  --idle MS     after an answer, end once no other has come for the quiet\n"
    "                time: MS milliseconds (default 50), or twice the longest\n"
    "                gap yet between two answers (the query counting as the\n"
    "                first) when that is longer; an --idle as long as --wait\n"
    "                listens for the whole wait\n"
    "  --no-resolve  do not look up host names; the host name field stays empty\n"
    "                (otherwise lookups still under way when the scan ends get\n"
    "                at most 2 s more)\n"
    "  --plain       print server names without their colour codes: a caret\n"
    "                followed by a letter or a digit is left out with it; any\n"
    "                other caret stays (in the JSON output too)\n"
    "  --json        print one JSON array of objects with the keys address,\n"
    "                port, family, hostName, gameType, clients, maxClients,\n"
    "                mapName, serverName and ping_ms instead: the address\n"
    "                alone, the port a number, the family \"ipv4\" or \"ipv6\",\n"
    "                texts exactly as received (bytes above 127 read as\n"
    "                Latin-1), the ping a number (null when unknown)\n"
    "  --help        show this text\n"
    "\n"
    "Exit status: 0 when the query went out, also when no server answered;\n"
    "1 with a message on standard error otherwise.\n";

constexpr int DEFAULT_WAIT_MS = 1000;
// One hour, 3,600,000 ms. parse() applies this limit to --idle as well as to --wait.
constexpr int MAX_WAIT_MS = 3600 * 1000;
constexpr int LOOKUP_GRACE_MS = 2000;

// The initial values are what a run without options uses. parse() overwrites only what the command
// line names, so a repeated --wait or --idle takes its last value.
struct Options {
    int waitMs = DEFAULT_WAIT_MS;
    int idleMs = CScanEnd::DEFAULT_IDLE_MS;
    bool resolve = true;
    bool json = false;
    bool plain = false;
    bool help = false;
};

// Returns 1 in every case, so that main() can report and leave in one statement with "return
// fail(...)". The colon is printed only when there is a detail.
int fail(const char* what, const char* detail = nullptr)
{
    std::fprintf(stderr, "brightmere-scan: %s%s%s\n", what, detail ? ": " : "",
                 detail ? detail : "");
    return 1;
}

// The option that takes milliseconds this argument is (--wait, --wait=MS,
// --idle, --idle=MS), or null.
const char* millisecondsOption(const QByteArray& arg)
{
    // The name must match whole or be followed by "=", so "--waiting" is not taken for --wait and
    // ends up as an unknown option. The pointer returned is to a string literal and stays valid
    // after the call.
    for (const char* name : {"--wait", "--idle"}) {
        if (arg == name || arg.startsWith(QByteArray(name) + '='))
            return name;
    }
    return nullptr;
}

// False with a message when the command line cannot be read.
bool parse(int argc, char** argv, Options* options, QByteArray* problem)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--no-resolve") {
            options->resolve = false;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--plain") {
            options->plain = true;
        } else if (const char* name = millisecondsOption(arg)) {
            QByteArray value;
            if (arg == name) {
                // Stepping i consumes the value, so the loop does not read it again as an option.
                // In "--wait --json" the value is therefore "--json", which the number check below
                // refuses.
                if (++i >= argc) {
                    *problem = QByteArray(name) + " needs a number of milliseconds";
                    return false;
                }
                value = argv[i];
            } else {
                // Skips the name and the "=": for "--idle=80" the name has 6 characters, so the
                // value starts at index 7 and is "80". "--idle=" gives an empty value, which is
                // refused as not a number.
                value = arg.mid(int(std::strlen(name)) + 1);
            }
            bool ok = false;
            const int ms = value.toInt(&ok);
            // Zero is accepted. Text that is no whole number, or one too large for an int, leaves
            // ok false.
            if (!ok || ms < 0 || ms > MAX_WAIT_MS) {
                *problem = QByteArray(name) + " takes milliseconds from 0 to "
                           + QByteArray::number(MAX_WAIT_MS) + ", not \"" + value + "\"";
                return false;
            }
            (std::strcmp(name, "--wait") == 0 ? options->waitMs : options->idleMs) = ms;
        } else {
            *problem = "unknown option \"" + arg + "\" (see --help)";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    QByteArray problem;
    if (!parse(argc, argv, &options, &problem))
        return fail(problem.constData());
    // Looked at only after the whole command line has been read, so --help next to a bad option
    // still ends with the error and status 1.
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }

    // Must exist before the event loop and the timers below. Help and command line errors have
    // already returned by now.
    QCoreApplication app(argc, argv);
    fw::CoreDesktop desktop;
    fw::setDesktop(&desktop);

    // Declared before the socket, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the scan outlives the socket.
    CServerScan scan;
    CScanSocket socket(options.resolve);
    socket.m_pOwner = &scan;
    if (!socket.Create(0, SOCK_DGRAM, FD_ALL_EVENTS, nullptr))
        return fail("cannot open a UDP socket", std::strerror(errno));
    // The system refuses to send to a broadcast address from a socket without this option, so it
    // has to be set before SendQuery().
    const int on = 1;
    if (!socket.SetSockOpt(SO_BROADCAST, &on, sizeof on))
        return fail("cannot switch broadcasting on", std::strerror(errno));
    const int sent = socket.SendQuery();
    if (sent == SOCKET_ERROR)
        return fail("cannot send the query", std::strerror(errno));
    // Zero is not a failed call, so errno may hold nothing useful; ENETUNREACH supplies the text
    // instead.
    if (sent == 0)
        return fail("no network to broadcast on", std::strerror(ENETUNREACH));

    CScanEnd end(options.waitMs, options.idleMs, [&] { return socket.DatagramWaiting(); },
                 &QCoreApplication::quit);
    // Set before the loop starts, so that each answer reported there can move the end of the scan.
    // The hook refers to end, which therefore has to live as long as answers can arrive.
    scan.SetAnswerHook([&] { end.OnAnswer(); });
    app.exec();
    // IPv6 answers still waiting for an IPv4 twin are servers of their own.
    socket.ReleaseHeldAnswers();
    // Closed before the second loop below, so that datagrams arriving while names are awaited add
    // no more servers to the list.
    socket.Close();

    // Names of the servers that answered late may still be on their way.
    if (HostLookupsUnderWay()) {
        // The deadline is only looked at when the timer fires, so the wait can run slightly past
        // 2000 ms. It ends sooner once no lookup is left.
        const QDeadlineTimer grace(LOOKUP_GRACE_MS);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!HostLookupsUnderWay() || grace.hasExpired())
                app.quit();
        });
        check.start(10);
        app.exec();
    }
    CancelHostLookups();

    const auto names = options.plain ? CServerScan::Names::Plain : CServerScan::Names::AsReceived;
    const QByteArray out = options.json ? scan.json(names) : scan.tabLines(names);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // Flushing here, rather than leaving it to the exit of the program, lets a write error that
    // shows up in the flush still turn into status 1.
    return std::fflush(stdout) == 0 ? 0 : fail("cannot write the list", std::strerror(errno));
}
