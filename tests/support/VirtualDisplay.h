// Running `nimbrel run` for real in tests: a child process with its output in a file, and a
// virtual X screen (Xvfb) with a window manager on a display number no other run holds.
// Header-only; tests skip themselves when Xvfb or xwininfo is missing.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nimbrel::test {

/// Starts a program with `env` ("NAME=value" each) over this process's environment, stdout
/// and stderr appended to `log`; its pid, or -1.
inline pid_t spawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         const std::string& log) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The given values first and the inherited ones of the same names left out, since a
    // program reads the first of two entries of one name.
    std::vector<std::string> envText(env.begin(), env.end());
    for (char** e = environ; *e; ++e) {
        const std::string_view inherited(*e);
        const bool overridden = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
            const size_t eq = v.find('=');
            return inherited.substr(0, eq + 1) == std::string_view(v).substr(0, eq + 1);
        });
        if (!overridden) envText.emplace_back(*e);
    }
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

/// The exit status (128 + the signal when one ended it), or -1 while it still runs after `seconds`.
inline int waitForExit(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (true) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline std::string readLog(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool haveVirtualDisplay() {
    return std::filesystem::exists("/usr/bin/Xvfb") && std::filesystem::exists("/usr/bin/xwininfo");
}

class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& folder) {
        int fds[2];
        if (pipe(fds) != 0) return;
        _xvfb = spawnLogged({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                             "540x960x24", "-nolisten", "tcp", "-noreset"},
                            {}, folder + "/xvfb.log");
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return;
        display = ":" + number;
        if (std::filesystem::exists("/usr/bin/openbox"))
            _wm = spawnLogged({"/usr/bin/openbox"}, {"DISPLAY=" + display}, folder + "/wm.log");
    }
    ~VirtualDisplay() {
        for (pid_t p : {_wm, _xvfb})
            if (p > 0) {
                kill(p, SIGTERM);
                if (waitForExit(p, 5.0) < 0) {
                    kill(p, SIGKILL);
                    waitForExit(p, 5.0);
                }
            }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    /// Whether a window of that name is on the screen within `seconds`.
    bool waitForWindow(const std::string& name, double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            const std::string cmd = "DISPLAY=" + display + " xwininfo -name " + name + " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string display; ///< ":N", empty when Xvfb did not start

private:
    pid_t _xvfb = -1;
    pid_t _wm = -1;
};

} // namespace nimbrel::test
