#include "render/SkyValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace nimbrel::render {

TEST(SkyValues, DirectionsFollowTheCompass) {
    const Vec3 north = directionOf(0.0f, 0.0f), east = directionOf(0.0f, 90.0f),
               up = directionOf(90.0f, 0.0f);
    EXPECT_NEAR(north.z, 1.0f, 1e-6f);
    EXPECT_NEAR(east.x, 1.0f, 1e-6f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
}

TEST(SkyValues, NorthAndEastOnTheSkyFollowTheCelestialPole) {
    // The moon due south on the horizon at a northern latitude: celestial north is straight up
    // there and east is toward the east point.
    Vec3 north, east;
    skyNorthEast(directionOf(0.0f, 180.0f), 45.0f, north, east);
    EXPECT_NEAR(north.y, 1.0f, 1e-5f);
    EXPECT_NEAR(east.x, 1.0f, 1e-5f);
}

TEST(SkyValues, StarsTurnFromTheCatalogueToTheLocalSky) {
    auto unit = [](float raDeg, float decDeg) {
        const float ra = glm::radians(raDeg), dec = glm::radians(decDeg);
        return Vec3(std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec));
    };
    // The celestial pole stands at the latitude's height due north, whatever the time.
    for (float lst : {0.0f, 123.0f, 250.0f}) {
        const Vec3 pole = starsToWorld(lst, 48.85f, 0.0f) * Vec3(0, 0, 1);
        EXPECT_NEAR(glm::degrees(std::asin(pole.y)), 48.85f, 1e-3f);
        EXPECT_NEAR(pole.x, 0.0f, 1e-5f);
    }
    // A star on the meridian: due south, 90 - latitude + declination high; six sidereal hours
    // later it stands in the west.
    const Vec3 sirius = starsToWorld(101.29f, 48.85f, 0.0f) * unit(101.29f, -16.72f);
    EXPECT_NEAR(glm::degrees(std::asin(sirius.y)), 90.0f - 48.85f - 16.72f, 1e-3f);
    EXPECT_NEAR(sirius.x, 0.0f, 1e-5f);
    EXPECT_LT(sirius.z, 0.0f);
    const Vec3 later = starsToWorld(191.29f, 0.0f, 0.0f) * unit(101.29f, 0.0f);
    EXPECT_NEAR(later.x, -1.0f, 1e-5f);
    // Precession: over 26 years the equinox moves about 0.36 degree along the ecliptic, so a
    // star near the equinox gains that much in right ascension (Meeus' 3.07 s a year).
    const Vec3 now = starsToWorld(0.0f, 0.0f, 26.0f) * unit(0.0f, 0.0f);
    const Vec3 j2000 = starsToWorld(0.0f, 0.0f, 0.0f) * unit(0.0f, 0.0f);
    const float moved = glm::degrees(std::acos(std::clamp(glm::dot(now, j2000), -1.0f, 1.0f)));
    EXPECT_NEAR(moved, 26.0f * 0.01398f, 0.02f);
}

TEST(SkyValues, TheExposureOpensInTheDarkAndTheFaintStarsShowOnlyThere) {
    struct Case {
        float sun;
        float moon;
        float fraction;
    };
    const Case darker[] = {{20, -30, 1}, {0, -30, 1}, {-6, -30, 1}, {-12, -30, 1}, {-30, -30, 1}};
    float gain = 0.0f, limit = -10.0f;
    for (const Case& c : darker) {
        const float b = skyBrightness(c.sun, c.moon, c.fraction);
        EXPECT_GE(exposureGain(b), gain) << c.sun;
        EXPECT_GT(starMagnitudeLimit(b), limit) << c.sun;
        gain = exposureGain(b);
        limit = starMagnitudeLimit(b);
    }
    EXPECT_EQ(exposureGain(skyBrightness(40.0f, -30.0f, 1.0f)), 1.0f);
    EXPECT_LT(starMagnitudeLimit(skyBrightness(40.0f, -30.0f, 1.0f)), -2.0f); // no star by day
    // By day the eye's threshold follows the sky itself: Jupiter and Mars at their brightest
    // (-2.9) are lost, Venus at her usual -4 too; in twilight, with the sun two degrees down,
    // the brightest stars come out, and the limit runs on without a step at sunset.
    EXPECT_LT(starMagnitudeLimit(skyBrightness(40.0f, -30.0f, 1.0f)), -4.0f);
    EXPECT_NEAR(starMagnitudeLimit(skyBrightness(-2.0f, -30.0f, 1.0f)), 0.0f, 0.3f);
    for (float b = 0.03f; b < 0.08f; b *= 1.01f)
        EXPECT_LT(std::fabs(starMagnitudeLimit(b * 1.01f) - starMagnitudeLimit(b)), 0.012f) << b;
    EXPECT_GT(starMagnitudeLimit(skyBrightness(-30.0f, -30.0f, 1.0f)), 6.0f);
    // The full moon high up washes out the faint stars; a thin crescent hardly.
    const float full = starMagnitudeLimit(skyBrightness(-30.0f, 40.0f, 1.0f));
    const float crescent = starMagnitudeLimit(skyBrightness(-30.0f, 40.0f, 0.1f));
    EXPECT_LT(full, 5.0f);
    EXPECT_GT(crescent, full + 1.0f);
    EXPECT_EQ(moonLightShare(-5.0f, 1.0f), 0.0f);
    EXPECT_NEAR(moonLightShare(60.0f, 1.0f), 2.4e-6f, 0.3e-6f);
}

// By B-V: a cool giant (Betelgeuse, Antares) reddish, an A0 star (Vega) a little blue of white,
// a hot B star (Rigel) bluer still; all of luminance 1 and pale; no index measured is white.
TEST(SkyValues, StarColoursFollowTheColourIndex) {
    const Vec3 red = starColor(1.5f), vega = starColor(0.0f), rigel = starColor(-0.2f);
    EXPECT_GT(red.x / red.z, vega.x / vega.z * 1.3f);
    EXPECT_GT(rigel.z / rigel.x, vega.z / vega.x * 1.05f);
    EXPECT_GT(vega.z, vega.x);
    for (float bv : {-0.4f, 0.0f, 0.65f, 1.5f, 2.0f}) {
        const Vec3 c = starColor(bv);
        EXPECT_NEAR(0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z, 1.0f, 0.02f) << bv;
        EXPECT_LT(std::max({c.x, c.y, c.z}) / std::min({c.x, c.y, c.z}), 2.5f) << bv << ": pale";
    }
    const Vec3 unknown = starColor(std::nanf(""));
    EXPECT_NEAR(unknown.x, unknown.z, 0.02f);
}

} // namespace nimbrel::render
