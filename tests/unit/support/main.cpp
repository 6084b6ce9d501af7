// The common main of the in-process tests: the application object (a
// QApplication on the offscreen platform for the tests of widgets, built with
// BRIGHTMERE_TEST_WIDGETS; a QCoreApplication for the others), a scratch
// settings folder, the recording desktop installed and, for the tests of
// widgets, the program's resources given to the framework.

#include "PrivateNetwork.h"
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

// Takes the argument out of the command line; true when it was there.
bool takeArgument(int* argc, char** argv, const char* wanted)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0) {
            for (int j = i; j < *argc; ++j)
                argv[j] = argv[j + 1];
            --*argc;
            return true;
        }
    return false;
}

// The tests that send beyond loopback or change the network (labelled
// netns; CTest gives them --network-namespace) run only on a network of the
// tests' own. Elsewhere they are skipped, saying why (CTest reads the
// "[  SKIPPED ]" of Google Test's output); where $BRIGHTMERE_HOST_NETNS says
// the suite's namespace was meant and this is the machine's own, they fail.
constexpr const char* NEEDS_NAMESPACE =
    "sends beyond loopback or changes the network, so it runs only in a network namespace of "
    "its own: scripts/test.sh, or as any user where user namespaces work: "
    "BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare -rn sh -c "
    "'ip link set lo up && ctest -L netns'";

fw::RecordingDesktop* g_desktop = nullptr;
QTemporaryDir* g_scratch = nullptr;

} // namespace

fw::RecordingDesktop& testDesktop() { return *g_desktop; }

QString scratchDir() { return g_scratch->path(); }

int main(int argc, char** argv)
{
    testnet::StartingNamespace();
    const bool needsNamespace = takeArgument(&argc, argv, "--network-namespace");
    const bool refused = needsNamespace && !listingOnly(argc, argv) && !testnet::OnPrivateNetwork();
    if (refused && !qEnvironmentVariableIsEmpty("BRIGHTMERE_HOST_NETNS")) {
        std::fprintf(stderr, "%s: BRIGHTMERE_HOST_NETNS names this network namespace, the "
                             "machine's own, and this test %s\n", argv[0], NEEDS_NAMESPACE);
        return 2;
    }
    if (refused) {
        std::printf("[  SKIPPED ] this test %s\n", NEEDS_NAMESPACE);
        return 0;
    }
    // The whole program on the LAN harness (tests/lan, which names its folder
    // in BRIGHTMERE_E2E_DIR) sends through the real desktop.
    if (!qEnvironmentVariableIsEmpty("BRIGHTMERE_E2E_DIR") && !listingOnly(argc, argv)
        && !testnet::OnPrivateNetwork()) {
        std::fprintf(stderr, "%s: the tests on the LAN harness run only in its network namespaces "
                             "(tests/lan)\n", argv[0]);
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
