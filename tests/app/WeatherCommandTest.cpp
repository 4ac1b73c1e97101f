// `nimbrel weather` end to end against the loopback fixture server: a recorded reply becomes
// the store's weather, which `nimbrel sim --prefs` then shows; every bad reply or failure
// leaves the store byte for byte as it was, with its exit status and one line on stderr.
#include "platform/host/PreferenceFile.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "weather/FixtureServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>

using namespace nimbrel;
using nimbrel::test::CannedReply;
using nimbrel::test::fixture;
using nimbrel::test::readText;

namespace {

// Every run lives at the instant of the recorded replies, 2026-12-23 19:45 UTC, so that their
// weather is current to it whatever the machine's date.
constexpr int64_t RECORDED_AT = 1798055100;
const std::string AT_RECORDING = " --at 2026-12-23T19:45Z --timezone UTC";

class WeatherCommand : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FixtureServer server;
    std::string prefs = dir.file("shared_prefs/nimbrel_preferences.xml");
    std::string out, err;

    /// Runs `nimbrel ARGS` with HOME in the test's folder (`before` goes ahead of the
    /// binary, e.g. a `timeout`); the exit status.
    int run(const std::string& args, const std::string& before = "") {
        const char* bin = std::getenv("NIMBREL_BINARY");
        if (!bin) return -1;
        // A run stopped by a signal leaves out the leak check at its exit: LeakSanitizer's own
        // thread has been seen to hang there on a loaded machine, stopping the threads of the
        // transfer library opened at run time, which says nothing of the command. The weather
        // library's memory is checked in-process by its own tests.
        const std::string leaks =
            before.find("timeout") != std::string::npos ? "LSAN_OPTIONS=detect_leaks=0 " : "";
        const std::string cmd = "HOME='" + dir.path() + "' XDG_CONFIG_HOME= XDG_CACHE_HOME= " + leaks +
                                before + bin + " " + args + " > '" + dir.file("out.txt") + "' 2> '" +
                                dir.file("err.txt") + "'";
        const int status = std::system(cmd.c_str());
        out = readText(dir.file("out.txt"));
        err = readText(dir.file("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string weather(const std::string& source, const std::string& path, const std::string& extra = "") {
        return "weather --once --source " + source + " --place 59.33,18.07 --url " + server.url(path) +
               " --prefs '" + prefs + "' --cache '" + dir.file("cache") + "'" + AT_RECORDING + " " + extra;
    }
    nlohmann::json simDump(const std::string& what) {
        test::writeText(dir.file("script.txt"), "frame\ndump " + what + "\n");
        EXPECT_EQ(run("sim --prefs '" + prefs + "' '" + dir.file("script.txt") + "'"), 0) << err;
        return nlohmann::json::parse(out);
    }
};

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// met.no's recorded forecast moved so that its second step (heavy snow showers) holds at the
// runs' instant.
std::string metNoNow() {
    auto j = nlohmann::json::parse(fixture("met-no-oslo.json"));
    int64_t at = RECORDED_AT - RECORDED_AT % 3600 - 3600;
    for (auto& step : j["properties"]["timeseries"]) {
        char buf[32];
        const time_t t = static_cast<time_t>(at);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
        step["time"] = buf;
        at += 3600;
    }
    return j.dump();
}

} // namespace

TEST_F(WeatherCommand, ARecordedReplyBecomesTheWeatherTheSceneShows) {
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    ASSERT_EQ(run(weather("open-meteo", "/v1/forecast")), 0) << err;
    EXPECT_EQ(err, "");
    PreferenceMap map;
    std::string error;
    ASSERT_EQ(loadPreferenceFile(prefs, map, error), PreferenceLoad::Loaded) << error;
    EXPECT_EQ(std::get<int32_t>(map.at("weather_condition_visuals_int")), 46);
    EXPECT_EQ(std::get<int32_t>(map.at("weather_precipitation_amount_int")), 13);
    EXPECT_EQ(std::get<int32_t>(map.at("weather_temperature_int")), 3);
    EXPECT_EQ(std::get<int32_t>(map.at("time_gmtoffset_int")), 1);
    EXPECT_EQ(std::get<int64_t>(map.at("time_sunset_long")), 1798033680000);
    EXPECT_FALSE(test::fileExists(backupPathOf(prefs)));
    const auto dump = simDump("WeatherData.weatherCondition WeatherData.cloudsAmount WeatherManager.Rain "
                              "WeatherManager.Atmosphere WeatherManager.Lightning");
    EXPECT_EQ(dump["WeatherData"]["weatherCondition"], 46);
    EXPECT_EQ(dump["WeatherData"]["cloudsAmount"], 100);
    EXPECT_EQ(dump["WeatherManager"]["Rain"], 3); // moderate
    EXPECT_EQ(dump["WeatherManager"]["Atmosphere"], 0);
    EXPECT_EQ(dump["WeatherManager"]["Lightning"], 0);

    // The user's other keys stay; a thunderstorm over the station replaces the rain.
    ASSERT_EQ(run("prefs --file '" + prefs + "' set general_frames_per_second=30"), 0) << err;
    server.reply("/metar", CannedReply{200, fixture("metar-kjfk.txt"), "text/plain"});
    ASSERT_EQ(run(weather("metar", "/metar", "--station KJFK")), 0) << err;
    EXPECT_EQ(server.requests().back().target, "/metar?ids=KJFK&format=raw");
    const auto storm = simDump("WeatherManager.Rain WeatherManager.Atmosphere WeatherManager.Lightning host");
    EXPECT_EQ(storm["WeatherManager"]["Atmosphere"], 1);
    EXPECT_EQ(storm["WeatherManager"]["Lightning"], 3);
    EXPECT_EQ(storm["host"]["preferences"]["general_frames_per_second"]["value"], "30");

    // met.no, heavy snow showers now.
    server.reply("/compact", CannedReply{200, metNoNow()});
    ASSERT_EQ(run(weather("met-no", "/compact")), 0) << err;
    EXPECT_NE(server.requests().back().headers.at("user-agent").find("Nimbrel"), std::string::npos);
    EXPECT_EQ(simDump("WeatherManager.Snow")["WeatherManager"]["Snow"], 3);
}

TEST_F(WeatherCommand, PrintShowsTheKeysAndWritesNothing) {
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    ASSERT_EQ(run(weather("open-meteo", "/v1/forecast", "--print")), 0) << err;
    EXPECT_EQ(out, "time_sunrise_long long 1798011840000\n"
                   "time_sunset_long long 1798033680000\n"
                   "time_gmtoffset_int int 1\n"
                   "weather_clouds_amount_float float 100.0\n"
                   "weather_condition_visuals_int int 46\n"
                   "weather_position_latitude_float float 59.33\n"
                   "weather_position_longitude_float float 18.07\n"
                   "weather_precipitation_amount_int int 13\n"
                   "weather_temperature_int int 3\n"
                   "weather_winddegrees_float float 230.0\n"
                   "weather_windspeed_float float 5.1\n");
    EXPECT_FALSE(test::fileExists(prefs));
}

TEST_F(WeatherCommand, FailuresLeaveTheStoreAsItWasWithTheirStatusAndOneLine) {
    ASSERT_EQ(run("prefs --file '" + prefs +
                  "' set weather_condition_visuals_int=45 weather_clouds_amount_float=20.0 "
                  "general_frames_per_second=30"),
              0)
        << err;
    const std::string before = readText(prefs);
    auto edited = [](const std::function<void(nlohmann::json&)>& edit) {
        auto j = nlohmann::json::parse(fixture("open-meteo-stockholm.json"));
        edit(j);
        return j.dump();
    };
    CannedReply cut{200, fixture("open-meteo-stockholm.json")};
    cut.cutOff = true;
    CannedReply slow{200, fixture("open-meteo-stockholm.json")};
    slow.delayMs = 2500;
    CannedReply hugeHeader{200, fixture("open-meteo-stockholm.json")};
    hugeHeader.headers = {"X-Padding: " + std::string(10 << 20, 'a')};
    struct Case {
        const char* name;
        CannedReply reply;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"HTTP error", {500, "oops", "text/plain"}, 4, "answered HTTP 500"},
        {"HTML page", {200, fixture("html-error.html"), "text/html"}, 5, "HTML"},
        {"truncated JSON", cut, 5, "cut off"},
        {"oversized JSON", {200, "[" + std::string(700 * 1024, '1') + "]"}, 5, "larger than"},
        {"missing field",
         {200, edited([](auto& j) { j["current"].erase("cloud_cover"); })},
         5,
         "no \"current.cloud_cover\""},
        {"cloud cover 250",
         {200, edited([](auto& j) { j["current"]["cloud_cover"] = 250; })},
         5,
         "cloud cover"},
        {"unknown code", {200, edited([](auto& j) { j["current"]["weather_code"] = 100; })}, 5, "WMO"},
        {"NaN", {200, edited([](auto& j) { j["current"]["temperature_2m"] = "NaN"; })}, 5, "not a number"},
        {"10 MB header", hugeHeader, 5, "header too large"},
        {"slow server", slow, 4, "no reply within 1000 ms"},
    };
    for (const Case& c : cases) {
        server.reply("/v1/forecast", c.reply);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(weather("open-meteo", "/v1/forecast", "--timeout 1")), c.status) << c.name << err;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0)
            << c.name;
        EXPECT_EQ(readText(prefs), before) << c.name;
        EXPECT_FALSE(test::fileExists(backupPathOf(prefs))) << c.name;
        EXPECT_EQ(lines(err), 1u) << c.name << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find("the store is unchanged"), std::string::npos) << c.name << ": " << err;
    }
}

TEST_F(WeatherCommand, BadArgumentsAndConfigurationExitWithTwo) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"weather --once", "no place"},
        {"weather --once --place 95,0", "latitude"},
        {"weather --once --place 1,x", "LATITUDE,LONGITUDE"},
        {"weather --once --place 1,2 --source yr", "unknown source"},
        {"weather --once --place 1,2 --source metar", "station"},
        {"weather --once --place 1,2 --source metar --station essa", "ICAO"},
        {"weather --once --place 1,2 --bogus", "bogus"},
        {"weather --once --place 1,2 --timeout 0", "--timeout"},
        {"weather --once --place 1,2 --timeout 301", "--timeout"},
        {"weather --once --place 1,2 --timeout 9223372036854775807", "--timeout"},
        {"weather --once --place 1,2 --at yesterday", "--at: not a time: \"yesterday\""},
        {"weather --once --place 1,2 --timezone Nowhere/Atlantis", "Nowhere/Atlantis"},
    };
    for (const auto& [args, says] : cases) {
        EXPECT_EQ(run(args), 2) << args;
        EXPECT_NE(err.find(says), std::string::npos) << args << ": " << err;
    }
    std::filesystem::create_directories(dir.file(".config/nimbrel"));
    test::writeText(dir.file(".config/nimbrel/nimbrel.toml"),
                    "[weather]\nplace = \"1,2\"\nrefresh_minutes = 0\n");
    EXPECT_EQ(run("weather --once"), 2);
    EXPECT_NE(err.find("nimbrel.toml:3: weather.refresh_minutes must be a whole number from 1 to 1440"),
              std::string::npos)
        << err;
    test::writeText(dir.file(".config/nimbrel/nimbrel.toml"), "[weather\n");
    EXPECT_EQ(run("weather --once"), 2);
    EXPECT_NE(err.find("nimbrel.toml:1"), std::string::npos) << err;
    // A configuration given with --config is the one named, also when it lacks the place.
    test::writeText(dir.file("mine.toml"), "[weather]\nrefresh_minutes = 5\n");
    EXPECT_EQ(run("weather --once --config '" + dir.file("mine.toml") + "'"), 2);
    EXPECT_NE(err.find("no place"), std::string::npos) << err;
    EXPECT_NE(err.find(dir.file("mine.toml")), std::string::npos) << err;
    EXPECT_EQ(err.find(".config/nimbrel"), std::string::npos) << err;
    EXPECT_FALSE(test::fileExists(prefs));
}

TEST_F(WeatherCommand, APlaceByNameIsSearchedForAndItsOwnZoneIsTheDefault) {
    server.reply("/search", CannedReply{200, fixture("geocoding-paris.json")});
    server.reply("/springfield", CannedReply{200, fixture("geocoding-springfield.json")});
    server.reply("/compact", CannedReply{200, metNoNow()});
    const std::string common = "weather --print --source met-no --url " + server.url("/compact") +
                               " --cache none --at 2026-12-23T19:45Z --geocoding-url ";
    ASSERT_EQ(run(common + server.url("/search") + " --place Paris"), 0) << err;
    EXPECT_EQ(err, "nimbrel weather: Paris, Île-de-France, France (48.8534,2.3488, Europe/Paris)\n");
    EXPECT_NE(out.find("time_gmtoffset_int int 1\n"), std::string::npos) << out;
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].target, "/search?name=Paris&count=10&language=en&format=json");
    EXPECT_EQ(server.requests()[1].target, "/compact?lat=48.8534&lon=2.3488");
    // A zone given wins over the place's.
    ASSERT_EQ(run(common + server.url("/search") + " --place 'Paris, Texas' --timezone Asia/Tokyo"), 0)
        << err;
    EXPECT_EQ(server.requests().back().target, "/compact?lat=33.6609&lon=-95.5555");
    EXPECT_NE(out.find("time_gmtoffset_int int 9\n"), std::string::npos) << out;
    // The configuration's place may be a name too, and its search a mirror.
    std::filesystem::create_directories(dir.file(".config/nimbrel"));
    test::writeText(dir.file(".config/nimbrel/nimbrel.toml"),
                    "[weather]\nplace = \"Springfield, Illinois\"\ngeocoding_url = \"" +
                        server.url("/springfield") + "\"\n");
    ASSERT_EQ(run("weather --print --source met-no --url " + server.url("/compact") +
                  " --cache none --at 2026-12-23T19:45Z"),
              0)
        << err;
    EXPECT_EQ(server.requests().back().target, "/compact?lat=39.8017&lon=-89.6437");
    EXPECT_NE(out.find("time_gmtoffset_int int -6\n"), std::string::npos) << out;
}

TEST_F(WeatherCommand, APlaceThatCannotBeFoundExitsWithItsStatusAndWritesNothing) {
    server.reply("/springfield", CannedReply{200, fixture("geocoding-springfield.json")});
    server.reply("/nothing", CannedReply{200, fixture("geocoding-nothing.json")});
    server.reply("/html", CannedReply{200, fixture("html-error.html"), "text/html"});
    server.reply("/busy", CannedReply{503, "busy", "text/plain"});
    const std::vector<std::tuple<std::string, std::string, int, std::string>> cases = {
        {"/springfield", "Springfield", 2, "\"Springfield\" could be 10 places"},
        {"/springfield", "Springfield, Narnia", 2, "no place called \"Springfield, Narnia\" was found"},
        {"/nothing", "Xyzzyville", 2, "no place called \"Xyzzyville\" was found"},
        {"/html", "Paris", 5, "place search: bad reply from"},
        {"/busy", "Paris", 4, "answered HTTP 503"},
    };
    for (const auto& [path, place, status, says] : cases) {
        EXPECT_EQ(run("weather --once --prefs '" + prefs + "' --geocoding-url " + server.url(path) +
                      " --place '" + place + "'" + AT_RECORDING),
                  status)
            << place;
        EXPECT_NE(err.find(says), std::string::npos) << place << ": " << err;
    }
    EXPECT_EQ(run("weather --once --prefs '" + prefs +
                  "' --geocoding-url http://127.0.0.1:1/search --place Paris" + AT_RECORDING),
              4);
    EXPECT_NE(err.find("place search: cannot reach"), std::string::npos) << err;
    EXPECT_FALSE(test::fileExists(prefs));
}

TEST_F(WeatherCommand, AConfigurationThatIsNoFileOrNestedTooDeepExitsWithTwo) {
    const std::string fifo = dir.file("fifo.toml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string headers = "[weather]\nplace = \"1,2\"\n[";
    for (int i = 0; i < 50'000; ++i)
        headers += "a.";
    test::writeText(dir.file("headers.toml"), headers + "a]\n");
    std::string arrays = "[weather]\nplace = \"1,2\"\nx = ";
    for (int i = 0; i < 50'000; ++i)
        arrays += "[{a=";
    test::writeText(dir.file("arrays.toml"), arrays + "\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {fifo, fifo + " is not a regular file (a FIFO)"},
        {dir.path(), dir.path() + " is not a regular file (a folder)"},
        {dir.file("headers.toml"), dir.file("headers.toml") + ":3: nested deeper than 128 levels"},
        {dir.file("arrays.toml"), dir.file("arrays.toml") + ":3: nested deeper than 128 levels"},
    };
    for (const auto& [config, says] : cases) {
        // `timeout` ends a reader that blocks on the FIFO.
        EXPECT_EQ(run("weather --once --prefs '" + prefs + "' --config '" + config + "'", "timeout 20 "), 2)
            << config << ": " << err;
        EXPECT_NE(err.find(says), std::string::npos) << err;
    }
    EXPECT_FALSE(test::fileExists(prefs));
}

TEST_F(WeatherCommand, TheConfigurationNamesThePlaceSourceAndUrl) {
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    std::filesystem::create_directories(dir.file(".config/nimbrel"));
    test::writeText(dir.file(".config/nimbrel/nimbrel.toml"),
                    "[weather]\nplace = \"59.33,18.07\"\nsource = \"open-meteo\"\nopen_meteo_url = \"" +
                        server.url("/v1/forecast") + "\"\nuser_agent = \"me@example.invalid\"\n");
    ASSERT_EQ(run("weather --once --prefs '" + prefs + "'" + AT_RECORDING), 0) << err;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("user-agent"), "me@example.invalid");
    EXPECT_NE(server.requests()[0].target.find("latitude=59.3300&longitude=18.0700"), std::string::npos);
    // The reply is cached under the user's cache folder.
    EXPECT_TRUE(test::fileExists(dir.file(".cache/nimbrel/weather/open-meteo.json")));
    EXPECT_EQ(run("weather --help"), 0);
    EXPECT_NE(out.find("4 network or HTTP failure, 5 bad reply"), std::string::npos) << out;
}

TEST_F(WeatherCommand, WithoutOnceItKeepsRefreshingUntilStopped) {
    // An outage of two seconds, then SIGTERM: one line for the outage, status 0, no store.
    server.reply("/v1/forecast", CannedReply{500, "down", "text/plain"});
    std::string args = weather("open-meteo", "/v1/forecast");
    args.replace(args.find("--once "), 7, "");
    ASSERT_EQ(run(args, "timeout --preserve-status -s TERM 2 "), 0) << err;
    EXPECT_EQ(lines(err), 1u) << err;
    EXPECT_NE(err.find("answered HTTP 500 (the last good weather stays)"), std::string::npos) << err;
    EXPECT_FALSE(test::fileExists(prefs));
    // A good reply is written at once, and the loop goes on until stopped.
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    ASSERT_EQ(run(args, "timeout --preserve-status -s INT 2 "), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_NE(readText(prefs).find("weather_condition_visuals_int\" value=\"46\""), std::string::npos);
}

TEST_F(WeatherCommand, AStopCancelsATransferUnderWay) {
    // A server that would answer after a minute, asked with a minute's time-out: the stop, a
    // second in, ends the transfer and the command at once, with no outage logged.
    struct Case {
        const char* name;
        bool once;
        const char* signal;
        int status;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"loop, SIGTERM", false, "TERM", 0, ""},
        {"loop, SIGINT", false, "INT", 0, ""},
        {"once, SIGTERM", true, "TERM", 128 + SIGTERM, "stopped before the weather came"},
        {"once, SIGINT", true, "INT", 128 + SIGINT, "stopped before the weather came"},
    };
    for (const Case& c : cases) {
        test::FixtureServer slowServer; // one connection at a time: a server of its own each
        CannedReply slow{200, fixture("open-meteo-stockholm.json")};
        slow.delayMs = 60'000;
        slowServer.reply("/v1/forecast", slow);
        std::string args = "weather --source open-meteo --place 59.33,18.07 --timeout 60 --url " +
                           slowServer.url("/v1/forecast") + " --prefs '" + prefs + "' --cache none";
        if (c.once) args += " --once";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(args, std::string("timeout --preserve-status -s ") + c.signal + " 1 "), c.status)
            << c.name << ": " << err;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0)
            << c.name;
        EXPECT_EQ(slowServer.requests().size(), 1u) << c.name;
        if (*c.says)
            EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        else
            EXPECT_EQ(err, "") << c.name;
        EXPECT_FALSE(test::fileExists(prefs)) << c.name;
        slowServer.release();
    }
}
