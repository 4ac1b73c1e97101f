// `nimbrel run --desktop` for real under a virtual X server with two monitors and a window
// manager: desktop windows, a view per monitor, workspaces as pages, and a monitor that stops
// drawing while windows cover it, down to a process that sleeps when all are covered.
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using nimbrel::test::shell;
using nimbrel::test::shellOutput;
using nimbrel::test::waitUntil;

struct OutputStats {
    bool shown = false;
    long presented = 0;
};

const char* const TOOLS[] = {"/usr/bin/Xvfb",    "/usr/bin/xrandr", "/usr/bin/xwd",
                             "/usr/bin/convert", "/usr/bin/xterm",  "/usr/bin/wmctrl",
                             "/usr/bin/xdotool", "/usr/bin/xprop",  "/usr/bin/xset"};

void pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double brightness(const std::string& a) {
    double sum = 0.0;
    for (const char c : a)
        sum += static_cast<unsigned char>(c);
    return a.empty() ? 0.0 : sum / static_cast<double>(a.size());
}

// Two monitors side by side, of different shapes, so that their views differ: L 640x480 at the
// left, R 400x480 at its right.
class DesktopX11 : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        for (const char* tool : TOOLS)
            if (!std::filesystem::exists(tool))
                GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh installs it)";
        if (!std::filesystem::exists(GetParam())) GTEST_SKIP() << "needs " << GetParam();
        binary = std::getenv("NIMBREL_BINARY");
        ASSERT_TRUE(binary);
        x = std::make_unique<nimbrel::test::VirtualDisplay>(dir.path(), "1040x480x24", GetParam());
        ASSERT_FALSE(x->display.empty()) << nimbrel::test::readText(dir.file("xvfb.log"));
        ASSERT_TRUE(shell(x->on("xrandr --setmonitor L 640/169x480/127+0+0 screen >/dev/null")));
        ASSERT_TRUE(shell(x->on("xrandr --setmonitor R 400/106x480/127+640+0 none >/dev/null")));
        // The window manager is up once it has announced its workspaces.
        ASSERT_TRUE(
            waitUntil(10.0, [&] { return shell(x->on("xprop -root _NET_NUMBER_OF_DESKTOPS | grep -q =")); }));
    }
    void TearDown() override {
        nimbrel::test::terminate(nimbrel);
        for (pid_t p : clients)
            nimbrel::test::terminate(p);
        x.reset();
    }

    // `frames`: how many each output shows before the run counts as started (a still sky shows
    // one).
    // `env`: more of the run's environment.
    void start(const std::vector<std::string>& extra = {}, long frames = 3,
               const std::vector<std::string>& env = {}) {
        std::vector<std::string> args = nimbrel::test::pinnedRun(
            {binary, "run", "--desktop", "--prefs", dir.file("prefs.xml"), "--stats", dir.file("stats")});
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> environment = {"DISPLAY=" + x->display, "HOME=" + dir.path(),
                                                "XDG_CURRENT_DESKTOP="};
        environment.insert(environment.end(), env.begin(), env.end());
        nimbrel = nimbrel::test::spawn(args, environment, dir.file("run.log"));
        ASSERT_GT(nimbrel, 0);
        ASSERT_TRUE(waitUntil(90.0, [&] {
            auto s = stats();
            return s.size() == 2 && s["L"].presented >= frames && s["R"].presented >= frames;
        })) << log();
    }

    std::map<std::string, OutputStats> stats() const {
        std::map<std::string, OutputStats> out;
        std::istringstream in(nimbrel::test::readText(dir.file("stats")));
        std::string word, name, geometry, shownWord, presentedWord;
        while (in >> word) {
            if (word != "output") {
                std::getline(in, word);
                continue;
            }
            OutputStats s;
            in >> name >> geometry >> shownWord >> s.shown >> presentedWord >> s.presented;
            out[name] = s;
        }
        return out;
    }

    std::string log() const { return nimbrel::test::readText(dir.file("run.log")); }

    // The weather in the preference file the run reads: a condition and precipitation code,
    // the wind in metres a second, the cloud cover in percent.
    void setWeather(int condition, int precipitation, float wind, float clouds) {
        ASSERT_TRUE(shell(std::string(binary) + " prefs --file '" + dir.file("prefs.xml") +
                          "' set --type int weather_condition_visuals_int=" + std::to_string(condition) +
                          " weather_precipitation_amount_int=" + std::to_string(precipitation) +
                          " >/dev/null"));
        ASSERT_TRUE(shell(std::string(binary) + " prefs --file '" + dir.file("prefs.xml") +
                          "' set --type float weather_windspeed_float=" + std::to_string(wind) +
                          " weather_clouds_amount_float=" + std::to_string(clouds) + " >/dev/null"));
    }

    // The frames both outputs showed over `seconds`.
    long presentedOver(double seconds) {
        auto before = stats();
        pause(seconds);
        auto after = stats();
        return after["L"].presented - before["L"].presented + after["R"].presented - before["R"].presented;
    }

    // The drawer's views of the outputs, as the stats tell them; -1 when they do not.
    long views() const {
        std::istringstream in(nimbrel::test::readText(dir.file("stats")));
        std::string word;
        long n = -1;
        while (in >> word)
            if (word == "views") in >> n;
        return n;
    }

    // Whether an output's frames go on (true) or stand still (false) over a second.
    bool drawing(const std::string& output) {
        const long before = stats()[output].presented;
        pause(1.0);
        return stats()[output].presented > before;
    }

    // A terminal window; its X id once the window manager shows it.
    std::string openTerminal(const std::string& title, const std::string& geometry) {
        clients.push_back(nimbrel::test::spawn({"/usr/bin/xterm", "-title", title, "-geometry", geometry},
                                               {"DISPLAY=" + x->display}, dir.file("xterm.log")));
        std::string id;
        waitUntil(10.0, [&] {
            id = shellOutput(
                x->on("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1"));
            return !id.empty();
        });
        while (!id.empty() && (id.back() == '\n'))
            id.pop_back();
        return id;
    }

    // The root window's pixels in a rectangle, RGB.
    std::string screenshot(const std::string& crop) const {
        return shellOutput(
            x->on("xwd -root -silent | convert xwd:- -crop " + crop + " +repage -depth 8 rgb:-"));
    }

    // Both monitors drawn, and the middle of the left (wide) one the same view as the right,
    // both cut from one screenshot of the root so that they show the same frame. `rows` from
    // the top: below them a window manager may keep a task bar.
    void expectOwnAspects(int rows) const {
        const std::string all = shellOutput(x->on("xwd -root -silent | convert xwd:- -depth 8 rgb:-"));
        ASSERT_EQ(all.size(), 1040u * 480u * 3u);
        auto crop = [&](int left) {
            std::string out;
            for (int y = 0; y < rows; ++y)
                out +=
                    all.substr((static_cast<size_t>(y) * 1040u + static_cast<size_t>(left)) * 3u, 400u * 3u);
            return out;
        };
        const std::string left = crop(120), right = crop(640);
        EXPECT_GT(brightness(left), 8.0) << "the left monitor is black";
        EXPECT_GT(brightness(right), 8.0) << "the right monitor is black";
        EXPECT_LT(nimbrel::test::meanDifference(left, right), 6.0)
            << "the wide monitor is not the narrow one's view widened";
    }

    double cpuSeconds() const {
        std::istringstream in(nimbrel::test::readText("/proc/" + std::to_string(nimbrel) + "/stat"));
        std::string field;
        double ticks = 0.0;
        for (int i = 1; i <= 15 && in >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    nimbrel::test::TempDir dir;
    std::unique_ptr<nimbrel::test::VirtualDisplay> x;
    const char* binary = nullptr;
    pid_t nimbrel = -1;
    std::vector<pid_t> clients;
};

TEST_P(DesktopX11, DesktopWindowsPerMonitorBelowOtherWindowsEachWithItsOwnView) {
    start();
    const std::string tree = shellOutput(x->on("xwininfo -root -tree | grep '\"Nimbrel\"'"));
    std::istringstream lines(tree);
    std::string line;
    int windows = 0;
    std::vector<std::string> ids;
    while (std::getline(lines, line)) {
        const std::string id =
            line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
        ids.push_back(id);
        ++windows;
        const std::string props =
            shellOutput(x->on("xprop -id " + id + " _NET_WM_WINDOW_TYPE _NET_WM_DESKTOP"));
        EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_DESKTOP"), std::string::npos) << props;
        EXPECT_NE(props.find("4294967295"), std::string::npos) << "on every workspace: " << props;
    }
    EXPECT_EQ(windows, 2) << tree;
    EXPECT_NE(tree.find("640x480+0+0  +0+0"), std::string::npos) << tree;
    EXPECT_NE(tree.find("400x480+0+0  +640+0"), std::string::npos) << tree;

    // Each monitor its own view: one camera at each monitor's own aspect, so the middle of the
    // wide monitor is what the narrow one shows, where a stretched copy would differ.
    expectOwnAspects(400);

    // A normal window stays above the desktop windows in the window manager's stacking order.
    const std::string term = openTerminal("above", "40x10+700+50");
    ASSERT_FALSE(term.empty());
    shell(x->on("xdotool windowactivate " + term + " 2>/dev/null"));
    pause(0.5);
    const std::string stacking = shellOutput(x->on("xprop -root _NET_CLIENT_LIST_STACKING"));
    std::stringstream hex;
    hex << "0x" << std::hex << std::stoul(term);
    const size_t termPos = stacking.find(hex.str());
    ASSERT_NE(termPos, std::string::npos) << stacking << " " << hex.str();
    for (const std::string& id : ids) {
        const size_t at = stacking.find(id);
        ASSERT_NE(at, std::string::npos) << stacking << " " << id;
        EXPECT_LT(at, termPos) << "the desktop window is listed above the terminal: " << stacking;
    }
    EXPECT_TRUE(drawing("R")) << "a small window does not hide the monitor";
}

TEST_P(DesktopX11, SwitchingWorkspaceSwingsTheView) {
    start();
    const std::string crop = "400x480+640+0";
    const std::string before = screenshot(crop);
    pause(1.5);
    const std::string still = screenshot(crop);
    ASSERT_TRUE(shell(x->on("wmctrl -s 3")));
    pause(1.5); // the camera eases to the new page
    const std::string after = screenshot(crop);
    const double drift = nimbrel::test::meanDifference(before, still),
                 swing = nimbrel::test::meanDifference(still, after);
    EXPECT_GT(swing, 2.0 * drift + 1.0) << "drift " << drift << ", swing " << swing;
}

TEST_P(DesktopX11, CoveredMonitorsStopDrawingAndTheProcessSleepsWhenAllAre) {
    start();
    // A maximised window covers the left monitor's work area only.
    const std::string left = openTerminal("left", "40x10+20+20");
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(shell(x->on("wmctrl -i -r " + left + " -b add,maximized_vert,maximized_horz")));
    // The window manager may size the window in steps; wait for where it settles.
    ASSERT_TRUE(waitUntil(5.0,
                          [&] {
                              auto s = stats();
                              return !s["L"].shown && s["R"].shown;
                          }))
        << "maximised on the left: " << nimbrel::test::readText(dir.file("stats"));
    EXPECT_FALSE(drawing("L"));
    EXPECT_TRUE(drawing("R"));

    // Minimised, it hides nothing.
    ASSERT_TRUE(shell(x->on("xdotool windowminimize " + left)));
    ASSERT_TRUE(waitUntil(5.0, [&] { return stats()["L"].shown; })) << "a minimised window stopped the left";
    EXPECT_TRUE(drawing("L"));

    // Back, and a fullscreen one on the right: nothing to draw, and the process sleeps.
    ASSERT_TRUE(shell(x->on("wmctrl -i -a " + left)));
    const std::string right = openTerminal("right", "40x10+700+20");
    ASSERT_FALSE(right.empty());
    ASSERT_TRUE(shell(x->on("wmctrl -i -r " + right + " -b add,fullscreen")));
    ASSERT_TRUE(waitUntil(5.0, [&] {
        auto s = stats();
        return !s["L"].shown && !s["R"].shown;
    })) << nimbrel::test::readText(dir.file("stats"));
    pause(0.5);
    const double cpuBefore = cpuSeconds();
    const long presentedBefore = stats()["L"].presented + stats()["R"].presented;
    pause(2.0);
    const double cpu = cpuSeconds() - cpuBefore;
    EXPECT_LT(cpu, 0.1) << "CPU seconds in 2 s with every monitor covered";
    EXPECT_EQ(stats()["L"].presented + stats()["R"].presented, presentedBefore);

    // Another workspace has none of these windows: both draw again.
    ASSERT_TRUE(shell(x->on("wmctrl -s 1")));
    ASSERT_TRUE(waitUntil(5.0, [&] {
        auto s = stats();
        return s["L"].shown && s["R"].shown;
    })) << nimbrel::test::readText(dir.file("stats"));
    EXPECT_TRUE(drawing("L"));
    EXPECT_TRUE(drawing("R"));
}

// A background is on show all day: a sky where nothing moves is drawn when it changes (the sun
// creeping by a fraction of a pixel), not at the frame rate, while rain is drawn every frame.
TEST_P(DesktopX11, AStillSkyPresentsAlmostNothingWhileRainPresentsEveryFrame) {
    struct Case {
        const char* name;
        int condition, precipitation;
        float wind, clouds;
        bool moves;
    };
    // The scene starts with a cover of 30%: a sky that keeps it has no clouds to fade in or out.
    const Case cases[] = {{"clear, no wind", 45, 0, 0.0f, 30.0f, false},
                          {"heavy rain", 46, 14, 6.0f, 90.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWeather(c.condition, c.precipitation, c.wind, c.clouds);
        start({"--fps", "10"}, 1);
        if (c.moves) {
            // Every frame it runs, which a busy machine's sanitised build may run late: a bound
            // well above what a still sky shows, well below the 60 asked for.
            EXPECT_GE(presentedOver(3.0), 12) << nimbrel::test::readText(dir.file("stats"));
        } else {
            // The weather's fades at the start settle first.
            waitUntil(30.0, [&] { return presentedOver(1.0) == 0; });
            // The sun's creep still has a monitor drawn now and then: a tenth of the 60 frames
            // asked for at most, the cost a still sky may have.
            EXPECT_LE(presentedOver(3.0), 6) << nimbrel::test::readText(dir.file("stats"));
            // A window that goes leaves its place to be drawn again, still sky or not.
            const std::string term = openTerminal("cover", "40x10+40+40");
            ASSERT_FALSE(term.empty());
            shell(x->on("xdotool windowunmap " + term));
            // Sooner than the sun would have it drawn again (it moves a quarter of a pixel in
            // some seven seconds); the server clears what it uncovers to black.
            EXPECT_TRUE(waitUntil(1.5, [&] { return brightness(screenshot("150x60+50+70")) > 8.0; }))
                << "the uncovered part stays as the server left it";
        }
        nimbrel::test::terminate(nimbrel);
        nimbrel = -1;
        std::filesystem::remove(dir.file("stats"));
    }
}

// A background keeps the software rasteriser to a few threads, which cost fewer switches than
// one a core; a count the user set is kept.
TEST_P(DesktopX11, TheBackgroundDrawsOnAFewRasteriserThreadsUnlessTheUserChoseHowMany) {
    const struct {
        const char* asked;
        long threads;
    } cases[] = {{"", std::min(4L, static_cast<long>(std::thread::hardware_concurrency()))}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LP_NUM_THREADS=") + c.asked);
        start({}, 3, {std::string("LP_NUM_THREADS=") + c.asked});
        long threads = 0;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(nimbrel) + "/task"))
            if (nimbrel::test::readText((task.path() / "comm").string()).starts_with("llvmpipe-")) ++threads;
        EXPECT_EQ(threads, c.threads) << log();
        nimbrel::test::terminate(nimbrel);
        nimbrel = -1;
        std::filesystem::remove(dir.file("stats"));
    }
}

// The server's own screen saver covers every window with its own: nothing is drawn under it,
// and the monitors draw again once it is reset.
TEST_P(DesktopX11, TheXScreenSaverStopsTheDrawingAndItsResetStartsItAgain) {
    start();
    auto blanked = [&] {
        return nimbrel::test::readText(dir.file("stats")).find("blanked 1") != std::string::npos;
    };
    ASSERT_TRUE(shell(x->on("xset s activate")));
    ASSERT_TRUE(waitUntil(5.0, blanked)) << nimbrel::test::readText(dir.file("stats"));
    pause(0.3);
    EXPECT_FALSE(drawing("L"));
    EXPECT_FALSE(drawing("R"));
    ASSERT_TRUE(shell(x->on("xset s reset")));
    ASSERT_TRUE(waitUntil(5.0, [&] { return !blanked(); })) << nimbrel::test::readText(dir.file("stats"));
    EXPECT_TRUE(drawing("L"));
    EXPECT_TRUE(drawing("R"));
}

TEST_P(DesktopX11, NoPauseKeepsCoveredMonitorsDrawing) {
    start({"--no-pause"});
    const std::string left = openTerminal("left", "40x10+20+20");
    ASSERT_FALSE(left.empty());
    ASSERT_TRUE(shell(x->on("wmctrl -i -r " + left + " -b add,fullscreen")));
    pause(0.5);
    EXPECT_TRUE(drawing("L"));
}

TEST_P(DesktopX11, MonitorsThatGoAndComeBackAreFollowed) {
    start();
    ASSERT_TRUE(shell(x->on("xrandr --delmonitor R >/dev/null")));
    ASSERT_TRUE(waitUntil(5.0, [&] { return stats().size() == 1; }))
        << nimbrel::test::readText(dir.file("stats"));
    EXPECT_TRUE(drawing("L"));
    ASSERT_TRUE(shell(x->on("xrandr --setmonitor R 400/106x480/127+640+0 none >/dev/null")));
    ASSERT_TRUE(waitUntil(5.0, [&] { return stats().size() == 2; }))
        << nimbrel::test::readText(dir.file("stats"));
    EXPECT_TRUE(drawing("R"));
    EXPECT_NE(shellOutput(x->on("xwininfo -root -tree")).find("400x480+0+0  +640+0"), std::string::npos);
    EXPECT_EQ(nimbrel::test::waitFor(nimbrel, 0.0), -1) << "ended: " << log();
}

// Each monitor's view holds its own targets (tens of megabytes with a software rasteriser): a
// monitor that goes lets them go, one that comes back gets new ones.
TEST_P(DesktopX11, AMonitorThatGoesTakesItsViewWithIt) {
    start();
    ASSERT_TRUE(waitUntil(5.0, [&] { return views() == 2; })) << nimbrel::test::readText(dir.file("stats"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(shell(x->on("xrandr --delmonitor R >/dev/null")));
        ASSERT_TRUE(waitUntil(5.0, [&] { return stats().size() == 1 && views() == 1; }))
            << "round " << round << ": " << nimbrel::test::readText(dir.file("stats"));
        ASSERT_TRUE(shell(x->on("xrandr --setmonitor R 400/106x480/127+640+0 none >/dev/null")));
        ASSERT_TRUE(waitUntil(5.0, [&] { return stats().size() == 2 && views() == 2; }))
            << "round " << round << ": " << nimbrel::test::readText(dir.file("stats"));
        EXPECT_TRUE(drawing("R")) << "round " << round;
    }
}

// A server that dies under the run (a crash, a kill) ends it within a moment, whatever the
// frame was doing: a swap in flight over the broken connection once held it for many seconds.
// Killed at a few points of the frame, as the moment matters.
TEST_P(DesktopX11, TheXServerKilledEndsTheRunAtOnce) {
    for (const double after : {0.2, 0.55, 0.9}) {
        if (!x) {
            SetUp();
            if (HasFatalFailure() || IsSkipped()) return;
        }
        // The last round's files would answer for this one.
        std::filesystem::remove(dir.file("stats"));
        std::filesystem::remove(dir.file("run.log"));
        start();
        pause(after);
        x->killServer();
        // Well within the many seconds a swap once held it, with room for a busy machine.
        const int status = nimbrel::test::waitFor(nimbrel, 6.0);
        EXPECT_EQ(status, 0) << "killed after " << after << " s (-1: still running 6 s later)\n" << log();
        EXPECT_NE(log().find("the X server went away"), std::string::npos) << log();
        if (status < 0) nimbrel::test::terminate(nimbrel);
        nimbrel = -1;
        x.reset();
    }
}

// For desktops that paint the root window themselves: no windows, the pictures in the root's
// pixmap, named where compositors and terminals look for it.
TEST_P(DesktopX11, RootDrawsEachMonitorIntoTheRootWindowsPixmap) {
    start({"--root"});
    EXPECT_EQ(shellOutput(x->on("xwininfo -root -tree | grep '\"Nimbrel\"'")), "")
        << "--root opens no window";
    const std::string props = shellOutput(x->on("xprop -root _XROOTPMAP_ID ESETROOT_PMAP_ID"));
    const size_t first = props.find("pixmap id # "), second = props.find("pixmap id # ", first + 1);
    ASSERT_NE(second, std::string::npos) << props;
    auto id = [&](size_t at) { return props.substr(at, props.find('\n', at) - at); };
    EXPECT_EQ(id(first), id(second)) << props;
    // The root shows where no window is; the window manager's own windows stay small.
    expectOwnAspects(400);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DesktopX11, ::testing::Values("/usr/bin/openbox", "/usr/bin/icewm"),
                         [](const auto& p) { return std::filesystem::path(p.param).filename().string(); });

} // namespace
