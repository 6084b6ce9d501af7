// Two instances of the program share one settings file: each sees what the
// other wrote at its next read.

#include "test_settings_files.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

class SharedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
        fw::SetProfileLocation("Vessick\\Brightmere");
        QDir(configHome()).removeRecursively();
        QDir().mkpath(storeFolder());
    }
};

// Runs a shell command line with the settings file as $1 and the new
// contents as $2, as another program writing the file would.
void rewriteFromOutside(const QString& script, const QByteArray& newContents)
{
    QProcess shell;
    shell.start("/bin/sh", {"-c", script, "sh", storeFile(), QString::fromLatin1(newContents)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

// Each rewrite keeps the size of the file; the last one puts back the
// modification time to the nanosecond, as `touch -r` or `rsync -t` do.
TEST_F(SharedFile, ARewriteByAnotherProcessIsSeenByTheNextReadEvenAtTheSameSizeAndTime)
{
    const struct { const char* what; const char* script; } rewrites[] = {
        {"through a temporary file", R"(printf '%s' "$2" > "$1.new" && mv "$1.new" "$1")"},
        {"in place", R"(printf '%s' "$2" > "$1")"},
        {"in place, time stamp put back", R"(touch -r "$1" "$1.stamp" && printf '%s' "$2" > "$1" && touch -r "$1.stamp" "$1")"},
    };
    int delay = 10;
    for (const auto& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.what);
        writeFile(storeFile(), "[Preferences]\nDelay=" + QByteArray::number(delay) + "\n");
        OpenWatch watch(storeFile());
        ASSERT_TRUE(waitUntilReadsAreKept(watch));
        ASSERT_EQ(GetPreference(preference::Delay), DWORD(delay));
        const struct stat before = statOf(storeFile());

        ++delay;
        rewriteFromOutside(rewrite.script, "[Preferences]\nDelay=" + QByteArray::number(delay) + "\n");
        const struct stat after = statOf(storeFile());
        ASSERT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(GetPreference(preference::Delay), DWORD(delay));
        if (rewrite.what == rewrites[2].what) {
            ASSERT_EQ(after.st_ino, before.st_ino);
            ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        ++delay;
    }
}

// Run in a child process of this test binary, as another instance of the
// program: BRIGHTMERE_CHILD names the work. Says "ready" and starts when a
// line arrives on its input, so that two children start at the same moment.
//   count:KEY:N      SetPreference(KEY, 1) ... SetPreference(KEY, N)
//   six:BASE:N       N saves of the six settings at once, all BASE + i
// Fails when any write is refused.
TEST(Child, WritesAsAnotherInstance)
{
    const QList<QByteArray> work = qgetenv("BRIGHTMERE_CHILD").split(':');
    if (work.size() != 3)
        GTEST_SKIP() << "only run as a child of the tests here";
    qputenv("XDG_CONFIG_HOME", qgetenv("BRIGHTMERE_CHILD_CONFIG"));
    fw::SetProfileLocation("Vessick\\Brightmere");
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    const int count = work[2].toInt();
    for (int i = 1; i <= count; ++i) {
        if (work[0] == "count") {
            ASSERT_TRUE(SetPreference(work[1].constData(), i)) << i;
        } else {
            const DWORD v = work[1].toUInt() + DWORD(i);
            ASSERT_TRUE(SetPreferences({{"Full", v}, {"Empty", v}, {"Sounds", v}, {"Tooltip", v}, {"Resolve", v}, {"Delay", v}}))
                << i;
        }
    }
}

// Other instances of the program, started together.
class Children {
public:
    explicit Children(const QList<QByteArray>& works)
    {
        m_started.start();
        for (const QByteArray& work : works) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BRIGHTMERE_CHILD", QString::fromLatin1(work));
            env.insert("BRIGHTMERE_CHILD_CONFIG", configHome());
            child->setProcessEnvironment(env);
            child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Child.WritesAsAnotherInstance"});
            m_children.push_back(std::move(child));
        }
        for (auto& child : m_children) {
            QByteArray line;
            while (line != "ready\n" && (child->canReadLine() || child->waitForReadyRead(30000)))
                line = child->readLine();
            EXPECT_EQ(line, "ready\n");
        }
        for (auto& child : m_children) {
            child->write("go\n");
            EXPECT_TRUE(child->waitForBytesWritten(30000));
        }
    }

    // Whether one is still at work; false as well once they have had two
    // minutes, which a test then sees in expectAllSucceed().
    bool running() const
    {
        if (m_started.hasExpired(120000))
            return false;
        for (const auto& child : m_children)
            if (child->state() != QProcess::NotRunning && !child->waitForFinished(0))
                return true;
        return false;
    }

    // Each ended by itself, every write stored.
    void expectAllSucceed()
    {
        for (auto& child : m_children) {
            EXPECT_TRUE(child->state() == QProcess::NotRunning || child->waitForFinished(120000));
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_children;
    QElapsedTimer m_started;
};

// A write to one key must not undo another instance's write to another: the
// rewrite reads the file and replaces it under the lock.
TEST_F(SharedFile, TwoInstancesWritingAtOnceLoseNoWrite)
{
    ASSERT_TRUE(SetPreference(preference::Tooltip, 0));
    Children children({"count:Delay:2000", "count:Sounds:2000"});
    children.expectAllSucceed();
    EXPECT_EQ(GetPreference(preference::Delay), 2000u);
    EXPECT_EQ(GetPreference(preference::Sounds), 2000u);
    EXPECT_EQ(GetPreference(preference::Tooltip), 0u);
}

// The six values of the file at one moment, in the simple form the store
// writes them (reading a copy through QSettings at every look would load
// the disk and slow the writers' fsync() a hundredfold).
QList<QString> sixValues(const QByteArray& text)
{
    QList<QString> values;
    for (const char* key : {"Full", "Empty", "Sounds", "Tooltip", "Resolve", "Delay"}) {
        const QRegularExpression entry(QString("^%1=(\\d*)$").arg(key), QRegularExpression::MultilineOption);
        values << entry.match(QString::fromLatin1(text)).captured(1);
    }
    return values;
}

// Two saves of all six settings at the same moment: the file holds one of
// them whole, at every moment and at the end.
TEST_F(SharedFile, TwoSavesOfAllSixAtTheSameMomentNeverMix)
{
    Children children({"six:100000:300", "six:200000:300"});
    int looks = 0;
    while (children.running() && !HasFailure()) {
        const QList<QString> values = sixValues(contents(storeFile()));
        if (!values.first().isEmpty()) {
            ASSERT_EQ(values, QList<QString>(6, values.first())) << "after " << looks << " looks";
        }
        ++looks;
    }
    children.expectAllSucceed();
    const QList<QString> last = sixValues(contents(storeFile()));
    EXPECT_EQ(last, QList<QString>(6, last.first()));
    EXPECT_TRUE(last.first() == "100300" || last.first() == "200300") << last.first().toStdString();
}

// The files beside the store's file that are none of the given ones.
QStringList othersBeside(const QStringList& known)
{
    QStringList others;
    for (const QString& name : QDir(storeFolder()).entryList(QDir::Files | QDir::Hidden))
        if (name != QFileInfo(storeFile()).fileName() && !known.contains(name))
            others << name;
    return others;
}

// Starts another instance writing over and over and kills it as soon as it
// has made the temporary file of a rewrite.
void killDuringAWrite()
{
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(storeFolder()).constData(), IN_CREATE), 0);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BRIGHTMERE_CHILD", "count:Delay:100000");
    env.insert("BRIGHTMERE_CHILD_CONFIG", configHome());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Child.WritesAsAnotherInstance"});
    ASSERT_TRUE(child.waitForStarted(30000));
    child.write("go\n");
    ASSERT_TRUE(child.waitForBytesWritten(30000));
    const QByteArray temporary = QFileInfo(storeFile()).fileName().toLocal8Bit() + '.';
    bool made = false;
    for (pollfd ready{watch, POLLIN, 0}; !made && ::poll(&ready, 1, 30000) == 1;) {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (char* p = buffer; n > 0 && p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            const QByteArray name(event->name);
            made |= name.startsWith(temporary) && name.size() == temporary.size() + 6;
            p += sizeof(inotify_event) + event->len;
        }
    }
    child.kill();
    child.waitForFinished(30000);
    ::close(watch);
    ASSERT_TRUE(made) << "no rewrite began";
}

// A writer killed half-way leaves its temporary file, and its lock file,
// behind. The next write takes the lock all the same and removes what the
// killed ones left, and nothing else, however alike its name.
TEST_F(SharedFile, WhatKilledWritersLeftGoesWithTheNextWrite)
{
    ASSERT_TRUE(SetPreference(preference::Delay, 1));
    const QString base = QFileInfo(storeFile()).fileName();
    const QStringList kept = {base + ".backup", base + ".241218", base + ".Ab12C", base + ".Ab12Cd.bak",
                              "other.conf.Ab12Cd", "." + base + ".Ab12Cd"};
    for (const QString& name : kept)
        writeFile(storeFolder() + "/" + name, "[Preferences]\nDelay=3\n");
    // A kill may land after a rename, leaving only the lock file.
    QStringList left;
    for (int attempt = 0; attempt < 50 && !(left.size() >= 2 && left.contains(base + ".lock")) && !HasFatalFailure();
         ++attempt) {
        killDuringAWrite();
        left = othersBeside(kept);
    }
    ASSERT_GE(left.size(), 2) << left.join(' ').toStdString();
    ASSERT_TRUE(left.contains(base + ".lock")) << left.join(' ').toStdString();

    ASSERT_TRUE(SetPreference(preference::Sounds, 0));
    EXPECT_EQ(othersBeside(kept), QStringList());
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(storeFolder() + "/" + name)) << name.toStdString();
    EXPECT_EQ(GetPreference(preference::Sounds), 0u);
    EXPECT_GE(GetPreference(preference::Delay), 1u);
}

} // namespace
