#include "weather/Observation.h"

#include "platform/host/PreferenceFile.h"
#include "platform/host/PreferenceXml.h"
#include "utils/Constants.h"

#include <cmath>
#include <filesystem>

namespace nimbrel::weather {

namespace {

bool isConditionCode(int32_t c) {
    return c >= Utils::Constants::SNOW && c <= Utils::Constants::SHOWER_DRIZZLE && c != 5 && c != 6;
}

bool isPrecipitationCode(int32_t p) {
    return p == 0 || (p >= Utils::Constants::VERY_LIGHT_RAIN && p <= Utils::Constants::EXTREME_RAIN) ||
           (p >= Utils::Constants::LIGHT_SNOW && p <= Utils::Constants::HEAVY_SNOW);
}

std::string outOfRange(const char* what, double v, double lo, double hi) {
    if (std::isnan(v)) return std::string(what) + " is not a number";
    if (v < lo || v > hi)
        return std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + " to " +
               std::to_string(hi);
    return "";
}

constexpr int64_t DAY_MS = 86'400'000;

} // namespace

std::string checkObservation(const Observation& o) {
    if (!isConditionCode(o.weather.condition))
        return "condition code " + std::to_string(o.weather.condition) + " is no weather condition";
    if (!isPrecipitationCode(o.weather.precipitation))
        return "precipitation code " + std::to_string(o.weather.precipitation) + " is no intensity";
    // The widest values ever measured, with room to spare; past them a reply is broken.
    for (const std::string& e :
         {outOfRange("cloud cover", o.cloudsPercent, 0, 100),
          outOfRange("temperature", o.temperature, -100, 70), outOfRange("wind speed", o.windSpeed, 0, 120),
          outOfRange("wind direction", o.windDegrees, 0, 360), outOfRange("latitude", o.latitude, -90, 90),
          outOfRange("longitude", o.longitude, -180, 180),
          outOfRange("UTC offset", o.utcOffsetSeconds, -14 * 3600, 14 * 3600)})
        if (!e.empty()) return e;
    if (o.hasSun) {
        // Unix time in ms between 2000 and 2200, sunset after sunrise within a day.
        if (o.sunriseMs < 946'684'800'000 || o.sunriseMs > 7'258'118'400'000)
            return "sunrise " + std::to_string(o.sunriseMs) + " is no time of this era";
        if (o.sunsetMs <= o.sunriseMs || o.sunsetMs - o.sunriseMs > DAY_MS)
            return "sunset " + std::to_string(o.sunsetMs) + " is not within a day after sunrise";
    }
    return "";
}

int32_t offsetHours(int32_t seconds) {
    return static_cast<int32_t>(std::lround(static_cast<double>(seconds) / 3600.0));
}

std::vector<std::pair<std::string, PreferenceValue>> observationPreferences(const Observation& o) {
    std::vector<std::pair<std::string, PreferenceValue>> out;
    auto add = [&](const char* key, PreferenceValue v) { out.emplace_back(key, std::move(v)); };
    if (o.hasSun) {
        add("time_sunrise_long", o.sunriseMs);
        add("time_sunset_long", o.sunsetMs);
    }
    add("time_gmtoffset_int", offsetHours(o.utcOffsetSeconds));
    add("weather_clouds_amount_float", o.cloudsPercent);
    add("weather_condition_visuals_int", o.weather.condition);
    add("weather_position_latitude_float", o.latitude);
    add("weather_position_longitude_float", o.longitude);
    add("weather_precipitation_amount_int", o.weather.precipitation);
    add("weather_temperature_int", static_cast<int32_t>(std::lround(o.temperature)));
    add("weather_winddegrees_float", o.windDegrees);
    add("weather_windspeed_float", o.windSpeed);
    return out;
}

bool writeObservation(const std::string& path, const Observation& o, std::string& error) {
    return editPreferenceFile(
        path,
        [&](PreferenceMap& map) {
            for (auto& [key, value] : observationPreferences(o))
                map.insert_or_assign(key, std::move(value));
        },
        error);
}

std::string observationTable(const Observation& o) {
    std::string out;
    for (const auto& [key, value] : observationPreferences(o)) {
        out += key + " " + std::string(preferenceTypeName(typeOf(value))) + " ";
        switch (typeOf(value)) {
        case PreferenceType::Int:
            out += std::to_string(std::get<int32_t>(value));
            break;
        case PreferenceType::Long:
            out += std::to_string(std::get<int64_t>(value));
            break;
        case PreferenceType::Float:
            out += formatJavaFloat(std::get<float>(value));
            break;
        default:
            break;
        }
        out += "\n";
    }
    return out;
}

} // namespace nimbrel::weather
