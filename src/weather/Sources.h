// The three weather sources: where each is asked (its base URL is a setting, so that tests
// and mirrors can stand in for it) and how its reply becomes an Observation.
// - Open-Meteo's forecast JSON: current conditions with a WMO weather code, cloud cover in
//   percent, wind in m/s, the place's UTC offset (daylight saving included) and today's
//   sunrise and sunset in Unix time.
// - met.no's locationforecast 2.0 "compact" GeoJSON: the time step nearest now, its symbol
//   code for the next hour. It gives no sunrise, sunset or offset: those come from the sun's
//   position (libnova) and from the device's time zone.
// - METAR text of one station, the observation fallback: its weather and cloud groups, wind
//   and temperature; sunrise, sunset and offset as for met.no.
// The parsers trust nothing: a missing field, a wrong type, a code no table holds or a value
// out of range is a bad reply with a message, and no Observation. Nor is weather older than
// MAX_OBSERVATION_AGE_MS (by default) taken as the current one (Open-Meteo's current time, met.no's time
// step, METAR's time group): a stale server or cache would otherwise pass for today's sky.
#pragma once

#include "weather/Observation.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel {
class TimeZone;
}

namespace nimbrel::weather {

enum class Source { OpenMeteo, MetNo, Metar };

/// How long before now a reply's weather may have been observed (or its forecast step begun).
constexpr int64_t MAX_OBSERVATION_AGE_MS = 3 * 3'600'000;

/// "open-meteo", "met-no", "metar".
std::string_view sourceName(Source s);
bool parseSource(std::string_view name, Source& out);

struct SourceUrls {
    std::string openMeteo = "https://api.open-meteo.com/v1/forecast";
    std::string metNo = "https://api.met.no/weatherapi/locationforecast/2.0/compact";
    std::string metar = "https://aviationweather.gov/api/data/metar";
};

struct Place {
    double latitude = 0.0;
    double longitude = 0.0;
};

/// "LAT,LON" in degrees; "" or what is wrong.
std::string parsePlace(std::string_view text, Place& out);

/// The request URL for a place (and, for METAR, a station's ICAO code).
std::string requestUrl(Source s, const SourceUrls& urls, Place place, const std::string& station);

/// What the parsers need besides the reply.
struct ReplyContext {
    Place place;
    int64_t nowMs = 0;              ///< now, ms since 1970 UTC
    const TimeZone* zone = nullptr; ///< for sources without an offset; null: UTC
    std::string station;            ///< METAR: the station the report must come from
    int64_t maxAgeMs = MAX_OBSERVATION_AGE_MS;
};

/// Parses a reply body; "" and `out` filled, or what is wrong with it.
std::string parseReply(Source s, std::string_view body, const ReplyContext& context, Observation& out);

/// Today's sunrise and sunset at a place, ms since 1970 UTC ("today" on the wall clock of
/// `utcOffsetSeconds`); false in polar day or night.
bool sunTimes(Place place, int64_t nowMs, int32_t utcOffsetSeconds, int64_t& sunriseMs, int64_t& sunsetMs);

} // namespace nimbrel::weather
