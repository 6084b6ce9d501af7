#pragma once
// Helpers of the tests of the preferences store: its file in the scratch
// folder, and a watch on the opens of that file, which tell whether a read
// went to the disk.

#include "settings/Preferences.h"

#include "framework/core/Application.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

inline QString configHome() { return QDir(scratchDir()).filePath("config"); }

inline QString storeFolder() { return configHome() + "/Vessick/Brightmere"; }

inline QString storeFile() { return storeFolder() + "/" + fw::ApplicationName() + ".conf"; }

inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes in place: same file, new contents.
inline void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

// Counts the opens of one file of a folder, whatever inode the name has at
// the time (a rewrite through a temporary file gives it a new one).
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
        : m_name(QFileInfo(path).fileName().toLocal8Bit())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_OPEN), 0);
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The opens since the last call. The kernel queues an event before the
    // open returns, so every open made so far is counted.
    int take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0 && m_name == event->name)
                    ++opens;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
};

// A file just written may be read again at every use for a moment (its time
// stamps could not yet tell a second write within the same clock step);
// waits, within a bound, until a read keeps what it read.
inline bool waitUntilReadsAreKept(OpenWatch& watch)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        GetPreference(preference::Delay);
        watch.take();
        GetPreference(preference::Delay);
        if (watch.take() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
