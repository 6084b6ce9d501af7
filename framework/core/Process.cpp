#include "Process.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fw {
namespace {

void reportAndExit(int fd, int error)
{
    // Only async-signal-safe calls between fork and exec.
    [[maybe_unused]] ssize_t n = write(fd, &error, sizeof error);
    _exit(127);
}

} // namespace

// A double fork: the intermediate child exits at once and is reaped here, so
// the program is adopted by init and never becomes our zombie. A close-on-exec
// pipe carries the errno of a failed chdir or exec back to us; a successful
// exec closes it with nothing written.
int StartDetached(const QString& program, const QStringList& arguments,
                  const QString& workingDirectory)
{
    // The child changes to the working directory before it runs the program:
    // a relative path must still name the file it names here, not one below
    // that directory.
    const QByteArray path = QFile::encodeName(
        program.isEmpty() || QDir::isAbsolutePath(program) ? program
                                                           : QDir::current().absoluteFilePath(program));
    const QByteArray directory = QFile::encodeName(workingDirectory);
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(path);
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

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
        setsid();
        if (!directory.isEmpty() && chdir(directory.constData()) != 0)
            reportAndExit(fds[1], errno);
        // The program gets no descriptor of ours beyond the standard three
        // (the discovery socket, the display connection): they close on exec,
        // the error pipe with them.
        syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        execv(path.constData(), argv.data());
        reportAndExit(fds[1], errno);
    }

    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t n;
    do {
        n = read(fds[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(fds[0]);
    if (n == static_cast<ssize_t>(sizeof error))
        return error;
    // The intermediate child died before it could fork (it reports that too,
    // so this is a signal or similar): nothing was started.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

} // namespace fw
