// A named time zone (an IANA id such as "Asia/Kolkata"): the offset from UTC at an instant,
// daylight saving time included, and conversions between instants and wall-clock readings.
//
// The device's wall clock is a DateTime (a calendar reading without a zone); the sky needs the
// instant it stands for. Offsets come from ICU's zone data, so half- and quarter-hour zones,
// daylight saving time and historical rule changes are all exact. A TimeZone is immutable and
// holds its own copy of ICU's zone, so one instance may be read from several threads at once.
#pragma once

#include "platform/engine/DateTime.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel {

/// Where the machine's zone is looked for, in this order (device() uses the real ones; tests
/// point them elsewhere).
struct DeviceZoneSources {
    /// The TZ variable: nothing when it is not set.
    std::optional<std::string> tz;
    /// A link into a zoneinfo folder (".../zoneinfo/Area/City").
    std::filesystem::path localtime = "/etc/localtime";
    /// A file whose first line is the zone's id (Debian).
    std::filesystem::path timezoneFile = "/etc/timezone";
    /// Ask ICU to detect the host's zone when nothing above names one.
    bool hostDetection = true;
};

/// What TimeZone::parseInstant reads, as a message says it.
inline constexpr const char* INSTANT_FORMAT =
    "YYYY-MM-DDTHH:MM[:SS] on the device's clock, or with Z or +HH:MM after it";

class TimeZone {
public:
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    /// The zone with this IANA id ("Europe/Stockholm", "UTC", "Etc/UTC"); null with `error`
    /// set for an id that names no known zone.
    static std::shared_ptr<const TimeZone> create(std::string_view ianaId, std::string& error);
    /// The machine's zone: the TZ variable when it is set (":Area/City", "Area/City", or a
    /// path into a zoneinfo folder; empty means UTC; one that names no known zone is an
    /// error), else the target of /etc/localtime, else /etc/timezone, else ICU's host
    /// detection. When none of them gives a zone: UTC, with `error` saying why (for the log).
    static std::shared_ptr<const TimeZone> device(std::string& error);
    static std::shared_ptr<const TimeZone> device(const DeviceZoneSources& sources, std::string& error);
    /// A `--timezone ZONE` option when it is not empty (an unknown id gives null and `error`),
    /// else device().
    static std::shared_ptr<const TimeZone> resolve(const std::string& option, std::string& error);

    /// The id as it was asked for ("Asia/Calcutta" stays "Asia/Calcutta").
    const std::string& id() const { return _id; }
    /// Total offset from UTC at an instant (ms since 1970 UTC), daylight saving included, in ms.
    int64_t offsetMs(int64_t utcMs) const;
    /// The wall-clock reading at an instant.
    DateTime toWall(int64_t utcMs) const;
    /// The instant of a wall-clock reading. A reading that occurs twice (the repeated hour when
    /// the clocks go back) gives the earlier instant; one that never occurs (the hour skipped
    /// when they go forward) is read with the offset in force before the gap, so 02:30 in a
    /// zone that jumps from 02:00 to 03:00 is the instant the clocks show as 03:30.
    int64_t toUtc(DateTime wall) const;

    /// The instant a user names: "YYYY-MM-DDTHH:MM[:SS]" on this zone's wall clock, or with
    /// "Z" or "+HH:MM" / "-HH:MM" after it at that offset from UTC; nothing when it is neither
    /// or names no real day.
    std::optional<int64_t> parseInstant(std::string_view text) const;

private:
    struct Impl;
    TimeZone(std::string id, std::unique_ptr<Impl> impl);
    std::string _id;
    std::unique_ptr<Impl> _impl;
};

} // namespace nimbrel
