// The sources' recorded replies read into observations, and the replies that must be refused.
#include "weather/Sources.h"
#include "FixtureServer.h"
#include "platform/engine/TimeZone.h"
#include "utils/Constants.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace nimbrel;
using namespace nimbrel::weather;
using nimbrel::test::fixture;
using C = Utils::Constants;

namespace {

constexpr int64_t DEC_23_1945 = 1798055100000; // 2026-12-23 19:45 UTC
constexpr int64_t HOUR = 3'600'000;

ReplyContext at(double lat, double lon, int64_t nowMs, const TimeZone* zone = nullptr,
                std::string station = "") {
    return ReplyContext{Place{lat, lon}, nowMs, zone, std::move(station)};
}

std::string parse(Source s, const std::string& body, const ReplyContext& c, Observation& o) {
    return parseReply(s, body, c, o);
}

using Edit = std::function<void(nlohmann::json&)>;

/// A recorded JSON reply with one change.
std::string edited(const std::string& name, const Edit& edit) {
    auto j = nlohmann::json::parse(fixture(name));
    edit(j);
    return j.dump();
}

/// Each body is refused, with a message that holds its text.
void expectRefused(Source s, const ReplyContext& c,
                   const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [body, want] : cases) {
        Observation o;
        const std::string e = parse(s, body, c, o);
        EXPECT_NE(e.find(want), std::string::npos) << "got \"" << e << "\" for " << body.substr(0, 80);
    }
}

} // namespace

TEST(Sources, OpenMeteoCurrentWeatherWithItsOffsetAndSunTimes) {
    Observation o;
    ASSERT_EQ(
        parse(Source::OpenMeteo, fixture("open-meteo-stockholm.json"), at(59.33, 18.07, DEC_23_1945), o), "");
    EXPECT_EQ(o.weather, (WeatherCode{C::RAIN, C::MODERATE_RAIN}));
    EXPECT_FLOAT_EQ(o.cloudsPercent, 100.0f);
    EXPECT_FLOAT_EQ(o.temperature, 3.4f);
    EXPECT_FLOAT_EQ(o.windSpeed, 5.1f);
    EXPECT_FLOAT_EQ(o.windDegrees, 230.0f);
    EXPECT_EQ(o.sunriseMs, 1798011840000);
    EXPECT_EQ(o.sunsetMs, 1798033680000);
    EXPECT_TRUE(o.hasSun);
    EXPECT_EQ(o.utcOffsetSeconds, 3600);
    EXPECT_FLOAT_EQ(o.latitude, 59.33f);

    // Wind in another unit is converted; a half-hour zone rounds to the nearest whole hour.
    ASSERT_EQ(
        parse(Source::OpenMeteo, fixture("open-meteo-kolkata-kmh.json"), at(22.57, 88.36, DEC_23_1945), o),
        "");
    EXPECT_EQ(o.weather.condition, C::FOG);
    EXPECT_NEAR(o.windSpeed, 2.0f, 1e-4f);
    EXPECT_EQ(o.utcOffsetSeconds, 19800);
    EXPECT_EQ(offsetHours(19800), 6);
    EXPECT_EQ(offsetHours(-12600), -4);
    EXPECT_EQ(offsetHours(20700), 6);
    EXPECT_EQ(offsetHours(-18000), -5);
    EXPECT_EQ(offsetHours(0), 0);
}

TEST(Sources, MetNoTakesTheStepThatHoldsNow) {
    const std::string body = fixture("met-no-oslo.json");
    Observation o;
    // 19:45 lies in the 19:00 step (light snow); 20:30 in the 20:00 one (heavy snow showers).
    ASSERT_EQ(parse(Source::MetNo, body, at(59.9139, 10.7522, DEC_23_1945), o), "");
    EXPECT_EQ(o.weather, (WeatherCode{C::SNOW, C::LIGHT_SNOW}));
    EXPECT_FLOAT_EQ(o.temperature, -1.8f);
    EXPECT_FLOAT_EQ(o.cloudsPercent, 96.1f);
    ASSERT_EQ(parse(Source::MetNo, body, at(59.9139, 10.7522, DEC_23_1945 + 45 * 60'000), o), "");
    EXPECT_EQ(o.weather.condition, C::HEAVY_SHOWER_SNOW);
    EXPECT_FLOAT_EQ(o.windDegrees, 51.2f);
    // Before the first step the first one stands for now; a forecast that ends long before
    // now (a stale cache) is refused.
    ASSERT_EQ(parse(Source::MetNo, body, at(59.9139, 10.7522, DEC_23_1945 - 2 * HOUR), o), "");
    EXPECT_EQ(o.weather.condition, C::SNOW);
    EXPECT_EQ(parse(Source::MetNo, body, at(59.9139, 10.7522, DEC_23_1945 + 3 * 24 * HOUR), o),
              "the forecast does not cover now");
    // A step with only a 12-hour summary still has a symbol.
    ASSERT_EQ(parse(Source::MetNo, body, at(59.9139, 10.7522, 1798848000000 + HOUR), o), "");
    EXPECT_EQ(o.weather.condition, C::FEW_CLOUDS);
}

TEST(Sources, MetNoAndMetarTakeTheOffsetFromTheZoneAndTheSunFromThePlace) {
    std::string error;
    const auto oslo = TimeZone::create("Europe/Oslo", error);
    ASSERT_TRUE(oslo) << error;
    Observation o;
    ASSERT_EQ(
        parse(Source::MetNo, fixture("met-no-oslo.json"), at(59.9139, 10.7522, DEC_23_1945, oslo.get()), o),
        "");
    EXPECT_EQ(o.utcOffsetSeconds, 3600);
    // Oslo, 23 December: sunrise about 09:18 and sunset about 15:12 on its clocks.
    EXPECT_TRUE(o.hasSun);
    EXPECT_NEAR(static_cast<double>(o.sunriseMs - 1797984000000) / HOUR, 8.3, 0.1);
    EXPECT_NEAR(static_cast<double>(o.sunsetMs - 1797984000000) / HOUR, 14.2, 0.1);
    // Summer time: +2 in June.
    std::string june = fixture("metar-essa.txt");
    june.replace(june.find("231950Z"), 7, "211150Z"); // 2026-06-21 11:50, ten minutes before now
    ASSERT_EQ(parse(Source::Metar, june, at(59.65, 17.92, 1782043200000, oslo.get()), o), "");
    EXPECT_EQ(o.utcOffsetSeconds, 7200);

    int64_t rise = 0, set = 0;
    // Tromsø has no sunrise at midwinter and no sunset at midsummer.
    EXPECT_FALSE(sunTimes(Place{69.65, 18.96}, DEC_23_1945, 3600, rise, set));
    EXPECT_FALSE(sunTimes(Place{69.65, 18.96}, 1782043200000, 7200, rise, set));
    // Stockholm at midsummer: up at about 01:31 UTC, down at about 20:08 UTC the same day.
    ASSERT_TRUE(sunTimes(Place{59.33, 18.07}, 1782043200000, 7200, rise, set));
    EXPECT_NEAR(static_cast<double>(rise - 1782000000000) / HOUR, 1.52, 0.1);
    EXPECT_NEAR(static_cast<double>(set - 1782000000000) / HOUR, 20.13, 0.1);
    // West of Greenwich in the evening, "today" is still the place's day, not UTC's next one.
    ASSERT_TRUE(sunTimes(Place{40.64, -73.78}, DEC_23_1945 + 5 * HOUR, -18000, rise, set));
    EXPECT_NEAR(static_cast<double>(rise - 1797984000000) / HOUR, 12.3, 0.2); // 07:18 EST
    EXPECT_LT(rise, set);
}

TEST(Sources, MetarReportsTheirStrongestWeatherCloudsWindAndTemperature) {
    Observation o;
    ASSERT_EQ(parse(Source::Metar, fixture("metar-essa.txt"), at(59.65, 17.92, DEC_23_1945), o), "");
    EXPECT_EQ(o.weather, (WeatherCode{C::RAIN, C::LIGHT_RAIN}));
    EXPECT_FLOAT_EQ(o.cloudsPercent, 75.0f);
    EXPECT_FLOAT_EQ(o.temperature, 3.0f);
    EXPECT_NEAR(o.windSpeed, 8 * 0.514444f, 1e-4f);
    EXPECT_FLOAT_EQ(o.windDegrees, 220.0f);
    // The first line is the newest report; thunder with heavy rain and hail outweighs the mist.
    ASSERT_EQ(parse(Source::Metar, fixture("metar-kjfk.txt"), at(40.64, -73.78, DEC_23_1945), o), "");
    EXPECT_EQ(o.weather.condition, C::THUNDERSTORM_WITH_HEAVY_RAIN);
    EXPECT_FLOAT_EQ(o.cloudsPercent, 100.0f);
    EXPECT_FLOAT_EQ(o.temperature, 22.0f);
    const std::vector<std::pair<std::string, std::pair<int32_t, float>>> reports = {
        {"METAR EGLL 231950Z 00000KT CAVOK M02/M04 Q1030", {C::CLEAR, -2.0f}},
        {"EGLL 231950Z AUTO VRB02KT 0200 FG VV001 01/01 Q1030", {C::FOG, 1.0f}},
        {"EGLL 231950Z 24005MPS 9999 SCT020 M10/M12 Q1030 RMK +TSRA", {C::SCATTERED_CLOUDS, -10.0f}},
        {"EGLL 231950Z 24010KT 9999 VCSH FEW010 BKN025 12/08 Q1010", {C::BROKEN_CLOUDS, 12.0f}},
        {"EGLL 231950Z 36020KT 0800 +SN BLSN OVC005 M05/M06 Q0990", {C::SNOW, -5.0f}},
    };
    for (const auto& [text, want] : reports) {
        ASSERT_EQ(parse(Source::Metar, text, at(51.47, -0.45, DEC_23_1945), o), "") << text;
        EXPECT_EQ(o.weather.condition, want.first) << text;
        EXPECT_FLOAT_EQ(o.temperature, want.second) << text;
    }
    EXPECT_EQ(
        parse(Source::Metar, fixture("metar-essa.txt"), at(59.65, 17.92, DEC_23_1945, nullptr, "ESSB"), o),
        "the report is from ESSA, not from ESSB");
}

TEST(Sources, BadRepliesAreRefusedWithAReason) {
    const std::string good = fixture("open-meteo-stockholm.json");
    auto openMeteoEdited = [](const Edit& edit) { return edited("open-meteo-stockholm.json", edit); };
    auto metNoEdited = [](const Edit& edit) { return edited("met-no-oslo.json", edit); };
    const std::vector<std::pair<std::string, std::string>> openMeteo = {
        {"", "the reply is empty"},
        {"  \n", "the reply is empty"},
        {fixture("html-error.html"), "HTML"},
        {good.substr(0, good.size() / 2), "not valid JSON"},
        {"[1,2]", "not an object"},
        {"{\"current\":{\"cloud_cover\":NaN}}", "not valid JSON"},
        {openMeteoEdited([](auto& j) { j["current"]["cloud_cover"] = 250; }), "cloud cover 250"},
        {openMeteoEdited([](auto& j) { j["current"]["cloud_cover"] = -1; }), "cloud cover"},
        {openMeteoEdited([](auto& j) { j["current"]["cloud_cover"] = "NaN"; }),
         "\"current.cloud_cover\" is not a number"},
        {openMeteoEdited([](auto& j) { j["current"]["weather_code"] = 123; }),
         "weather code 123 is not in WMO table 4677"},
        {openMeteoEdited([](auto& j) { j["current"]["weather_code"] = 61.5; }), "not in WMO table"},
        {openMeteoEdited([](auto& j) { j["current"].erase("temperature_2m"); }),
         "no \"current.temperature_2m\""},
        {openMeteoEdited([](auto& j) { j.erase("current"); }), "no \"current\""},
        {openMeteoEdited([](auto& j) { j["current"]["temperature_2m"] = 180; }), "temperature"},
        {openMeteoEdited([](auto& j) { j["current"]["wind_speed_10m"] = -3; }), "wind speed"},
        {openMeteoEdited([](auto& j) { j["current"]["wind_direction_10m"] = 400; }), "wind direction"},
        {openMeteoEdited([](auto& j) { j["utc_offset_seconds"] = 90000; }), "UTC offset"},
        {openMeteoEdited([](auto& j) { j["daily"]["sunrise"] = nlohmann::json::array(); }), "daily.sunrise"},
        {openMeteoEdited([](auto& j) { j["daily"]["sunset"][0] = 1798033680000.0; }), "sunset"},
    };
    expectRefused(Source::OpenMeteo, at(59.33, 18.07, DEC_23_1945), openMeteo);
    const std::vector<std::pair<std::string, std::string>> others = {
        {metNoEdited([](auto& j) {
             j["properties"]["timeseries"][0]["data"]["next_1_hours"]["summary"]["symbol_code"] =
                 "sunnyspells";
         }),
         "symbol code \"sunnyspells\" is not a met.no symbol"},
        {metNoEdited([](auto& j) { j["properties"].erase("timeseries"); }), "no \"properties.timeseries\""},
        {metNoEdited([](auto& j) { j["properties"]["timeseries"] = nlohmann::json::array(); }), "not a list"},
        {metNoEdited([](auto& j) { j["properties"]["timeseries"][0]["time"] = "yesterday"; }), "no UTC time"},
        {metNoEdited([](auto& j) {
             j["properties"]["timeseries"][0]["data"]["instant"]["details"]["cloud_area_fraction"] = 250;
         }),
         "cloud cover 250"},
    };
    expectRefused(Source::MetNo, at(59.9, 10.75, DEC_23_1945), others);
    const std::vector<std::pair<std::string, std::string>> metars = {
        {"", "no METAR report"},
        {fixture("html-error.html"), "HTML"},
        {"ESSA 22008KT 9999 03/01", "no time group"},
        {"ESSA 231950Z 22008KT 9999 FEW020 Q0998", "no temperature group"},
        {"E 231950Z 22008KT 03/01", "station code"},
        // A malformed wind group is no wind group (this one once threw out of the parser).
        {"ESSA 231950Z 2G808KT 9999 FEW020 Q0998", "no temperature group"},
    };
    expectRefused(Source::Metar, at(59.65, 17.92, DEC_23_1945), metars);
}

TEST(Sources, PlacesAndRequestUrls) {
    Place p;
    EXPECT_EQ(parsePlace("59.33,18.07", p), "");
    EXPECT_DOUBLE_EQ(p.latitude, 59.33);
    EXPECT_EQ(parsePlace(" -33.9 , +151.2 ", p), "");
    EXPECT_DOUBLE_EQ(p.longitude, 151.2);
    for (const char* bad : {"", "59.33", "59.33;18.07", "91,0", "0,181", "nan,0", "inf,0", "1,2,3", "a,b"})
        EXPECT_NE(parsePlace(bad, p), "") << bad;
    SourceUrls urls;
    urls.metNo = "http://127.0.0.1:9/compact";
    EXPECT_EQ(requestUrl(Source::MetNo, urls, Place{59.913868, 10.752245}, ""),
              "http://127.0.0.1:9/compact?lat=59.9139&lon=10.7522");
    EXPECT_EQ(requestUrl(Source::Metar, urls, Place{}, "ESSA"),
              "https://aviationweather.gov/api/data/metar?ids=ESSA&format=raw");
    EXPECT_NE(requestUrl(Source::OpenMeteo, urls, Place{1, 2}, "").find("utc_offset") == std::string::npos,
              false);
}
