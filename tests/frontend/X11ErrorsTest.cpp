// X errors on a virtual X server: the errors of trapped requests are taken quietly, any other
// is told and the process goes on, where Xlib's own handler would end it.
#include "frontend/x11/X11Errors.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace nimbrel::frontend {

namespace {

// No window has this id on a fresh server: every request about it fails with BadWindow.
constexpr ::Window NO_WINDOW = 0x3fffff0;

void askAboutNoWindow(Display* dpy) {
    XWindowAttributes wa{};
    XGetWindowAttributes(dpy, NO_WINDOW, &wa);
}

} // namespace

TEST(X11Errors, TrappedRequestsFailQuietlyAndOthersAreToldAFewTimes) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    test::TempDir dir;
    test::VirtualDisplay x(dir.path(), "64x64x24", "");
    ASSERT_FALSE(x.display.empty()) << test::readText(dir.file("xvfb.log"));
    Display* dpy = XOpenDisplay(x.display.c_str());
    ASSERT_TRUE(dpy);
    std::vector<std::string> told;
    {
        X11ErrorReports reports([&](const std::string& line) { told.push_back(line); });
        {
            X11ErrorTrap trap(dpy);
            askAboutNoWindow(dpy);
            XSelectInput(dpy, NO_WINDOW, PropertyChangeMask); // an error that comes after the call
            EXPECT_EQ(trap.caught(), 2);
        }
        EXPECT_TRUE(told.empty()) << told.front();

        // An error of a request made before the trap is not the trap's.
        XSelectInput(dpy, NO_WINDOW, PropertyChangeMask);
        {
            X11ErrorTrap trap(dpy);
            EXPECT_EQ(trap.caught(), 0);
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("BadWindow"), std::string::npos) << told[0];
        EXPECT_NE(told[0].find("0x3fffff0"), std::string::npos) << told[0];

        // An error that keeps coming is told ten times, the last saying so.
        for (int i = 0; i < 20; ++i)
            askAboutNoWindow(dpy);
        XSync(dpy, False);
        ASSERT_EQ(told.size(), 10u);
        EXPECT_NE(told.back().find("further X errors go unreported"), std::string::npos) << told.back();
    }
    XCloseDisplay(dpy);
}

} // namespace nimbrel::frontend
