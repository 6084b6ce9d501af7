// Two instances of the program share one settings file: each sees what the
// other wrote at its next read.

#include "test_settings_files.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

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
        ASSERT_EQ(GetPreference("Delay", 5), DWORD(delay));
        const struct stat before = statOf(storeFile());

        ++delay;
        rewriteFromOutside(rewrite.script, "[Preferences]\nDelay=" + QByteArray::number(delay) + "\n");
        const struct stat after = statOf(storeFile());
        ASSERT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(GetPreference("Delay", 5), DWORD(delay));
        if (rewrite.what == rewrites[2].what) {
            ASSERT_EQ(after.st_ino, before.st_ino);
            ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        ++delay;
    }
}

} // namespace
