// What the settings window shows and writes, in a desktop user's words, without a widget: the
// wallpaper's own choices (kept in the preference store, under the keys the wallpaper reads)
// and the weather's (the [weather] table of nimbrel.toml). Each control's value is checked
// here against what the wallpaper and the weather reader accept, so that the window never
// writes a value either of them would refuse, and can say why. Plain data and files; any
// thread, one writer at a time per file (the store's lock sees to the store).
#pragma once

#include "platform/host/Preferences.h"
#include "weather/Sources.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::settingsui {

/// One entry of a drop-down: what is stored, what the user reads.
struct Choice {
    std::string_view value;
    std::string_view label;
};

/// The engine's named quality levels, lowest first (their index is what the store holds).
const std::vector<Choice>& qualityChoices();
/// The weather sources as the [weather] table names them.
const std::vector<Choice>& sourceChoices();

constexpr int MIN_FRAME_RATE = 1;
constexpr int MAX_FRAME_RATE = 120;
constexpr int MIN_REFRESH_MINUTES = 1; ///< the configuration reader's bounds
constexpr int MAX_REFRESH_MINUTES = 1440;

/// The wallpaper's choices that live in the preference store.
struct WallpaperChoices {
    int framesPerSecond = 20; ///< general_frames_per_second
    int quality = 2;          ///< general_graphics_quality: an index into qualityChoices()
    bool followPages = true;  ///< general_offset_mode_bool: the camera turns with the page
    bool snow = false;        ///< terrain_show_snow_boolean
    bool clock24 = true;      ///< prefs_time_format_key: 1 the 24-hour clock, 2 the 12-hour
};

/// The store's values as the window shows them; a value the wallpaper cannot read (a text that
/// is no number, a level beyond the list) shows as the wallpaper's default, and `notes` says so.
WallpaperChoices choicesFromStore(const PreferenceMap& store, std::vector<std::string>& notes);

/// "" when the wallpaper takes the choices; else why not, in the window's words.
std::string checkChoices(const WallpaperChoices& c);

/// Writes the choices into the map with the types the wallpaper reads them with.
void putChoices(const WallpaperChoices& c, PreferenceMap& store);

/// A place the weather is fetched for, with what the window shows of it.
struct ChosenPlace {
    weather::Place place;
    std::string name;     ///< "Paris, Île-de-France, France"; empty for typed coordinates
    std::string timeZone; ///< IANA id; empty when unknown (typed coordinates)
};

/// The place's keys in the store, so that a running wallpaper's sky moves there at once, before
/// the weather of the new place is fetched: latitude, longitude and the whole-hour UTC offset
/// of `utcOffsetHours` (the zone's offset now, daylight saving included).
void putPlace(const ChosenPlace& p, int utcOffsetHours, PreferenceMap& store);

/// "LATITUDE,LONGITUDE" typed by the user: "" and `out` set, or why it is refused.
std::string parseCoordinates(std::string_view text, weather::Place& out);

/// The configuration file's settings the window changes (the [weather] table's, and the frame
/// rate on battery of [desktop]); every other key of the file stays.
struct ConfigChoices {
    bool hasPlace = false;
    ChosenPlace place;
    std::string source = "open-meteo";
    std::string station; ///< METAR's ICAO code
    int refreshMinutes = 15;
    int batteryFps = 15; ///< [desktop] battery_fps: 0 runs as on mains
};

/// "" when the configuration reader takes the choices; else why not.
std::string checkConfigChoices(const ConfigChoices& w);

/// What the window reads from nimbrel.toml: its choices, and the place search's URL
/// (`geocoding_url`, empty for the default).
struct ConfigFile {
    ConfigChoices weather;
    std::string geocodingUrl;
};

/// Reads the file (a missing file gives the defaults). False with `error` when it cannot be
/// read or parsed: the window then leaves it alone.
bool readConfigFile(const std::string& path, ConfigFile& out, std::string& error);

/// Rewrites the [weather] and [desktop] keys of `w` in the file, keeping every other table and key
/// (comments are not kept: toml++ writes the tables it read). The new file is checked with the
/// configuration reader before it replaces the old one, by a rename, so a running reader sees
/// the old file or the new one. False with `error` and the file untouched when it cannot be
/// read, parsed or written, or the result would be refused.
bool writeConfigFile(const std::string& path, const ConfigChoices& w, std::string& error);

/// Edits the store through its writer (lock, .bak protocol), so that a running wallpaper
/// follows; false with `error` and the store as it was when it cannot be read or written.
bool writeStore(const std::string& path, const WallpaperChoices& c, const ChosenPlace* place,
                int utcOffsetHours, std::string& error);

} // namespace nimbrel::settingsui
