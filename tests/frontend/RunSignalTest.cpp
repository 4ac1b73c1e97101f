// `nimbrel run` for real, under a virtual X server with a window manager: it ends cleanly and
// soon when it is told to stop, as a desktop session or a service manager tells it.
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 while it still runs after `seconds`.
int waitFor(pid_t pid, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A virtual screen with a window manager, on a display number that no other run holds.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& folder) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string log = folder + "/xvfb.log";
        _xvfb = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "540x960x24",
                       "-nolisten", "tcp", "-noreset"},
                      {}, log);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return;
        display = ":" + number;
        if (std::filesystem::exists("/usr/bin/openbox"))
            _wm = spawn({"/usr/bin/openbox"}, {"DISPLAY=" + display}, folder + "/wm.log");
    }
    ~VirtualDisplay() {
        for (pid_t p : {_wm, _xvfb})
            if (p > 0) {
                kill(p, SIGTERM);
                if (waitFor(p, 5.0) < 0) {
                    kill(p, SIGKILL);
                    waitFor(p, 5.0);
                }
            }
    }
    std::string display;

private:
    pid_t _xvfb = -1;
    pid_t _wm = -1;
};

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
