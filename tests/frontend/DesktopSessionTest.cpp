// Starting with the session and the desktops that only take a picture: what `cmake --install`
// puts in place passes the desktop-entry and systemd checks, and on GNOME `run --desktop` sets
// a still of the live scene as the desktop picture for both styles, the size of the screen as
// Mutter tells it.
#include "frontend/FakeMutter.h"
#include "support/Png.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using nimbrel::test::readText;
using nimbrel::test::shell;
namespace fs = std::filesystem;

TEST(DesktopSession, InstallPutsAValidDesktopEntryUnitAndAutostartEntryInThePrefix) {
    for (const char* tool : {"/usr/bin/desktop-file-validate", "/usr/bin/systemd-analyze"})
        if (!fs::exists(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup.sh installs it)";
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    nimbrel::test::TempDir dir;
    // A user's install, into the ~/.local of a home of its own.
    const std::string home = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" + dir.path() + "' ";
    const std::string prefix = dir.file(".local"), build = fs::path(binary).parent_path().string();
    ASSERT_TRUE(shell(home + "cmake --install '" + build + "' --prefix '" + prefix + "' >" +
                      dir.file("install.log") + " 2>&1"))
        << readText(dir.file("install.log"));
    const std::string runtime = dir.file("runtime");
    fs::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string user = home + "XDG_RUNTIME_DIR='" + runtime + "' ";
    // Where `systemctl --user` looks for the units of this user (and of the system).
    ASSERT_TRUE(shell(user + "systemd-analyze --user unit-paths >" + dir.file("paths.log") + " 2>&1"))
        << readText(dir.file("paths.log"));
    const std::string paths = readText(dir.file("paths.log"));
    const std::string userUnits = prefix + "/share/systemd/user";
    EXPECT_NE(paths.find(userUnits + "\n"), std::string::npos) << paths;
    EXPECT_NE(paths.find("/usr/lib/systemd/user\n"), std::string::npos) << paths;
    const std::string unit = userUnits + "/nimbrel.service";
    const std::string entry = prefix + "/share/applications/nimbrel.desktop";
    const std::string autostart = prefix + "/share/nimbrel/autostart/nimbrel.desktop";
    for (const std::string& f : {entry, autostart, unit, prefix + "/bin/nimbrel"})
        ASSERT_TRUE(fs::exists(f)) << f << "\n" << readText(dir.file("install.log"));
    // The settings window's entry comes with a build that has the window.
    const std::string settings = prefix + "/share/applications/nimbrel-settings.desktop";
    const bool withSettings = fs::exists(settings);
    EXPECT_TRUE(shell("desktop-file-validate '" + entry + "' '" + autostart + "'" +
                      (withSettings ? " '" + settings + "'" : std::string()) + " >" +
                      dir.file("validate.log") + " 2>&1"))
        << readText(dir.file("validate.log"));
    if (withSettings) {
        EXPECT_NE(readText(settings).find("\nExec=nimbrel settings\n"), std::string::npos);
    }

    // The unit runs the program of this prefix, with the graphical session.
    const std::string text = readText(unit);
    EXPECT_NE(text.find("ExecStart=" + prefix + "/bin/nimbrel run --desktop"), std::string::npos) << text;
    EXPECT_NE(text.find("WantedBy=graphical-session.target"), std::string::npos) << text;
    EXPECT_NE(text.find("PartOf=graphical-session.target"), std::string::npos) << text;
    EXPECT_TRUE(
        shell(user + "systemd-analyze --user verify '" + unit + "' >" + dir.file("verify.log") + " 2>&1"))
        << readText(dir.file("verify.log"));

    // A system prefix (a package's, staged) keeps the place Debian gives user units.
    const std::string stage = dir.file("stage");
    ASSERT_TRUE(shell("DESTDIR='" + stage + "' cmake --install '" + build + "' --prefix /usr >" +
                      dir.file("system.log") + " 2>&1"))
        << readText(dir.file("system.log"));
    EXPECT_TRUE(fs::exists(stage + "/usr/lib/systemd/user/nimbrel.service"))
        << readText(dir.file("system.log"));
    EXPECT_FALSE(fs::exists(stage + "/usr/share/systemd/user"));
}

// `run --desktop` as on GNOME, with a gsettings that writes down what it is asked to set and
// the session bus at `bus`.
pid_t startOnGnome(const nimbrel::test::TempDir& dir, const std::string& bus, const std::string& seconds) {
    const char* binary = std::getenv("NIMBREL_BINARY");
    if (!binary) return -1;
    const std::string bin = dir.file("bin");
    fs::create_directories(bin);
    nimbrel::test::writeText(bin + "/gsettings",
                             "#!/bin/sh\necho \"$@\" >> '" + dir.file("gsettings.log") + "'\n");
    chmod((bin + "/gsettings").c_str(), 0755);
    return nimbrel::test::spawn(nimbrel::test::pinnedRun({binary, "run", "--desktop", "--still-every",
                                                          seconds, "--prefs", dir.file("prefs.xml")}),
                                {"PATH=" + bin + ":" + std::getenv("PATH"),
                                 "XDG_CURRENT_DESKTOP=ubuntu:GNOME", "WAYLAND_DISPLAY=wayland-9",
                                 "XDG_CACHE_HOME=" + dir.file("cache"), "HOME=" + dir.path(),
                                 "DBUS_SESSION_BUS_ADDRESS=" + bus},
                                dir.file("run.log"));
}

// How many times gsettings was asked to set `key`, waiting up to 90 s for `atLeast`.
size_t waitForSets(const nimbrel::test::TempDir& dir, const std::string& key, size_t atLeast) {
    auto count = [&] {
        const std::string log = readText(dir.file("gsettings.log"));
        size_t n = 0;
        for (size_t at = log.find("set org.gnome.desktop.background " + key + " "); at != std::string::npos;
             at = log.find("set org.gnome.desktop.background " + key + " ", at + 1))
            ++n;
        return n;
    };
    nimbrel::test::waitUntil(90.0, [&] { return count() >= atLeast; });
    return count();
}

std::string pictureSize(const std::string& path) {
    int w = 0, h = 0;
    nimbrel::test::readPng(path, w, h);
    return std::to_string(w) + "x" + std::to_string(h);
}

TEST(DesktopSession, OnGnomeTheDesktopPictureIsAStillOfTheSceneForBothStyles) {
    nimbrel::test::TempDir dir;
    // No bus answers: no layout to read, the picture is a common monitor's size.
    const pid_t pid = startOnGnome(dir, "unix:path=" + dir.file("no-bus"), "1");
    ASSERT_GT(pid, 0);
    // Two stills, a second apart: each sets both keys, to the other of two files.
    waitForSets(dir, "picture-uri-dark", 2);
    nimbrel::test::terminate(pid);
    const std::string log = readText(dir.file("gsettings.log"));
    ASSERT_GE(waitForSets(dir, "picture-uri-dark", 2), 2u) << log << readText(dir.file("run.log"));
    const std::string first = dir.file("cache") + "/nimbrel/desktop-0.png";
    const std::string second = dir.file("cache") + "/nimbrel/desktop-1.png";
    EXPECT_NE(log.find("set org.gnome.desktop.background picture-uri file://" + first + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("set org.gnome.desktop.background picture-uri-dark file://" + first + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("picture-uri file://" + second), std::string::npos) << log;
    const std::string png = readText(first);
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(pictureSize(first), "1920x1080");
    const std::string run = readText(dir.file("run.log"));
    EXPECT_NE(run.find("cannot read the monitors' layout from GNOME"), std::string::npos) << run;
    EXPECT_EQ(run.find("cannot read the monitors'"), run.rfind("cannot read the monitors'")) << "told once";
    EXPECT_EQ(log.find("picture-options"), std::string::npos) << log;
}

// Mutter tells a laptop panel of 800x600 at scale 2 and a 400x300 monitor at scale 1 beside it
// (places in scaled units): the picture is both at the panel's pixels, spanned across them. A
// state that shows no monitor leaves that size in force; then the panel goes, and the next still
// is the one monitor's size.
TEST(DesktopSession, OnGnomeThePictureIsTheScreensSizeAsMutterTellsIt) {
    if (!fs::exists("/usr/bin/dbus-daemon"))
        GTEST_SKIP() << "needs dbus-daemon (scripts/setup.sh installs it)";
    nimbrel::test::TempDir dir;
    auto monitor = [](const std::string& connector, int w, int h) {
        return "(('" + connector + "', 'ACME', 'P', '1'), [('m', " + std::to_string(w) + ", " +
               std::to_string(h) + ", 60.0, 1.0, [1.0], {'is-current': <true>})], @a{sv} {})";
    };
    auto place = [](int x, double scale, const std::string& connector) {
        return "(" + std::to_string(x) + ", 0, " + std::to_string(scale) + ", uint32 0, false, [('" +
               connector + "', 'ACME', 'P', '1')], @a{sv} {})";
    };
    auto state = [](const std::string& monitors, const std::string& places) {
        return "(uint32 1, [" + monitors + "], [" + places + "], {'layout-mode': <uint32 1>})";
    };
    const std::string two = state(monitor("eDP-1", 800, 600) + ", " + monitor("DP-1", 400, 300),
                                  place(0, 2.0, "eDP-1") + ", " + place(400, 1.0, "DP-1"));
    const std::string none = state(monitor("DP-1", 400, 300), "");
    const std::string one = state(monitor("DP-1", 400, 300), place(0, 1.0, "DP-1"));
    nimbrel::test::FakeMutter mutter(dir.path(), two);
    ASSERT_FALSE(mutter.address.empty())
        << readText(dir.file("dbus.log")) << readText(dir.file("mutter.log"));
    const pid_t pid = startOnGnome(dir, mutter.address, "2");
    ASSERT_GT(pid, 0);
    const std::string folder = dir.file("cache") + "/nimbrel/";
    ASSERT_GE(waitForSets(dir, "picture-uri", 1), 1u) << readText(dir.file("run.log"));
    EXPECT_EQ(pictureSize(folder + "desktop-0.png"), "1600x600");
    mutter.setState(none);
    ASSERT_GE(waitForSets(dir, "picture-uri", 2), 2u) << readText(dir.file("run.log"));
    EXPECT_EQ(pictureSize(folder + "desktop-1.png"), "1600x600") << "the last good layout";
    mutter.setState(one);
    ASSERT_GE(waitForSets(dir, "picture-uri", 3), 3u) << readText(dir.file("run.log"));
    EXPECT_EQ(pictureSize(folder + "desktop-0.png"), "400x300");
    nimbrel::test::terminate(pid);
    const std::string log = readText(dir.file("gsettings.log")), run = readText(dir.file("run.log"));
    EXPECT_GE(mutter.calls(), 3);
    EXPECT_NE(log.find("set org.gnome.desktop.background picture-options spanned\n"), std::string::npos)
        << log;
    for (const char* told : {"the desktop picture is 1600x600, the screen of 2 monitors side by side\n",
                             "cannot read the monitors' layout from GNOME (Mutter's display state names no "
                             "monitor with a current mode): the desktop picture is 1600x600\n",
                             "the desktop picture is 400x300, the screen of 1 monitor\n"})
        EXPECT_NE(run.find(told), std::string::npos) << told << "\n" << run;
}

} // namespace
