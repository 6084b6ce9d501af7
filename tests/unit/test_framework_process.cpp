// Programs started without a shell, addresses opened through xdg-open without
// waiting for it, the padded sound, and the recording desktop's lookups.

#include "support/TestSupport.h"

#include "framework/SystemDesktop.h"
#include "framework/core/Process.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteFile(const QString& path, const QByteArray& content, bool executable)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(StartDetached, RunsTheProgramItselfWithItsArgumentsInTheWorkingDirectory)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    const QString script = dir.filePath("game");
    // Writes its folder and each argument on a line of its own, then the
    // file's last line, so that the test sees when it is complete.
    WriteFile(script,
              "#!/bin/sh\n"
              "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } > out.tmp\n"
              "mv out.tmp out.txt\n",
              true);
    const QStringList arguments{"connect", "10.0.0.1:27960", "a b;touch pwned", "$(id)"};
    EXPECT_EQ(fw::StartDetached(script, arguments, dir.path()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    EXPECT_EQ(ReadFile(out), QDir(dir.path()).canonicalPath().toUtf8() +
                                 "\nconnect\n10.0.0.1:27960\na b;touch pwned\n$(id)\nend\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned"))) << "no shell saw the arguments";

    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "nothing is left for us to reap";
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetached, TheProgramGetsNoneOfOurDescriptors)
{
    QTemporaryDir dir;
    const int inherited = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(inherited, 3);
    WriteFile(dir.filePath("game"),
              QStringLiteral("#!/bin/sh\nif [ -e /proc/$$/fd/%1 ]; then r=open; else r=closed; fi\n"
                             "echo $r > result.tmp && mv result.tmp result\n")
                  .arg(inherited)
                  .toUtf8(),
              true);
    EXPECT_EQ(fw::StartDetached(dir.filePath("game"), {}, dir.path()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("result")), 10000);
    EXPECT_EQ(ReadFile(dir.filePath("result")), "closed\n");
    ::close(inherited);
}

TEST(StartDetached, ARelativeProgramPathIsTakenFromOurFolderNotTheProgramsWorkingDirectory)
{
    QTemporaryDir dir;
    // Three programs, each writing which one it is, its argv[0] and its
    // folder: ours/game, ours/rel/game and ours/rel/rel/game.
    for (const QString& name : {QStringLiteral("game"), QStringLiteral("rel/game"),
                                QStringLiteral("rel/rel/game")}) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        WriteFile(dir.filePath(name),
                  "#!/bin/sh\n{ echo " + name.toUtf8() + "; echo \"$0\"; pwd; } > ran.tmp\nmv ran.tmp ran\n", true);
    }
    const QString ours = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString top = QDir(dir.path()).canonicalPath();
    struct Case {
        QString program;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("rel/game"), "rel/game\n" + top + "/rel/game\n" + top + "/rel\n"},
        {QStringLiteral("./game"), "game\n" + top + "/./game\n" + top + "/rel\n"},
    };
    for (const Case& c : cases) {
        QFile::remove(dir.filePath("rel/ran"));
        EXPECT_EQ(fw::StartDetached(c.program, {}, QStringLiteral("rel")), 0) << c.program.toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("rel/ran")), 10000);
        EXPECT_EQ(ReadFile(dir.filePath("rel/ran")), c.expected.toUtf8()) << c.program.toStdString();
    }
    QDir::setCurrent(ours);
}

TEST(StartDetached, ReportsWhyAProgramDidNotStart)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("plain"), "#!/bin/sh\nexit 0\n", false);
    WriteFile(dir.filePath("garbage"), QByteArray("\x7f" "ELF\x01\x02garbage", 13), true);
    WriteFile(dir.filePath("ok"), "#!/bin/sh\nexit 0\n", true);
    struct Case {
        QString program;
        QString directory;
        int error;
    };
    const Case cases[] = {
        {dir.filePath("missing"), dir.path(), ENOENT},
        {dir.filePath("plain"), dir.path(), EACCES},
        {dir.path(), dir.path(), EACCES},
        {dir.filePath("garbage"), dir.path(), ENOEXEC},
        {dir.filePath("ok"), dir.filePath("no-such-folder"), ENOENT},
        {dir.filePath("ok"), QString(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fw::StartDetached(c.program, {}, c.directory), c.error)
            << c.program.toStdString() << " in " << c.directory.toStdString();
}

// The parent of a process, from /proc; 0 when it is gone.
pid_t ParentOf(pid_t pid)
{
    const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // pid (comm) state ppid ...: the name may hold blanks and parentheses.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toInt() : 0;
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// xdg-open as PATH finds it: a stand-in that appends its pid to "pids",
// records its arguments and then runs the body the test gives it.
class OpenAddressTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = qgetenv("PATH"); }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        // Openers that never end are ended here, by pid, and reaped: while
        // the test ran we stood in for init as their subreaper.
        for (const QByteArray& line : ReadFile(m_dir.filePath("pids")).split('\n')) {
            if (const pid_t pid = line.toInt(); pid > 0 && kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    void UseOpener(const QByteArray& body)
    {
        WriteFile(m_dir.filePath("xdg-open"),
                  "#!/bin/sh\necho $$ >> '" + QFile::encodeName(m_dir.filePath("pids")) + "'\n"
                  "printf '%s|' \"$@\" > '" + QFile::encodeName(m_dir.filePath("args")) + "'\n" + body + "\n",
                  true);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_path);
    }

    // An opener that never ends on its own, handed to us when let go.
    void UseOpenerThatNeverEnds()
    {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        UseOpener("exec sleep 600");
    }

    QList<pid_t> Openers() const
    {
        QList<pid_t> pids;
        for (const QByteArray& line : ReadFile(m_dir.filePath("pids")).split('\n'))
            if (line.toInt() > 0)
                pids << line.toInt();
        return pids;
    }

    // Asks for an open; the outcome must not come before the call returns.
    void Open(std::optional<int>* outcome)
    {
        m_desktop.openAddress(QStringLiteral("https://brightmere.example.org/?a=1&b=2"),
                              [outcome](int status) { *outcome = status; });
        EXPECT_FALSE(outcome->has_value()) << "told before openAddress returned";
    }

    int OpenAndWait()
    {
        std::optional<int> outcome;
        Open(&outcome);
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(1000);
    }

    // Opens with an opener that never ends: once it runs, patience runs out
    // on the test's clock. Returns the outcome, told at that moment.
    int OpenAndLetGo(int patienceMs)
    {
        const qsizetype started = Openers().size();
        std::optional<int> outcome;
        Open(&outcome);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Openers().size() == started + 1; }, 10000));
        testClock().advance(patienceMs - 1);
        EXPECT_FALSE(outcome.has_value()) << "told before patience ran out";
        testClock().advance(1);
        EXPECT_TRUE(outcome.has_value()) << "not told when patience ran out";
        return outcome.value_or(1000);
    }

    // The real desktop, its patience timed by the test's clock.
    struct Desktop : fw::SystemDesktop {
        fw::Clock& clock() override { return testClock(); }
    };

    QTemporaryDir m_dir;
    QByteArray m_path;
    Desktop m_desktop;
};

TEST_F(OpenAddressTest, TheOpenersExitStatusTellsTheOutcomeLater)
{
    struct Case {
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 4", -1},
        {"exit 3", -1},
        {"kill -KILL $$", -1},
        // It reads nothing from a terminal we were started from.
        {"[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ]", 0},
    };
    for (const Case& c : cases) {
        UseOpener(c.body);
        QFile::remove(m_dir.filePath("args"));
        EXPECT_EQ(OpenAndWait(), c.status) << c.body.constData();
        EXPECT_EQ(ReadFile(m_dir.filePath("args")), "https://brightmere.example.org/?a=1&b=2|");
        int status = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "nothing is left for us to reap: " << c.body.constData();
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST_F(OpenAddressTest, NoOpenerOnThePathOrOneThatIsNoProgram)
{
    qputenv("PATH", QFile::encodeName(m_dir.path()));
    EXPECT_EQ(OpenAndWait(), ENOENT);
    WriteFile(m_dir.filePath("xdg-open"), QByteArray("\x7f" "ELF\x01\x02garbage", 13), true);
    EXPECT_EQ(OpenAndWait(), ENOEXEC);
}

TEST_F(OpenAddressTest, AnOpenerThatNeverEndsKeepsNoEventLoopWaitingAndIsLetGoAfterPatience)
{
    UseOpenerThatNeverEnds();
    m_desktop.setOpenPatienceMs(3000);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();

    std::optional<int> outcome;
    Open(&outcome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Openers().size() == 1; }, 10000));
    const pid_t opener = Openers().first();
    // While the opener runs, undecided, the event loop goes on.
    const int ticksAtStart = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= ticksAtStart + 10; }, 10000));
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(kill(opener, 0), 0);
    const pid_t keeper = ParentOf(opener);
    EXPECT_EQ(ParentOf(keeper), getpid()) << "the opener is watched through a process of ours";

    // Patience runs out: it has opened the address, as far as anyone can tell,
    // and runs on without us.
    testClock().advance(2999);
    EXPECT_FALSE(outcome.has_value());
    testClock().advance(1);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, 0);
    EXPECT_EQ(kill(opener, 0), 0) << "the opener is not ended";
    EXPECT_EQ(ParentOf(opener), getpid()) << "adopted by its subreaper: its keeper is gone";
    EXPECT_EQ(ParentOf(keeper), 0) << "the keeper is reaped";
}

// What the descriptors of a process above the standard three refer to
// ("pipe:[1234]", "socket:[5678]", a path).
QStringList DescriptorsAboveStandard(pid_t pid)
{
    QStringList targets;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::System)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName(folder + u'/' + fd);
        if (fd.toInt() > 2 && ::readlink(link.constData(), target, sizeof target - 1) > 0)
            targets << QString::fromLocal8Bit(target);
    }
    return targets;
}

TEST_F(OpenAddressTest, TheKeeperHoldsNoneOfOurDescriptorsButItsStatusPipe)
{
    UseOpenerThatNeverEnds();
    m_desktop.setOpenPatienceMs(200);
    // One of ours, close-on-exec as the program's own are; none of the
    // pipes we hold before the open may be the keeper's.
    int ours[2];
    ASSERT_EQ(pipe2(ours, O_CLOEXEC), 0);
    const QStringList oursBefore = DescriptorsAboveStandard(getpid()).filter(QStringLiteral("pipe:"));

    std::optional<int> outcome;
    Open(&outcome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Openers().size() == 1; }, 10000));
    const pid_t keeper = ParentOf(Openers().first());
    ASSERT_EQ(ParentOf(keeper), getpid());
    // Were we killed now, the keeper would keep open only what it holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return DescriptorsAboveStandard(keeper).size() == 1; }, 10000))
        << DescriptorsAboveStandard(keeper).join(u' ').toStdString();
    const QStringList held = DescriptorsAboveStandard(keeper);
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(held.first().startsWith(QStringLiteral("pipe:")));
    EXPECT_EQ(DescriptorsAboveStandard(getpid()).count(held.first()), 1) << "its status pipe, read by us";
    for (const QString& pipe : oursBefore)
        EXPECT_NE(held.first(), pipe);

    testClock().advance(200);
    EXPECT_EQ(outcome, 0);
    ::close(ours[0]);
    ::close(ours[1]);
}

TEST_F(OpenAddressTest, OpenersThatNeverEndLeaveNothingOfOursPerOpen)
{
    UseOpenerThatNeverEnds();
    m_desktop.setOpenPatienceMs(200);
    EXPECT_EQ(OpenAndLetGo(200), 0);
    const int descriptors = OpenDescriptors();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(OpenAndLetGo(200), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const QList<pid_t> openers = Openers();
    ASSERT_EQ(openers.size(), 6);
    for (pid_t opener : openers) {
        EXPECT_EQ(kill(opener, 0), 0);
        EXPECT_EQ(ParentOf(opener), getpid()) << "none is still watched";
    }
}

TEST(PaddedSound, SilenceAppendedAndHeaderSizesFollow)
{
    const QByteArray wave = LoadSoundResource(IDR_NEWSERVER_WAVE);
    ASSERT_EQ(wave.size(), 45414);
    const QByteArray padded = fw::PadWaveWithSilence(wave, 200);
    const int silence = 44100 / 5;  // 0.2 s at 44,100 bytes per second
    ASSERT_EQ(padded.size(), wave.size() + silence);
    EXPECT_EQ(padded.left(4), wave.left(4));
    EXPECT_EQ(qFromLittleEndian<quint32>(padded.constData() + 4), quint32(padded.size() - 8));
    EXPECT_EQ(padded.mid(8, 32), wave.mid(8, 32)) << "the format is unchanged";
    EXPECT_EQ(qFromLittleEndian<quint32>(padded.constData() + 40), quint32(45370 + silence));
    EXPECT_EQ(padded.mid(44, 45370), wave.mid(44)) << "the sound itself is unchanged";
    EXPECT_EQ(padded.mid(wave.size()), QByteArray(silence, '\0'));
}

TEST(PaddedSound, AnythingButAPcmWaveIsLeftAlone)
{
    const QByteArray wave = LoadSoundResource(IDR_NEWSERVER_WAVE);
    QByteArray notPcm = wave;
    notPcm[20] = 3;  // IEEE float
    for (const QByteArray& input : {QByteArray(), QByteArray("RIFF"), QByteArray("not a wave file"),
                                    notPcm, wave.left(100)})
        EXPECT_EQ(fw::PadWaveWithSilence(input, 200), input);
}

TEST(RecordingLookups, CompletedThroughTheEventLoopAndNeverAfterACancel)
{
    fw::RecordingDesktop& d = testDesktop();
    d.take();
    QList<quint32> delivered;
    const auto done = [&](quint32 handle, bool found, const QByteArray& name) {
        delivered << handle;
        EXPECT_TRUE(found);
        EXPECT_EQ(name, "host.lan");
    };
    const quint32 a = d.startReverseLookup("10.0.0.1", done);
    const quint32 b = d.startReverseLookup("10.0.0.2", done);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    d.completeLookup(a, true, "host.lan");
    d.completeLookup(b, true, "host.lan");
    d.cancelReverseLookup(b);
    EXPECT_TRUE(delivered.isEmpty()) << "not inside completeLookup";
    QTRY_COMPARE_WITH_TIMEOUT(delivered, QList<quint32>{a}, 5000);
    EXPECT_EQ(d.take(), (QStringList{QStringLiteral("lookup 10.0.0.1 -> %1").arg(a),
                                     QStringLiteral("lookup 10.0.0.2 -> %1").arg(b),
                                     QStringLiteral("cancel %1").arg(b)}));
}

} // namespace
