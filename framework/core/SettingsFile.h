#pragma once
// The file operations of the program's settings store (the stand-in for the
// platform's registry): finding its file, reading it, and what other
// instances of the program take part in: the lock of a rewrite, the rewrite
// itself, and the removal of what killed writers left behind; and the
// symbolic links that the store follows to its file. Errors are errno values
// (<cerrno>) or the two below.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace fw::settingsfile {

// Why the file or its lock was not used, beside the errno values (which stay
// below 4096): a symbolic link of another user stands in the file's place or
// on the way from it to a file; a symbolic link stands in the lock file's
// place.
inline constexpr int FOREIGN_LINK = 0x10000;
inline constexpr int LINKED_LOCK = 0x10001;

// What tells one version of a file from another. A rewrite through a
// temporary file gives a new inode; a write in place changes the size or the
// modification time, and the change time as well, which no one can set back
// (a tool that restores the modification time of a file it rewrote leaves
// only that trace). The permissions ride along, for a rewrite.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;  // since the epoch
    std::int64_t changedNs = 0;
    bool wholeSeconds = false;  // the file system's stamps have no nanoseconds
    unsigned mode = 0;          // its permission bits
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

// Time stamps move in steps of the file system's clock: a second on some
// file systems (their stamps have no nanoseconds), a clock tick of a few
// milliseconds on the others. Two writes within one step can leave the same
// stamps, so a file changed within the last step before now may change again
// without a trace: it has not settled.
bool Settled(const FileIdentity& identity);

// Makes a folder and those above it; 0 or the errno that stopped it.
int MakeFolders(const QByteArray& folder);

// Makes a file holding these contents when nothing has its name yet. Whatever
// has the name already is left as it is (a link too: nothing is made where it
// leads). 0 when the name is taken now, or the errno that kept the file from
// being made; a file that could not be written whole is removed again.
int MakeFileIfMissing(const QByteArray& name, const QByteArray& contents);

// The regular file that a name stands for, as the system names it, with its
// identity: the name itself, or the file that the user's own links (and
// root's) lead to (FollowOwnLinks). 0; ENOENT when nothing has the name; else
// why there is no file to use: FOREIGN_LINK, EINVAL for something other than
// a regular file (a link that leads to nothing as well), or the errno.
int Locate(const QByteArray& name, QByteArray* file, FileIdentity* identity);

// Reads all of a regular file (opened for writing too when forWriting, so
// that a file its owner made read-only is refused) without blocking on
// anything else in its place (a pipe) and without following a link that took
// its place since it was located; 0 or the errno of the failure, EINVAL for
// something other than a regular file.
int ReadRegularFile(const QByteArray& file, bool forWriting, QByteArray* data, FileIdentity* identity);

// Where the symbolic link at name leads, followed link by link while each
// link belongs to the running user or to root. Anyone who can write in a
// folder can put a link there that leads to any file; the running user's
// files are safe from it only when a link is trusted for its owner alone (not
// for the folder's owner, who may be that other user). Each link is read from
// the one it was judged by, so a link swapped meanwhile changes nothing.
// 0, with *file the first name on the way that is no link and *st its status;
// FOREIGN_LINK; ELOOP after 40 links; or the errno of a name that could not
// be looked at (ENOENT, *file then the name that is missing).
int FollowOwnLinks(const QByteArray& name, QByteArray* file, FileIdentity* identity);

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
int ReplaceFile(const QByteArray& file, const QByteArray& contents, unsigned mode);

// Removes the temporary files that rewrites of the file killed half-way
// left behind in its folder (by this program or by QSaveFile, which names
// them alike): regular files of the running user under such a name, never
// another user's file, a link or what it leads to. Only for the holder of
// the file's RewriteLock: every rewrite makes its temporary file while it
// holds the lock, so none is in use then.
void RemoveStaleTemporaries(const QByteArray& file);

} // namespace fw::settingsfile
