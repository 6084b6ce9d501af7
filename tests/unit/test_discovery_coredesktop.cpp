// The desktop of the command-line tools: real lookups and program starts,
// nothing graphical.

#include "support/TestSupport.h"

#include "framework/core/CoreDesktop.h"
#include "framework/core/HostResolver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(CoreDesktop, NothingGraphicalHappens)
{
    fw::CoreDesktop desktop;
    EXPECT_TRUE(desktop.startSocketLayer());
    EXPECT_FALSE(desktop.trayAdd(1, 129, "Brightmere", {}));
    EXPECT_FALSE(desktop.trayChange(128));
    QPoint where(7, 7);
    EXPECT_FALSE(desktop.pointerPosition(&where));
    // Zero stands for no answer yet; the status expected below is an error number and so differs
    // from it.
    int opened = 0;
    desktop.openAddress("https://example.invalid/", [&](int status) { opened = status; });
    EXPECT_EQ(opened, 0) << "the outcome comes later";
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened != 0; }, 5000));
    EXPECT_EQ(opened, ENOSYS);
}

TEST(CoreDesktop, StartsProgramsAndTellsWhyNot)
{
    fw::CoreDesktop desktop;
    const QString marker = scratchDir() + "/started";
    QFile::remove(marker);
    // After the script, the shell takes the next argument as $0. The path thus reaches the script
    // as a value and needs no quoting of its own inside it.
    EXPECT_EQ(desktop.startProgram("/bin/sh", {"-c", "echo ok > \"$0\"", marker}, scratchDir()), 0);
    // The call returns once the program has started, not when it has finished, so the file may
    // appear a little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
    EXPECT_EQ(desktop.startProgram(scratchDir() + "/no-such-program", {}, scratchDir()), ENOENT);
    QFile plain(scratchDir() + "/not-executable");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The file exists but was created without permission to execute, which separates EACCES from
    // the ENOENT of a missing program above.
    plain.close();
    EXPECT_EQ(desktop.startProgram(plain.fileName(), {}, scratchDir()), EACCES);
}

TEST(CoreDesktop, ReverseLookupsGoToTheResolver)
{
    fw::CoreDesktop desktop;
    bool done = false, found = false;
    QByteArray name;
    const quint32 handle = desktop.startReverseLookup("127.0.0.1", [&](quint32, bool f, const QByteArray& n) {
        done = true;
        found = f;
        name = n;
    });
    // A handle of zero would mean that no lookup was started and that the callback would never
    // come.
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_TRUE(found);
    EXPECT_FALSE(name.isEmpty());

    bool cancelledDelivered = false;
    const quint32 cancelled = desktop.startReverseLookup(
        "127.0.0.1", [&](quint32, bool, const QByteArray&) { cancelledDelivered = true; });
    // The lookup may already have finished in the pool by now. Its result must be held back in
    // that case too.
    desktop.cancelReverseLookup(cancelled);
    // Once the pool is idle, whatever it posted waits in the event queue.
    ASSERT_TRUE(fw::HostResolver::instance().waitForIdle(15000));
    // Delivers whatever was posted, so that a result wrongly let through would be seen by the
    // check below.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(cancelledDelivered);
}

} // namespace
