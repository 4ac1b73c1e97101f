#include "weather/Sources.h"

#include "platform/engine/TimeZone.h"

#include <libnova/julian_day.h>
#include <libnova/solar.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <vector>

namespace nimbrel::weather {

namespace {

using Json = nlohmann::json;

constexpr int64_t DAY_MS = 86'400'000;

std::string fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Why a body is not the JSON it should be, in words a user can act on.
std::string notJson(std::string_view body) {
    size_t i = 0;
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i])))
        ++i;
    if (i == body.size()) return "the reply is empty";
    if (body[i] == '<') return "the reply is an HTML or XML page, not JSON";
    return "the reply is not valid JSON (cut off or damaged)";
}

std::string parseJson(std::string_view body, Json& out) {
    out = Json::parse(body, nullptr, false);
    if (out.is_discarded()) return notJson(body);
    if (!out.is_object()) return "the reply is JSON but not an object";
    return "";
}

// The value at a path of object keys, or null with `error` naming the path (the first error
// of a series of reads is the one kept).
const Json* at(const Json& root, std::initializer_list<const char*> path, std::string& error) {
    const Json* j = &root;
    std::string name;
    for (const char* key : path) {
        name += name.empty() ? key : std::string(".") + key;
        if (!j->is_object() || !j->contains(key)) {
            if (error.empty()) error = "the reply has no \"" + name + "\"";
            return nullptr;
        }
        j = &(*j)[key];
    }
    return j;
}

std::optional<double> number(const Json& root, std::initializer_list<const char*> path, std::string& error) {
    const Json* j = at(root, path, error);
    if (!j) return std::nullopt;
    if (!j->is_number()) {
        std::string name;
        for (const char* key : path)
            name += name.empty() ? key : std::string(".") + key;
        if (error.empty()) error = "\"" + name + "\" is not a number";
        return std::nullopt;
    }
    return j->get<double>();
}

int32_t zoneOffsetSeconds(const ReplyContext& c) {
    return c.zone ? static_cast<int32_t>(c.zone->offsetMs(c.nowMs) / 1000) : 0;
}

// The sun's keys for sources that give none; the place's zone decides which day is today.
void fillSun(Observation& o, const ReplyContext& c) {
    o.hasSun = sunTimes(c.place, c.nowMs, o.utcOffsetSeconds, o.sunriseMs, o.sunsetMs);
}

// "" when the weather of `observedMs` may stand for now, else why not.
std::string tooOld(int64_t observedMs, const ReplyContext& c) {
    if (c.nowMs - observedMs <= c.maxAgeMs) return "";
    const time_t t = static_cast<time_t>(observedMs / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &tm);
    return std::string("too old: the weather is of ") + when + ", more than " +
           fixed(static_cast<double>(c.maxAgeMs) / 3'600'000, 0) + " hours before now";
}

float toFloat(double v) {
    return static_cast<float>(v);
}

// ---- Open-Meteo -------------------------------------------------------------------------

double windFactor(const Json& root) {
    // The request asks for m/s; a server that answers in another unit says so in the units.
    const Json* units = root.is_object() && root.contains("current_units") ? &root["current_units"] : nullptr;
    if (!units || !units->is_object() || !units->contains("wind_speed_10m") ||
        !(*units)["wind_speed_10m"].is_string())
        return 1.0;
    const std::string unit = (*units)["wind_speed_10m"].get<std::string>();
    if (unit == "km/h") return 1.0 / 3.6;
    if (unit == "kn") return 0.514444;
    if (unit == "mp/h") return 0.44704;
    return 1.0;
}

std::string parseOpenMeteo(std::string_view body, const ReplyContext& c, Observation& o) {
    Json root;
    if (std::string e = parseJson(body, root); !e.empty()) return e;
    std::string e;
    const auto code = number(root, {"current", "weather_code"}, e);
    const auto clouds = number(root, {"current", "cloud_cover"}, e);
    const auto temperature = number(root, {"current", "temperature_2m"}, e);
    const auto speed = number(root, {"current", "wind_speed_10m"}, e);
    const auto degrees = number(root, {"current", "wind_direction_10m"}, e);
    const auto offset = number(root, {"utc_offset_seconds"}, e);
    const auto time = number(root, {"current", "time"}, e);
    const Json* rise = at(root, {"daily", "sunrise"}, e);
    const Json* set = at(root, {"daily", "sunset"}, e);
    if (!e.empty()) return e;
    if (!(std::abs(*time) < 1e11)) return "\"current.time\" is no Unix time";
    if (std::string old = tooOld(static_cast<int64_t>(*time) * 1000, c); !old.empty()) return old;
    if (*code != std::floor(*code) || !fromWmo(static_cast<int>(*code)))
        return "weather code " + fixed(*code, 0) + " is not in WMO table 4677";
    o.weather = *fromWmo(static_cast<int>(*code));
    o.cloudsPercent = toFloat(*clouds);
    o.temperature = toFloat(*temperature);
    o.windSpeed = toFloat(*speed * windFactor(root));
    o.windDegrees = toFloat(*degrees);
    if (std::abs(*offset) > 14 * 3600)
        return "UTC offset " + fixed(*offset, 0) + " s is no offset of this world";
    o.utcOffsetSeconds = static_cast<int32_t>(*offset);
    o.latitude = toFloat(c.place.latitude);
    o.longitude = toFloat(c.place.longitude);
    if (!rise->is_array() || !set->is_array() || rise->empty() || set->empty() || !(*rise)[0].is_number() ||
        !(*set)[0].is_number())
        return "\"daily.sunrise\" and \"daily.sunset\" are not lists of Unix times";
    const double riseS = (*rise)[0].get<double>();
    const double setS = (*set)[0].get<double>();
    if (!(std::abs(riseS) < 1e11 && std::abs(setS) < 1e11)) return "sunrise or sunset is no Unix time";
    o.sunriseMs = static_cast<int64_t>(riseS) * 1000;
    o.sunsetMs = static_cast<int64_t>(setS) * 1000;
    o.hasSun = o.sunsetMs > o.sunriseMs; // polar day and night give no pair
    return "";
}

// ---- met.no -----------------------------------------------------------------------------

int64_t parseIsoUtc(const std::string& s) {
    std::tm tm{};
    int y, mo, d, h, mi, sec;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &y, &mo, &d, &h, &mi, &sec) != 6) return -1;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    return static_cast<int64_t>(timegm(&tm)) * 1000;
}

std::string parseMetNo(std::string_view body, const ReplyContext& c, Observation& o) {
    Json root;
    if (std::string e = parseJson(body, root); !e.empty()) return e;
    std::string e;
    const Json* series = at(root, {"properties", "timeseries"}, e);
    if (!series) return e;
    if (!series->is_array() || series->empty())
        return "\"properties.timeseries\" is not a list of time steps";
    // The step that holds now: the last one that began by now, else the first.
    const Json* step = nullptr;
    int64_t stepMs = 0;
    for (const Json& s : *series) {
        if (!s.is_object() || !s.contains("time") || !s["time"].is_string())
            return "a time step has no \"time\"";
        const int64_t t = parseIsoUtc(s["time"].get<std::string>());
        if (t < 0) return "time step \"" + s["time"].get<std::string>() + "\" is no UTC time";
        if (!step || t <= c.nowMs) step = &s, stepMs = t;
        if (t > c.nowMs) break;
    }
    if (std::llabs(stepMs - c.nowMs) > DAY_MS / 2) return "the forecast does not cover now";
    if (std::string old = tooOld(stepMs, c); !old.empty()) return old;
    const Json& data = *step;
    const auto temperature = number(data, {"data", "instant", "details", "air_temperature"}, e);
    const auto clouds = number(data, {"data", "instant", "details", "cloud_area_fraction"}, e);
    const auto speed = number(data, {"data", "instant", "details", "wind_speed"}, e);
    const auto degrees = number(data, {"data", "instant", "details", "wind_from_direction"}, e);
    if (!e.empty()) return e;
    const Json* symbol = nullptr;
    for (const char* period : {"next_1_hours", "next_6_hours", "next_12_hours"}) {
        std::string ignored;
        if ((symbol = at(data, {"data", period, "summary", "symbol_code"}, ignored))) break;
    }
    if (!symbol) return "the time step has no symbol_code";
    if (!symbol->is_string()) return "symbol_code is not a text";
    const auto weather = fromMetNoSymbol(symbol->get<std::string>());
    if (!weather) return "symbol code \"" + symbol->get<std::string>() + "\" is not a met.no symbol";
    o.weather = *weather;
    o.cloudsPercent = toFloat(*clouds);
    o.temperature = toFloat(*temperature);
    o.windSpeed = toFloat(*speed);
    o.windDegrees = toFloat(*degrees);
    o.latitude = toFloat(c.place.latitude);
    o.longitude = toFloat(c.place.longitude);
    o.utcOffsetSeconds = zoneOffsetSeconds(c);
    fillSun(o, c);
    return "";
}

// ---- METAR ------------------------------------------------------------------------------

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

int toInt(std::string_view s) {
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// dddff[Ggg](KT|MPS|KMH), VRB for variable; false when the word is no wind group.
bool metarWind(std::string_view w, float& speed, float& degrees) {
    double factor = 0;
    for (auto [unit, f] :
         {std::pair<std::string_view, double>{"KT", 0.514444}, {"MPS", 1.0}, {"KMH", 1.0 / 3.6}})
        if (w.size() > unit.size() && w.substr(w.size() - unit.size()) == unit) {
            factor = f;
            w.remove_suffix(unit.size());
            break;
        }
    if (factor == 0 || w.size() < 5) return false;
    if (const auto g = w.find('G'); g != std::string_view::npos) w = w.substr(0, g);
    if (w.size() < 5) return false; // a gust cut in too early ("2G808KT") leaves no speed
    const std::string_view dir = w.substr(0, 3), ff = w.substr(3);
    if (!(dir == "VRB" || allDigits(dir)) || !allDigits(ff) || ff.size() > 3) return false;
    degrees = dir == "VRB" ? 0.0f : static_cast<float>(toInt(dir));
    speed = static_cast<float>(toInt(ff) * factor);
    return true;
}

// TT/DD with M for minus; false when the word is no temperature group.
bool metarTemperature(std::string_view w, float& celsius) {
    const auto slash = w.find('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    std::string_view t = w.substr(0, slash);
    const std::string_view dew = w.substr(slash + 1);
    const bool minus = t[0] == 'M';
    if (minus) t.remove_prefix(1);
    if (t.size() != 2 || !allDigits(t)) return false;
    if (!dew.empty() && !(allDigits(dew.substr(dew[0] == 'M' ? 1 : 0)) && dew.size() <= 3)) return false;
    celsius = static_cast<float>(minus ? -toInt(t) : toInt(t));
    return true;
}

// The group gives the day of the month only: this month's, or last month's when that would
// lie ahead of now (a clock a little behind the station's is allowed for).
int64_t metarTime(int day, int hour, int minute, int64_t nowMs) {
    const time_t now = static_cast<time_t>(nowMs / 1000);
    auto inMonth = [&](int monthsBack) {
        std::tm tm{};
        gmtime_r(&now, &tm);
        tm.tm_mon -= monthsBack;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = 0;
        return static_cast<int64_t>(timegm(&tm)) * 1000;
    };
    const int64_t thisMonth = inMonth(0);
    return thisMonth > nowMs + 3'600'000 ? inMonth(1) : thisMonth;
}

std::string parseMetar(std::string_view body, const ReplyContext& c, Observation& o) {
    const std::string& station = c.station;
    // The first report line; a reply may hold several, newest first.
    std::string_view line;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('\n', pos);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view l = body.substr(pos, end - pos);
        if (!words(l).empty()) {
            line = l;
            break;
        }
        pos = end + 1;
    }
    if (line.empty()) return "the reply holds no METAR report";
    if (line.find('<') != std::string_view::npos) return "the reply is an HTML or XML page, not METAR text";
    std::vector<std::string_view> w = words(line);
    size_t i = 0;
    if (w[i] == "METAR" || w[i] == "SPECI") ++i;
    if (i >= w.size() || w[i].size() != 4) return "the report does not begin with a station code";
    if (!station.empty() && w[i] != station)
        return "the report is from " + std::string(w[i]) + ", not from " + station;
    ++i;
    if (i >= w.size() || w[i].size() != 7 || w[i].back() != 'Z' || !allDigits(w[i].substr(0, 6)))
        return "the report has no time group (DDHHMMZ)";
    const int day = toInt(w[i].substr(0, 2)), hour = toInt(w[i].substr(2, 2)),
              minute = toInt(w[i].substr(4, 2));
    if (day < 1 || day > 31 || hour > 23 || minute > 59) return "the report's time group is no time";
    if (std::string old = tooOld(metarTime(day, hour, minute, c.nowMs), c); !old.empty()) return old;
    ++i;
    bool wind = false, temperature = false;
    float cover = 0.0f;
    std::vector<std::string_view> weather;
    for (; i < w.size(); ++i) {
        const std::string_view t = w[i];
        if (t == "RMK" || t == "TEMPO" || t == "BECMG" || t == "NOSIG") break;
        if (!wind && metarWind(t, o.windSpeed, o.windDegrees)) {
            wind = true;
            continue;
        }
        if (const auto cloud = metarCloudCover(t)) {
            cover = std::max(cover, *cloud);
            continue;
        }
        if (metarGroupWeight(t) >= 0) {
            weather.push_back(t);
            continue;
        }
        if (!temperature && metarTemperature(t, o.temperature)) temperature = true;
    }
    if (!temperature) return "the report has no temperature group (TT/DD)";
    if (!wind) o.windSpeed = 0.0f, o.windDegrees = 0.0f;
    o.cloudsPercent = cover;
    const int32_t sky = cloudCondition(cover);
    o.weather = WeatherCode{sky, 0};
    int best = -1;
    for (std::string_view g : weather)
        if (const int weight = metarGroupWeight(g); weight > best) {
            best = weight;
            o.weather = *fromMetarGroup(g, sky);
        }
    o.latitude = toFloat(c.place.latitude);
    o.longitude = toFloat(c.place.longitude);
    o.utcOffsetSeconds = zoneOffsetSeconds(c);
    fillSun(o, c);
    return "";
}

} // namespace

std::string_view sourceName(Source s) {
    switch (s) {
    case Source::OpenMeteo:
        return "open-meteo";
    case Source::MetNo:
        return "met-no";
    case Source::Metar:
        return "metar";
    }
    return "";
}

bool parseSource(std::string_view name, Source& out) {
    for (Source s : {Source::OpenMeteo, Source::MetNo, Source::Metar})
        if (sourceName(s) == name) {
            out = s;
            return true;
        }
    return false;
}

std::string parsePlace(std::string_view text, Place& out) {
    const auto comma = text.find(',');
    auto read = [](std::string_view s, double& v) {
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
    };
    Place p;
    if (comma == std::string_view::npos || !read(text.substr(0, comma), p.latitude) ||
        !read(text.substr(comma + 1), p.longitude))
        return "place \"" + std::string(text) + "\" is not LATITUDE,LONGITUDE in degrees (e.g. 59.33,18.07)";
    if (std::abs(p.latitude) > 90.0 || std::abs(p.longitude) > 180.0)
        return "place \"" + std::string(text) + "\": latitude must lie in -90..90, longitude in -180..180";
    out = p;
    return "";
}

std::string requestUrl(Source s, const SourceUrls& urls, Place place, const std::string& station) {
    switch (s) {
    case Source::OpenMeteo:
        return urls.openMeteo + "?latitude=" + fixed(place.latitude, 4) +
               "&longitude=" + fixed(place.longitude, 4) +
               "&current=temperature_2m,weather_code,cloud_cover,wind_speed_10m,wind_direction_10m"
               "&daily=sunrise,sunset&timezone=auto&timeformat=unixtime&wind_speed_unit=ms&forecast_days=1";
    case Source::MetNo:
        // met.no's terms: at most four decimals, so that nearby users share cached replies.
        return urls.metNo + "?lat=" + fixed(place.latitude, 4) + "&lon=" + fixed(place.longitude, 4);
    case Source::Metar:
        return urls.metar + "?ids=" + station + "&format=raw";
    }
    return "";
}

std::string parseReply(Source s, std::string_view body, const ReplyContext& context, Observation& out) {
    Observation o;
    std::string e;
    switch (s) {
    case Source::OpenMeteo:
        e = parseOpenMeteo(body, context, o);
        break;
    case Source::MetNo:
        e = parseMetNo(body, context, o);
        break;
    case Source::Metar:
        e = parseMetar(body, context, o);
        break;
    }
    if (e.empty()) e = checkObservation(o);
    if (e.empty()) out = o;
    return e;
}

bool sunTimes(Place place, int64_t nowMs, int32_t utcOffsetSeconds, int64_t& sunriseMs, int64_t& sunsetMs) {
    // Today on the place's wall clock, as UTC instants. libnova gives the events of the day it
    // picks around a Julian day; try the neighbouring days until the rise falls in today.
    const int64_t offsetMs = int64_t{utcOffsetSeconds} * 1000;
    const int64_t localMs = nowMs + offsetMs;
    const int64_t dayStart = localMs - ((localMs % DAY_MS) + DAY_MS) % DAY_MS - offsetMs;
    ln_lnlat_posn observer{place.longitude, place.latitude};
    auto toMs = [](double d) { return static_cast<int64_t>(std::llround((d - 2440587.5) * DAY_MS)); };
    double jd = 2440587.5 + static_cast<double>(dayStart + DAY_MS / 2) / static_cast<double>(DAY_MS);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ln_rst_time rst{};
        if (ln_get_solar_rst(jd, &observer, &rst) != 0) return false;
        sunriseMs = toMs(rst.rise);
        sunsetMs = toMs(rst.set);
        if (sunriseMs >= dayStart + DAY_MS)
            jd -= 1.0;
        else if (sunriseMs < dayStart)
            jd += 1.0;
        else
            break;
    }
    if (sunsetMs <= sunriseMs) sunsetMs += DAY_MS;
    if (sunsetMs - sunriseMs > DAY_MS) sunsetMs -= DAY_MS;
    return true;
}

} // namespace nimbrel::weather
