/*
 * Turns the wallpaper's choices and the weather settings from stored values into plain structs and
 * back. Reading the store is forgiving: choicesFromStore replaces what it cannot use and collects
 * a note, while readConfigFile succeeds or fails as a whole. Writing is strict: writeStore and
 * writeConfigFile run the matching check first and go on only when it returns an empty string. The
 * preference store is changed through editPreferenceFile; the configuration file is parsed,
 * changed in memory, written to a temporary file, read back and then renamed over the old one.
 */
#include "settings/SettingsModel.h"

#include "platform/engine/Convert.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceFile.h"
#include "weather/Config.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel::settingsui {

namespace {

// The keys as the wallpaper reads them (src/scene/settings.cpp); a test holds them to its table.
constexpr const char* FRAME_RATE_KEY = "general_frames_per_second";
constexpr const char* QUALITY_KEY = "general_graphics_quality";
constexpr const char* OFFSET_MODE_KEY = "general_offset_mode_bool";
constexpr const char* SNOW_KEY = "terrain_show_snow_boolean";
constexpr const char* TIME_FORMAT_KEY = "prefs_time_format_key";
constexpr const char* LATITUDE_KEY = "weather_position_latitude_float";
constexpr const char* LONGITUDE_KEY = "weather_position_longitude_float";
constexpr const char* UTC_OFFSET_KEY = "time_gmtoffset_int";

/// The wallpaper's string keys hold a whole number as text.
std::optional<int32_t> storedNumber(const PreferenceMap& store, const char* key, std::string& why) {
    // A missing key returns nullopt and leaves why empty, so the caller can tell "not set" from
    // "set but unusable" and stays silent about the first.
    const auto it = store.find(key);
    if (it == store.end()) return std::nullopt;
    const auto* text = std::get_if<std::string>(&it->second);
    if (!text) {
        why = "is stored as a " + std::string(preferenceTypeName(typeOf(it->second))) + ", not as text";
        return std::nullopt;
    }
    auto v = tryParseInt32(*text);
    if (!v) why = "\"" + *text + "\" is not a whole number";
    return v;
}

// Takes a stored bool only: text such as "1" is reported in why rather than converted, and a
// missing key leaves why untouched.
std::optional<bool> storedFlag(const PreferenceMap& store, const char* key, std::string& why) {
    const auto it = store.find(key);
    if (it == store.end()) return std::nullopt;
    if (const bool* b = std::get_if<bool>(&it->second)) return *b;
    why = "is stored as a " + std::string(preferenceTypeName(typeOf(it->second))) + ", not as a switch";
    return std::nullopt;
}

std::string placeText(weather::Place p) {
    char text[64];
    // Four decimals are some 10 m, and as many as met.no takes.
    std::snprintf(text, sizeof text, "%.4f,%.4f", p.latitude, p.longitude);
    return text;
}

} // namespace

// The order carries the meaning: WallpaperChoices holds the index, putChoices stores that index as
// text, and the window's drop-down uses it as its row. Reordering or inserting an entry would
// change the level that stores already written stand for.
const std::vector<Choice>& qualityChoices() {
    static const std::vector<Choice> c = {{"0", "Low"}, {"1", "Medium"}, {"2", "High"}, {"3", "Ultra"}};
    return c;
}

const std::vector<Choice>& sourceChoices() {
    static const std::vector<Choice> c = {
        {"open-meteo", "Open-Meteo"}, {"met-no", "MET Norway"}, {"metar", "METAR (an airport's station)"}};
    return c;
}

// Each setting goes the same way: read it, settle the field, note any reason, clear why. With a
// stored frame rate of "500" the field stays 20 and the note reads "The frame rate 500 is outside
// 1 to 120; shown as 20".
WallpaperChoices choicesFromStore(const PreferenceMap& store, std::vector<std::string>& notes) {
    WallpaperChoices c;
    // An empty why means the value was read or is absent, and adds nothing. The call comes after
    // the field is settled, so the text names the value really in use.
    const auto note = [&](const char* what, const std::string& why, const std::string& shown) {
        if (!why.empty()) notes.push_back(std::string(what) + " " + why + "; shown as " + shown);
    };
    std::string why;
    if (auto fps = storedNumber(store, FRAME_RATE_KEY, why)) {
        if (*fps < MIN_FRAME_RATE || *fps > MAX_FRAME_RATE)
            why = std::to_string(*fps) + " is outside " + std::to_string(MIN_FRAME_RATE) + " to " +
                  std::to_string(MAX_FRAME_RATE);
        else
            c.framesPerSecond = *fps;
    }
    note("The frame rate", why, std::to_string(c.framesPerSecond));
    // why is shared by all the settings, so a leftover reason would be blamed on the next one.
    why.clear();
    if (auto q = storedNumber(store, QUALITY_KEY, why)) {
        // Unlike the other settings, a level out of range moves to the nearest end, not to the
        // default: with four levels last is 3, so "7" shows as 3 (Ultra) and "-1" as 0 (Low).
        const int last = static_cast<int>(qualityChoices().size()) - 1;
        // The engine clamps a level beyond its list; the window shows the level in use.
        c.quality = *q < 0 ? 0 : (*q > last ? last : *q);
        if (c.quality != *q) why = std::to_string(*q) + " is no quality level";
    }
    note("The quality", why, std::string(qualityChoices()[static_cast<size_t>(c.quality)].label));
    why.clear();
    if (auto b = storedFlag(store, OFFSET_MODE_KEY, why)) c.followPages = *b;
    note("Turning with the page", why, c.followPages ? "on" : "off");
    why.clear();
    if (auto b = storedFlag(store, SNOW_KEY, why)) c.snow = *b;
    note("Snow on the land", why, c.snow ? "on" : "off");
    why.clear();
    if (auto f = storedNumber(store, TIME_FORMAT_KEY, why)) {
        if (*f == 1 || *f == 2)
            c.clock24 = *f == 1;
        else
            why = std::to_string(*f) + " is no clock (1: 24-hour, 2: 12-hour)";
    }
    note("The clock", why, c.clock24 ? "24-hour" : "12-hour");
    return c;
}

std::string checkChoices(const WallpaperChoices& c) {
    if (c.framesPerSecond < MIN_FRAME_RATE || c.framesPerSecond > MAX_FRAME_RATE)
        return "The frame rate must be from " + std::to_string(MIN_FRAME_RATE) + " to " +
               std::to_string(MAX_FRAME_RATE) + " frames a second";
    // The upper bound follows the length of qualityChoices. The lower one also catches the -1 that
    // a drop-down without a selection becomes in the window.
    if (c.quality < 0 || c.quality >= static_cast<int>(qualityChoices().size()))
        return "The quality must be Low, Medium, High or Ultra";
    return "";
}

// Numbers are stored as text and switches as bool because storedNumber and storedFlag accept just
// those types; a change here must be matched there.
void putChoices(const WallpaperChoices& c, PreferenceMap& store) {
    store.insert_or_assign(FRAME_RATE_KEY, std::to_string(c.framesPerSecond));
    store.insert_or_assign(QUALITY_KEY, std::to_string(c.quality));
    store.insert_or_assign(OFFSET_MODE_KEY, c.followPages);
    store.insert_or_assign(SNOW_KEY, c.snow);
    store.insert_or_assign(TIME_FORMAT_KEY, std::string(c.clock24 ? "1" : "2"));
}

void putPlace(const ChosenPlace& p, int utcOffsetHours, PreferenceMap& store) {
    store.insert_or_assign(LATITUDE_KEY, static_cast<float>(p.place.latitude));
    store.insert_or_assign(LONGITUDE_KEY, static_cast<float>(p.place.longitude));
    store.insert_or_assign(UTC_OFFSET_KEY, int32_t{utcOffsetHours});
}

std::string parseCoordinates(std::string_view text, weather::Place& out) {
    weather::Place p;
    if (std::string e = weather::parsePlace(text, p); !e.empty())
        return "Type the place as latitude,longitude in degrees (48.85,2.35): " + e;
    out = p;
    return "";
}

std::string checkConfigChoices(const ConfigChoices& w) {
    weather::Source source;
    if (!weather::parseSource(w.source, source)) return "\"" + w.source + "\" is no weather source";
    if (w.refreshMinutes < MIN_REFRESH_MINUTES || w.refreshMinutes > MAX_REFRESH_MINUTES)
        return "The weather is refreshed every " + std::to_string(MIN_REFRESH_MINUTES) + " to " +
               std::to_string(MAX_REFRESH_MINUTES) + " minutes";
    if (w.batteryFps < 0 || w.batteryFps > weather::MAX_BATTERY_FPS)
        return "The frame rate on battery must be from 0 (as on mains) to " +
               std::to_string(weather::MAX_BATTERY_FPS) + " frames a second";
    if (source == weather::Source::Metar) {
        weather::FetchSettings f;
        f.source = source;
        f.station = w.station;
        if (std::string e = weather::checkFetchSettings(f); !e.empty()) return "METAR: " + e;
    }
    if (w.hasPlace) {
        weather::Place p;
        // Checks the rounded text that writeConfigFile will store, not the doubles in memory, so
        // the value tested is the value written.
        if (std::string e = weather::parsePlace(placeText(w.place.place), p); !e.empty())
            return "The place: " + e;
        std::string zoneError;
        if (!w.place.timeZone.empty() && !TimeZone::create(w.place.timeZone, zoneError))
            return "The place's time zone \"" + w.place.timeZone + "\" is not known here";
    }
    return "";
}

bool readConfigFile(const std::string& path, ConfigFile& out, std::string& error) {
    weather::WeatherConfig config;
    if (!weather::loadWeatherConfig(path, config, error)) return false;
    out = ConfigFile{};
    out.weather.hasPlace = config.hasPlace;
    out.weather.place = {config.fetch.place, config.placeLabel, config.timeZone};
    out.weather.source = std::string(weather::sourceName(config.fetch.source));
    out.weather.station = config.fetch.station;
    out.weather.refreshMinutes = config.refreshMinutes;
    out.geocodingUrl = config.geocoding.url;
    weather::DesktopConfig desktop;
    // When this second pass fails, out already holds the weather half; callers may use it only
    // when the result is true.
    if (!weather::loadDesktopConfig(path, desktop, error)) return false;
    // Without the key, the ConfigChoices default of 15 stays.
    if (desktop.batteryFps) out.weather.batteryFps = *desktop.batteryFps;
    return true;
}

bool writeConfigFile(const std::string& path, const ConfigChoices& w, std::string& error) {
    if (std::string e = checkConfigChoices(w); !e.empty()) {
        error = e;
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // A configuration kept as a link (a dotfile manager's) stays one: its target is rewritten.
    std::string target = path;
    if (fs::is_symlink(fs::symlink_status(path, ec))) target = fs::weakly_canonical(path, ec).string();
    // A path with nothing there yet is no trouble: the file is created further down.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = "cannot follow the link " + path + ": " + ec.message();
        return false;
    }
    toml::table root;
    // Used for a new file; an existing one keeps its own permission bits, so 0100644 from stat
    // becomes 0644.
    mode_t mode = 0600;
    ec.clear();
    if (fs::exists(target, ec)) {
        if (!weather::readConfigRoot(target, root, error)) {
            error += " (fix the file; nothing changed)";
            return false;
        }
        struct stat st;
        if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
        // A file the wallpaper refuses is the user's to fix, told by its own lines; the window
        // does not rewrite it into something else.
        weather::WeatherConfig weatherNow;
        weather::DesktopConfig desktopNow;
        if (std::string e; !weather::loadWeatherConfig(target, weatherNow, e) ||
                           !weather::loadDesktopConfig(target, desktopNow, e)) {
            error = e + " (fix the file; nothing changed)";
            return false;
        }
    }
    // as_table below returns null for anything but a table, so the type is settled before the
    // pointer is followed.
    if (root.contains("weather") && !root["weather"].is_table()) {
        error = target + ": weather is not a table (fix the file; nothing changed)";
        return false;
    }
    // emplace keeps a table that is already there and adds an empty one otherwise, so keys this
    // window does not know survive.
    toml::table& table = *root.emplace("weather", toml::table{}).first->second.as_table();
    const auto setText = [&](const char* key, const std::string& value) {
        if (value.empty())
            table.erase(key);
        else
            table.insert_or_assign(key, value);
    };
    if (w.hasPlace) {
        table.insert_or_assign("place", placeText(w.place.place));
        setText("place_name", w.place.name);
        setText("timezone", w.place.timeZone);
    } else {
        for (const char* key : {"place", "place_name", "timezone"})
            table.erase(key);
    }
    table.insert_or_assign("source", w.source);
    setText("station", w.station);
    table.insert_or_assign("refresh_minutes", int64_t{w.refreshMinutes});
    if (root.contains("desktop") && !root["desktop"].is_table()) {
        error = target + ": desktop is not a table (fix the file; nothing changed)";
        return false;
    }
    root.emplace("desktop", toml::table{})
        .first->second.as_table()
        ->insert_or_assign("battery_fps", int64_t{w.batteryFps});

    // A bare file name has an empty parent path, which stands for the current folder.
    const std::string folder =
        fs::path(target).parent_path().empty() ? "." : fs::path(target).parent_path().string();
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create folder " + folder + ": " + ec.message();
            return false;
        }
    }
    // The temporary file sits beside the target because rename works only within one file system.
    // mkstemp fills in the six X's in place, so temp then holds the real name.
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write in " + folder + ": " + std::strerror(errno) + " (nothing changed)";
        return false;
    }
    std::ostringstream text;
    text << root << "\n";
    const std::string bytes = text.str();
    // mkstemp creates the file for its owner alone, so the wanted mode is set here, before any
    // content goes in; a failure skips the writing.
    bool ok = ::fchmod(fd, mode) == 0;
    // write may take only part of the bytes, so the loop continues from done until the rest is
    // out.
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that a crash does not leave the target's name on content that
    // had not reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Saved now because close and unlink may change errno.
    const int writeErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + temp + ": " + std::strerror(writeErrno) + " (nothing changed)";
        return false;
    }
    // What a running wallpaper will read: refused here, it never replaces the old file.
    weather::WeatherConfig check;
    weather::DesktopConfig desktopCheck;
    if (std::string e;
        !weather::loadWeatherConfig(temp, check, e) || !weather::loadDesktopConfig(temp, desktopCheck, e)) {
        ::unlink(temp.c_str());
        // A message that begins with the temporary path would name a file that is gone by now; the
        // user is told the one they know.
        if (e.starts_with(temp)) e.replace(0, temp.size(), target);
        error = e + " (nothing changed)";
        return false;
    }
    // The one step that changes the user's file; every earlier return leaves its content as it
    // was.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = "cannot replace " + target + ": " + std::strerror(errno) + " (nothing changed)";
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Choices and place go into a single edit, so new coordinates and their offset are stored
// together; a null place leaves the stored ones alone.
bool writeStore(const std::string& path, const WallpaperChoices& c, const ChosenPlace* place,
                int utcOffsetHours, std::string& error) {
    if (std::string e = checkChoices(c); !e.empty()) {
        error = e;
        return false;
    }
    return editPreferenceFile(
        path,
        [&](PreferenceMap& store) {
            putChoices(c, store);
            if (place) putPlace(*place, utcOffsetHours, store);
        },
        error);
}

} // namespace nimbrel::settingsui
