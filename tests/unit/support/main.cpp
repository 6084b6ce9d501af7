// The common main of the in-process tests: the application object (a
// QApplication on the offscreen platform for the tests of widgets, built with
// BRIGHTMERE_TEST_WIDGETS; a QCoreApplication for the others), a scratch
// settings folder, the recording desktop installed and, for the tests of
// widgets, the program's resources given to the framework.

#include "TestSupport.h"

#ifdef BRIGHTMERE_TEST_WIDGETS
#include "res/Resources.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool listingOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

// The suite runs in a network namespace of its own (scripts/test.sh); a test
// binary started anywhere else refuses to run.
bool inTestNamespace()
{
    const char* host = std::getenv("BRIGHTMERE_HOST_NETNS");
    char own[64] = {};
    const ssize_t n = readlink("/proc/self/ns/net", own, sizeof own - 1);
    return host && *host && n > 0 && std::strcmp(own, host) != 0;
}

fw::RecordingDesktop* g_desktop = nullptr;
QTemporaryDir* g_scratch = nullptr;

} // namespace

fw::RecordingDesktop& testDesktop() { return *g_desktop; }

QString scratchDir() { return g_scratch->path(); }

int main(int argc, char** argv)
{
    if (!listingOnly(argc, argv) && !inTestNamespace()) {
        std::fprintf(stderr, "%s: run the tests with scripts/test.sh, which gives them a network "
                             "namespace of their own\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir scratch;
    g_scratch = &scratch;
    qputenv("XDG_CONFIG_HOME", QDir(scratch.path()).filePath("config").toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", QDir(scratch.path()).filePath("xdg").toLocal8Bit());
    qputenv("HOME", scratch.path().toLocal8Bit());

    TestApplication app(argc, argv);
    fw::RecordingDesktop desktop;
    g_desktop = &desktop;
    fw::setDesktop(&desktop);
#ifdef BRIGHTMERE_TEST_WIDGETS
    RegisterProgramResources();
#endif

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
