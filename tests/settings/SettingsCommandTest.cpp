// `nimbrel settings` as a user starts it, on a virtual screen with a session bus; and in a
// build without the window.
#include "support/Processes.h"
#include "support/RunBinary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nimbrel {
namespace {

#ifdef NIMBREL_HAVE_SETTINGS_WINDOW

// The script runs both starts inside one dbus-run-session, so they share the session bus. It polls
// the X window tree up to 600 times, 0.1 seconds apart, until exactly one window carries the
// title, and only then starts the second in the foreground. That one has to return by itself for
// its status to reach the file second; the windows are counted a second later, while the first
// still runs.
TEST(SettingsCommand, ASecondStartRaisesTheOpenWindowInsteadOfOpeningAnother) {
    if (!test::haveVirtualDisplay() || !test::haveProgram("dbus-run-session"))
        GTEST_SKIP() << "needs Xvfb and dbus-run-session (scripts/setup.sh installs them)";
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    test::TempDir dir;
    test::VirtualDisplay screen(dir.path(), "900x760x24");
    ASSERT_FALSE(screen.display.empty());
    // GTK's caches outlive its windows: the sanitizer's leak report would be about them.
    test::writeText(dir.file("two.sh"),
                    "export XDG_CONFIG_HOME='" + dir.file("config") +
                        "' ASAN_OPTIONS=detect_leaks=0 GTK_A11Y=none GSETTINGS_BACKEND=memory\n"
                        "windows() { xwininfo -root -tree | grep -c '\"Nimbrel Settings\"'; }\n"
                        "'" +
                        std::string(binary) +
                        "' settings 2>first.log & first=$!\n"
                        "for i in $(seq 600); do [ \"$(windows)\" = 1 ] && break; sleep 0.1; done\n"
                        "'" +
                        std::string(binary) +
                        "' settings 2>second.log; echo $? > second\n"
                        "sleep 1; windows > count\n"
                        "kill $first; wait $first\n");
    // The closing true keeps the exit status of timeout or of the script out of this assertion.
    // The verdict is read from the files second and count, where a failure can print its log.
    ASSERT_TRUE(test::shell("cd '" + dir.path() + "' && " +
                            screen.on("timeout 120 dbus-run-session -- sh two.sh >run.log 2>&1; true")));
    EXPECT_EQ(test::readText(dir.file("second")), "0\n") << test::readText(dir.file("second.log"));
    EXPECT_EQ(test::readText(dir.file("count")), "1\n") << test::readText(dir.file("first.log"));
}

// Both display variables are set but empty, which has to count as no display. The message is
// compared whole, so a stray line on standard error fails the test too. The store must not come
// into being when the window never opened.
TEST(SettingsCommand, WithoutADisplayItSaysSoAndExitsWithOne) {
    test::TempDir dir;
    const test::BinaryRun r = test::runBinary("settings --prefs p.xml --config c.toml", dir.path(),
                                              "DISPLAY= WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nimbrel settings: cannot open the settings window: no display (no DISPLAY or "
                     "WAYLAND_DISPLAY is set)\n");
    EXPECT_FALSE(test::fileExists(dir.file("p.xml")));
}

#else

// Only this part of the message is looked for, so text around it may change without breaking the
// test.
TEST(SettingsCommand, ABuildWithoutTheWindowSaysSoAndExitsWithOne) {
    test::TempDir dir;
    const test::BinaryRun r = test::runBinary("settings", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nimbrel settings: this nimbrel was built without the settings window"),
              std::string::npos)
        << r.err;
}

#endif

} // namespace
} // namespace nimbrel
