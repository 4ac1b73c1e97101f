// `nimbrel run` with a place in its configuration, under a virtual X server: the weather the
// fixture server reports reaches the running scene within one refresh, with no other program.
#include "FixtureServer.h"
#include "support/Backends.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace nimbrel;
using nimbrel::test::CannedReply;
using nimbrel::test::fixture;
using nimbrel::test::readText;

namespace {

bool waitForText(const std::string& log, const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (readText(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

TEST(LiveWeather, RunShowsTheWeatherTheServerReports) {
    if (!test::HAVE_WINDOW) GTEST_SKIP() << "this build has no window (NIMBREL_WINDOW=OFF)";
    if (!test::haveVirtualDisplay())
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/setup.sh installs them)";
    const char* binary = std::getenv("NIMBREL_BINARY");
    ASSERT_TRUE(binary);
    test::TempDir dir;
    test::FixtureServer server;
    // The reply is held back until the scene's debug log is on, so that the log shows the
    // mapping of the refreshed weather (moderate rain: only the refresh writes it).
    CannedReply held{200, fixture("open-meteo-stockholm.json")};
    held.delayMs = 120'000;
    server.reply("/v1/forecast", held);
    const std::string config = dir.file("nimbrel.toml");
    test::writeText(config, "[weather]\nplace = \"59.33,18.07\"\nopen_meteo_url = \"" +
                                server.url("/v1/forecast") + "\"\ntimeout_seconds = 180\ncache = \"" +
                                dir.file("cache") + "\"\n");
    const std::string prefs = dir.file("prefs/nimbrel_preferences.xml");
    test::VirtualDisplay x(dir.path());
    ASSERT_FALSE(x.display.empty()) << readText(dir.file("xvfb.log"));
    const std::string log = dir.file("run.log");
    // The recorded reply is of 2026-12-23 19:45 UTC: the run lives at that time, so that the
    // reply is as fresh as when it came.
    const pid_t pid = test::spawn({binary, "run", "--prefs", prefs, "--config", config, "--at",
                                   "2026-12-23T19:45Z", "--timezone", "UTC"},
                                  {"DISPLAY=" + x.display, "HOME=" + dir.path(),
                                   // The GL driver under Xvfb leaks a few kB at exit in
                                   // sanitizer builds (the run test fails on it too); the
                                   // refresher's own leaks are checked in process.
                                   "ASAN_OPTIONS=detect_leaks=0"},
                                  log);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(x.waitForWindow("Nimbrel", 60.0)) << readText(log);
    // Debug mode is read only when it changes, and only by a scene that exists: switch it on
    // until the scene's mapping logs a probe (a calm condition the weather never writes).
    auto prefsSet = [&](const std::string& assignment) {
        const std::string cmd = std::string(binary) + " prefs --file '" + prefs + "' set " + assignment;
        return std::system(cmd.c_str()) == 0;
    };
    bool debugOn = false;
    for (int attempt = 0; attempt < 20 && !debugOn; ++attempt) {
        ASSERT_TRUE(prefsSet("general_debug_mode_bool=false"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(prefsSet("general_debug_mode_bool=true weather_condition_visuals_int=" +
                             std::to_string(attempt % 2 ? 34 : 35)));
        debugOn = waitForText(log, "updateWeatherCondition()", 1.0);
    }
    ASSERT_TRUE(debugOn) << readText(log);
    ASSERT_EQ(server.requests().size(), 1u) << "the first refresh asked at once";
    server.release();
    EXPECT_TRUE(waitForText(log, "updateWeatherCondition() MODERATE", 30.0)) << readText(log);
    EXPECT_NE(readText(log).find("updateWeatherCondition() Rain"), std::string::npos);
    kill(pid, SIGTERM);
    const int status = test::waitFor(pid, 10.0);
    if (status < 0) kill(pid, SIGKILL), test::waitFor(pid, 5.0);
    EXPECT_EQ(status, 0) << readText(log);
    EXPECT_EQ(readText(log).find("weather:"), std::string::npos) << "no failure logged: " << readText(log);
}
