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

SystemClock::SystemClock(std::shared_ptr<const TimeZone> zone) : _zone(std::move(zone)) {}

ClockReading SystemClock::read() {
    using namespace std::chrono;
    ClockReading r;
    r.utcMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    r.wall = wallAt(_zone.get(), r.utcMs);
    r.steadySeconds = duration<double>(steady_clock::now().time_since_epoch()).count();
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
