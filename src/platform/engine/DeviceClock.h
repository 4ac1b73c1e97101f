// The device's clock: what a live wallpaper reads each frame to show the real now.
//
// A reading carries the true instant, the wall clock it shows in the device's zone, and a
// steady time that never jumps (for measuring frame time). The system clock can be set, and a
// device can sleep: the instant may jump by any amount between two readings, the steady time
// only moves on. The engine reads its clock once per frame (Engine::setDeviceClock); a run
// without one keeps its own scripted clock, so headless runs stay reproducible.
#pragma once

#include "platform/engine/DateTime.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace nimbrel {

class TimeZone;

struct ClockReading {
    DateTime wall;              ///< the device's local wall clock
    int64_t utcMs = 0;          ///< the instant: ms since 1970-01-01 00:00 UTC
    double steadySeconds = 0.0; ///< a monotonic time in seconds, from an arbitrary start
};

class DeviceClock {
public:
    virtual ~DeviceClock();
    virtual ClockReading read() = 0;
    /// The zone the wall clock is read in; null when the clock does not know it.
    virtual std::shared_ptr<const TimeZone> zone() const { return nullptr; }
};

/// The machine's clocks: the system clock for the instant, the steady clock for the rest. Given
/// a start, the instant is that start at construction and then moves with the steady clock, so
/// the system clock is never read: a run shows the hour it was asked for (`--at`), whatever the
/// machine's date.
class SystemClock final : public DeviceClock {
public:
    /// A null zone reads the wall clock as UTC.
    explicit SystemClock(std::shared_ptr<const TimeZone> zone, std::optional<int64_t> startUtcMs = {});
    ClockReading read() override;
    std::shared_ptr<const TimeZone> zone() const override { return _zone; }

private:
    std::shared_ptr<const TimeZone> _zone;
    std::optional<int64_t> _startUtcMs;
    double _startSteadySeconds = 0.0;
};

/// The instant of the machine's steady clock moved on from `startUtcMs` since the steady time
/// `startSteadySeconds`; the system clock itself when there is no start.
int64_t instantFrom(std::optional<int64_t> startUtcMs, double startSteadySeconds);
/// The steady clock, in seconds from an arbitrary start.
double steadySeconds();

/// A clock moved by hand (tests and tools). It starts at the instant 0 and steady time 0.
class ManualClock final : public DeviceClock {
public:
    /// A null zone reads the wall clock as UTC.
    explicit ManualClock(std::shared_ptr<const TimeZone> zone, int64_t utcMs = 0);
    ClockReading read() override;
    std::shared_ptr<const TimeZone> zone() const override { return _zone; }

    /// Sets the instant; the steady time does not move.
    void set(int64_t utcMs) { _utcMs = utcMs; }
    /// Time goes on: the instant and the steady time move together (to the millisecond for the
    /// instant; sub-millisecond parts are kept so that many small steps do not drift).
    void advance(double seconds);
    /// The instant alone jumps (a suspend, or the user setting the clock); steady time stays.
    void jumpWall(int64_t ms) { _utcMs += ms; }

private:
    std::shared_ptr<const TimeZone> _zone;
    int64_t _utcMs = 0;
    double _remainderMs = 0.0;
    double _steadySeconds = 0.0;
};

} // namespace nimbrel
