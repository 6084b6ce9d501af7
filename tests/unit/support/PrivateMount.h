#pragma once
// A mount that this test process alone sees, for a test that needs a file
// system that is really read-only or really full. Mounting needs root; the
// mounts are made in a mount namespace of the process's own, whose changes
// reach no other process, and each is taken away by its destructor.

#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>

class PrivateMount {
public:
    // A read-only view of a folder, in its place.
    static bool readOnly(const QString& folder, PrivateMount* mount)
    {
        const QByteArray path = QFile::encodeName(folder);
        return ownNamespace() && ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
            && mount->set(path)
            && ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    // An empty file system of the given size in place of a folder.
    static bool small(const QString& folder, qint64 bytes, PrivateMount* mount)
    {
        const QByteArray path = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        return ownNamespace() && ::mount("none", path.constData(), "tmpfs", 0, options.constData()) == 0
            && mount->set(path);
    }

    PrivateMount() = default;
    ~PrivateMount()
    {
        if (!m_path.isEmpty())
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    PrivateMount(const PrivateMount&) = delete;
    PrivateMount& operator=(const PrivateMount&) = delete;

private:
    bool set(const QByteArray& path)
    {
        m_path = path;
        return true;
    }

    static bool ownNamespace()
    {
        static const bool own =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return own;
    }

    QByteArray m_path;
};
