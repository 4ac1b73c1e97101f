#include "platform/sky/SkySystem.h"
#include "platform/engine/Engine.h"
#include "platform/engine/TimeZone.h"
#include "platform/sky/VolumetricSky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace nimbrel;

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

struct SkyTest : ::testing::Test {
    Engine engine;
    SkySystem* sky = nullptr;
    Node* sun = nullptr;
    Node* moon = nullptr;
    SkyTest() {
        SceneObject& o = engine.createObject("Sky");
        sky = &o.addComponent<SkySystem>();
        sun = sky->sunNode = &engine.createObject("Sun", &o).node();
        moon = sky->moonNode = &engine.createObject("Moon", &o).node();
        sky->latitude = 59.3f;
        sky->longitude = 18.1f;
        sky->dateTime = DateTime::fromFields(2026, 3, 20, 14, 30, 0);
        sky->utcOffset = 1.0f;
    }
};

Vec3 toward(float alt, float az) {
    return {std::sin(az * DEG) * std::cos(alt * DEG), std::sin(alt * DEG),
            std::cos(az * DEG) * std::cos(alt * DEG)};
}

} // namespace

TEST_F(SkyTest, TheWallClockIsReadAtItsUtcOffset) {
    const float alt = sky->sunAltitude(), az = sky->sunAzimuth();
    // The same instant written as UTC.
    sky->dateTime = DateTime::fromFields(2026, 3, 20, 13, 30, 0);
    sky->utcOffset = 0.0f;
    EXPECT_FLOAT_EQ(sky->sunAltitude(), alt);
    EXPECT_FLOAT_EQ(sky->sunAzimuth(), az);
    // Stockholm at the March equinox, 13:30 UTC: the sun on the equator at an hour angle of
    // 38.75 degrees (18.1 degrees east, equation of time -7 minutes) stands 23.5 degrees up
    // in the south-west, at azimuth 223.
    EXPECT_NEAR(alt, 23.5f, 0.1f);
    EXPECT_NEAR(az, 223.0f, 0.2f);
}

TEST_F(SkyTest, OppositeMoonIsTheSunTurnedHalfWay) {
    sky->moonPosition = MoonPosition::OppositeToSun;
    EXPECT_FLOAT_EQ(sky->moonAltitude(), sky->sunAltitude() - 180.0f);
    EXPECT_FLOAT_EQ(sky->moonAzimuth(), sky->sunAzimuth());
    // Its node stands at the sun's antipode: below the horizon by day, up at night.
    const Vec3 s = glm::normalize(sun->localPosition()), m = glm::normalize(moon->localPosition());
    EXPECT_NEAR(glm::dot(m, -s), 1.0f, 1e-5f);
    // Back to realistic: the ephemeris moon again, and its node with it.
    sky->moonPosition = MoonPosition::Realistic;
    const float realistic = sky->moonAltitude();
    EXPECT_NE(realistic, sky->sunAltitude() - 180.0f);
    EXPECT_NEAR(glm::normalize(moon->localPosition()).y, std::sin(realistic * DEG), 1e-5f);
    // The phase and the bright limb do not depend on the mode.
    const float fraction = sky->moonIlluminatedFraction();
    sky->moonPosition = MoonPosition::OppositeToSun;
    EXPECT_FLOAT_EQ(sky->moonIlluminatedFraction(), fraction);
}

TEST_F(SkyTest, NodesStandOnTheDomeFacingAlongTheLight) {
    sky->setBodies(30.0f, 135.0f, 10.0f, 250.0f);
    for (auto [node, alt, az] : {std::tuple{sun, 30.0f, 135.0f}, std::tuple{moon, 10.0f, 250.0f}}) {
        const Vec3 dir = toward(alt, az);
        const Vec3 p = node->localPosition();
        EXPECT_NEAR(glm::length(p), sky->domeRadius, 1e-2f);
        EXPECT_NEAR(glm::dot(glm::normalize(p), dir), 1.0f, 1e-6f);
        // Forward from the body toward the scene, Euler (altitude, azimuth + 180).
        EXPECT_NEAR(glm::dot(node->forward(), -dir), 1.0f, 1e-6f);
        EXPECT_NEAR(node->localEulerAngles().x, alt, 1e-3f);
        EXPECT_NEAR(node->localEulerAngles().y, az + 180.0f - (az + 180.0f >= 360.0f ? 360.0f : 0.0f), 1e-3f);
    }
}

TEST_F(SkyTest, HandSetBodiesHoldUntilTheClockMoves) {
    sky->setBodies(12.0f, 90.0f, -3.0f, 270.0f);
    engine.frame(0.05f);
    EXPECT_FLOAT_EQ(sky->sunAltitude(), 12.0f);
    EXPECT_FLOAT_EQ(sky->moonAzimuth(), 270.0f);
    sky->dateTime = sky->dateTime.addSeconds(1.0);
    EXPECT_NEAR(sky->sunAltitude(), 23.5f, 0.1f);
}

TEST_F(SkyTest, BadPlaceKeepsTheLastGoodSky) {
    const float alt = sky->sunAltitude();
    const float lst = sky->localSiderealTime();
    sky->dateTime = sky->dateTime.addSeconds(3600.0);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), 95.0f, -90.5f, std::numeric_limits<float>::infinity()}) {
        sky->latitude = bad;
        EXPECT_FLOAT_EQ(sky->sunAltitude(), alt);
        EXPECT_FLOAT_EQ(sky->localSiderealTime(), lst);
    }
    sky->latitude = 59.3f;
    sky->utcOffset = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(sky->sunAltitude(), alt);
    sky->utcOffset = 1.0f;
    EXPECT_NE(sky->sunAltitude(), alt); // an hour later
}

TEST_F(SkyTest, LateUpdatePlacesTheNodesWithoutAnyReader) {
    engine.frame(0.05f);
    const Vec3 before = sun->localPosition();
    sky->dateTime = sky->dateTime.addSeconds(1800.0);
    engine.frame(0.05f);
    EXPECT_GT(glm::length(sun->localPosition() - before), 10.0f);
}

TEST_F(SkyTest, VolumetricSkyShowsTheSameBodies) {
    SceneObject& o = engine.createObject("Volumetric");
    auto& v = o.addComponent<VolumetricSky>();
    v._sky = sky;
    v.sunNode = &engine.createObject("VSun", &o).node();
    v.moonNode = &engine.createObject("VMoon", &o).node();
    EXPECT_FLOAT_EQ(v.skyManager().sunAngleX(), sky->sunAltitude());
    EXPECT_FLOAT_EQ(v.skyManager().moonAltitude(), sky->moonAltitude());
    EXPECT_NEAR(glm::dot(glm::normalize(v.sunNode->localPosition()), glm::normalize(sun->localPosition())),
                1.0f, 1e-6f);
    // Its moon node looks from the centre toward the moon.
    EXPECT_NEAR(glm::dot(v.moonNode->forward(), glm::normalize(v.moonNode->localPosition())), 1.0f, 1e-5f);
    // Its moon is the real one, whatever the SkySystem's moon mode.
    const float real = sky->moonAltitude();
    sky->moonPosition = MoonPosition::OppositeToSun;
    EXPECT_FLOAT_EQ(v.skyManager().moonAltitude(), real);
    EXPECT_FLOAT_EQ(sky->realMoonAltitude(), real);
}

TEST_F(SkyTest, WithADeviceZoneTheClockIsReadInItAndTheOffsetNoLongerPlacesIt) {
    std::string error;
    const auto kathmandu = TimeZone::create("Asia/Kathmandu", error);
    ASSERT_TRUE(kathmandu) << error;
    const int64_t instant = DateTime::fromFields(2026, 3, 20, 8, 45).unixMilliseconds(); // 14:30 at +5:45
    engine.setDeviceZone(kathmandu);
    sky->utcOffset = std::numeric_limits<float>::quiet_NaN(); // would freeze the sky without a zone
    EXPECT_EQ(sky->utcMilliseconds(), instant);
    const float alt = sky->sunAltitude(), az = sky->sunAzimuth();
    // The engine's own clock: its instant, whatever the sky's offset says.
    engine.setNow(sky->dateTime);
    EXPECT_EQ(sky->utcMilliseconds(), instant);
    // Without the zone the same instant needs the offset written as hours.
    engine.setDeviceZone(nullptr);
    sky->utcOffset = 5.75f;
    EXPECT_EQ(sky->utcMilliseconds(), instant);
    EXPECT_FLOAT_EQ(sky->sunAltitude(), alt);
    EXPECT_FLOAT_EQ(sky->sunAzimuth(), az);
}
