// The refresh loop's timing with a fake clock (back-off, its cap and jitter, the interval after
// a success), its log (one line per failure, not per retry), and the real refresher on its
// thread writing a store that a watching host picks up.
#include "weather/Refresher.h"
#include "FixtureServer.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceFile.h"
#include "platform/host/WallpaperHost.h"
#include "support/TempDir.h"
#include "utils/Constants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::weather;
using nimbrel::test::CannedReply;
using nimbrel::test::fixture;

namespace {

constexpr int64_t MINUTE = 60'000;
constexpr int64_t HOUR = 60 * MINUTE;

// Time moves only when the loop waits; the waits are recorded; it stops after `limit` waits.
class FakeClock final : public RefreshClock {
public:
    explicit FakeClock(size_t limit) : _limit(limit) {}
    int64_t nowMs() override { return _now; }
    bool waitMs(int64_t ms) override {
        if (ms == 0) return waits.size() < _limit;
        waits.push_back(ms);
        _now += ms;
        return waits.size() < _limit;
    }
    std::vector<int64_t> waits;

private:
    size_t _limit;
    int64_t _now = 1798055100000;
};

FetchResult failure(const std::string& message) {
    FetchResult r;
    r.status = FetchStatus::Network;
    r.message = message;
    return r;
}

FetchResult success() {
    FetchResult r;
    r.status = FetchStatus::Ok;
    r.observation.weather = {Utils::Constants::CLEAR, 0};
    return r;
}

// A fetch that answers from the front of `script`, one reply a refresh.
RefreshLoop::Fetch scripted(std::deque<FetchResult>& script) {
    return [&script](int64_t) {
        FetchResult r = script.front();
        script.pop_front();
        return r;
    };
}

} // namespace

TEST(Refresher, BacksOffExponentiallyToAnHourWithJitterAndKeepsTheIntervalAfterASuccess) {
    // Eight failures in a row, a success, two failures, a success.
    std::deque<FetchResult> script;
    for (int i = 0; i < 8; ++i)
        script.push_back(failure("open-meteo: cannot reach the server"));
    script.push_back(success());
    script.push_back(failure("open-meteo: answered HTTP 503"));
    script.push_back(failure("open-meteo: answered HTTP 503"));
    script.push_back(success());
    int writes = 0;
    std::vector<std::string> log;
    RefreshLoop loop(
        15 * MINUTE, scripted(script), [&](const Observation&, std::string&) { return ++writes > 0; },
        [&](const std::string& line) { log.push_back(line); }, Backoff(BackoffDesc{}, 7));
    FakeClock clock(12);
    loop.run(clock);
    ASSERT_EQ(clock.waits.size(), 12u);
    // 1, 2, 4, 8, 16, 32 minutes, then the hour's cap; each within a fifth of its base.
    const std::vector<int64_t> base = {1, 2, 4, 8, 16, 32, 60, 60};
    for (size_t i = 0; i < base.size(); ++i) {
        EXPECT_GE(clock.waits[i], base[i] * MINUTE * 8 / 10) << i;
        EXPECT_LE(clock.waits[i], std::min(base[i] * MINUTE * 12 / 10, HOUR)) << i;
    }
    EXPECT_EQ(clock.waits[8], 15 * MINUTE);
    EXPECT_LE(clock.waits[9], 72'000); // the back-off starts again at a minute
    EXPECT_GE(clock.waits[10], 96'000);
    EXPECT_EQ(clock.waits[11], 15 * MINUTE);
    EXPECT_EQ(writes, 2);
    // One line for the outage, one when it ends; the same for the second.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "weather: open-meteo: cannot reach the server (the last good weather stays)");
    EXPECT_EQ(log[1], "weather: refreshed again after 8 failed attempts");
    EXPECT_EQ(log[2], "weather: open-meteo: answered HTTP 503 (the last good weather stays)");
    EXPECT_EQ(log[3], "weather: refreshed again after 2 failed attempts");
}

// What `nimbrel ctl status` tells: the last success stays through failures, the error is the
// last attempt's, and the next attempt is the wait's end.
TEST(Refresher, EachRefreshTellsTheLastSuccessTheNextAttemptAndTheLastError) {
    std::deque<FetchResult> script{success(), failure("open-meteo: answered HTTP 503"), success()};
    RefreshLoop loop(
        15 * MINUTE, scripted(script), [](const Observation&, std::string&) { return true; },
        [](const std::string&) {}, Backoff(BackoffDesc{}, 7));
    FakeClock clock(3);
    const int64_t start = clock.nowMs();
    std::vector<RefreshStatus> seen;
    loop.run(clock, [&](const RefreshStatus& s) { seen.push_back(s); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].lastSuccessMs, start);
    EXPECT_EQ(seen[0].nextAttemptMs, start + 15 * MINUTE);
    EXPECT_EQ(seen[0].lastError, "");
    EXPECT_EQ(seen[1].lastSuccessMs, start) << "a failure keeps the last success";
    EXPECT_EQ(seen[1].nextAttemptMs, start + 15 * MINUTE + clock.waits[1]);
    EXPECT_EQ(seen[1].lastError, "weather: open-meteo: answered HTTP 503 (the last good weather stays)");
    EXPECT_EQ(seen[2].lastSuccessMs, start + 15 * MINUTE + clock.waits[1]);
    EXPECT_EQ(seen[2].lastError, "") << "a success clears it";
}

TEST(Refresher, JitterSpreadsTheDelaysAndNeverPassesTheCap) {
    Backoff a(BackoffDesc{}, 1), b(BackoffDesc{}, 2);
    int differ = 0;
    for (int i = 0; i < 40; ++i) {
        const int64_t x = a.nextDelayMs(), y = b.nextDelayMs();
        EXPECT_LE(x, HOUR);
        EXPECT_LE(y, HOUR);
        differ += x != y;
        if (i >= 8) {
            EXPECT_GE(x, HOUR * 8 / 10);
        }
    }
    EXPECT_GT(differ, 30) << "two wallpapers do not retry in step";
    a.reset();
    EXPECT_LE(a.nextDelayMs(), 72'000);
}

TEST(Refresher, AStoreThatCannotBeWrittenIsAFailureToo) {
    std::vector<std::string> log;
    RefreshLoop loop(
        15 * MINUTE, [](int64_t) { return success(); },
        [](const Observation&, std::string& error) {
            error = "cannot lock /nowhere";
            return false;
        },
        [&](const std::string& line) { log.push_back(line); }, Backoff(BackoffDesc{}, 3));
    EXPECT_LE(loop.refreshOnce(0), 72'000);
    EXPECT_LE(loop.refreshOnce(0), 144'000);
    EXPECT_EQ(loop.failures(), 2);
    EXPECT_EQ(log,
              std::vector<std::string>{"weather: cannot write the preference store: cannot lock /nowhere"});
}

TEST(Refresher, AnExceptionInARefreshIsAFailureNotTheEnd) {
    std::vector<std::string> log;
    RefreshLoop loop(
        15 * MINUTE, [](int64_t) -> FetchResult { throw std::runtime_error("out of disk"); },
        [](const Observation&, std::string&) { return true; },
        [&](const std::string& line) { log.push_back(line); }, Backoff(BackoffDesc{}, 4));
    EXPECT_LE(loop.refreshOnce(0), 72'000);
    EXPECT_EQ(log, std::vector<std::string>{
                       "weather: the refresh failed: out of disk (the last good weather stays)"});
}

TEST(Refresher, AWatchingHostPicksUpEachRefreshAndStoppingIsPrompt) {
    test::FixtureServer server;
    test::TempDir dir;
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    const std::string prefs = dir.file("shared_prefs/nimbrel_preferences.xml");
    std::string error;
    WeatherConfig config;
    config.hasPlace = true;
    config.fetch.place = Place{59.33, 18.07};
    config.fetch.urls.openMeteo = server.url("/v1/forecast");
    config.fetch.cacheFolder = dir.file("cache");
    config.refreshMinutes = 15;
    // The wallpaper's side: the host follows the file, as `nimbrel run` does.
    ASSERT_TRUE(writeObservation(prefs,
                                 Observation{{Utils::Constants::CLEAR, 0},
                                             38.0f,
                                             0.0f,
                                             3.0f,
                                             0.0f,
                                             1798011840000,
                                             1798033680000,
                                             true,
                                             59.33f,
                                             18.07f,
                                             3600},
                                 error))
        << error;
    WallpaperHost host;
    ASSERT_TRUE(host.openFile(prefs, true, error)) << error;
    EXPECT_EQ(host.getInt("weather_condition_visuals_int", 0), Utils::Constants::CLEAR);
    std::ostringstream log;
    {
        // Its now is the recorded reply's, 2026-12-23 19:45 UTC, whatever the machine's date.
        WeatherRefresher refresher(
            config, prefs, nullptr, [&](const std::string& line) { log << line << "\n"; }, 1798055100000);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.getInt("weather_condition_visuals_int", 0) != Utils::Constants::RAIN &&
               std::chrono::steady_clock::now() < end) {
            host.deliver();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(host.getInt("weather_condition_visuals_int", 0), Utils::Constants::RAIN);
        EXPECT_EQ(host.getInt("weather_precipitation_amount_int", 0), Utils::Constants::MODERATE_RAIN);
        EXPECT_FLOAT_EQ(host.getFloat("weather_clouds_amount_float", 0.0f), 100.0f);
        EXPECT_EQ(host.getLong("time_sunrise_long", 0), 1798011840000);
        EXPECT_EQ(host.getInt("time_gmtoffset_int", 0), 1);
    }
    EXPECT_EQ(log.str(), "");

    // A refresher stopped in the middle of a slow request returns at once.
    CannedReply slow{200, fixture("open-meteo-stockholm.json")};
    slow.delayMs = 10'000;
    server.reply("/v1/forecast", slow);
    config.fetch.cacheFolder.clear();
    const size_t asked = server.requests().size();
    auto start = std::chrono::steady_clock::now();
    std::ostringstream stopLog;
    {
        WeatherRefresher refresher(config, prefs, nullptr,
                                   [&](const std::string& line) { stopLog << line << "\n"; });
        while (server.requests().size() == asked &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        start = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(stopLog.str(), "") << "a transfer cut short by the stop is no outage";
}

TEST(Refresher, APlaceByNameIsSearchedForAgainUntilFoundAndThenKept) {
    test::FixtureServer server;
    test::TempDir dir;
    server.reply("/search", CannedReply{503, "busy", "text/plain"});
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    WeatherConfig config;
    config.hasPlace = true;
    config.placeName = "Paris";
    config.geocoding.url = server.url("/search");
    config.fetch.urls.openMeteo = server.url("/v1/forecast");
    std::vector<std::string> log;
    RefreshLoop loop = makeRefreshLoop(config, dir.file("prefs.xml"), nullptr,
                                       [&](const std::string& line) { log.push_back(line); });
    EXPECT_LT(loop.refreshOnce(1798055100000), 15 * MINUTE); // the back-off's first retry
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("weather: place \"Paris\": place search: ", 0), 0u) << log[0];
    server.reply("/search", CannedReply{200, fixture("geocoding-paris.json")});
    loop.refreshOnce(1798055100000);
    loop.refreshOnce(1798055100000);
    std::vector<std::string> targets;
    for (const test::SeenRequest& r : server.requests())
        targets.push_back(r.target.substr(0, r.target.find('&')));
    EXPECT_EQ(targets,
              (std::vector<std::string>{"/search?name=Paris", "/search?name=Paris",
                                        "/v1/forecast?latitude=48.8534", "/v1/forecast?latitude=48.8534"}));
}

TEST(Refresher, ThePlacesOwnZoneGivesTheOffsetOfASourceThatSendsNone) {
    test::FixtureServer server;
    test::TempDir dir;
    server.reply("/compact", CannedReply{200, fixture("met-no-oslo.json")});
    const std::string prefs = dir.file("shared_prefs/nimbrel_preferences.xml");
    const std::string config = dir.file("nimbrel.toml");
    std::ofstream(config) << "[weather]\nplace = \"59.9139,10.7522\"\nsource = \"met-no\"\n"
                             "timezone = \"Asia/Tokyo\"\nmet_no_url = \""
                          << server.url("/compact") << "\"\ncache = \"" << dir.file("cache") << "\"\n";
    std::string error;
    std::ostringstream log;
    // The device's zone is UTC; the place's is Tokyo's, nine hours on in December.
    auto utc = TimeZone::create("UTC", error);
    {
        auto refresher = WeatherRefresher::fromConfig(config, prefs, utc, log, 1798055100000);
        ASSERT_TRUE(refresher) << log.str();
        WallpaperHost host;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (host.getInt("time_gmtoffset_int", 0) == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            host.openFile(prefs, false, error);
        }
        EXPECT_EQ(host.getInt("time_gmtoffset_int", 0), 9) << log.str();
    }
}
