// The weather of one moment at one place, in the preference store's units, and its road into
// the store: checked as a whole, then written through the Android-style writer (the lock, the
// .bak repair and protocol of platform/host/PreferenceFile.h), so that a running wallpaper's
// watcher picks it up. Only the weather's keys change; every other key stays as it was.
#pragma once

#include "platform/host/Preferences.h"
#include "weather/Conditions.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel::weather {

struct Observation {
    WeatherCode weather;        ///< condition and precipitation codes
    float cloudsPercent = 0.0f; ///< 0 to 100
    float temperature = 0.0f;   ///< degrees Celsius (stored rounded)
    float windSpeed = 0.0f;     ///< metres per second
    float windDegrees = 0.0f;   ///< the direction it blows from, 0 north, 90 east
    int64_t sunriseMs = 0;      ///< today's sunrise, ms since 1970 UTC
    int64_t sunsetMs = 0;       ///< today's sunset
    bool hasSun = true;         ///< false in polar day or night: the sun keys stay untouched
    float latitude = 0.0f;
    float longitude = 0.0f;
    int32_t utcOffsetSeconds = 0; ///< the place's offset from UTC now, daylight saving included
};

/// "" when every value is in range and finite, else what is wrong (for a "bad reply" message).
std::string checkObservation(const Observation& o);

/// The key, store type and value of each key the observation writes, in the store's order.
std::vector<std::pair<std::string, PreferenceValue>> observationPreferences(const Observation& o);

/// The store's UTC offset key holds whole hours: the nearest (half hours away from zero).
int32_t offsetHours(int32_t seconds);

/// Writes the observation's keys into the file (created with its folder when missing). False
/// with `error` when the file cannot be locked, read or written; the file is then as it was.
bool writeObservation(const std::string& path, const Observation& o, std::string& error);

/// The keys as `nimbrel prefs list` shows them: "KEY TYPE VALUE" lines.
std::string observationTable(const Observation& o);

} // namespace nimbrel::weather
