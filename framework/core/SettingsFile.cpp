#include "framework/core/SettingsFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fw::settingsfile {
namespace {

using Clock = std::chrono::steady_clock;

// When this thread last let go of a lock.
thread_local Clock::time_point t_lastRelease;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the flock of an open lock file before the deadline. A holder lets go
// by closing the file, which inotify reports at once, so that a waiter takes
// its turn right away rather than at its next poll (polling lost out against
// a writer that locks again straight after: two instances writing 2000 times
// each waited seconds for a turn). The poll's own timeout only bounds a lost
// notification.
bool lockBefore(int fd, const QByteArray& path, Clock::time_point deadline)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        return false;
    // Without a watch (no inotify, its limit reached, or the file already
    // gone from its name) the wait polls at short intervals instead.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, path.constData(), IN_CLOSE | IN_DELETE_SELF | IN_DONT_FOLLOW) < 0) {
        ::close(watch);
        watch = -1;
    }
    bool locked = false;
    while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            break;
        }
        pollfd ready{watch, POLLIN, 0};
        ::poll(&ready, 1, int(std::min<decltype(left)>(left, watch >= 0 ? 100 : 5)));
        char events[4096];
        while (watch >= 0 && ::read(watch, events, sizeof events) > 0) {
        }
    }
    const int error = errno;
    if (watch >= 0)
        ::close(watch);
    errno = error;
    return locked;
}

bool writeAll(int fd, const QByteArray& contents)
{
    for (qsizetype done = 0; done < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// The six characters that mkostemp() and QSaveFile put after the file's
// name and a full stop are letters and digits at random. Names that people
// give their copies fit that too ("brightmere.conf.backup", ".241218"), so
// six lower-case letters or six digits are taken for a person's copy and
// left alone; the names of the store's own temporary files never look so.
bool isTemporaryName(QByteArrayView suffix)
{
    if (suffix.size() != 6)
        return false;
    bool upper = false, lower = false, digit = false;
    for (const char c : suffix) {
        const bool isUpper = c >= 'A' && c <= 'Z';
        const bool isLower = c >= 'a' && c <= 'z';
        const bool isDigit = c >= '0' && c <= '9';
        if (!isUpper && !isLower && !isDigit)
            return false;
        upper |= isUpper;
        lower |= isLower;
        digit |= isDigit;
    }
    return upper || (lower && digit);
}

// A name that would pass for a person's copy is drawn again, so that every
// temporary file that a killed rewrite leaves is removed later.
int makeTemporary(const QByteArray& file, QByteArray* name)
{
    for (;;) {
        *name = file + ".XXXXXX";
        const int fd = ::mkostemp(name->data(), O_CLOEXEC);
        if (fd < 0 || isTemporaryName(QByteArrayView(*name).last(6)))
            return fd;
        ::close(fd);
        ::unlink(name->constData());
    }
}

// The text of the symbolic link open at fd (an O_PATH descriptor of the link
// itself); 0 or the errno.
int readLink(int fd, QByteArray* text)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(fd, "", buffer, sizeof buffer);
    if (n < 0)
        return errno;
    if (size_t(n) == sizeof buffer)
        return ENAMETOOLONG;
    *text = QByteArray(buffer, n);
    return 0;
}

// Links a program may follow in a row, as the kernel allows.
constexpr int MAX_LINKS = 40;

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    identity.modifiedNs = nanoseconds(st.st_mtim);
    identity.changedNs = nanoseconds(st.st_ctim);
    identity.wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    identity.mode = st.st_mode & 07777;
    return identity;
}

int followOwnLinks(const QByteArray& name, QByteArray* file, struct stat* st);

} // namespace

bool Settled(const FileIdentity& identity)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 stepNs = identity.wholeSeconds ? 2'000'000'000 : 100'000'000;
    return nanoseconds(now) - identity.changedNs > stepNs;
}

int MakeFolders(const QByteArray& folder)
{
    struct stat st {};
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0)
        if (const int error = MakeFolders(folder.left(slash)))
            return error;
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

int MakeFileIfMissing(const QByteArray& name, const QByteArray& contents)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? 0 : errno;
    const bool written = ::write(fd, contents.constData(), contents.size()) == contents.size();
    const int error = written ? 0 : errno ? errno : ENOSPC;
    ::close(fd);
    // Ours, just made and incomplete (a full disk): a cut-off file is no
    // file to leave.
    if (!written)
        ::unlink(name.constData());
    return error;
}

int Locate(const QByteArray& name, QByteArray* file, FileIdentity* identity)
{
    *file = name;
    struct stat st {};
    if (::lstat(file->constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode)) {
        const int error = followOwnLinks(name, file, &st);
        if (error)
            return error == ENOENT ? EINVAL : error;
    }
    *identity = identityOf(st);
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

int ReadRegularFile(const QByteArray& file, bool forWriting, QByteArray* data, FileIdentity* identity)
{
    const int fd = ::open(file.constData(),
                          (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (!error)
        *identity = identityOf(st);
    data->clear();
    char buffer[65536];
    for (ssize_t n; !error && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            data->append(buffer, n);
        else if (errno != EINTR)
            error = errno;
    }
    ::close(fd);
    return error;
}

int FollowOwnLinks(const QByteArray& name, QByteArray* file, FileIdentity* identity)
{
    struct stat st {};
    const int error = followOwnLinks(name, file, &st);
    if (!error)
        *identity = identityOf(st);
    return error;
}

namespace {
int followOwnLinks(const QByteArray& name, QByteArray* file, struct stat* st)
{
    QByteArray current = name;
    for (int links = 0;;) {
        const int fd = ::open(current.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            *file = current;
            return errno;
        }
        int error = ::fstat(fd, st) != 0 ? errno : 0;
        const bool isLink = !error && S_ISLNK(st->st_mode);
        QByteArray target;
        if (isLink) {
            if (st->st_uid != ::geteuid() && st->st_uid != 0)
                error = FOREIGN_LINK;
            else if (++links > MAX_LINKS)
                error = ELOOP;
            else
                error = readLink(fd, &target);
        }
        ::close(fd);
        if (error)
            return error;
        if (!isLink) {
            *file = current;
            return 0;
        }
        // A relative link leads on from the folder the link is in.
        current = target.startsWith('/') ? target : current.left(current.lastIndexOf('/') + 1) + target;
    }
}
} // namespace

// The lock file is removed before it is let go, and a waiter that then gets
// the flock of a file that no longer has the name starts again: at any time
// only the flock of the file that has the name counts.
RewriteLock::RewriteLock(const QString& file, std::chrono::milliseconds wait)
    : m_path(QFile::encodeName(file + QLatin1String(".lock")))
{
    const Clock::time_point deadline = Clock::now() + wait;
    // A writer that writes again straight after letting go would take the
    // lock before a waiter every time (the waiter has to be woken and get a
    // processor first) and keep it from its turn for good; it leaves it a
    // moment. Only writes back to back pay for it.
    if (Clock::now() - t_lastRelease < std::chrono::milliseconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (;;) {
        // A link in its place is not followed, the user's own neither: the
        // name is removed at every release.
        const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd < 0) {
            struct stat st {};
            m_error = errno;
            if (m_error == ELOOP && ::lstat(m_path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
                m_error = LINKED_LOCK;
            return;
        }
        struct stat locked {}, named {};
        if (!lockBefore(fd, m_path, deadline)) {
            m_error = errno;
            ::close(fd);
            return;
        }
        if (::fstat(fd, &locked) == 0 && ::lstat(m_path.constData(), &named) == 0 && sameFile(locked, named)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

RewriteLock::~RewriteLock()
{
    if (m_fd < 0)
        return;
    ::unlink(m_path.constData());
    ::close(m_fd);
    t_lastRelease = Clock::now();
}

int ReplaceFile(const QByteArray& file, const QByteArray& contents, unsigned mode)
{
    QByteArray temporary;
    const int fd = makeTemporary(file, &temporary);
    if (fd < 0)
        return errno;
    bool ok = ::fchmod(fd, mode & 07777) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.constData(), file.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlink(temporary.constData());
    return ok ? 0 : error;
}

// The folder is read and its entries judged and removed through one
// descriptor, each entry by its own name and never through a link: another
// user who can write in the folder (or move it) cannot make another file go.
void RemoveStaleTemporaries(const QByteArray& file)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
    const QByteArray prefix = file.mid(slash + 1) + '.';
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        struct stat st {};
        if (name.startsWith(prefix) && isTemporaryName(name.sliced(prefix.size()))
            && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == user)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace fw::settingsfile
