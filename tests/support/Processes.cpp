#include "support/Processes.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nimbrel::test {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The given variables replace the test's own of the same name.
    auto given = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const auto& e : env)
            if (e.compare(0, name.size(), name) == 0) return true;
        return false;
    };
    // The user's runtime folder is not the test's: a run started there would be refused by the
    // user's own wallpaper, or answer the user's `nimbrel ctl`. A test that wants one gives it.
    auto runtime = [](const char* entry) { return std::string_view(entry).starts_with("XDG_RUNTIME_DIR="); };
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (!given(*e) && !runtime(*e)) envText.emplace_back(*e);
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

int waitFor(pid_t pid, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (true) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void terminate(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitFor(pid, 5.0) < 0) {
        kill(pid, SIGKILL);
        waitFor(pid, 5.0);
    }
}

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string shellOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    pclose(p);
    return out;
}

bool waitUntil(double seconds, const std::function<bool()>& ok) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ok();
}

double meanDifference(const std::string& a, const std::string& b) {
    if (a.empty() || a.size() != b.size()) return -1.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(a.size());
}

bool haveVirtualDisplay() {
    return std::filesystem::exists("/usr/bin/Xvfb") && std::filesystem::exists("/usr/bin/xwininfo");
}

VirtualDisplay::VirtualDisplay(const std::string& folder, const std::string& screen,
                               const std::string& windowManager) {
    int fds[2];
    if (pipe(fds) != 0) return;
    _xvfb = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                   "tcp", "-noreset"},
                  {}, folder + "/xvfb.log");
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) return;
    display = ":" + number;
    if (!windowManager.empty() && std::filesystem::exists(windowManager))
        _wm = spawn({windowManager}, {"DISPLAY=" + display}, folder + "/wm.log");
}

VirtualDisplay::~VirtualDisplay() {
    terminate(_wm);
    terminate(_xvfb);
}

void VirtualDisplay::killServer() {
    if (_xvfb <= 0) return;
    kill(_xvfb, SIGKILL);
    waitFor(_xvfb, 5.0);
    _xvfb = -1; // reaped: its number may go to another process
}

bool VirtualDisplay::waitForWindow(const std::string& name, double seconds) const {
    return waitUntil(seconds, [&] { return shell(on("xwininfo -name " + name + " >/dev/null 2>&1")); });
}

} // namespace nimbrel::test
