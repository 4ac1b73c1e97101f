// `nimbrel run` for real, under a virtual X server with a window manager: it ends cleanly and
// soon when it is told to stop, as a desktop session or a service manager tells it.
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using nimbrel::test::spawn;
using nimbrel::test::VirtualDisplay;
using nimbrel::test::waitFor;

std::string readAll(const std::string& path) {
    return nimbrel::test::readText(path);
}

// The window is there and has drawn: its frame-time line needs debug mode, so wait for the
// log line that the first frames write instead.
bool waitForWindow(const std::string& display, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const std::string cmd = "DISPLAY=" + display + " xwininfo -name Nimbrel >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

TEST(RunSignals, RunEndsWithStatusZeroWithinASecondOfTermOrInt) {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xwininfo"))
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup.sh installs them)";
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    nimbrel::test::TempDir dir;
    VirtualDisplay x(dir.path());
    ASSERT_FALSE(x.display.empty()) << readAll(dir.path() + "/xvfb.log");
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string log = dir.path() + "/run" + std::to_string(sig) + ".log";
        const pid_t pid = spawn({binary, "run", "--prefs", dir.path() + "/prefs/nimbrel_preferences.xml"},
                                {"DISPLAY=" + x.display, "HOME=" + dir.path()}, log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForWindow(x.display, 60.0)) << readAll(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames
        ASSERT_EQ(waitFor(pid, 0.0), -1) << "ended on its own: " << readAll(log);
        const auto sent = Clock::now();
        kill(pid, sig);
        const int status = waitFor(pid, 10.0);
        const double took = std::chrono::duration<double>(Clock::now() - sent).count();
        if (status < 0) kill(pid, SIGKILL), waitFor(pid, 5.0);
        EXPECT_EQ(status, 0) << strsignal(sig) << "\n" << readAll(log);
        EXPECT_LT(took, 1.0) << strsignal(sig);
    }
}
