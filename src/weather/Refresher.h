// Keeping the store's weather fresh: refresh now, then every refresh interval; after a failure
// retry sooner, backing off exponentially (one minute, doubling, capped at an hour, each delay
// shortened or stretched at random by up to a fifth so that many wallpapers do not ask at the
// same second). A failure changes nothing in the store: the last good weather stays in force.
// The log hears one line per failure and not one per retry: a message repeated during an
// outage is not logged again, and the first success after it says so.
//
// RefreshLoop is the logic, with its clock, fetch, store write and log injected (tests drive
// it with a fake clock). WeatherRefresher runs one on a thread of its own for `nimbrel run`:
// made on the main thread, it never blocks a frame, and its destructor stops and joins it.
#pragma once

#include "weather/Config.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>

namespace nimbrel {
class TimeZone;
}

namespace nimbrel::weather {

struct BackoffDesc {
    int64_t firstMs = 60'000;
    int64_t capMs = 3'600'000;
    double jitter = 0.2; ///< each delay is scaled by a random factor in [1 - jitter, 1 + jitter]
};

class Backoff {
public:
    explicit Backoff(const BackoffDesc& desc = {}, uint64_t seed = std::random_device{}());
    /// The wait after one more failure in a row.
    int64_t nextDelayMs();
    /// A success: the next failure starts from the first delay again.
    void reset() { _failures = 0; }
    int failures() const { return _failures; }

private:
    BackoffDesc _desc;
    int _failures = 0;
    std::mt19937_64 _random;
};

/// Wall time and waiting, injected.
class RefreshClock {
public:
    virtual ~RefreshClock() = default;
    virtual int64_t nowMs() = 0;
    /// Waits; false when the loop is to stop (at once or during the wait).
    virtual bool waitMs(int64_t ms) = 0;
};

/// Where a refresher stands, for `nimbrel ctl status`; instants in ms since 1970 UTC, 0 for none.
struct RefreshStatus {
    int64_t lastSuccessMs = 0;
    int64_t nextAttemptMs = 0;
    std::string lastError; ///< the last attempt's failure; "" when it went well
    std::string place;     ///< the configured place, "LAT,LON"
};

class RefreshLoop {
public:
    using Fetch = std::function<FetchResult(int64_t nowMs)>;
    /// Writes a good observation into the store; false with the error.
    using Write = std::function<bool(const Observation&, std::string& error)>;
    using Log = std::function<void(const std::string& line)>;

    RefreshLoop(int64_t intervalMs, Fetch fetch, Write write, Log log, Backoff backoff = Backoff());
    /// One refresh; the wait until the next one.
    int64_t refreshOnce(int64_t nowMs);
    /// Refreshes and waits until the clock says stop; `after` hears each refresh's outcome.
    void run(RefreshClock& clock, const std::function<void(const RefreshStatus&)>& after = {});
    int failures() const { return _backoff.failures(); }
    /// The instant of the last good refresh (0: none yet) and the last failure's message ("" after a
    /// success).
    int64_t lastSuccessMs() const { return _lastSuccessMs; }
    const std::string& lastError() const { return _lastError; }

private:
    int64_t _intervalMs;
    Fetch _fetch;
    Write _write;
    Log _log;
    Backoff _backoff;
    std::string _lastLogged;
    int64_t _lastSuccessMs = 0;
    std::string _lastError;
};

/// Builds the loop a configuration asks for: fetch with its settings and `zone`, write `prefsPath`.
RefreshLoop makeRefreshLoop(const WeatherConfig& config, const std::string& prefsPath,
                            std::shared_ptr<const TimeZone> zone, RefreshLoop::Log log);

class WeatherRefresher {
public:
    /// Starts refreshing at once, on its own thread. Its now is the system clock's, or, given
    /// `startUtcMs`, that instant moved on by the steady clock (the run's `--at`).
    WeatherRefresher(const WeatherConfig& config, const std::string& prefsPath,
                     std::shared_ptr<const TimeZone> zone, RefreshLoop::Log log,
                     std::optional<int64_t> startUtcMs = {});
    ~WeatherRefresher();
    WeatherRefresher(const WeatherRefresher&) = delete;
    WeatherRefresher& operator=(const WeatherRefresher&) = delete;

    /// Ends the wait before the next refresh: it runs now (a refresh under way is not repeated).
    void refreshNow();
    /// A copy of where it stands; any thread.
    RefreshStatus status() const;

    /// The refresher the configuration file asks for, or null: no place configured (the
    /// normal case, said nowhere) or a configuration that does not read (said on `err`).
    /// Makes the preference file's folder when it is missing, so that it can be watched.
    static std::unique_ptr<WeatherRefresher> fromConfig(const std::string& configPath,
                                                        const std::string& prefsPath,
                                                        std::shared_ptr<const TimeZone> zone,
                                                        std::ostream& err,
                                                        std::optional<int64_t> startUtcMs = {});

private:
    class ThreadClock;
    std::unique_ptr<ThreadClock> _clock;
    mutable std::mutex _statusMutex;
    RefreshStatus _status;
    std::thread _thread;
};

} // namespace nimbrel::weather
