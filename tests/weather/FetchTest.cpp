// Fetching over HTTP from the loopback fixture server: met.no's caching by Expires and
// If-Modified-Since, and every way a server can fail, each sorted into network or bad reply.
#include "weather/Fetch.h"
#include "FixtureServer.h"
#include "support/TempDir.h"
#include "utils/Constants.h"
#include "weather/Http.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace nimbrel;
using namespace nimbrel::weather;
using nimbrel::test::CannedReply;
using nimbrel::test::fixture;

namespace {

constexpr int64_t DEC_23_1945 = 1798055100000; // 2026-12-23 19:45 UTC
const std::string LAST_MODIFIED = "Wed, 23 Dec 2026 19:12:41 GMT";

FetchSettings settingsFor(const test::FixtureServer& server, Source source, const std::string& cache) {
    FetchSettings s;
    s.source = source;
    s.place = Place{59.9139, 10.7522};
    s.station = "ESSA";
    s.urls = SourceUrls{server.url("/v1/forecast"), server.url("/compact"), server.url("/metar")};
    s.userAgent = "NimbrelTest/1.0 test@example.invalid";
    s.timeoutMs = 2000;
    s.cacheFolder = cache;
    return s;
}

} // namespace

TEST(Fetch, MetNoIsAskedAgainOnlyAfterExpiresAndThenConditionally) {
    test::FixtureServer server;
    test::TempDir cache;
    CannedReply reply{200, fixture("met-no-oslo.json")};
    reply.lastModified = LAST_MODIFIED;
    reply.headers = {"Expires: " + formatHttpDate(DEC_23_1945 + 30 * 60'000)};
    server.reply("/compact", reply);
    const FetchSettings s = settingsFor(server, Source::MetNo, cache.path());

    FetchResult r = fetchWeather(s, DEC_23_1945, nullptr);
    ASSERT_EQ(r.status, FetchStatus::Ok) << r.message;
    EXPECT_FALSE(r.fromCache);
    EXPECT_EQ(r.observation.weather.condition, Utils::Constants::SNOW);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/compact?lat=59.9139&lon=10.7522");
    EXPECT_EQ(server.requests()[0].headers.at("user-agent"), s.userAgent);
    EXPECT_EQ(server.requests()[0].headers.count("if-modified-since"), 0u);

    // Before Expires: the cached reply, no request, also for a process started afresh.
    r = fetchWeather(s, DEC_23_1945 + 10 * 60'000, nullptr);
    ASSERT_EQ(r.status, FetchStatus::Ok) << r.message;
    EXPECT_TRUE(r.fromCache);
    EXPECT_EQ(server.requests().size(), 1u);

    // After it: a conditional request; 304 keeps the cached reply, read for the new now.
    r = fetchWeather(s, DEC_23_1945 + 45 * 60'000, nullptr);
    ASSERT_EQ(r.status, FetchStatus::Ok) << r.message;
    EXPECT_TRUE(r.fromCache);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].headers.at("if-modified-since"), LAST_MODIFIED);
    EXPECT_EQ(r.observation.weather.condition, Utils::Constants::HEAVY_SHOWER_SNOW);

    // A new forecast (a new Last-Modified) is read and cached in its place.
    reply.lastModified = "Wed, 23 Dec 2026 20:40:00 GMT";
    reply.headers = {"Expires: " + formatHttpDate(DEC_23_1945 + 2 * 3'600'000)};
    reply.body = fixture("met-no-oslo.json");
    server.reply("/compact", reply);
    r = fetchWeather(s, DEC_23_1945 + 50 * 60'000, nullptr);
    ASSERT_EQ(r.status, FetchStatus::Ok) << r.message;
    EXPECT_FALSE(r.fromCache);
    EXPECT_EQ(server.requests().size(), 3u);

    // A cache file that is damaged or of another shape is no cache: asked afresh.
    for (const char* damaged : {"{\"url\":5}", "{\"url\":\"x\",\"body\":[]}", "not json", ""}) {
        test::writeText(cache.file("met-no.json"), damaged);
        const size_t before = server.requests().size();
        r = fetchWeather(s, DEC_23_1945 + 50 * 60'000, nullptr);
        EXPECT_EQ(r.status, FetchStatus::Ok) << damaged << ": " << r.message;
        EXPECT_EQ(server.requests().size(), before + 1) << damaged;
        EXPECT_EQ(server.requests().back().headers.count("if-modified-since"), 0u) << damaged;
    }

    // Another place has a cache of its own: asked without If-Modified-Since.
    FetchSettings elsewhere = s;
    elsewhere.place = Place{60.39, 5.32};
    ASSERT_EQ(fetchWeather(elsewhere, DEC_23_1945 + 51 * 60'000, nullptr).status, FetchStatus::Ok);
    EXPECT_EQ(server.requests().back().headers.count("if-modified-since"), 0u);
}

TEST(Fetch, EveryFailureIsNetworkOrBadReply) {
    test::FixtureServer server;
    const std::string big(600 * 1024, ' ');
    struct Case {
        const char* name;
        CannedReply reply;
        FetchStatus want;
        const char* says;
    };
    CannedReply redirect{302, ""};
    redirect.headers = {"Location: /v1/forecast"};
    CannedReply slow{200, fixture("open-meteo-stockholm.json")};
    slow.delayMs = 1500;
    CannedReply cut{200, fixture("open-meteo-stockholm.json")};
    cut.cutOff = true;
    CannedReply notModified{304, ""};
    CannedReply longHeader{200, fixture("open-meteo-stockholm.json")};
    longHeader.headers = {"X-Padding: " + std::string(10 << 20, 'a')};
    CannedReply manyHeaders{200, fixture("open-meteo-stockholm.json")};
    for (int i = 0; i < 1000; ++i)
        manyHeaders.headers.push_back("X-Line-" + std::to_string(i) + ": a");
    const std::vector<Case> cases = {
        {"10 MB header", longHeader, FetchStatus::BadReply, "header too large"},
        {"1000 headers", manyHeaders, FetchStatus::BadReply, "header too large"},
        {"server error", {503, "busy", "text/plain"}, FetchStatus::Network, "answered HTTP 503"},
        {"not found", {404, "{}", "application/json"}, FetchStatus::Network, "answered HTTP 404"},
        {"too many requests", {429, "slow down", "text/plain"}, FetchStatus::Network, "HTTP 429"},
        {"HTML page", {200, fixture("html-error.html"), "text/html"}, FetchStatus::BadReply, "HTML"},
        {"cut off", cut, FetchStatus::BadReply, "cut off"},
        {"oversized", {200, "{\"a\":\"" + big + "\"}"}, FetchStatus::BadReply, "larger than"},
        {"out of range", {200, "{\"current\":{}}"}, FetchStatus::BadReply, "no \"current.weather_code\""},
        {"redirect loop", redirect, FetchStatus::Network, "redirect"},
        {"304 without cache", notModified, FetchStatus::BadReply, "nothing was cached"},
        {"slow", slow, FetchStatus::Network, "no reply within 500 ms"}, // last: the server sleeps on
    };
    for (const Case& c : cases) {
        server.reply("/v1/forecast", c.reply);
        FetchSettings s = settingsFor(server, Source::OpenMeteo, "");
        s.timeoutMs = 500;
        const auto start = std::chrono::steady_clock::now();
        const FetchResult r = fetchWeather(s, DEC_23_1945, nullptr);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, c.want) << c.name << ": " << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.name << ": " << r.message;
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << c.name << ": one line";
        EXPECT_LT(took, 1.4) << c.name << ": the time-out bounds every request";
    }
    // Nobody listening at all.
    FetchSettings s = settingsFor(server, Source::OpenMeteo, "");
    s.urls.openMeteo = "http://127.0.0.1:1/v1/forecast";
    const FetchResult r = fetchWeather(s, DEC_23_1945, nullptr);
    EXPECT_EQ(r.status, FetchStatus::Network);
    EXPECT_NE(r.message.find("cannot reach"), std::string::npos) << r.message;
}

TEST(Fetch, HttpDatesReadAndWrite) {
    EXPECT_EQ(formatHttpDate(DEC_23_1945), "Wed, 23 Dec 2026 19:45:00 GMT");
    EXPECT_EQ(parseHttpDate("Wed, 23 Dec 2026 19:45:00 GMT"), DEC_23_1945);
    EXPECT_EQ(parseHttpDate(formatHttpDate(0)), 0);
    EXPECT_EQ(parseHttpDate("soon"), -1);
}

TEST(Fetch, ACacheThatIsNoPlainFileIsNoCacheAndTheCacheIsPrivate) {
    test::FixtureServer server;
    test::TempDir dir;
    server.reply("/compact", CannedReply{200, fixture("met-no-oslo.json")});
    const std::string cache = dir.file("cache");
    std::filesystem::create_directories(cache);
    ::chmod(cache.c_str(), 0755);
    const FetchSettings s = settingsFor(server, Source::MetNo, cache);
    const std::string file = cache + "/met-no.json";
    // A FIFO would block the open (and a stop with it), a device would never end.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
        {"oversized", [&] { test::writeText(file, std::string(8 << 20, ' ')); }},
    };
    for (const auto& [name, make] : cases) {
        std::filesystem::remove(file);
        make();
        const size_t before = server.requests().size();
        const FetchResult r = fetchWeather(s, DEC_23_1945, nullptr);
        EXPECT_EQ(r.status, FetchStatus::Ok) << name << ": " << r.message;
        EXPECT_FALSE(r.fromCache) << name;
        EXPECT_EQ(server.requests().size(), before + 1) << name;
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name << ": replaced by the good reply";
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    struct stat folder {};
    ASSERT_EQ(::stat(cache.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the user's place is the user's alone";
    // Each write has a temporary of its own, gone once renamed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"met-no.json"});
}

TEST(Fetch, AnExpiresFarAheadCountsForAnHourAtMost) {
    test::FixtureServer server;
    test::TempDir cache;
    CannedReply reply{200, fixture("met-no-oslo.json")};
    reply.lastModified = LAST_MODIFIED;
    reply.headers = {"Expires: Fri, 31 Dec 9999 23:59:59 GMT"};
    server.reply("/compact", reply);
    const FetchSettings s = settingsFor(server, Source::MetNo, cache.path());
    ASSERT_EQ(fetchWeather(s, DEC_23_1945, nullptr).status, FetchStatus::Ok);
    EXPECT_TRUE(fetchWeather(s, DEC_23_1945 + 50 * 60'000, nullptr).fromCache);
    EXPECT_EQ(server.requests().size(), 1u);
    // Past the hour it is asked again; its 304, with the same Expires, holds no longer.
    FetchResult r = fetchWeather(s, DEC_23_1945 + 61 * 60'000, nullptr);
    ASSERT_EQ(r.status, FetchStatus::Ok) << r.message;
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].headers.count("if-modified-since"), 1u);
    r = fetchWeather(s, DEC_23_1945 + 123 * 60'000, nullptr);
    ASSERT_EQ(r.status, FetchStatus::Ok) << r.message;
    EXPECT_EQ(server.requests().size(), 3u);
    // A cache file written with a far Expires is asked about again too.
    test::writeText(cache.file("met-no.json"),
                    nlohmann::json{{"url", server.url("/compact?lat=59.9139&lon=10.7522")},
                                   {"body", fixture("met-no-oslo.json")},
                                   {"last_modified", LAST_MODIFIED},
                                   {"expires_ms", int64_t{253402300799000}}}
                        .dump());
    ASSERT_EQ(fetchWeather(s, DEC_23_1945 + 124 * 60'000, nullptr).status, FetchStatus::Ok);
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST(Fetch, WeatherOlderThanThreeHoursIsABadReply) {
    test::FixtureServer server;
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    server.reply("/compact", CannedReply{200, fixture("met-no-oslo.json")});
    server.reply("/metar", CannedReply{200, fixture("metar-essa.txt"), "text/plain"});
    // Each reply's time: Open-Meteo's 19:45, met.no's last step 21:00, the METAR's 19:50.
    const std::vector<std::tuple<Source, int64_t, int64_t>> cases = {
        {Source::OpenMeteo, DEC_23_1945 + 3 * 3'600'000, DEC_23_1945 + 3 * 3'600'000 + 60'000},
        {Source::MetNo, DEC_23_1945 + 4 * 3'600'000, DEC_23_1945 + 4 * 3'600'000 + 16 * 60'000},
        {Source::Metar, DEC_23_1945 + 3 * 3'600'000, DEC_23_1945 + 3 * 3'600'000 + 6 * 60'000},
    };
    for (const auto& [source, fresh, old] : cases) {
        const FetchSettings s = settingsFor(server, source, "");
        const std::string name(sourceName(source));
        FetchResult r = fetchWeather(s, fresh, nullptr);
        EXPECT_EQ(r.status, FetchStatus::Ok) << name << ": " << r.message;
        r = fetchWeather(s, old, nullptr);
        EXPECT_EQ(r.status, FetchStatus::BadReply) << name;
        EXPECT_NE(r.message.find("too old"), std::string::npos) << name << ": " << r.message;
    }
}

TEST(Fetch, AStopEndsATransferAndIsNoFailure) {
    test::FixtureServer server;
    CannedReply slow{200, fixture("open-meteo-stockholm.json")};
    slow.delayMs = 30'000;
    server.reply("/v1/forecast", slow);
    std::atomic<bool> cancel = false;
    FetchSettings s = settingsFor(server, Source::OpenMeteo, "");
    s.timeoutMs = 60'000;
    s.cancel = &cancel;
    std::thread stopper([&] {
        while (server.requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const FetchResult r = fetchWeather(s, DEC_23_1945, nullptr);
    stopper.join();
    EXPECT_EQ(r.status, FetchStatus::Stopped) << r.message;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    server.release();
}

TEST(Fetch, AnOptionLibcurlRefusesFetchesNothing) {
    test::FixtureServer server;
    server.reply("/v1/forecast", CannedReply{200, fixture("open-meteo-stockholm.json")});
    FetchSettings s = settingsFor(server, Source::OpenMeteo, "");
    s.userAgent = std::string(9'000'000, 'a'); // past libcurl's longest string option
    const FetchResult r = fetchWeather(s, DEC_23_1945, nullptr);
    EXPECT_EQ(r.status, FetchStatus::Network);
    EXPECT_NE(r.message.find("refuses its option CURLOPT_USERAGENT"), std::string::npos) << r.message;
    EXPECT_TRUE(server.requests().empty());
}
