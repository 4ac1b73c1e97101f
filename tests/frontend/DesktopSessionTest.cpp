// Starting with the session and the desktops that only take a picture: what `cmake --install`
// puts in place passes the desktop-entry and systemd checks, and on GNOME `run --desktop` sets
// a still of the live scene as the desktop picture for both styles.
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

TEST(DesktopSession, OnGnomeTheDesktopPictureIsAStillOfTheSceneForBothStyles) {
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    nimbrel::test::TempDir dir;
    // A gsettings that writes down what it is asked to set.
    const std::string bin = dir.file("bin");
    fs::create_directories(bin);
    nimbrel::test::writeText(bin + "/gsettings",
                             "#!/bin/sh\necho \"$@\" >> '" + dir.file("gsettings.log") + "'\n");
    chmod((bin + "/gsettings").c_str(), 0755);
    const pid_t pid = nimbrel::test::spawn(
        nimbrel::test::pinnedRun(
            {binary, "run", "--desktop", "--still-every", "1", "--prefs", dir.file("prefs.xml")}),
        {"PATH=" + bin + ":" + std::getenv("PATH"), "XDG_CURRENT_DESKTOP=ubuntu:GNOME",
         "WAYLAND_DISPLAY=wayland-9", "XDG_CACHE_HOME=" + dir.file("cache"), "HOME=" + dir.path()},
        dir.file("run.log"));
    ASSERT_GT(pid, 0);
    // Two stills, a second apart: each sets both keys, to the other of two files.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    auto count = [&] {
        const std::string log = readText(dir.file("gsettings.log"));
        size_t n = 0;
        for (size_t at = log.find("set"); at != std::string::npos; at = log.find("set", at + 1))
            ++n;
        return n;
    };
    while (count() < 4 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    nimbrel::test::terminate(pid);
    const std::string log = readText(dir.file("gsettings.log"));
    ASSERT_GE(count(), 4u) << log << readText(dir.file("run.log"));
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
}

} // namespace
