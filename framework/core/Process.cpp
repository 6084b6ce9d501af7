#include "Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace fw {
namespace {

[[noreturn]] void reportAndExit(int fd, int error)
{
    // Only async-signal-safe calls between fork and exec.
    [[maybe_unused]] ssize_t n = write(fd, &error, sizeof error);
    _exit(127);
}

// A command line made ready before fork: after it, the child may not
// allocate.
class Command {
public:
    Command(const QString& program, const QStringList& arguments, const QString& workingDirectory)
        // The child changes to the working directory before it runs the
        // program: a relative path must still name the file it names here,
        // not one below that directory.
        : m_path(QFile::encodeName(program.isEmpty() || QDir::isAbsolutePath(program)
                                       ? program
                                       : QDir::current().absoluteFilePath(program)))
        , m_directory(QFile::encodeName(workingDirectory))
    {
        m_storage.reserve(arguments.size() + 1);
        m_storage.push_back(m_path);
        for (const QString& argument : arguments)
            m_storage.push_back(argument.toLocal8Bit());
        for (QByteArray& s : m_storage)
            m_argv.push_back(s.data());
        m_argv.push_back(nullptr);
    }

    // In the child that becomes the program: never returns; a failure goes
    // to errorFd as its errno.
    [[noreturn]] void exec(int errorFd)
    {
        setsid();
        if (!m_directory.isEmpty() && chdir(m_directory.constData()) != 0)
            reportAndExit(errorFd, errno);
        // The program gets no descriptor of ours beyond the standard three
        // (the discovery socket, the display connection): they close on exec,
        // the error pipe with them.
        syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        execv(m_path.constData(), m_argv.data());
        reportAndExit(errorFd, errno);
    }

private:
    QByteArray m_path;
    QByteArray m_directory;
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_argv;
};

// What the error pipe brought: the errno of a failed start, or 0 once the
// pipe closed with nothing written (the exec succeeded).
int readStartError(int fd)
{
    int error = 0;
    ssize_t n;
    do {
        n = read(fd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void reap(pid_t child, int* status = nullptr)
{
    while (waitpid(child, status, 0) < 0 && errno == EINTR) {}
}

// The watch over one program of StartWatched, through the keeper process
// that waits for it: the keeper's status pipe becomes readable when the
// program ends; patience running out first lets the program go.
class ProgramWatch : public QObject {
public:
    ProgramWatch(pid_t keeper, int statusFd, int patienceMs, Clock& clock,
                 std::function<void(WatchedOutcome)> done)
        : QObject(QCoreApplication::instance())
        , m_keeper(keeper)
        , m_statusFd(statusFd)
        , m_notifier(statusFd, QSocketNotifier::Read)
        , m_done(std::move(done))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { ended(); });
        m_patience = clock.startTimer(patienceMs, false, [this] { finish(WatchedOutcome::StillRunning); });
    }

    // At the application's end an outcome still to come is not told, and
    // the program runs on.
    ~ProgramWatch() override { letGo(); }

private:
    void ended()
    {
        int status = 0;
        ssize_t n;
        do {
            n = read(m_statusFd, &status, sizeof status);
        } while (n < 0 && errno == EINTR);
        const bool ok = n == static_cast<ssize_t>(sizeof status) && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
        finish(ok ? WatchedOutcome::Succeeded : WatchedOutcome::Failed);
    }

    void finish(WatchedOutcome outcome)
    {
        if (!m_done)
            return;
        letGo();
        const std::function<void(WatchedOutcome)> done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done(outcome);
    }

    // The keeper has written the program's status and is leaving, or still
    // waits for the program: ended now, it leaves nothing for us, and a
    // program still running is adopted by init, as StartDetached's are.
    void letGo()
    {
        if (m_keeper <= 0)
            return;
        m_notifier.setEnabled(false);
        kill(m_keeper, SIGKILL);
        reap(m_keeper);
        close(m_statusFd);
        m_keeper = -1;
    }

    pid_t m_keeper;
    int m_statusFd;
    QSocketNotifier m_notifier;
    std::function<void(WatchedOutcome)> m_done;
    std::unique_ptr<ClockTimer> m_patience;
};

} // namespace

// A double fork: the intermediate child exits at once and is reaped here, so
// the program is adopted by init and never becomes our zombie. A close-on-exec
// pipe carries the errno of a failed chdir or exec back to us; a successful
// exec closes it with nothing written.
int StartDetached(const QString& program, const QStringList& arguments,
                  const QString& workingDirectory)
{
    Command command(program, arguments, workingDirectory);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;

    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        return error;
    }
    if (child == 0) {
        close(fds[0]);
        const pid_t grandchild = fork();
        if (grandchild < 0)
            reportAndExit(fds[1], errno);
        if (grandchild > 0)
            _exit(0);
        command.exec(fds[1]);
    }

    close(fds[1]);
    int status = 0;
    reap(child, &status);
    if (const int error = readStartError(fds[0]))
        return error;
    // The intermediate child died before it could fork (it reports that too,
    // so this is a signal or similar): nothing was started.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

// The same double fork, but the intermediate child (the keeper) stays and
// waits for the program, then writes its wait status to a second pipe. The
// keeper is ours and the program is its: when patience runs out the keeper is
// killed and reaped, and the program, orphaned, is adopted by init. So an
// outcome can be told without our ever holding a program that never ends.
int StartWatched(const QString& program, const QStringList& arguments, int patienceMs,
                 Clock& clock, std::function<void(WatchedOutcome)> done)
{
    Command command(program, arguments, QString());

    int errorPipe[2], statusPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0)
        return errno;
    if (pipe2(statusPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        close(errorPipe[0]);
        close(errorPipe[1]);
        return error;
    }

    const pid_t keeper = fork();
    if (keeper < 0) {
        const int error = errno;
        for (int fd : {errorPipe[0], errorPipe[1], statusPipe[0], statusPipe[1]})
            close(fd);
        return error;
    }
    if (keeper == 0) {
        close(errorPipe[0]);
        close(statusPipe[0]);
        // A SIGCHLD handler of Qt's, inherited, must not reap the program
        // before the keeper does (nor stay with the program through exec).
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &standard, nullptr);
        // Nothing it starts reads the terminal we may have been started from.
        if (const int null = open("/dev/null", O_RDONLY | O_CLOEXEC); null >= 0)
            dup2(null, STDIN_FILENO);
        const pid_t child = fork();
        if (child < 0)
            reportAndExit(errorPipe[1], errno);
        if (child == 0)
            command.exec(errorPipe[1]);
        // Only the program's copy is left, which its exec closes.
        close(errorPipe[1]);
        // The keeper may outlive us (we are killed while the program runs):
        // it holds none of our descriptors but its status pipe, so that
        // nothing of ours (the display connection, the discovery socket)
        // stays open with it.
        const int report = dup2(statusPipe[1], 3);
        syscall(SYS_close_range, 4u, ~0u, 0u);
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR)
                _exit(1);
        [[maybe_unused]] ssize_t n = write(report, &status, sizeof status);
        _exit(0);
    }

    close(errorPipe[1]);
    close(statusPipe[1]);
    if (const int error = readStartError(errorPipe[0])) {
        // The keeper has seen the program fail (or could not fork) and ends.
        close(statusPipe[0]);
        reap(keeper);
        return error;
    }
    new ProgramWatch(keeper, statusPipe[0], patienceMs, clock, std::move(done));
    return 0;
}

} // namespace fw
