// GNOME's screen from Mutter's display state, as `gdbus call` prints GetCurrentState's reply.
#include "frontend/run/GnomeScreen.h"

#include <gtest/gtest.h>

#include <string>

namespace nimbrel::frontend {

namespace {

// A monitor on `connector` whose current mode is `w`x`h` (a larger one beside it is not current).
std::string monitor(const std::string& connector, int w, int h) {
    const std::string id = "('" + connector + "', 'ACME', 'Panel', '0x01')";
    return "(" + id + ", [('" + std::to_string(w) + "x" + std::to_string(h) + "@60', " + std::to_string(w) +
           ", " + std::to_string(h) +
           ", 60.0, 1.0, [1.0, 2.0], {'is-current': <true>}), ('4096x2160@30', 4096, 2160, " +
           "30.0, 1.0, [1.0], @a{sv} {})], @a{sv} {})";
}

// A logical monitor at x, y with that scale and transform, showing `connectors`.
std::string place(int x, int y, double scale, int transform, const std::string& connectors) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(scale) + ", uint32 " +
           std::to_string(transform) + ", false, [" + connectors + "], @a{sv} {})";
}

std::string id(const std::string& connector) {
    return "('" + connector + "', 'ACME', 'Panel', '0x01')";
}

std::string state(const std::string& monitors, const std::string& places, int layoutMode) {
    return "(uint32 7, [" + monitors + "], [" + places + "], {'layout-mode': <uint32 " +
           std::to_string(layoutMode) + ">})";
}

} // namespace

TEST(GnomeScreen, TheScreenIsTheMonitorsSideBySideAtTheirOwnPixels) {
    struct Case {
        const char* what;
        std::string text;
        int width, height, monitors;
    };
    const std::string a = monitor("DP-1", 1920, 1080), b = monitor("HDMI-1", 2560, 1440),
                      laptop = monitor("eDP-1", 2880, 1800);
    const Case cases[] = {
        {"one monitor", state(a, place(0, 0, 1.0, 0, id("DP-1")), 1), 1920, 1080, 1},
        {"two side by side",
         state(a + ", " + b, place(0, 0, 1.0, 0, id("DP-1")) + ", " + place(1920, 0, 1.0, 0, id("HDMI-1")),
               1),
         4480, 1440, 2},
        {"one above the other, offset",
         state(a + ", " + b, place(320, 0, 1.0, 0, id("DP-1")) + ", " + place(0, 1080, 1.0, 0, id("HDMI-1")),
               1),
         2560, 2520, 2},
        // Scaled units: the laptop at 2 is 1440x900 beside it; the picture at the sharpest's pixels.
        {"mixed scales in scaled units",
         state(laptop + ", " + a,
               place(0, 0, 2.0, 0, id("eDP-1")) + ", " + place(1440, 0, 1.0, 0, id("DP-1")), 1),
         6720, 2160, 2},
        {"places in pixels",
         state(laptop + ", " + a,
               place(0, 0, 2.0, 0, id("eDP-1")) + ", " + place(2880, 0, 1.0, 0, id("DP-1")), 2),
         4800, 1800, 2},
        {"a fractional scale", state(b, place(0, 0, 1.25, 0, id("HDMI-1")), 1), 2560, 1440, 1},
        {"a monitor turned a quarter", state(a, place(0, 0, 1.0, 1, id("DP-1")), 1), 1080, 1920, 1},
        {"mirrored monitors are one place",
         state(a + ", " + monitor("DP-2", 1920, 1080), place(0, 0, 1.0, 0, id("DP-1") + ", " + id("DP-2")),
               1),
         1920, 1080, 1},
        {"a place whose monitor has no current mode is left out",
         state(a + ", (" + id("DP-9") + ", @a(siiddada{sv}) [], @a{sv} {})",
               place(0, 0, 1.0, 0, id("DP-1")) + ", " + place(1920, 0, 1.0, 0, id("DP-9")), 1),
         1920, 1080, 1},
        {"a screen too large for one picture keeps its aspect",
         state(monitor("DP-1", 15360, 8640) + ", " + monitor("DP-2", 15360, 8640),
               place(0, 0, 1.0, 0, id("DP-1")) + ", " + place(15360, 0, 1.0, 0, id("DP-2")), 2),
         16384, 4608, 2},
    };
    for (const Case& c : cases) {
        ScreenSize screen;
        std::string error;
        ASSERT_TRUE(screenFromMutterState(c.text, screen, error)) << c.what << ": " << error << "\n"
                                                                  << c.text;
        EXPECT_EQ(screen.width, c.width) << c.what;
        EXPECT_EQ(screen.height, c.height) << c.what;
        EXPECT_EQ(screen.monitors, c.monitors) << c.what;
    }
}

TEST(GnomeScreen, AStateThatIsNoneOrShowsNothingIsRefusedWithAMessage) {
    const std::string a = monitor("DP-1", 1920, 1080);
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"not a variant", "GetCurrentState failed", "not a display state of Mutter's"},
        {"another type", "(uint32 7, [], {})", "not a display state of Mutter's"},
        {"no places", state(a, "", 1), "no monitor with a current mode"},
        {"a place of an unknown monitor", state(a, place(0, 0, 1.0, 0, id("DP-5")), 1),
         "no monitor with a current mode"},
        {"a scale no compositor sets", state(a, place(0, 0, 0.0, 0, id("DP-1")), 1),
         "no monitor with a current mode"},
    };
    for (const Case& c : cases) {
        ScreenSize screen{1, 2, 3};
        std::string error;
        EXPECT_FALSE(screenFromMutterState(c.text, screen, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(screen.width, 1) << c.what << ": a refused state leaves the last size";
    }
}

} // namespace nimbrel::frontend
