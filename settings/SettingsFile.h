#pragma once
// The file operations of the preferences store that other instances of the
// program take part in: the lock of a rewrite, the rewrite itself, and the
// removal of what killed writers left behind.

#include <QString>

#include <chrono>
#include <sys/types.h>

namespace settingsfile {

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
    // wait, else the errno of making or opening the lock file.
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
int ReplaceFile(const QString& file, const QByteArray& contents, mode_t mode);

// Removes the temporary files that rewrites of the file killed half-way
// left behind (by this program or by QSaveFile, which names them alike).
// Only for the holder of the file's RewriteLock: every rewrite makes its
// temporary file while it holds the lock, so none is in use then.
void RemoveStaleTemporaries(const QString& file);

} // namespace settingsfile
