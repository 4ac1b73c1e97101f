// Finding a place by its name: Open-Meteo's geocoding search (no key, the same terms as its
// forecasts), which answers with the matching places, each with its region, country, time
// zone and population. `nimbrel weather --place NAME`, `render --sheet/--video --place NAME`
// and the settings window's place search all go through here, so that a name means the same
// place everywhere.
// Any thread; calls share no state. Blocks for the transfer (cancel ends it at once).
#pragma once

#include "weather/Fetch.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::weather {

struct PlaceMatch {
    std::string name;        ///< the place's own name, "Paris"
    std::string region;      ///< the first administrative level, "Île-de-France"; may be empty
    std::string country;     ///< "France"; may be empty (seas, some territories)
    std::string countryCode; ///< ISO 3166-1 alpha-2, "FR"; may be empty
    std::string timeZone;    ///< IANA id, "Europe/Paris"; may be empty
    Place place;             ///< where it stands
    int64_t population = 0;  ///< 0 when the search does not know it
    /// "Paris, Île-de-France, France": the name, then what tells it from others of that name.
    std::string label() const;
};

struct GeocodingSettings {
    std::string url = "https://geocoding-api.open-meteo.com/v1/search";
    std::string language = "en"; ///< the language of the names it answers with
    int count = 10;              ///< the most matches asked for (1 to 100)
    std::string userAgent = "Nimbrel/0.1 (weather live wallpaper)";
    long timeoutMs = 20'000;
    size_t maxBytes = 256 * 1024;
    const std::atomic<bool>* cancel = nullptr; ///< ends a transfer under way when it turns true
};

struct PlaceSearch {
    FetchStatus status = FetchStatus::Network; ///< Ok also when nothing matched
    std::string message;                       ///< one line: what went wrong
    std::vector<PlaceMatch> matches;           ///< best first, as the search ranks them
};

/// Asks the search for places named `name` (at least two characters, as the search needs).
PlaceSearch searchPlaces(std::string_view name, const GeocodingSettings& settings);

/// A reply's body as the search sends it; BadReply for anything else (the fuzz target's entry).
PlaceSearch parsePlaceReply(std::string_view body);

enum class PlaceChoice {
    One,       ///< `chosen` is the place
    None,      ///< nothing of that name
    Ambiguous, ///< several places fit: the message lists them
    Failed,    ///< the search itself failed: the message says why
};

struct ResolvedPlace {
    PlaceChoice choice = PlaceChoice::Failed;
    PlaceMatch chosen;                    ///< for One; a place typed as coordinates has no name and no zone
    std::string message;                  ///< for the others, one line or a short list, ready to show
    FetchStatus status = FetchStatus::Ok; ///< for Failed: Network or BadReply
};

/// What a user typed as a place: "LATITUDE,LONGITUDE" as it stands, without a search; else a
/// name, optionally narrowed by a region or country after a comma ("Paris, France", "Portland,
/// Oregon", "Paris, US"), searched for and taken when one place clearly fits.
ResolvedPlace resolvePlace(std::string_view text, const GeocodingSettings& settings);

} // namespace nimbrel::weather
