#pragma once
// The file operations of the preferences store that other instances of the
// program take part in: the lock of a rewrite, the rewrite itself, and the
// removal of what killed writers left behind; and the symbolic links that the
// store follows to its file.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <sys/stat.h>
#include <sys/types.h>

namespace settingsfile {

// Why the file or its lock was not used, beside the errno values (which stay
// below 4096): a symbolic link of another user stands in the file's place or
// on the way from it to a file; a symbolic link stands in the lock file's
// place.
inline constexpr int FOREIGN_LINK = 0x10000;
inline constexpr int LINKED_LOCK = 0x10001;

// Where the symbolic link at name leads, followed link by link while each
// link belongs to the running user or to root. Anyone who can write in a
// folder can put a link there that leads to any file; the running user's
// files are safe from it only when a link is trusted for its owner alone (not
// for the folder's owner, who may be that other user). Each link is read from
// the one it was judged by, so a link swapped meanwhile changes nothing.
// 0, with *file the first name on the way that is no link and *st its status;
// FOREIGN_LINK; ELOOP after 40 links; or the errno of a name that could not
// be looked at (ENOENT, *file then the name that is missing).
int FollowOwnLinks(const QByteArray& name, QByteArray* file, struct stat* st);

// While held, no other instance rewrites the file: an exclusive flock() of
// "<file>.lock", taken within a bounded wait and given up by the destructor.
// The lock file exists only while the lock is held (a killed holder leaves
// it behind, unlocked, for the next one to take).
class RewriteLock {
public:
    RewriteLock(const QString& file, std::chrono::milliseconds wait);
    ~RewriteLock();
    RewriteLock(const RewriteLock&) = delete;
    RewriteLock& operator=(const RewriteLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Why it is not held: ETIMEDOUT when another holder kept it for the whole
    // wait, LINKED_LOCK when a symbolic link stands in its place (never
    // followed), else the errno of making or opening the lock file.
    int error() const { return m_error; }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
};

// Replaces the file with new contents, all at once: they go to a temporary
// file "<file>.XXXXXX" beside it, with the given permissions, that takes the
// file's place once all of it is on the disk. 0, or the errno that stopped it
// (ENOSPC, EFBIG, EACCES, EROFS, ...); the old file is then as it was.
// The file is named as the system has it (no link: the name is replaced).
int ReplaceFile(const QByteArray& file, const QByteArray& contents, mode_t mode);

// Removes the temporary files that rewrites of the file killed half-way
// left behind in its folder (by this program or by QSaveFile, which names
// them alike): regular files of the running user under such a name, never
// another user's file, a link or what it leads to. Only for the holder of
// the file's RewriteLock: every rewrite makes its temporary file while it
// holds the lock, so none is in use then.
void RemoveStaleTemporaries(const QByteArray& file);

} // namespace settingsfile
