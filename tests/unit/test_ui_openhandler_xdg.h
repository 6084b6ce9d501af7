#pragma once
// A private XDG tree for one test: config and data folders of the user and of
// the system, with helpers to write association lists, desktop entries and
// small programs. The variables go back to what they were afterwards.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class XdgTree {
public:
    XdgTree()
    {
        for (const char* name : kVariables)
            m_saved.insert(name, qgetenv(name));
        set("XDG_CONFIG_HOME", path("config"));
        set("XDG_CONFIG_DIRS", path("xdg"));
        set("XDG_DATA_HOME", path("data"));
        set("XDG_DATA_DIRS", path("share1") + ":" + path("share2"));
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    ~XdgTree()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().toLatin1());
            else
                qputenv(it.key().toLatin1(), it.value());
        }
    }

    static void set(const char* name, const QString& value) { qputenv(name, value.toLocal8Bit()); }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QString write(const QString& relative, const QByteArray& content) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(content);
        return file;
    }

    // A desktop entry of an application with this Exec line.
    QString writeEntry(const QString& relative, const QByteArray& exec, const QByteArray& extra = {}) const
    {
        return write(relative, "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + exec
                                   + "\n" + extra);
    }

    QString writeDefault(const QString& relative, const QByteArray& ids) const
    {
        return write(relative, "[Default Applications]\ntext/html=" + ids + "\n");
    }

    // An executable shell script (a stand-in handler program).
    QString writeProgram(const QString& relative, const QByteArray& body) const
    {
        const QString file = write(relative, "#!/bin/sh\n" + body);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

private:
    static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                                 "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "PATH"};
    QTemporaryDir m_dir;
    QMap<QString, QByteArray> m_saved;
};
