// The sky through the day's end: its colour overhead and toward and away from the sun, as the
// sun goes down from the horizon to deep night, at two places.
#include "RenderFixture.h"

#include <algorithm>
#include <cmath>

namespace nimbrel::render::test {

namespace {

struct Place {
    const char* name;
    float latitude;
    float sunAzimuth; ///< where the sun sets there
};
constexpr Place PLACES[] = {{"Paris at the equinox", 48.85f, 270.0f}, {"Helsinki in June", 60.17f, 320.0f}};
constexpr float ALTITUDES[] = {0.0f, -3.0f, -6.0f, -9.0f, -12.0f, -18.0f, -30.0f};

struct Measure {
    Vec3 zenith;
    Vec3 towardSun; ///< the sky low toward the sun
    Vec3 away;      ///< the same height on the opposite side
};

} // namespace

class TwilightTest : public RenderTest {
protected:
    FrameInputs at(const Place& place, float altitude) {
        FrameInputs in = dayInputs();
        in.terrainVisible = false;
        in.latitude = place.latitude;
        in.sunAltitude = altitude;
        in.sunDirection = directionOf(altitude, place.sunAzimuth);
        in.moonAltitude = -40.0f;
        in.moonDirection = directionOf(-40.0f, place.sunAzimuth);
        in.starQuality = 0;
        in.skyQuality = 1;
        return in;
    }
    Measure measure(FrameInputs in, float sunAzimuth) {
        Measure m;
        in.cameraRotation = look(-90.0f, sunAzimuth);
        m.zenith = render(in).mean(W / 4, H / 4, 3 * W / 4, 3 * H / 4);
        // Level views: the band from 2 to 8 degrees above the horizon.
        auto band = [](const Image& img) { return img.mean(0, H / 2 - 9, W, H / 2 - 3); };
        in.cameraRotation = look(0.0f, sunAzimuth);
        m.towardSun = band(render(in));
        in.cameraRotation = look(0.0f, sunAzimuth + 180.0f);
        m.away = band(render(in));
        return m;
    }
};

float lum(Vec3 c) {
    return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
}

/// The scene's own contrast curve, which the picture is shown through: it lifts red the most.
void withSceneCurve(FrameInputs& in) {
    in.weather.contrast = true;
    in.weather.contrastRed = Vec4(1.36f, 1.42f, 0, 0);
    in.weather.contrastGreen = Vec4(1.4f, 1.31f, 0, 0);
    in.weather.contrastBlue = Vec4(1.32f, 1.1f, 0, 0);
}

float saturation(Vec3 c) {
    const float high = std::max({c.x, c.y, c.z}), low = std::min({c.x, c.y, c.z});
    return high > 0.0f ? (high - low) / high : 0.0f;
}

TEST_F(TwilightTest, TheSkyFadesThroughTwilightBlueOverheadAndGlowingTowardTheSun) {
    for (const Place& place : PLACES) {
        float previous = 1e9f;
        Measure night{};
        std::vector<Measure> all;
        for (float altitude : ALTITUDES)
            all.push_back(measure(at(place, altitude), place.sunAzimuth));
        night = all.back();
        for (size_t i = 0; i < all.size(); ++i) {
            const float altitude = ALTITUDES[i];
            const Measure& m = all[i];
            const std::string what = std::string(place.name) + ", sun at " + std::to_string(altitude);
            std::printf("%s: zenith %.0f %.0f %.0f toward %.0f %.0f %.0f away %.0f %.0f %.0f\n", what.c_str(),
                        m.zenith.x, m.zenith.y, m.zenith.z, m.towardSun.x, m.towardSun.y, m.towardSun.z,
                        m.away.x, m.away.y, m.away.z);
            // Dimmer at each step down (or equal once night has come).
            const float now = lum(m.towardSun);
            EXPECT_LE(now, previous + 1.0f) << what;
            previous = now;
            if (altitude >= -9.0f && altitude <= 0.0f) {
                EXPECT_GT(lum(m.towardSun), lum(m.away) + 2.0f) << what << ": the side toward the sun glows";
            }
            if (altitude >= -6.0f && altitude <= -3.0f) {
                EXPECT_GT(m.zenith.z, m.zenith.x * 1.1f) << what << ": blue overhead";
                EXPECT_GT(m.towardSun.x, m.towardSun.z) << what << ": a warm horizon toward the sun";
            }
            // Night is reached only below about -15 degrees.
            if (altitude >= -12.0f) {
                EXPECT_GT(lum(m.towardSun), lum(night.towardSun) + 3.0f) << what;
            }
        }
    }
}

} // namespace nimbrel::render::test

namespace nimbrel::render::test {

// As shown, through the scene's contrast curve: civil twilight blue high up, nautical deep
// blue, the band toward the sun warmer than the sky opposite, and the dark going on evenly.
TEST_F(TwilightTest, ThroughTheScenesCurveTwilightIsBlueAndDarkensToNight) {
    const Place paris = PLACES[0];
    struct Case {
        float altitude;
        float blueOverRed; ///< at least, 45 to 60 degrees up on the side away from the sun
    };
    const Case cases[] = {{-3.0f, 1.15f}, {-6.0f, 1.3f}};
    for (const Case& c : cases) {
        FrameInputs in = at(paris, c.altitude);
        withSceneCurve(in);
        in.cameraRotation = look(-52.0f, paris.sunAzimuth + 180.0f);
        const Image img = render(in);
        // 45 to 60 degrees of altitude: the rows a tenth of the frame either side of the centre.
        const Vec3 high = img.mean(0, H / 2 - H / 10, W, H / 2 + H / 10);
        const std::string what = "sun at " + std::to_string(c.altitude);
        std::printf("%s: 45-60 degrees up %.0f %.0f %.0f\n", what.c_str(), high.x, high.y, high.z);
        EXPECT_GT(high.z, high.x * c.blueOverRed) << what << ": blue, not mauve";
        EXPECT_GT(high.z, high.y * 1.1f) << what << ": blue, not grey";
        const Measure m = measure(in, paris.sunAzimuth);
        EXPECT_GT(m.towardSun.x / std::max(m.towardSun.z, 1.0f), m.away.x / std::max(m.away.z, 1.0f) + 0.1f)
            << what << ": the band toward the sun is the warmer";
    }
    float previous = 1e9f;
    for (float altitude = -6.0f; altitude >= -18.0f; altitude -= 3.0f) {
        FrameInputs in = at(paris, altitude);
        withSceneCurve(in);
        const Measure m = measure(in, paris.sunAzimuth);
        const float now = lum(m.zenith) + lum(m.towardSun);
        EXPECT_LE(now, previous + 0.5f) << "sun at " << altitude << ": darker at each step";
        previous = now;
    }
}

// Paris at midsummer midnight: the sun 17.7 degrees below the northern horizon lights no
// saturated red band there, only a faint, pale glow.
TEST_F(TwilightTest, AMidsummerMidnightHasNoRedBandInTheNorth) {
    FrameInputs in = at({"Paris in June", 48.85f, 0.0f}, -17.7f);
    withSceneCurve(in);
    in.cameraRotation = look(0.0f, 0.0f);
    const Vec3 band = render(in).mean(0, H / 2 - 9, W, H / 2 - 1);
    std::printf("northern horizon %.0f %.0f %.0f\n", band.x, band.y, band.z);
    EXPECT_LT(saturation(band), 0.45f);
    EXPECT_LT(band.x / std::max(band.x + band.y + band.z, 1.0f), 0.4f);
}

} // namespace nimbrel::render::test
