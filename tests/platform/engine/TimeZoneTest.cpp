#include "platform/engine/TimeZone.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace nimbrel;

namespace {

constexpr int64_t MINUTE = 60'000;
constexpr int64_t HOUR = 60 * MINUTE;

int64_t utc(int y, int mo, int d, int h, int mi = 0) {
    return DateTime::fromFields(y, mo, d, h, mi).unixMilliseconds();
}

std::shared_ptr<const TimeZone> zone(std::string_view id) {
    std::string error;
    auto z = TimeZone::create(id, error);
    EXPECT_TRUE(z) << id << ": " << error;
    return z;
}

/// Sets TZ for one test and puts back what was there.
class ScopedTz {
public:
    explicit ScopedTz(const char* value) {
        if (const char* old = std::getenv("TZ")) _old = old;
        if (value)
            ::setenv("TZ", value, 1);
        else
            ::unsetenv("TZ");
    }
    ~ScopedTz() {
        if (_old)
            ::setenv("TZ", _old->c_str(), 1);
        else
            ::unsetenv("TZ");
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> _old;
};

} // namespace

TEST(TimeZone, OffsetsOfHalfAndQuarterHourZonesAndDaylightSavingTime) {
    struct Case {
        const char* id;
        int64_t at;
        int64_t offset;
    };
    const Case cases[] = {
        {"Asia/Kolkata", utc(2026, 1, 15, 6), 5 * HOUR + 30 * MINUTE},
        {"Asia/Kolkata", utc(2026, 7, 15, 6), 5 * HOUR + 30 * MINUTE},
        {"Asia/Kathmandu", utc(2026, 6, 21, 6), 5 * HOUR + 45 * MINUTE},
        {"America/St_Johns", utc(2026, 1, 15, 12), -3 * HOUR - 30 * MINUTE},
        {"America/St_Johns", utc(2026, 7, 15, 12), -2 * HOUR - 30 * MINUTE},
        {"Australia/Adelaide", utc(2026, 7, 15, 2), 9 * HOUR + 30 * MINUTE},  // southern winter
        {"Australia/Adelaide", utc(2026, 1, 15, 2), 10 * HOUR + 30 * MINUTE}, // southern summer
        {"Europe/Stockholm", utc(2026, 1, 15, 12), 1 * HOUR},
        {"Europe/Stockholm", utc(2026, 7, 15, 12), 2 * HOUR},
        {"UTC", utc(2026, 7, 15, 12), 0},
        {"Etc/UTC", utc(2026, 1, 15, 12), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto z = zone(c.id);
        ASSERT_TRUE(z);
        EXPECT_EQ(z->id(), c.id);
        EXPECT_EQ(z->offsetMs(c.at), c.offset);
        const DateTime wall = z->toWall(c.at);
        EXPECT_EQ(wall.unixMilliseconds(), c.at + c.offset);
        EXPECT_EQ(z->toUtc(wall), c.at);
    }
}

TEST(TimeZone, AnIdThatNamesNoZoneIsRefused) {
    for (const char* id : {"Mars/Olympus_Mons", "", "Etc/Unknown", "GMT+05:30", "europe stockholm"}) {
        std::string error;
        EXPECT_FALSE(TimeZone::create(id, error)) << id;
        EXPECT_NE(error.find("unknown time zone"), std::string::npos) << id;
    }
}

TEST(TimeZone, RepeatedAndSkippedWallReadings) {
    const auto stockholm = zone("Europe/Stockholm");
    ASSERT_TRUE(stockholm);
    // 2026-10-25: at 01:00 UTC the clocks go back from 03:00 to 02:00, so 02:30 occurs twice
    // (00:30 and 01:30 UTC); the earlier one is taken.
    EXPECT_EQ(stockholm->toUtc(DateTime::fromFields(2026, 10, 25, 2, 30)), utc(2026, 10, 25, 0, 30));
    EXPECT_EQ(stockholm->toWall(utc(2026, 10, 25, 0, 30)), DateTime::fromFields(2026, 10, 25, 2, 30));
    EXPECT_EQ(stockholm->toWall(utc(2026, 10, 25, 1, 30)), DateTime::fromFields(2026, 10, 25, 2, 30));
    // 2026-03-29: at 01:00 UTC the clocks jump from 02:00 to 03:00; 02:30 never shows and is
    // read with the winter offset: 01:30 UTC, which the clocks show as 03:30.
    EXPECT_EQ(stockholm->toUtc(DateTime::fromFields(2026, 3, 29, 2, 30)), utc(2026, 3, 29, 1, 30));
    EXPECT_EQ(stockholm->toWall(utc(2026, 3, 29, 1, 30)), DateTime::fromFields(2026, 3, 29, 3, 30));
    // The readings either side of the gap are unambiguous.
    EXPECT_EQ(stockholm->toUtc(DateTime::fromFields(2026, 3, 29, 1, 59)), utc(2026, 3, 29, 0, 59));
    EXPECT_EQ(stockholm->toUtc(DateTime::fromFields(2026, 3, 29, 3, 0)), utc(2026, 3, 29, 1, 0));
}

TEST(TimeZone, AnInstantOnTheWallClockOrAtAnOffset) {
    const auto stockholm = zone("Europe/Stockholm");
    ASSERT_TRUE(stockholm);
    const struct {
        const char* text;
        std::optional<int64_t> utcMs;
    } cases[] = {
        {"2027-01-07T22:30", utc(2027, 1, 7, 21, 30)}, // winter: an hour ahead of UTC
        {"2026-06-21T12:00:30", utc(2026, 6, 21, 10, 0) + 30'000},
        {"2027-01-07T22:30Z", utc(2027, 1, 7, 22, 30)},
        {"2027-01-07T22:30:00+05:30", utc(2027, 1, 7, 17, 0)},
        {"2027-01-07T02:30-03:00", utc(2027, 1, 7, 5, 30)},
        {"2026-03-29T02:30", utc(2026, 3, 29, 1, 30)}, // in the spring gap: read as before it
        {"2027-02-30T12:00Z", std::nullopt},
        {"2027-01-07", std::nullopt},
        {"2027-01-07T22:30+5", std::nullopt},
        {"2027-01-07T22:30+24:00", std::nullopt},
        {"noon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stockholm->parseInstant(c.text), c.utcMs) << c.text;
}

TEST(TimeZone, TheDeviceZoneComesFromTzThenTheSystemFiles) {
    struct Case {
        const char* tz; // nullptr: not set
        const char* expected;
        bool error;
    };
    const Case cases[] = {
        {"Asia/Kathmandu", "Asia/Kathmandu", false},
        {":America/St_Johns", "America/St_Johns", false},
        {"/usr/share/zoneinfo/Australia/Adelaide", "Australia/Adelaide", false},
        {"", "Etc/UTC", false},
        {"Nowhere/Special", "Etc/UTC", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        {
            ScopedTz tz(c.tz);
            std::string error;
            const auto z = TimeZone::device(error);
            ASSERT_TRUE(z);
            EXPECT_EQ(z->id(), c.expected);
            EXPECT_EQ(!error.empty(), c.error) << error;
        }
        // --timezone wins over TZ; an unknown one is refused rather than replaced.
        ScopedTz tz(c.tz);
        std::string error;
        const auto option = TimeZone::resolve("Asia/Kolkata", error);
        ASSERT_TRUE(option);
        EXPECT_EQ(option->id(), "Asia/Kolkata");
        EXPECT_FALSE(TimeZone::resolve("Nowhere/Special", error));
        EXPECT_FALSE(error.empty());
        error.clear();
        const auto none = TimeZone::resolve("", error);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->id(), c.expected);
    }
}

TEST(TimeZone, WithoutTzTheLocaltimeLinkThenTheTimezoneFile) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("usr/share/zoneinfo/Europe"));
    fs::create_directories(dir.file("etc"));
    test::writeText(dir.file("usr/share/zoneinfo/Europe/Stockholm"), "");
    DeviceZoneSources s;
    s.localtime = dir.file("etc/localtime");
    s.timezoneFile = dir.file("etc/timezone");
    s.hostDetection = false;
    std::string error;

    // Nothing at all: UTC, and a reason for the log.
    auto z = TimeZone::device(s, error);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->id(), "Etc/UTC");
    EXPECT_FALSE(error.empty());

    // The Debian file alone.
    test::writeText(s.timezoneFile.string(), "Asia/Kolkata\n");
    error.clear();
    z = TimeZone::device(s, error);
    EXPECT_EQ(z->id(), "Asia/Kolkata");
    EXPECT_TRUE(error.empty()) << error;

    // A relative link wins over the file.
    fs::create_symlink("../usr/share/zoneinfo/Europe/Stockholm", s.localtime);
    z = TimeZone::device(s, error);
    EXPECT_EQ(z->id(), "Europe/Stockholm");

    // TZ wins over both.
    s.tz = "Australia/Adelaide";
    z = TimeZone::device(s, error);
    EXPECT_EQ(z->id(), "Australia/Adelaide");
}
