// Programs a test starts and stops: the nimbrel binary, a virtual X server with a window
// manager, the X tools that move windows and take screenshots.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace nimbrel::test {

/// The options that pin what a test's `nimbrel run` shows, so that no run reads the machine's
/// clock or zone: midsummer noon in UTC, the sun high over a lit land. As words, and as they
/// stand on a shell's command line.
inline const std::vector<std::string> PINNED_NOW{"--at", "2026-06-21T12:00Z", "--timezone", "UTC"};
inline const std::string PINNED_NOW_LINE = "--at 2026-06-21T12:00Z --timezone UTC";
/// A `nimbrel run` command's words with PINNED_NOW after them.
inline std::vector<std::string> pinnedRun(std::vector<std::string> args) {
    args.insert(args.end(), PINNED_NOW.begin(), PINNED_NOW.end());
    return args;
}

/// Starts `args` (args[0] a path) with the test's environment less XDG_RUNTIME_DIR, and `env` (NAME=value,
/// over the test's), its output appended to `log`; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log);
/// The exit status (128 + the signal when one ended it), or -1 while it still runs after `seconds`.
int waitFor(pid_t pid, double seconds);
/// SIGTERM, then SIGKILL when it does not end within a few seconds.
void terminate(pid_t pid);
/// Runs a shell command line; true when it exits with 0.
bool shell(const std::string& command);
/// A shell command line's standard output.
std::string shellOutput(const std::string& command);

/// Polls `ok` every 50 ms for up to `seconds`; its last answer.
bool waitUntil(double seconds, const std::function<bool()>& ok);
/// The mean difference of two pictures of the same size, per byte (0 to 255); -1 when their
/// sizes differ or they are empty.
double meanDifference(const std::string& a, const std::string& b);

/// Whether Xvfb and xwininfo are installed (scripts/setup.sh installs them).
bool haveVirtualDisplay();

/// A virtual screen (Xvfb on a display number that no other run holds, -noreset) with a window
/// manager when one is given and installed.
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& folder, const std::string& screen = "540x960x24",
                   const std::string& windowManager = "/usr/bin/openbox");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    std::string display; ///< ":N", empty when Xvfb did not start
    /// `command` with DISPLAY set to this display.
    std::string on(const std::string& command) const { return "DISPLAY=" + display + " " + command; }
    /// Whether a window of that name is on the screen within `seconds`.
    bool waitForWindow(const std::string& name, double seconds) const;
    /// The server dies at once (SIGKILL), as in a crash: its clients' connections break.
    void killServer();

private:
    pid_t _xvfb = -1;
    pid_t _wm = -1;
};

} // namespace nimbrel::test
