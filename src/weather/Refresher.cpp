#include "weather/Refresher.h"

#include "platform/engine/DeviceClock.h"
#include "platform/engine/TimeZone.h"
#include "platform/host/PreferenceFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

namespace nimbrel::weather {

Backoff::Backoff(const BackoffDesc& desc, uint64_t seed) : _desc(desc), _random(seed) {}

int64_t Backoff::nextDelayMs() {
    ++_failures;
    // Doubling from the first delay; past 2^20 of them the cap was reached long ago.
    const double base = std::min(static_cast<double>(_desc.capMs),
                                 static_cast<double>(_desc.firstMs) *
                                     std::exp2(static_cast<double>(std::min(_failures - 1, 20))));
    std::uniform_real_distribution<double> factor(1.0 - _desc.jitter, 1.0 + _desc.jitter);
    return std::min(_desc.capMs, static_cast<int64_t>(std::llround(base * factor(_random))));
}

RefreshLoop::RefreshLoop(int64_t intervalMs, Fetch fetch, Write write, Log log, Backoff backoff)
    : _intervalMs(intervalMs), _fetch(std::move(fetch)), _write(std::move(write)), _log(std::move(log)),
      _backoff(std::move(backoff)) {}

int64_t RefreshLoop::refreshOnce(int64_t nowMs) {
    std::string failure;
    // Nothing that goes wrong in one refresh may end the thread, and with it the wallpaper.
    try {
        FetchResult r = _fetch(nowMs);
        // A stop cut the transfer short: no outage, and the stop ends the wait that follows.
        if (r.status == FetchStatus::Stopped) return _intervalMs;
        if (r.status == FetchStatus::Ok) {
            std::string error;
            if (!_write(r.observation, error))
                failure = "weather: cannot write the preference store: " + error;
        } else {
            failure = "weather: " + r.message + " (the last good weather stays)";
        }
    } catch (const std::exception& e) {
        failure = std::string("weather: the refresh failed: ") + e.what() + " (the last good weather stays)";
    }
    if (!failure.empty()) {
        _lastError = failure;
        const int64_t delay = _backoff.nextDelayMs();
        if (failure != _lastLogged) {
            _log(failure);
            _lastLogged = failure;
        }
        return delay;
    }
    if (_backoff.failures() > 0)
        _log("weather: refreshed again after " + std::to_string(_backoff.failures()) + " failed attempt" +
             (_backoff.failures() == 1 ? "" : "s"));
    _backoff.reset();
    _lastLogged.clear();
    _lastError.clear();
    _lastSuccessMs = nowMs;
    return _intervalMs;
}

void RefreshLoop::run(RefreshClock& clock, const std::function<void(const RefreshStatus&)>& after) {
    while (clock.waitMs(0)) {
        const int64_t now = clock.nowMs();
        const int64_t delay = refreshOnce(now);
        if (after) after({_lastSuccessMs, now + delay, _lastError, {}});
        if (!clock.waitMs(delay)) return;
    }
}

RefreshLoop makeRefreshLoop(const WeatherConfig& config, const std::string& prefsPath,
                            std::shared_ptr<const TimeZone> zone, RefreshLoop::Log log) {
    // A place by name is searched for before the first fetch, and again after each failed
    // search (with the same back-off): a run that starts offline finds it once the network is up.
    struct Where {
        FetchSettings settings;
        std::string name;
        GeocodingSettings geocoding;
    };
    auto where = std::make_shared<Where>(Where{config.fetch, config.placeName, config.geocoding});
    where->geocoding.cancel = config.fetch.cancel;
    return RefreshLoop(
        int64_t{config.refreshMinutes} * 60'000,
        [where, zone](int64_t nowMs) {
            if (!where->name.empty()) {
                const ResolvedPlace r = resolvePlace(where->name, where->geocoding);
                if (r.choice != PlaceChoice::One) {
                    FetchResult f;
                    f.status = r.choice == PlaceChoice::Failed ? r.status : FetchStatus::BadReply;
                    f.message = "place \"" + where->name + "\": " + r.message;
                    return f;
                }
                where->settings.place = r.chosen.place;
                where->name.clear();
            }
            return fetchWeather(where->settings, nowMs, zone.get());
        },
        [prefsPath](const Observation& o, std::string& error) {
            return writeObservation(prefsPath, o, error);
        },
        std::move(log));
}

// The real clock, with a stop that ends a wait at once.
class WeatherRefresher::ThreadClock final : public RefreshClock {
public:
    explicit ThreadClock(std::optional<int64_t> startUtcMs) : _startUtcMs(startUtcMs) {}
    int64_t nowMs() override { return instantFrom(_startUtcMs, _startSteadySeconds); }
    bool waitMs(int64_t ms) override {
        std::unique_lock lock(_mutex);
        _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stop || _now; });
        _now = false;
        return !_stop;
    }
    void wake() {
        {
            std::lock_guard lock(_mutex);
            _now = true;
        }
        _wake.notify_all();
    }
    void stop() {
        cancel = true;
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _wake.notify_all();
    }
    std::atomic<bool> cancel = false;

private:
    std::optional<int64_t> _startUtcMs;
    double _startSteadySeconds = steadySeconds();
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    bool _now = false; ///< a wait is to end at once, once
};

WeatherRefresher::WeatherRefresher(const WeatherConfig& config, const std::string& prefsPath,
                                   std::shared_ptr<const TimeZone> zone, RefreshLoop::Log log,
                                   std::optional<int64_t> startUtcMs)
    : _clock(std::make_unique<ThreadClock>(startUtcMs)) {
    WeatherConfig cancellable = config;
    cancellable.fetch.cancel = &_clock->cancel;
    _status.place = fmt::format("{},{}", config.fetch.place.latitude, config.fetch.place.longitude);
    _thread = std::thread(
        [this, loop = makeRefreshLoop(cancellable, prefsPath, std::move(zone), std::move(log))]() mutable {
            loop.run(*_clock, [this](const RefreshStatus& s) {
                std::lock_guard lock(_statusMutex);
                _status.lastSuccessMs = s.lastSuccessMs;
                _status.nextAttemptMs = s.nextAttemptMs;
                _status.lastError = s.lastError;
            });
        });
}

void WeatherRefresher::refreshNow() {
    _clock->wake();
}

RefreshStatus WeatherRefresher::status() const {
    std::lock_guard lock(_statusMutex);
    return _status;
}

WeatherRefresher::~WeatherRefresher() {
    _clock->stop();
    // A transfer under way is cancelled too, so this returns within a moment.
    if (_thread.joinable()) _thread.join();
}

std::unique_ptr<WeatherRefresher> WeatherRefresher::fromConfig(const std::string& configPath,
                                                               const std::string& prefsPath,
                                                               std::shared_ptr<const TimeZone> zone,
                                                               std::ostream& err,
                                                               std::optional<int64_t> startUtcMs) {
    WeatherConfig config;
    std::string error;
    if (!loadWeatherConfig(configPath, config, error)) {
        err << "weather: " << error << " (no live weather)\n";
        return nullptr;
    }
    if (!config.hasPlace || prefsPath.empty()) return nullptr;
    // The place's own zone, when it was found by name, gives the offset of the sources that
    // send none: the sky of Tokyo is on Tokyo's clock whatever the device's zone.
    if (!config.timeZone.empty()) {
        std::string zoneError;
        if (auto placeZone = TimeZone::create(config.timeZone, zoneError)) zone = std::move(placeZone);
    }
    // A first run has no preference folder yet; the host can only watch one that exists.
    // One that cannot be made is said when the first refresh writes the store.
    std::string unsaid;
    makeStoreFolder(folderOf(prefsPath), unsaid);
    return std::make_unique<WeatherRefresher>(
        config, prefsPath, std::move(zone), [&err](const std::string& line) { err << (line + "\n"); },
        startUtcMs);
}

} // namespace nimbrel::weather
