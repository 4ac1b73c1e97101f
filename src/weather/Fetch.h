// One refresh: ask the source (or use its cached reply while that has not expired), parse the
// reply, and say how it went. The last good reply of each source is kept under the cache
// folder with its Last-Modified and Expires, so that met.no is asked again only after its
// Expires and then with If-Modified-Since (its terms ask for both), and so that the reply
// survives restarts. A reply counts as fresh for at most an hour past its fetch whatever its
// Expires says (no source updates more often), and the cache holds the user's place: its
// folder and files are the user's alone. Writes no store: the caller decides what a result
// changes.
// Any thread; calls do not share state, except the cache files (last writer wins, whole files).
#pragma once

#include "weather/Sources.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nimbrel {
class TimeZone;
}

namespace nimbrel::weather {

struct FetchSettings {
    Source source = Source::OpenMeteo;
    Place place;
    std::string station; ///< METAR: the ICAO code
    SourceUrls urls;
    /// met.no turns away requests without one that names the application.
    std::string userAgent = "Nimbrel/0.1 (weather live wallpaper)";
    long timeoutMs = 20'000;
    size_t maxBytes = 512 * 1024;
    int64_t maxAgeMs = MAX_OBSERVATION_AGE_MS; ///< the oldest weather taken as the current one
    std::string cacheFolder;                   ///< empty: no cache
    const std::atomic<bool>* cancel = nullptr; ///< ends a transfer under way when it turns true
};

enum class FetchStatus {
    Ok,
    Network,  ///< no reply, or an HTTP error status
    BadReply, ///< a reply that is not what the source sends: the store must not change
    Stopped,  ///< `cancel` ended the transfer: no failure, nothing to report
};

struct FetchResult {
    FetchStatus status = FetchStatus::Network;
    std::string message; ///< one line: what went wrong (or, when Ok, where the weather came from)
    Observation observation;
    bool fromCache = false; ///< the cached reply, unexpired or confirmed by 304 Not Modified
};

FetchResult fetchWeather(const FetchSettings& settings, int64_t nowMs, const TimeZone* zone);

} // namespace nimbrel::weather
