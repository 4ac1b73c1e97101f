// `nimbrel run --desktop` for real under headless sway (wlroots' headless backend, the pixman
// renderer, two outputs), run as an unprivileged user as a desktop session is: a background
// layer surface per output, windows above it, an output that stops drawing while a
// fullscreen window hides it, the pages of a Hyprland's IPC swinging the view, and outputs at
// scales 1, 1.5 and 2 drawn at their own pixels.
#include "support/FakeHyprland.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

using nimbrel::test::readText;
using nimbrel::test::shell;
using nimbrel::test::shellOutput;
using nimbrel::test::waitUntil;
namespace fs = std::filesystem;

constexpr const char* USER = "nimbrel-test";

// Ends a process that is not the test's child (the session's user started it): SIGTERM, then
// SIGKILL if it is still there after a few seconds. A zombie counts as gone.
void stopOther(pid_t pid) {
    auto alive = [pid] {
        const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
    };
    kill(pid, SIGTERM);
    if (waitUntil(5.0, [&] { return !alive(); })) return;
    kill(pid, SIGKILL);
    waitUntil(5.0, [&] { return !alive(); });
}

class DesktopWayland : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/sway", "/usr/bin/swaymsg", "/usr/bin/grim", "/usr/bin/foot"})
            if (!fs::exists(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh installs it)";
        binary = std::getenv("NIMBREL_BINARY");
        ASSERT_TRUE(binary);
        // A compositor refuses to run as root; the session's user is an ordinary one.
        if (geteuid() == 0) {
            if (!getpwnam(USER)) {
                ASSERT_TRUE(shell(std::string("useradd -m -s /bin/sh ") + USER +
                                  " >/dev/null 2>&1 || getent passwd " + USER + " >/dev/null"));
            }
            ASSERT_TRUE(shell("chown -R " + std::string(USER) + " '" + dir.path() + "'"));
            asUser = std::string("su -s /bin/sh ") + USER + " -c ";
        }
        shell("chmod 700 '" + dir.path() + "'");
        nimbrel::test::writeText(dir.file("config"), swayOutputs);
        run("setsid sway -c '" + dir.file("config") + "' >'" + dir.file("sway.log") + "' 2>&1 & echo $! >'" +
            dir.file("sway.pid") + "'");
        ASSERT_TRUE(waitUntil(15.0,
                              [&] {
                                  for (const auto& e : fs::directory_iterator(dir.path()))
                                      if (const std::string name = e.path().filename().string();
                                          name.rfind("sway-ipc.", 0) == 0)
                                          swaySock = e.path().string();
                                      else if (name.rfind("wayland-", 0) == 0 &&
                                               name.find('.') == std::string::npos)
                                          waylandDisplay = name;
                                  return !swaySock.empty() && !waylandDisplay.empty();
                              }))
            << readText(dir.file("sway.log")) << shellOutput("ls -la '" + dir.path() + "'");
    }
    void TearDown() override {
        for (const char* pidFile : {"saver.pid", "nimbrel.pid", "foot.pid", "sway.pid"}) {
            const std::string pid = readText(dir.file(pidFile));
            if (!pid.empty()) stopOther(std::stoi(pid));
        }
    }

    // A command line as the session's user, in the session's environment.
    std::string session(const std::string& command) const {
        std::string env = "unset DISPLAY WAYLAND_DISPLAY SWAYSOCK; export XDG_RUNTIME_DIR='" + dir.path() +
                          "' HOME='" + dir.path() +
                          "' WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=" + std::to_string(headlessOutputs) +
                          " WLR_RENDERER=pixman "
                          "WLR_LIBINPUT_NO_DEVICES=1 XDG_CURRENT_DESKTOP=sway; ";
        // Once the compositor is up, its clients find it.
        if (!swaySock.empty())
            env += "export WAYLAND_DISPLAY=" + waylandDisplay + " SWAYSOCK='" + swaySock + "'; ";
        return env + command;
    }
    // Each command goes through a script file, so that no quoting stands between it and the
    // user's shell.
    std::string script(const std::string& command) const {
        const std::string file = dir.file("command" + std::to_string(++_scripts) + ".sh");
        nimbrel::test::writeText(file, session(command) + "\n");
        shell("chmod 755 '" + file + "'");
        return asUser.empty() ? "sh '" + file + "'" : asUser + "'sh " + file + "'";
    }
    void run(const std::string& command) const { shell(script(command)); }
    std::string output(const std::string& command) const { return shellOutput(script(command)); }

    std::map<std::string, std::pair<bool, long>> stats(const char* file = "stats") const {
        std::map<std::string, std::pair<bool, long>> out;
        std::istringstream in(readText(dir.file(file)));
        std::string word, name, geometry, shownWord, presentedWord;
        while (in >> word) {
            if (word != "output") {
                std::getline(in, word);
                continue;
            }
            bool shown = false;
            long presented = 0;
            in >> name >> geometry >> shownWord >> shown >> presentedWord >> presented;
            out[name] = {shown, presented};
        }
        return out;
    }
    // Whether every output of the compositor has shown `frames` frames, within the start-up's time.
    bool everyOutputPresented(long frames) const {
        return waitUntil(90.0, [&] {
            const auto s = stats();
            if (s.size() != static_cast<size_t>(headlessOutputs)) return false;
            for (const auto& [name, counts] : s)
                if (counts.second < frames) return false;
            return true;
        });
    }
    bool drawing(const std::string& name) {
        const long before = stats()[name].second;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return stats()[name].second > before;
    }
    // The size an output is drawn at, as the stats file tells it ("640x480+0+0" gives "640x480").
    std::string drawnSize(const std::string& name) const {
        const std::string text = readText(dir.file("stats")), line = "output " + name + " ";
        const size_t at = text.find(line);
        if (at == std::string::npos) return "";
        const size_t from = at + line.size();
        return text.substr(from, text.find('+', from) - from);
    }
    void startDesktop() {
        run("setsid " + std::string(binary) + " run --desktop " + nimbrel::test::PINNED_NOW_LINE +
            " --prefs '" + dir.file("prefs.xml") + "' --stats '" + dir.file("stats") + "' >'" +
            dir.file("run.log") + "' 2>&1 & echo $! >'" + dir.file("nimbrel.pid") + "'");
    }
    std::string screenshot(const std::string& name) {
        const std::string file = dir.file(name + ".ppm");
        run("grim -t ppm -o " + name + " '" + file + "'");
        return readText(file);
    }

    // The compositor's outputs, set before SetUp by a fixture that wants others.
    std::string swayOutputs = "output HEADLESS-1 resolution 640x480 position 0 0\n"
                              "output HEADLESS-2 resolution 400x480 position 640 0\n";
    int headlessOutputs = 2;
    nimbrel::test::TempDir dir;
    const char* binary = nullptr;
    std::string asUser;
    std::string swaySock;
    std::string waylandDisplay;
    mutable int _scripts = 0;
};

TEST_F(DesktopWayland, ABackgroundLayerPerOutputWindowsAboveAndAFullscreenWindowStopsItsOutput) {
    startDesktop();
    ASSERT_TRUE(everyOutputPresented(3)) << readText(dir.file("run.log")) << readText(dir.file("stats"));
    const std::string first = screenshot("HEADLESS-1"), second = screenshot("HEADLESS-2");
    ASSERT_GT(first.size(), 640u * 480u * 3u);
    ASSERT_GT(second.size(), 400u * 480u * 3u);
    EXPECT_NE(first.substr(first.size() - 400 * 3 * 100), std::string(400 * 3 * 100, '\0'))
        << "a black output";

    // A terminal opens above the background, which keeps drawing around it on the other output.
    run("setsid foot >'" + dir.file("foot.log") + "' 2>&1 & echo $! >'" + dir.file("foot.pid") + "'");
    ASSERT_TRUE(waitUntil(15.0, [&] {
        return output("swaymsg -t get_tree").find("\"app_id\": \"foot\"") != std::string::npos;
    })) << readText(dir.file("foot.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GT(nimbrel::test::meanDifference(first, screenshot("HEADLESS-1")), 5.0)
        << "no window over the background";
    EXPECT_TRUE(drawing("HEADLESS-2"));

    // Fullscreen, it hides the first output: no more frame callbacks, no more frames there.
    run("swaymsg fullscreen enable >/dev/null");
    ASSERT_TRUE(waitUntil(5.0, [&] { return !stats()["HEADLESS-1"].first; })) << readText(dir.file("stats"));
    EXPECT_FALSE(drawing("HEADLESS-1"));
    EXPECT_TRUE(drawing("HEADLESS-2"));

    // Another workspace shows the background again.
    run("swaymsg workspace 3 >/dev/null");
    ASSERT_TRUE(waitUntil(5.0, [&] { return stats()["HEADLESS-1"].first; })) << readText(dir.file("stats"));
    EXPECT_TRUE(drawing("HEADLESS-1"));
}

// A lock screen that hosts a background program (swaylock-plugin) runs `nimbrel saver` while the
// session's desktop background runs on: the saver draws a background on every output, and
// neither refuses the other.
TEST_F(DesktopWayland, TheSaverDrawsALockScreensBackgroundBesideTheDesktopsRun) {
    auto start = [&](const std::string& command, const std::string& name) {
        run("setsid " + std::string(binary) + " " + command + " " + nimbrel::test::PINNED_NOW_LINE +
            " --prefs '" + dir.file("prefs.xml") + "' --stats '" + dir.file(name + ".stats") + "' >'" +
            dir.file(name + ".log") + "' 2>&1 & echo $! >'" + dir.file(name + ".pid") + "'");
    };
    auto drawn = [&](const char* stats) {
        auto s = this->stats(stats);
        return s.size() == 2 && s["HEADLESS-1"].second >= 3 && s["HEADLESS-2"].second >= 3;
    };
    start("run --desktop", "nimbrel");
    ASSERT_TRUE(waitUntil(90.0, [&] { return drawn("nimbrel.stats"); })) << readText(dir.file("nimbrel.log"));
    start("saver", "saver");
    ASSERT_TRUE(waitUntil(90.0, [&] { return drawn("saver.stats"); }))
        << readText(dir.file("saver.log")) << readText(dir.file("saver.stats"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const char* name : {"saver", "nimbrel"}) {
        const std::string pid = readText(dir.file(std::string(name) + ".pid"));
        ASSERT_FALSE(pid.empty());
        EXPECT_EQ(kill(std::stoi(pid), 0), 0)
            << name << " ended: " << readText(dir.file(std::string(name) + ".log"));
    }
    EXPECT_EQ(readText(dir.file("saver.log")).find("already running"), std::string::npos)
        << readText(dir.file("saver.log"));
}

// Under Hyprland the pages come from its IPC: a fake Hyprland's sockets beside the headless
// sway (whose own IPC the run is not told of), and a workspace event that swings the view.
TEST_F(DesktopWayland, HyprlandsWorkspaceEventsSwingTheView) {
    nimbrel::test::FakeHyprland hyprland(dir.path() + "/hypr/nimbrel-test");
    hyprland.serveInBackground();
    run("unset SWAYSOCK; export HYPRLAND_INSTANCE_SIGNATURE=nimbrel-test; setsid " + std::string(binary) +
        " run --desktop " + nimbrel::test::PINNED_NOW_LINE + " --prefs '" + dir.file("prefs.xml") +
        "' --stats '" + dir.file("stats") + "' >'" + dir.file("run.log") + "' 2>&1 & echo $! >'" +
        dir.file("nimbrel.pid") + "'");
    ASSERT_TRUE(waitUntil(90.0,
                          [&] {
                              auto s = stats();
                              return s.size() == 2 && s["HEADLESS-1"].second >= 3;
                          }))
        << readText(dir.file("run.log")) << readText(dir.file("stats"));
    ASSERT_TRUE(waitUntil(10.0, [&] {
        auto held = hyprland.lock();
        return hyprland.requests.size() >= 2 && hyprland.clients() == 1;
    })) << readText(dir.file("run.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(4000)); // the camera settles on the first page
    const std::string before = screenshot("HEADLESS-1");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string still = screenshot("HEADLESS-1");
    {
        auto held = hyprland.lock();
        hyprland.active = nimbrel::test::hyprlandActive(3);
        hyprland.send("workspacev2>>3,3\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the camera eases to the new page
    const std::string after = screenshot("HEADLESS-1");
    const double drift = nimbrel::test::meanDifference(before, still),
                 swing = nimbrel::test::meanDifference(still, after);
    EXPECT_GT(swing, 2.0 * drift + 1.0) << "drift " << drift << ", swing " << swing;
    EXPECT_EQ(readText(dir.file("run.log")).find("Hyprland"), std::string::npos)
        << readText(dir.file("run.log"));
}

// The share of a binary PPM's 2x2 blocks whose four pixels are one colour: all of them when a
// picture of half the size was doubled.
double doubledShare(const std::string& ppm) {
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, depth = 0;
    in >> magic >> w >> h >> depth;
    in.get();
    const size_t start = static_cast<size_t>(in.tellg());
    const auto at = [&](int x, int y) {
        return start + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    };
    if (magic != "P6" || w < 2 || h < 2 || ppm.size() < at(0, h)) return -1.0;
    auto pixel = [&](int x, int y) { return ppm.substr(at(x, y), 3); };
    long uniform = 0, blocks = 0;
    for (int y = 0; y + 1 < h; y += 2)
        for (int x = 0; x + 1 < w; x += 2, ++blocks) {
            const std::string p = pixel(x, y);
            uniform += p == pixel(x + 1, y) && p == pixel(x, y + 1) && p == pixel(x + 1, y + 1);
        }
    return static_cast<double>(uniform) / static_cast<double>(blocks);
}

// Outputs at scales 1, 1.5 and 2 (places in scaled units). Sway 1.7 tells 1.5 as 2 and has no
// fractional scale, so that one is drawn through the viewporter.
class DesktopWaylandScaled : public DesktopWayland {
protected:
    DesktopWaylandScaled() {
        swayOutputs = "output HEADLESS-1 resolution 400x300 position 0 0 scale 1\n"
                      "output HEADLESS-2 resolution 720x480 position 400 0 scale 1.5\n"
                      "output HEADLESS-3 resolution 640x480 position 880 0 scale 2\n";
        headlessOutputs = 3;
    }
};

TEST_F(DesktopWaylandScaled, EachOutputIsDrawnAtItsOwnPixelsAndFollowsAScaleChange) {
    startDesktop();
    ASSERT_TRUE(everyOutputPresented(2)) << readText(dir.file("run.log")) << readText(dir.file("stats"));
    EXPECT_EQ(drawnSize("HEADLESS-1"), "400x300");
    EXPECT_EQ(drawnSize("HEADLESS-2"), "720x480") << "not 480x320 scaled up";
    EXPECT_EQ(drawnSize("HEADLESS-3"), "640x480") << "not 320x240 doubled";
    const std::string shot = screenshot("HEADLESS-3");
    ASSERT_GT(shot.size(), 640u * 480u * 3u);
    EXPECT_NE(shot.substr(shot.size() - 640 * 3 * 100), std::string(640 * 3 * 100, '\0')) << "a black output";
    EXPECT_LT(doubledShare(shot), 0.5) << "a picture of half the size, doubled";

    // A scale set while it runs: the same pixels, drawn on.
    run("swaymsg output HEADLESS-1 scale 2 >/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(drawnSize("HEADLESS-1"), "400x300") << readText(dir.file("stats"));
    EXPECT_TRUE(drawing("HEADLESS-1"));
}

} // namespace
