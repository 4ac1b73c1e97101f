#include "platform/engine/TimeZone.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace nimbrel {

struct TimeZone::Impl {
    std::unique_ptr<const icu::BasicTimeZone> zone;
};

namespace {

constexpr std::string_view UNKNOWN_ZONE = "Etc/Unknown";

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

/// "Area/City" from a path into a zoneinfo folder (".../zoneinfo/Area/City", also under the
/// "posix/" and "right/" variants); empty when the path is not one.
std::string zoneFromPath(const std::filesystem::path& p) {
    const std::string s = p.lexically_normal().generic_string();
    constexpr std::string_view marker = "zoneinfo/";
    const auto at = s.rfind(marker);
    if (at == std::string::npos) return "";
    std::string id = s.substr(at + marker.size());
    for (std::string_view variant : {"posix/", "right/"})
        if (id.starts_with(variant)) id.erase(0, variant.size());
    return id;
}

std::string trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

std::shared_ptr<const TimeZone> utc() {
    std::string ignored;
    return TimeZone::create("Etc/UTC", ignored);
}

} // namespace

TimeZone::TimeZone(std::string id, std::unique_ptr<Impl> impl) : _id(std::move(id)), _impl(std::move(impl)) {}
TimeZone::~TimeZone() = default;

std::shared_ptr<const TimeZone> TimeZone::create(std::string_view ianaId, std::string& error) {
    const std::string id(ianaId);
    const icu::UnicodeString uid = icu::UnicodeString::fromUTF8(id);
    // ICU answers an unknown id with its "Etc/Unknown" zone (which runs on GMT), so an id is
    // checked against the zone data first; custom ids ("GMT+5:30") are not zones of the data.
    UErrorCode status = U_ZERO_ERROR;
    UBool isSystemId = false;
    icu::UnicodeString canonical;
    icu::TimeZone::getCanonicalID(uid, canonical, isSystemId, status);
    if (id.empty() || U_FAILURE(status) || !isSystemId || utf8(canonical) == UNKNOWN_ZONE) {
        error = "unknown time zone \"" + id + "\"";
        return nullptr;
    }
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(uid));
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (!basic) {
        error = "time zone \"" + id + "\" has no transition data";
        return nullptr;
    }
    zone.release();
    auto impl = std::make_unique<Impl>();
    impl->zone.reset(basic);
    return std::shared_ptr<const TimeZone>(new TimeZone(id, std::move(impl)));
}

std::shared_ptr<const TimeZone> TimeZone::device(std::string& error) {
    DeviceZoneSources sources;
    if (const char* tz = std::getenv("TZ")) sources.tz = tz;
    return device(sources, error);
}

std::shared_ptr<const TimeZone> TimeZone::device(const DeviceZoneSources& sources, std::string& error) {
    std::string ignored;
    if (sources.tz) {
        // POSIX: a leading ':' only says "implementation-defined"; an empty TZ means UTC.
        std::string id = *sources.tz;
        if (id.starts_with(':')) id.erase(0, 1);
        if (id.empty()) return utc();
        if (id.starts_with('/')) id = zoneFromPath(id);
        if (auto zone = create(id, ignored)) return zone;
        error = "TZ=\"" + *sources.tz + "\" names no known time zone; using UTC";
        return utc();
    }
    std::error_code ec;
    const std::filesystem::path link = std::filesystem::read_symlink(sources.localtime, ec);
    if (!ec) {
        // A relative link ("../usr/share/zoneinfo/...") is read from the link's own folder.
        const std::filesystem::path target =
            link.is_absolute() ? link : sources.localtime.parent_path() / link;
        if (auto zone = create(zoneFromPath(target), ignored)) return zone;
    }
    if (std::ifstream in(sources.timezoneFile); in) {
        std::string line;
        std::getline(in, line);
        if (auto zone = create(trimmed(line), ignored)) return zone;
    }
    if (sources.hostDetection) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString hostId;
        if (host) host->getID(hostId);
        if (auto zone = create(utf8(hostId), ignored)) return zone;
    }
    error = "could not find the device's time zone (TZ, " + sources.localtime.string() + ", " +
            sources.timezoneFile.string() + "); using UTC";
    return utc();
}

std::shared_ptr<const TimeZone> TimeZone::resolve(const std::string& option, std::string& error) {
    if (!option.empty()) return create(option, error);
    return device(error);
}

int64_t TimeZone::offsetMs(int64_t utcMs) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    _impl->zone->getOffset(static_cast<UDate>(utcMs), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return static_cast<int64_t>(raw) + dst;
}

DateTime TimeZone::toWall(int64_t utcMs) const {
    return DateTime::fromUnixMilliseconds(utcMs + offsetMs(utcMs));
}

int64_t TimeZone::toUtc(DateTime wall) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // "Former" for both: the offset in force before the transition, which is the earlier of
    // two instants for a repeated reading and the pre-gap offset for a skipped one.
    _impl->zone->getOffsetFromLocal(static_cast<UDate>(wall.unixMilliseconds()), UCAL_TZ_LOCAL_FORMER,
                                    UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    if (U_FAILURE(status)) return wall.unixMilliseconds();
    return wall.unixMilliseconds() - raw - dst;
}

std::optional<int64_t> TimeZone::parseInstant(std::string_view text) const {
    std::optional<int64_t> offsetMs;
    if (text.ends_with('Z')) {
        offsetMs = 0;
        text.remove_suffix(1);
    } else if (text.size() > 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
               text[text.size() - 3] == ':') {
        const std::string_view o = text.substr(text.size() - 6);
        const auto two = [&](size_t at) {
            const char a = o[at], b = o[at + 1];
            return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
        };
        const int h = two(1), m = two(4);
        if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
        offsetMs = (o[0] == '-' ? -1 : 1) * (h * 3'600'000LL + m * 60'000LL);
        text.remove_suffix(6);
    }
    const auto wall = DateTime::parse(text.size() == 16 ? std::string(text) + ":00" : std::string(text));
    if (!wall) return std::nullopt;
    return offsetMs ? wall->unixMilliseconds() - *offsetMs : toUtc(*wall);
}

} // namespace nimbrel
