// `nimbrel weather`: the weather at a place, fetched from a public source and written into the
// preference store through the Android-style writer, so that a running wallpaper shows it.
// Settings come from the [weather] table of the configuration file, then from the options.
// With --once (or --print) it refreshes once and says how it went in its exit status;
// otherwise it keeps refreshing, as `nimbrel run` does, until SIGTERM or SIGINT. Either way a
// stop cancels a transfer under way at once.
#include "app/Commands.h"

#include "platform/engine/DeviceClock.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceFile.h"
#include "weather/Config.h"
#include "weather/Refresher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace nimbrel::app {

namespace {

struct WeatherArgs {
    std::string place, source, station, prefs, config, url, geocodingUrl, cache, userAgent, timeZone, at;
    long timeoutSeconds = 0;
    bool once = false, print = false;
};

// SIGTERM and SIGINT are blocked for the whole process before anything else runs (threads
// made later inherit the mask) and taken by a thread of their own: a stop ends a wait at once,
// cancels a transfer under way, and never cuts a write half way.
class SignalClock final : public weather::RefreshClock {
public:
    SignalClock() {
        sigemptyset(&_set);
        sigaddset(&_set, SIGTERM);
        sigaddset(&_set, SIGINT);
        pthread_sigmask(SIG_BLOCK, &_set, nullptr);
        _taker = std::thread([this] {
            int signal = 0;
            if (sigwait(&_set, &signal) != 0 || _closing) return;
            _signal = signal;
            cancel = true;
            {
                std::lock_guard lock(_mutex);
                _stop = true;
            }
            _wake.notify_all();
        });
    }
    // The signals stay blocked: a second stop as the command ends (`timeout` signals its child
    // and then its whole group) would otherwise kill, with the mask open again, a command that
    // has just ended cleanly. The process ends right after.
    ~SignalClock() override {
        _closing = true;
        if (!cancel) pthread_kill(_taker.native_handle(), SIGTERM); // ends the taker's wait
        _taker.join();
    }
    int64_t nowMs() override { return instantFrom(_startUtcMs, _startSteadySeconds); }
    /// From now on, now is this instant moved on by the steady clock (`--at`).
    void startAt(int64_t utcMs) {
        _startUtcMs = utcMs;
        _startSteadySeconds = steadySeconds();
    }
    bool waitMs(int64_t ms) override {
        std::unique_lock lock(_mutex);
        _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stop; });
        return !_stop;
    }
    /// The stop signal taken, or 0.
    int signal() const { return _signal; }
    std::atomic<bool> cancel = false;

private:
    std::optional<int64_t> _startUtcMs;
    double _startSteadySeconds = 0.0;
    sigset_t _set;
    std::thread _taker;
    std::atomic<bool> _closing = false;
    std::atomic<int> _signal = 0;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
};

int fail(int status, const std::string& message) {
    std::cerr << message << "\n";
    return status;
}

int runWeather(const WeatherArgs& a) {
    // The stop signals are taken before anything is read (the time zone's data can take a
    // while to load), so that an early stop is still a clean one.
    SignalClock clock;
    weather::WeatherConfig config;
    std::string error;
    const std::string configPath = a.config.empty() ? weather::defaultConfigPath() : a.config;
    if (!weather::loadWeatherConfig(configPath, config, error)) return fail(2, error);
    weather::FetchSettings& s = config.fetch;
    if (!config.hasPlace && a.place.empty())
        return fail(
            2, "no place: give --place NAME or LATITUDE,LONGITUDE, or set place in the [weather] table of " +
                   configPath);
    if (!a.source.empty() && !weather::parseSource(a.source, s.source))
        return fail(2, "unknown source \"" + a.source + "\" (open-meteo, met-no or metar)");
    if (!a.station.empty()) s.station = a.station;
    if (std::string e = weather::checkFetchSettings(s); !e.empty()) return fail(2, e);
    if (!a.url.empty()) {
        switch (s.source) {
        case weather::Source::OpenMeteo:
            s.urls.openMeteo = a.url;
            break;
        case weather::Source::MetNo:
            s.urls.metNo = a.url;
            break;
        case weather::Source::Metar:
            s.urls.metar = a.url;
            break;
        }
    }
    if (!a.cache.empty()) s.cacheFolder = a.cache == "none" ? "" : a.cache;
    if (!a.userAgent.empty()) s.userAgent = a.userAgent;
    s.cancel = &clock.cancel;
    if (a.timeoutSeconds > 0) s.timeoutMs = a.timeoutSeconds * 1000;
    const std::string prefs = a.prefs.empty() ? defaultPreferencePath() : a.prefs;
    std::string zoneError;
    std::shared_ptr<const TimeZone> zone = TimeZone::resolve(a.timeZone, zoneError);
    if (!zone) return fail(2, zoneError);
    // A place by name is searched for once, here: every refresh after asks for the same place.
    const std::string placeText = !a.place.empty() ? a.place : config.placeName;
    if (!placeText.empty()) {
        weather::GeocodingSettings& g = config.geocoding;
        if (!a.geocodingUrl.empty()) g.url = a.geocodingUrl;
        g.userAgent = s.userAgent;
        g.timeoutMs = s.timeoutMs;
        g.cancel = &clock.cancel;
        const weather::ResolvedPlace r = weather::resolvePlace(placeText, g);
        if (r.choice == weather::PlaceChoice::Failed && r.status == weather::FetchStatus::Stopped)
            return fail(128 + clock.signal(), "stopped before the place was found (the store is unchanged)");
        if (const int status = placeStatus(r); status != 0) return fail(status, r.message);
        s.place = r.chosen.place;
        config.placeName.clear();
        if (!r.chosen.name.empty()) std::cerr << describePlace(r.chosen) << "\n";
        // The place's own zone tells met.no's and METAR's local day better than the machine's.
        if (a.timeZone.empty() && !r.chosen.timeZone.empty())
            if (auto own = TimeZone::create(r.chosen.timeZone, zoneError)) zone = std::move(own);
    }
    if (!a.at.empty()) {
        const std::optional<int64_t> at = zone->parseInstant(a.at);
        if (!at) return fail(2, "--at: not a time: \"" + a.at + "\" (want " + INSTANT_FORMAT + ")");
        clock.startAt(*at);
    }

    if (a.once || a.print) {
        const weather::FetchResult r = weather::fetchWeather(s, clock.nowMs(), zone.get());
        if (r.status == weather::FetchStatus::Stopped)
            return fail(128 + clock.signal(), "stopped before the weather came (the store is unchanged)");
        if (r.status == weather::FetchStatus::Network)
            return fail(4, r.message + " (the store is unchanged)");
        if (r.status == weather::FetchStatus::BadReply)
            return fail(5, r.message + " (the store is unchanged)");
        if (a.print) {
            std::cout << weather::observationTable(r.observation);
            return 0;
        }
        if (!weather::writeObservation(prefs, r.observation, error)) return fail(1, error);
        return 0;
    }
    weather::RefreshLoop loop = weather::makeRefreshLoop(config, prefs, zone, [](const std::string& line) {
        // The loop's lines name the weather for `run`, where they mix with the rest; here the
        // command's own prefix says it.
        constexpr std::string_view own = "weather: ";
        std::cerr << (line.starts_with(own) ? line.substr(own.size()) : line) << "\n";
    });
    loop.run(clock);
    return 0;
}

} // namespace

const char* const PLACE_HELP =
    "its name, narrowed if need be by region or country after commas (\"Paris, France\", "
    "\"Springfield, Illinois\"), found through Open-Meteo's geocoding (data from GeoNames, CC BY 4.0); "
    "or LATITUDE,LONGITUDE in degrees";

int placeStatus(const weather::ResolvedPlace& r) {
    switch (r.choice) {
    case weather::PlaceChoice::One:
        return 0;
    case weather::PlaceChoice::None:
    case weather::PlaceChoice::Ambiguous:
        return 2;
    case weather::PlaceChoice::Failed:
        break;
    }
    return r.status == weather::FetchStatus::BadReply ? 5 : 4;
}

std::string describePlace(const weather::PlaceMatch& m) {
    char where[64];
    std::snprintf(where, sizeof where, "%.4f,%.4f", m.place.latitude, m.place.longitude);
    return m.label() + " (" + where + (m.timeZone.empty() ? "" : ", " + m.timeZone) + ")";
}

void addWeather(CLI::App& app, int& status) {
    auto a = std::make_shared<WeatherArgs>();
    CLI::App* cmd = app.add_subcommand(
        "weather", "Fetch the weather at a place and write it into the preference store (live weather)");
    cmd->add_option("--place", a->place,
                    "The place: " + std::string(PLACE_HELP) + " (default: the configuration's place)");
    cmd->add_option("--source", a->source, "open-meteo (default), met-no or metar");
    cmd->add_option("--station", a->station, "The METAR station's ICAO code, e.g. ESSB (for --source metar)");
    cmd->add_option("--prefs", a->prefs,
                    std::string("Preference file (default: ") + SHOWN_PREFERENCE_PATH + ")");
    cmd->add_option("--config", a->config,
                    std::string("Configuration file (default: ") + SHOWN_CONFIG_PATH + ")");
    cmd->add_option("--url", a->url, "Base URL of the source, in place of its public address");
    cmd->add_option("--geocoding-url", a->geocodingUrl,
                    "URL of the place search, in place of Open-Meteo's (default: the configuration's "
                    "geocoding_url)");
    cmd->add_option("--cache", a->cache,
                    std::string("Folder of the cached replies, or none (default: ") + SHOWN_CACHE_FOLDER +
                        ")");
    cmd->add_option("--user-agent", a->userAgent, "User-Agent to send (met.no asks for one that names you)");
    cmd->add_option("--timezone", a->timeZone,
                    "The device's time zone, an IANA id, for the sources that give no offset (default: a "
                    "named place's own zone, then TZ, then the system's)");
    cmd->add_option(
        "--at", a->at,
        "Judge the weather as of this time, YYYY-MM-DDTHH:MM on the device's clock (or with Z or "
        "+HH:MM after it), running on from there (default: now), e.g. to replay a recorded reply");
    cmd->add_option("--timeout", a->timeoutSeconds, "Seconds a request may take, 1 to 300 (default 20)")
        ->check(CLI::Range(1L, 300L));
    cmd->add_flag("--once", a->once, "Refresh once and exit (default: refresh every interval until stopped)");
    cmd->add_flag("--print", a->print, "Print the keys it would write, as a table, and write nothing");
    cmd->footer(
        "Exit status: 0 done, 1 the preference file cannot be written, 2 bad arguments or configuration\n"
        "(a place's name that names no place, or several), 4 network or HTTP failure, 5 bad reply (not\n"
        "the format sent, cut off, too large, values out of range, too old), of the weather source or\n"
        "the place search. On any failure the preference file is left as it was; so it is when SIGTERM\n"
        "or SIGINT stops --once, which exits with 128 plus the signal's number.");
    cmd->callback([a, &status] { status = runWeather(*a); });
}

} // namespace nimbrel::app
