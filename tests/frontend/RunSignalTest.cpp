// `nimbrel run` for real, under a virtual X server with a window manager: it ends cleanly and
// soon when it is told to stop, as a desktop session or a service manager tells it.
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using nimbrel::test::readText;
using nimbrel::test::spawn;
using nimbrel::test::waitFor;

} // namespace

TEST(RunSignals, RunEndsWithStatusZeroWithinASecondOfTermOrInt) {
    if (!nimbrel::test::haveVirtualDisplay())
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup.sh installs them)";
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    nimbrel::test::TempDir dir;
    nimbrel::test::VirtualDisplay x(dir.path());
    ASSERT_FALSE(x.display.empty()) << readText(dir.path() + "/xvfb.log");
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string log = dir.path() + "/run" + std::to_string(sig) + ".log";
        const pid_t pid =
            spawn(nimbrel::test::pinnedRun(
                      {binary, "run", "--prefs", dir.path() + "/prefs/nimbrel_preferences.xml"}),
                  // The X and GL driver libraries are unloaded before a leak check at exit could
                  // name their allocations; the loop's own memory is checked in-process by the
                  // frame loop and render tests.
                  {"DISPLAY=" + x.display, "HOME=" + dir.path(), "LSAN_OPTIONS=detect_leaks=0"}, log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(x.waitForWindow("Nimbrel", 60.0)) << readText(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames
        ASSERT_EQ(waitFor(pid, 0.0), -1) << "ended on its own: " << readText(log);
        const auto sent = Clock::now();
        kill(pid, sig);
        const int status = waitFor(pid, 10.0);
        const double took = std::chrono::duration<double>(Clock::now() - sent).count();
        if (status < 0) kill(pid, SIGKILL), waitFor(pid, 5.0);
        EXPECT_EQ(status, 0) << strsignal(sig) << "\n" << readText(log);
        EXPECT_LT(took, 1.0) << strsignal(sig);
    }
}
