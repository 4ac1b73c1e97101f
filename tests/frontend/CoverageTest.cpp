// When windows hide a monitor, which workspace is which page, and when the machine runs on its
// battery: the plain rules the desktop front ends decide by.
#include "frontend/desktop/Coverage.h"
#include "frontend/loop/Power.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace nimbrel::frontend {

TEST(Coverage, WindowsHideAMonitorOnlyWhenTheyCoverAllOfIt) {
    const PixelRect monitor{1920, 0, 1280, 1024};
    struct Case {
        const char* what;
        std::vector<PixelRect> windows;
        bool covered;
    };
    const Case cases[] = {
        {"nothing open", {}, false},
        {"maximised", {{1920, 0, 1280, 1024}}, true},
        {"fullscreen and larger", {{1900, -10, 1400, 1100}}, true},
        {"maximised on the other monitor", {{0, 0, 1920, 1080}}, false},
        {"one pixel short", {{1920, 0, 1280, 1023}}, false},
        {"two tiles side by side", {{1920, 0, 640, 1024}, {2560, 0, 640, 1024}}, true},
        {"four tiles with overlaps",
         {{1920, 0, 700, 600}, {2500, 0, 700, 600}, {1920, 500, 700, 524}, {2600, 500, 600, 524}},
         true},
        {"tiles with a gap", {{1920, 0, 640, 1024}, {2561, 0, 639, 1024}}, false},
        {"a window across both monitors", {{1000, 0, 2200, 1024}}, true},
        {"a hole in the middle",
         {{1920, 0, 1280, 500}, {1920, 600, 1280, 424}, {1920, 500, 600, 100}},
         false},
        {"an empty window", {{1920, 0, 0, 1024}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(covers(c.windows, monitor), c.covered) << c.what;
    EXPECT_TRUE(covers({}, PixelRect{})) << "nothing to see";
    EXPECT_EQ(intersect({0, 0, 10, 10}, {5, 5, 10, 10}), (PixelRect{5, 5, 5, 5}));
    EXPECT_TRUE(intersect({0, 0, 10, 10}, {10, 0, 5, 5}).empty());
}

TEST(Coverage, WorkspacesAreEvenlySpreadPages) {
    EXPECT_FLOAT_EQ(workspaceOffset(0, 4), 0.0f);
    EXPECT_FLOAT_EQ(workspaceOffset(1, 4), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(workspaceOffset(3, 4), 1.0f);
    EXPECT_FLOAT_EQ(workspaceOffset(7, 4), 1.0f) << "beyond the last";
    EXPECT_FLOAT_EQ(workspaceOffset(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(workspaceOffset(2, 0), 0.0f) << "a window manager that counts none";
}

TEST(Power, OnBatteryOnlyWhenNoSupplyIsOnlineAndABatteryDischarges) {
    struct Supply {
        std::string name, type, key, value;
    };
    struct Case {
        const char* what;
        std::vector<Supply> supplies;
        bool battery;
    };
    const Case cases[] = {
        {"a desktop without supplies", {}, false},
        {"discharging laptop",
         {{"AC", "Mains", "online", "0"}, {"BAT0", "Battery", "status", "Discharging"}},
         true},
        {"plugged in", {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Charging"}}, false},
        {"plugged in, full, reporting discharging",
         {{"AC", "Mains", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}},
         false},
        {"USB-C power",
         {{"ucsi", "USB", "online", "1"}, {"BAT0", "Battery", "status", "Discharging"}},
         false},
        {"a mouse's battery only, full", {{"hid", "Battery", "status", "Full"}}, false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const Supply& s : c.supplies) {
            std::filesystem::create_directories(dir.file(s.name));
            test::writeText(dir.file(s.name + "/type"), s.type + "\n");
            test::writeText(dir.file(s.name + "/" + s.key), s.value + "\n");
        }
        EXPECT_EQ(onBattery(dir.path()), c.battery) << c.what;
    }
    EXPECT_FALSE(onBattery("/nonexistent/power_supply"));
}

} // namespace nimbrel::frontend
