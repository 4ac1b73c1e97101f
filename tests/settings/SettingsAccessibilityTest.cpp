// The settings window as a screen reader sees it: `nimbrel settings` on a virtual screen with
// a session bus and the accessibility bus, driven by tests/settings/drive-settings.py through
// AT-SPI (python3-pyatspi). What it changes must reach the preference store.
#ifdef NIMBREL_HAVE_SETTINGS_WINDOW

#include "platform/host/PreferenceFile.h"
#include "support/Processes.h"
#include "support/RunBinary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace nimbrel {
namespace {

TEST(SettingsAccessibility, EveryControlIsNamedAndTheStoreFollowsWhatTheyAreSetTo) {
    const char* launcher = "/usr/libexec/at-spi-bus-launcher";
    if (!test::haveVirtualDisplay() || !test::haveProgram("dbus-run-session") ||
        !std::filesystem::exists(launcher) ||
        !test::shell("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null"))
        GTEST_SKIP() << "needs Xvfb, dbus-run-session, at-spi2-core and python3-pyatspi (scripts/setup.sh)";
    const char* binary = std::getenv("NIMBREL_BINARY");
    const char* source = std::getenv("NIMBREL_SOURCE_DIR");
    ASSERT_TRUE(binary && source);
    test::TempDir dir;
    test::VirtualDisplay screen(dir.path(), "900x760x24");
    ASSERT_FALSE(screen.display.empty());
    const std::string store = dir.file("prefs/nimbrel_preferences.xml");
    // GTK's caches outlive its windows: the sanitizer's leak report would be about them.
    test::writeText(dir.file("drive.sh"),
                    "export XDG_CONFIG_HOME='" + dir.file("config") +
                        "' ASAN_OPTIONS=detect_leaks=0 GSETTINGS_BACKEND=memory\n" + launcher +
                        " --launch-immediately & bus=$!\n'" + binary + "' settings --prefs '" + store +
                        "' 2>window.log & window=$!\n/usr/bin/python3 '" + source +
                        "/tests/settings/drive-settings.py' >drive.log 2>&1; echo $? > drive.status\n"
                        "sleep 1; kill $window $bus; wait $window\n");
    ASSERT_TRUE(test::shell("cd '" + dir.path() + "' && " +
                            screen.on("timeout 120 dbus-run-session -- sh drive.sh >run.log 2>&1; true")));
    ASSERT_EQ(test::readText(dir.file("drive.status")), "0\n")
        << test::readText(dir.file("drive.log")) << test::readText(dir.file("window.log"));
    PreferenceMap m;
    std::string error;
    ASSERT_EQ(loadPreferenceFile(store, m, error), PreferenceLoad::Loaded) << error;
    EXPECT_TRUE(std::get<bool>(m.at("terrain_show_snow_boolean")));
    EXPECT_EQ(std::get<std::string>(m.at("general_frames_per_second")), "42");
}

} // namespace
} // namespace nimbrel

#endif
