// The [weather] table of the user's configuration file, $XDG_CONFIG_HOME (or ~/.config)
// /nimbrel/nimbrel.toml, read with toml++:
//
//   [weather]
//   place = "59.33,18.07"        # LATITUDE,LONGITUDE, or a name ("Paris, France") searched for at
//                                # start; without it Nimbrel uses no network
//   source = "open-meteo"        # or "met-no", "metar"
//   station = "ESSB"             # METAR only: the ICAO code
//   refresh_minutes = 15
//   user_agent = "..."           # met.no asks for one that names you (an address or a site)
//   timeout_seconds = 20
//   open_meteo_url = "..."       # the sources' base URLs, for mirrors and tests
//   met_no_url = "..."
//   metar_url = "..."
//   geocoding_url = "..."        # the place search's, likewise
//   cache = "..."                # the cache folder (default $XDG_CACHE_HOME/nimbrel/weather)
//   place_name = "Paris, Île-de-France, France"   # the settings window's label of the place
//   timezone = "Europe/Paris"    # the place's zone, as the place search gave it
#pragma once

#include "weather/Fetch.h"
#include "weather/Geocoding.h"

#include <toml++/toml.h>

#include <optional>
#include <string>

namespace nimbrel::weather {

struct WeatherConfig {
    bool hasPlace = false; ///< false: no weather source at all (the normal case)
    FetchSettings fetch;
    /// A place given by its name, still to be searched for (then `fetch.place` is not yet it).
    std::string placeName;
    GeocodingSettings geocoding; ///< its user agent and time-out are the fetch's
    int refreshMinutes = 15;
    std::string placeLabel; ///< what the settings window shows of the place (`place_name`)
    std::string timeZone;   ///< the place's IANA zone, when it was found by name
};

/// The [desktop] table: `battery_fps = N`, the most frames a second on battery power (0 to
/// 240, 0: as on mains), which `nimbrel run --battery-fps` overrides.
struct DesktopConfig {
    std::optional<int> batteryFps;
};
constexpr int MAX_BATTERY_FPS = 240;

std::string defaultConfigPath();
/// $XDG_CACHE_HOME (or ~/.cache) /nimbrel/weather: where the last good replies are kept.
std::string defaultCacheFolder();

/// The user's base folder of one XDG kind: $VARIABLE when it is an absolute path, else
/// $HOME/homeFolder, else "." (the variable and folder as in "XDG_CACHE_HOME", ".cache").
std::string userBaseFolder(const char* variable, const char* homeFolder);

/// The file's TOML as a table, through the same checks as every configuration read (a regular
/// file, its size, its nesting); false with `error` naming the file and line when it cannot. A
/// missing file gives an empty table and true.
bool readConfigRoot(const std::string& path, toml::table& root, std::string& error);

/// Reads the file into `out` (defaults first). A missing file is no place and no error. A path
/// that is no regular file, a file too large or nested too deep (see utils/TomlInput.h), one
/// that does not parse, or a [weather] value of the wrong type or out of range, gives false
/// and `error` naming the file, the line and the key.
bool loadWeatherConfig(const std::string& path, WeatherConfig& out, std::string& error);
/// The same for the [desktop] table (a key it does not know is refused, naming it).
bool loadDesktopConfig(const std::string& path, DesktopConfig& out, std::string& error);

/// Checks what a fetch needs besides a place (a METAR station); "" or what is missing.
std::string checkFetchSettings(const FetchSettings& s);

} // namespace nimbrel::weather
