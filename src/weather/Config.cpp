#include "weather/Config.h"

#include "platform/engine/TimeZone.h"
#include "utils/TomlInput.h"

#include <toml++/toml.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace nimbrel::weather {

std::string userBaseFolder(const char* variable, const char* homeFolder) {
    const char* xdg = std::getenv(variable);
    const char* home = std::getenv("HOME");
    return xdg && xdg[0] == '/'     ? std::string(xdg)
           : home && home[0] == '/' ? std::string(home) + "/" + homeFolder
                                    : std::string(".");
}

std::string defaultConfigPath() {
    return userBaseFolder("XDG_CONFIG_HOME", ".config") + "/nimbrel/nimbrel.toml";
}

std::string defaultCacheFolder() {
    return userBaseFolder("XDG_CACHE_HOME", ".cache") + "/nimbrel/weather";
}

std::string checkFetchSettings(const FetchSettings& s) {
    if (s.source != Source::Metar) return "";
    if (s.station.size() != 4)
        return "the metar source needs a station: a four-letter ICAO code such as ESSB";
    for (char c : s.station)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return "station \"" + s.station + "\" is not an ICAO code (four capital letters or digits)";
    return "";
}

bool readConfigRoot(const std::string& path, toml::table& root, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::string contents;
    if (std::string e = readTomlFile(path, contents); !e.empty()) {
        error = e;
        return false;
    }
    if (std::string e = tomlInputFault(contents, path); !e.empty()) {
        error = e;
        return false;
    }
    try {
        root = toml::parse(contents, path);
    } catch (const toml::parse_error& e) {
        std::ostringstream s;
        s << path << ":" << e.source().begin.line << ": " << e.description();
        error = s.str();
        return false;
    }
    return true;
}

bool loadDesktopConfig(const std::string& path, DesktopConfig& out, std::string& error) {
    out = DesktopConfig{};
    toml::table root;
    if (!readConfigRoot(path, root, error)) return false;
    const toml::table* d = root["desktop"].as_table();
    if (!d) return true;
    for (const auto& [key, node] : *d) {
        std::ostringstream s;
        s << path << ":" << node.source().begin.line << ": desktop." << key.str();
        if (key.str() != "battery_fps") {
            error = s.str() + " is not a setting (battery_fps)";
            return false;
        }
        const auto v = node.value<int64_t>();
        if (!node.is_integer() || !v || *v < 0 || *v > MAX_BATTERY_FPS) {
            error = s.str() + " must be a whole number from 0 to " + std::to_string(MAX_BATTERY_FPS);
            return false;
        }
        out.batteryFps = static_cast<int>(*v);
    }
    return true;
}

bool loadWeatherConfig(const std::string& path, WeatherConfig& out, std::string& error) {
    out = WeatherConfig{};
    out.fetch.cacheFolder = defaultCacheFolder();
    toml::table root;
    if (!readConfigRoot(path, root, error)) return false;
    const toml::table* w = root["weather"].as_table();
    if (!w) return true;
    auto fail = [&](const std::string& key, const std::string& what) {
        std::ostringstream s;
        s << path;
        if (const toml::node* n = w->get(key)) s << ":" << n->source().begin.line;
        s << ": weather." << key << " " << what;
        error = s.str();
        return false;
    };
    auto text = [&](const char* key, std::string& into) {
        const toml::node* n = w->get(key);
        if (!n) return true;
        if (!n->is_string()) return fail(key, "must be a text");
        into = n->as_string()->get();
        return true;
    };
    for (const auto& [key, node] : *w) {
        static const char* known[] = {"place",        "source",          "station",        "refresh_minutes",
                                      "user_agent",   "timeout_seconds", "open_meteo_url", "met_no_url",
                                      "metar_url",    "cache",           "place_name",     "timezone",
                                      "geocoding_url"};
        bool ok = false;
        for (const char* k : known)
            ok = ok || key.str() == k;
        if (!ok)
            return fail(std::string(key.str()),
                        "is not a setting (place, source, station, refresh_minutes, ...)");
    }
    std::string place, source;
    if (!text("place", place) || !text("source", source) || !text("station", out.fetch.station) ||
        !text("user_agent", out.fetch.userAgent) || !text("open_meteo_url", out.fetch.urls.openMeteo) ||
        !text("met_no_url", out.fetch.urls.metNo) || !text("metar_url", out.fetch.urls.metar) ||
        !text("cache", out.fetch.cacheFolder) || !text("place_name", out.placeLabel) ||
        !text("timezone", out.timeZone) || !text("geocoding_url", out.geocoding.url))
        return false;
    if (w->contains("place")) {
        if (!typedAsCoordinates(place))
            out.placeName = place;
        else if (std::string e = parsePlace(place, out.fetch.place); !e.empty())
            return fail("place", ": " + e);
        out.hasPlace = true;
    }
    if (!out.timeZone.empty()) {
        std::string zoneError;
        if (!TimeZone::create(out.timeZone, zoneError))
            return fail("timezone",
                        "\"" + out.timeZone + "\" is no known time zone (an IANA id, Europe/Paris)");
    }
    if (w->contains("source") && !parseSource(source, out.fetch.source))
        return fail("source", "must be \"open-meteo\", \"met-no\" or \"metar\"");
    auto whole = [&](const char* key, int lo, int hi, auto& into) {
        const toml::node* n = w->get(key);
        if (!n) return true;
        const auto v = n->value<int64_t>();
        if (!n->is_integer() || !v || *v < lo || *v > hi)
            return fail(key,
                        "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        into = static_cast<std::remove_reference_t<decltype(into)>>(*v);
        return true;
    };
    long timeoutSeconds = out.fetch.timeoutMs / 1000;
    if (!whole("refresh_minutes", 1, 1440, out.refreshMinutes) ||
        !whole("timeout_seconds", 1, 300, timeoutSeconds))
        return false;
    out.fetch.timeoutMs = timeoutSeconds * 1000;
    out.geocoding.userAgent = out.fetch.userAgent;
    out.geocoding.timeoutMs = out.fetch.timeoutMs;
    if (out.hasPlace)
        if (std::string e = checkFetchSettings(out.fetch); !e.empty()) return fail("station", e);
    return true;
}

} // namespace nimbrel::weather
