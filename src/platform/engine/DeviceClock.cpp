#include "platform/engine/DeviceClock.h"

#include "platform/engine/TimeZone.h"

#include <chrono>
#include <cmath>

namespace nimbrel {

namespace {
DateTime wallAt(const TimeZone* zone, int64_t utcMs) {
    return zone ? zone->toWall(utcMs) : DateTime::fromUnixMilliseconds(utcMs);
}
} // namespace

DeviceClock::~DeviceClock() = default;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t instantFrom(std::optional<int64_t> startUtcMs, double startSteadySeconds) {
    using namespace std::chrono;
    if (!startUtcMs) return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return *startUtcMs + static_cast<int64_t>(std::floor((steadySeconds() - startSteadySeconds) * 1000.0));
}

SystemClock::SystemClock(std::shared_ptr<const TimeZone> zone, std::optional<int64_t> startUtcMs)
    : _zone(std::move(zone)), _startUtcMs(startUtcMs), _startSteadySeconds(steadySeconds()) {}

ClockReading SystemClock::read() {
    ClockReading r;
    r.steadySeconds = steadySeconds();
    r.utcMs = instantFrom(_startUtcMs, _startSteadySeconds);
    r.wall = wallAt(_zone.get(), r.utcMs);
    return r;
}

ManualClock::ManualClock(std::shared_ptr<const TimeZone> zone, int64_t utcMs)
    : _zone(std::move(zone)), _utcMs(utcMs) {}

ClockReading ManualClock::read() {
    return ClockReading{wallAt(_zone.get(), _utcMs), _utcMs, _steadySeconds};
}

void ManualClock::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return;
    _steadySeconds += seconds;
    _remainderMs += seconds * 1000.0;
    const double whole = std::floor(_remainderMs);
    _remainderMs -= whole;
    _utcMs += static_cast<int64_t>(whole);
}

} // namespace nimbrel
