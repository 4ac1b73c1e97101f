#include "platform/engine/DeviceClock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace nimbrel;

namespace {

constexpr int64_t MINUTE = 60'000;
constexpr int64_t HOUR = 60 * MINUTE;

std::shared_ptr<const TimeZone> zone(std::string_view id) {
    std::string error;
    auto z = TimeZone::create(id, error);
    EXPECT_TRUE(z) << error;
    return z;
}

int64_t utc(int y, int mo, int d, int h, int mi = 0) {
    return DateTime::fromFields(y, mo, d, h, mi).unixMilliseconds();
}

} // namespace

TEST(DeviceClock, TheEngineShowsTheDeviceClocksInstantAndItsJumps) {
    ManualClock clock(zone("Asia/Kolkata"), utc(2026, 6, 21, 6, 30));
    Engine engine;
    engine.setDeviceClock(&clock);
    // Read at once, before any frame: the start-up load already sees the real now.
    EXPECT_EQ(engine.now(), DateTime::fromFields(2026, 6, 21, 12, 0));
    EXPECT_EQ(engine.nowUtcMilliseconds(), utc(2026, 6, 21, 6, 30));
    ASSERT_TRUE(engine.deviceZone());
    EXPECT_EQ(engine.deviceZone()->id(), "Asia/Kolkata");

    // The frame's dt does not move a device clock; the clock itself does.
    engine.frame(0.05f);
    EXPECT_EQ(engine.now(), DateTime::fromFields(2026, 6, 21, 12, 0));
    clock.advance(0.05);
    engine.frame(0.05f);
    EXPECT_EQ(engine.now(), DateTime::fromFields(2026, 6, 21, 12, 0).addMilliseconds(50));

    // The user sets the clock two hours on: the very next frame shows it.
    clock.jumpWall(2 * HOUR);
    engine.frame(0.05f);
    EXPECT_EQ(engine.now(), DateTime::fromFields(2026, 6, 21, 14, 0).addMilliseconds(50));
    EXPECT_EQ(engine.nowUtcMilliseconds(), utc(2026, 6, 21, 8, 30) + 50);

    // A night asleep: the first frame after it shows the morning, and time goes on from there.
    clock.advance(10.0 * 3600.0);
    engine.frame(1.0f / 3.0f);
    EXPECT_EQ(engine.now(), DateTime::fromFields(2026, 6, 22, 0, 0).addMilliseconds(50));
    clock.advance(1.0);
    engine.frame(1.0f);
    EXPECT_EQ(engine.nowUtcMilliseconds(), utc(2026, 6, 21, 18, 30) + 1050);
    EXPECT_EQ(engine.time().frameCount, 5);

    // Without the device clock the scripted clock goes on from its last reading.
    engine.setDeviceClock(nullptr);
    EXPECT_FALSE(engine.deviceZone());
    EXPECT_FALSE(engine.nowUtcMilliseconds());
    engine.frame(0.5f);
    EXPECT_EQ(engine.now(), DateTime::fromFields(2026, 6, 22, 0, 0, 1).addMilliseconds(550));
}

TEST(DeviceClock, WithOnlyAZoneTheScriptedClockKeepsTrueTime) {
    // Stockholm's clocks jump from 02:00 to 03:00 on 2026-03-29 (at 01:00 UTC).
    const DateTime before = DateTime::fromFields(2026, 3, 29, 1, 59);
    Engine plain;
    plain.setNow(before);
    plain.frame(60.0f);
    EXPECT_EQ(plain.now(), DateTime::fromFields(2026, 3, 29, 2, 0)); // as always: no zone, no jump
    EXPECT_FALSE(plain.nowUtcMilliseconds());

    Engine zoned;
    zoned.setDeviceZone(zone("Europe/Stockholm"));
    zoned.setNow(before);
    EXPECT_EQ(zoned.nowUtcMilliseconds(), utc(2026, 3, 29, 0, 59));
    zoned.frame(60.0f);
    EXPECT_EQ(zoned.now(), DateTime::fromFields(2026, 3, 29, 3, 0));
    EXPECT_EQ(zoned.nowUtcMilliseconds(), utc(2026, 3, 29, 1, 0));

    // A new zone keeps the wall reading, which now stands for another instant.
    zoned.setDeviceZone(zone("UTC"));
    EXPECT_EQ(zoned.now(), DateTime::fromFields(2026, 3, 29, 3, 0));
    EXPECT_EQ(zoned.nowUtcMilliseconds(), utc(2026, 3, 29, 3, 0));
    zoned.setDeviceZone(nullptr);
    EXPECT_FALSE(zoned.nowUtcMilliseconds());
}

// Started at an instant, the clock shows that instant and moves on with the steady clock alone,
// whatever the machine's date.
TEST(DeviceClock, AStartedSystemClockRunsOnFromItsInstant) {
    const auto z = zone("Asia/Kolkata");
    const int64_t start = utc(2027, 1, 7, 22, 30);
    SystemClock clock(z, start);
    const ClockReading a = clock.read();
    const ClockReading b = clock.read();
    EXPECT_GE(a.utcMs, start);
    EXPECT_LT(a.utcMs, start + MINUTE);
    EXPECT_GE(b.utcMs, a.utcMs);
    EXPECT_LE(b.utcMs - a.utcMs, static_cast<int64_t>((b.steadySeconds - a.steadySeconds) * 1000.0) + 1);
    EXPECT_EQ(a.wall, z->toWall(a.utcMs));
    EXPECT_EQ(a.wall.hour(), 4); // 22:30 UTC is 04:00 in India, the next morning
}

TEST(DeviceClock, TheSystemClockReadsTheMachinesClocksInItsZone) {
    using namespace std::chrono;
    const auto z = zone("America/St_Johns");
    SystemClock clock(z);
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const ClockReading a = clock.read();
    const ClockReading b = clock.read();
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(a.utcMs, before);
    EXPECT_LE(b.utcMs, after);
    EXPECT_EQ(a.wall, z->toWall(a.utcMs));
    EXPECT_GE(b.steadySeconds, a.steadySeconds);
    // No zone: the wall clock is UTC.
    const int64_t wall = SystemClock(nullptr).read().wall.unixMilliseconds();
    EXPECT_GE(wall, after);
    EXPECT_LT(wall, after + MINUTE);
}
