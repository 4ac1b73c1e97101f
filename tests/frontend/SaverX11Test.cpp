// `nimbrel saver` for real under a virtual X server, as a screen-saver daemon runs it: the test
// makes the window a daemon would, hands its id over in the two ways daemons do, and reads
// back what was drawn into it.
#include "frontend/run/Desktop.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using nimbrel::test::waitUntil;

TEST(SaverWindowId, TakesDecimalAndHexadecimalIdsOnly) {
    struct Case {
        const char* text;
        unsigned long id; ///< 0: refused
    };
    const Case cases[] = {
        {"4194311", 4194311},
        {"0x400007", 0x400007},
        {"0X1fffffff", 0x1fffffff},
        {"0x20000000", 0},
        {"0", 0},
        {"", 0},
        {"0x", 0},
        {"12ab", 0},
        {"-5", 0},
        {"+5", 0},
        {" 5", 0},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nimbrel::frontend::parseWindowId(c.text).value_or(0), c.id) << "\"" << c.text << "\"";
}

// How the daemon hands the window over, and how the saver's turn ends.
struct Handover {
    const char* name;
    bool byEnvironment; ///< XSCREENSAVER_WINDOW in decimal with -root (xscreensaver); else -window-id 0x...
    bool endBySignal;   ///< SIGTERM (the daemon unblanks); else the window is destroyed
};

class SaverX11 : public ::testing::TestWithParam<Handover> {
protected:
    void SetUp() override {
        if (!nimbrel::test::haveVirtualDisplay()) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
        binary = std::getenv("NIMBREL_BINARY");
        ASSERT_TRUE(binary);
        x = std::make_unique<nimbrel::test::VirtualDisplay>(dir.path(), "640x480x24", "");
        ASSERT_FALSE(x->display.empty()) << nimbrel::test::readText(dir.file("xvfb.log"));
        dpy = XOpenDisplay(x->display.c_str());
        ASSERT_TRUE(dpy);
    }
    void TearDown() override {
        nimbrel::test::terminate(saver);
        if (dpy) XCloseDisplay(dpy);
        x.reset();
    }

    // A black window, as a daemon maps one over the screen before it starts its hack.
    unsigned long makeWindow(int width, int height) {
        const ::Window w =
            XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, BlackPixel(dpy, 0));
        XMapWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }

    pid_t start(const std::vector<std::string>& extra, const std::vector<std::string>& env = {}) {
        std::vector<std::string> args = nimbrel::test::pinnedRun(
            {binary, "saver", "--prefs", dir.file("prefs.xml"), "--stats", dir.file("stats")});
        args.insert(args.end(), extra.begin(), extra.end());
        // The X and GL driver libraries are unloaded before a leak check at exit could name their
        // allocations, and the check's status would hide the saver's own.
        std::vector<std::string> environment{
            "DISPLAY=" + x->display, "HOME=" + dir.path(),
            "XDG_CURRENT_DESKTOP=", "WAYLAND_DISPLAY=", "LSAN_OPTIONS=detect_leaks=0"};
        environment.insert(environment.end(), env.begin(), env.end());
        return nimbrel::test::spawn(args, environment, dir.file("saver.log"));
    }

    // The one output's line of the stats: "WxH+0+0" and the frames presented.
    std::pair<std::string, long> output() const {
        std::istringstream in(nimbrel::test::readText(dir.file("stats")));
        std::string word, name, geometry, shown;
        long shownValue = 0, presented = -1;
        while (in >> word)
            if (word == "output") in >> name >> geometry >> shown >> shownValue >> word >> presented;
        return {geometry, presented};
    }

    // The window's mean red, green and blue over its top quarter (the sky), 0 to 255.
    std::array<double, 3> skyColour(unsigned long window) {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy, window, &a);
        XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height / 4), AllPlanes, ZPixmap);
        std::array<double, 3> sum{};
        if (!image) return sum;
        for (int y = 0; y < image->height; ++y)
            for (int px = 0; px < image->width; ++px) {
                const unsigned long p = XGetPixel(image, px, y);
                sum[0] += static_cast<double>((p & image->red_mask) >> 16);
                sum[1] += static_cast<double>((p & image->green_mask) >> 8);
                sum[2] += static_cast<double>(p & image->blue_mask);
            }
        const double n = static_cast<double>(image->width) * image->height;
        XDestroyImage(image);
        for (double& s : sum)
            s /= n;
        return sum;
    }

    std::string log() const { return nimbrel::test::readText(dir.file("saver.log")); }

    nimbrel::test::TempDir dir;
    std::unique_ptr<nimbrel::test::VirtualDisplay> x;
    Display* dpy = nullptr;
    const char* binary = nullptr;
    pid_t saver = -1;
};

TEST_P(SaverX11, DrawsTheSkyIntoTheGivenWindowFollowsItsSizeAndEndsWithItsTurn) {
    const Handover& h = GetParam();
    const unsigned long window = makeWindow(320, 240);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", window);
    saver = h.byEnvironment ? start({"-root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(window)})
                            : start({"-window-id", hex});
    ASSERT_GT(saver, 0);
    ASSERT_TRUE(waitUntil(90.0, [&] { return output().second >= 3; }))
        << nimbrel::test::readText(dir.file("stats")) << log();
    EXPECT_EQ(output().first, "320x240+0+0");
    // Noon at midsummer: a lit blue sky, where the daemon's window was black.
    const auto sky = skyColour(window);
    EXPECT_GT(sky[2], 60.0) << "red " << sky[0] << " green " << sky[1] << " blue " << sky[2];
    EXPECT_GT(sky[2], sky[0] + 10.0) << "red " << sky[0] << " green " << sky[1] << " blue " << sky[2];
    // Nothing was drawn outside it.
    XImage* outside = XGetImage(dpy, DefaultRootWindow(dpy), 400, 300, 8, 8, AllPlanes, ZPixmap);
    ASSERT_TRUE(outside);
    EXPECT_EQ(XGetPixel(outside, 4, 4) & 0xFFFFFFul, 0ul);
    XDestroyImage(outside);

    XResizeWindow(dpy, window, 200, 300);
    XSync(dpy, False);
    ASSERT_TRUE(waitUntil(10.0, [&] { return output().first == "200x300+0+0"; }))
        << nimbrel::test::readText(dir.file("stats"));
    const long before = output().second;
    ASSERT_TRUE(waitUntil(20.0, [&] { return output().second >= before + 3; }))
        << "no frames after the resize";

    if (h.endBySignal)
        kill(saver, SIGTERM);
    else
        XDestroyWindow(dpy, window);
    XSync(dpy, False);
    EXPECT_EQ(nimbrel::test::waitFor(saver, 20.0), 0) << log();
    saver = -1;
}

INSTANTIATE_TEST_SUITE_P(Daemons, SaverX11,
                         ::testing::Values(Handover{"WindowIdThenDestroyed", false, false},
                                           Handover{"EnvironmentThenTerminated", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A window id a daemon got wrong is the command line's mistake: said, and status 2.
TEST(SaverX11Errors, AnIdThatNamesNoWindowIsRefused) {
    if (!nimbrel::test::haveVirtualDisplay()) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    nimbrel::test::TempDir dir;
    nimbrel::test::VirtualDisplay x(dir.path(), "320x240x24", "");
    ASSERT_FALSE(x.display.empty());
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    const pid_t saver =
        nimbrel::test::spawn(nimbrel::test::pinnedRun({binary, "saver", "-window-id", "0x1abcdef"}),
                             {"DISPLAY=" + x.display, "HOME=" + dir.path()}, dir.file("saver.log"));
    EXPECT_EQ(nimbrel::test::waitFor(saver, 30.0), 2);
    EXPECT_NE(nimbrel::test::readText(dir.file("saver.log")).find("window 0x1abcdef: no such window"),
              std::string::npos)
        << nimbrel::test::readText(dir.file("saver.log"));
}

} // namespace
