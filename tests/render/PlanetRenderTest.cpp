// The bright planets in the rendered sky: where the ephemeris library puts them for a place
// and an instant, in their colours, and only where the sky's brightness lets them through.
#include "RenderFixture.h"

#include "platform/engine/DateTime.h"
#include "platform/sky/Ephemeris.h"
#include "platform/sky/SkyInputs.h"
#include "platform/sky/SkySystem.h"
#include "render/SkyValues.h"

#include <libnova/libnova.h>

#include <cmath>

namespace nimbrel::render::test {

namespace {

constexpr float PI_F = 3.14159265f;

struct Brightest {
    int x = 0, y = 0;
    float luminance = 0.0f;
};

Brightest brightest(const Image& img) {
    Brightest b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.luminance(x, y) > b.luminance) b = {x, y, img.luminance(x, y)};
    return b;
}

// libnova's own apparent place (its J2000 place carried to the date), refracted as the sky is.
void libnovaHorizontal(void (*equ)(double, ln_equ_posn*), double jd, double latitude, double longitude,
                       double& altitude, double& azimuth) {
    ln_equ_posn j2000, ofDate;
    equ(jd, &j2000);
    ln_get_equ_prec(&j2000, jd, &ofDate);
    ln_lnlat_posn observer{longitude, latitude};
    ln_hrz_posn h;
    ln_get_hrz_from_equ(&ofDate, &observer, jd, &h);
    altitude = h.alt + refractionDegrees(h.alt);
    azimuth = std::fmod(h.az + 180.0, 360.0); // libnova counts from the south
}

// The light a picture adds over another, summed over the pixels (sRGB luminance).
float light(const Image& with, const Image& without) {
    float sum = 0.0f;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
            sum += std::max(with.luminance(x, y) - without.luminance(x, y), 0.0f);
    return sum;
}

} // namespace

// Paris, 9 June 2026, 20:30 UTC: the sun five degrees down, Venus and Jupiter a degree and a
// half apart low in the west. The scene's sky set to that place and instant is gathered; the
// camera looks at libnova's Venus through a narrow lens.
TEST_F(RenderTest, VenusAndJupiterStandWhereTheEphemerisLibraryPutsThem) {
    SkySystem* sky = SkySystem::current(scene().engine());
    ASSERT_NE(sky, nullptr);
    sky->timeOverride = sky->positionOverride = true;
    sky->latitude = 48.8566f;
    sky->longitude = 2.3522f;
    sky->utcOffset = 0.0f;
    sky->dateTime = DateTime::fromFields(2026, 6, 9, 20, 30, 0);
    const double jd = static_cast<double>(sky->utcMilliseconds()) / 86'400'000.0 + 2440587.5;
    double venusAlt, venusAz, jupiterAlt, jupiterAz;
    libnovaHorizontal(ln_get_venus_equ_coords, jd, 48.8566, 2.3522, venusAlt, venusAz);
    libnovaHorizontal(ln_get_jupiter_equ_coords, jd, 48.8566, 2.3522, jupiterAlt, jupiterAz);

    FrameInputs in = dayInputs();
    gatherSky(scene().engine(), in);
    ASSERT_LT(in.sunAltitude, -4.0f);
    ASSERT_GT(in.sunAltitude, -7.0f);
    EXPECT_NEAR(in.planets[int(Planet::Venus)].magnitude, ln_get_venus_magnitude(jd), 0.02);
    in.terrainVisible = false;
    in.fieldOfView = 8.0f;
    in.cameraRotation = look(-static_cast<float>(venusAlt), static_cast<float>(venusAz));
    const int w = 96, h = 96;
    const Image img = render(in, w, h);
    EXPECT_EQ(renderer().planetsDrawn(), 5 - 2) << "Mars and Saturn are below the horizon";
    // Venus, the brightest point, at the centre of the picture (a pixel is 0.08 degree).
    const Brightest venus = brightest(img);
    EXPECT_NEAR(venus.x, w / 2, 1.5);
    EXPECT_NEAR(venus.y, h / 2, 1.5);
    EXPECT_GT(venus.luminance, 200.0f);
    // Jupiter where libnova's place falls on this camera: right of the centre by the azimuth
    // (seen at its altitude), down by the altitude.
    const float pixel = 2.0f * std::tan(4.0f * PI_F / 180.0f) / static_cast<float>(h);
    const Vec3 toJupiter = glm::inverse(in.cameraRotation) *
                           directionOf(static_cast<float>(jupiterAlt), static_cast<float>(jupiterAz));
    const float jx = static_cast<float>(w) / 2.0f + toJupiter.x / toJupiter.z / pixel;
    const float jy = static_cast<float>(h) / 2.0f - toJupiter.y / toJupiter.z / pixel;
    ASSERT_GT(jx, 2.0f);
    ASSERT_LT(jy, static_cast<float>(h) - 2.0f);
    float jupiter = 0.0f;
    for (int y = static_cast<int>(jy) - 1; y <= static_cast<int>(jy) + 1; ++y)
        for (int x = static_cast<int>(jx) - 1; x <= static_cast<int>(jx) + 1; ++x)
            jupiter = std::max(jupiter, img.luminance(x, y) - img.luminance(x, 2));
    EXPECT_GT(jupiter, 80.0f) << "Jupiter expected near " << jx << ", " << jy;
}

// Each planet alone in the night sky, in the middle of the picture: its own colour, and the
// brighter it is the more light it gives.
TEST_F(RenderTest, PlanetsShineInTheirOwnColoursByTheirMagnitudes) {
    struct Case {
        Planet planet;
        float magnitude;
        float minRedOverBlue, maxRedOverBlue;
    };
    // Venus clips to white at her centre, so the brighter the sky behind her the less of her
    // blue shows over it: 40 degrees up the airglow keeps the sky a third over the zenith.
    const Case cases[] = {{Planet::Venus, -4.2f, 0.9f, 1.16f},
                          {Planet::Mars, -1.5f, 1.3f, 99.0f},
                          {Planet::Jupiter, -2.5f, 1.05f, 1.4f},
                          {Planet::Saturn, 0.5f, 1.08f, 1.6f}};
    for (const Case& c : cases) {
        FrameInputs in = nightInputs();
        in.terrainVisible = false;
        in.starQuality = 0;
        in.localSiderealTime = 0.0f;
        in.latitude = 90.0f; // the stars' pole overhead, the view toward a starless patch low in the south
        in.fieldOfView = 10.0f;
        in.cameraRotation = look(-40.0f, 180.0f);
        for (PlanetLight& p : in.planets)
            p = PlanetLight{};
        const Image without = render(in);
        in.planets[int(c.planet)] = {directionOf(40.0f, 180.0f), c.magnitude};
        const Image with = render(in);
        EXPECT_EQ(renderer().planetsDrawn(), 1);
        const uint8_t* p = with.at(W / 2, H / 2);
        const uint8_t* sky = without.at(W / 2, H / 2);
        const float red = static_cast<float>(p[0] - sky[0]), blue = static_cast<float>(p[2] - sky[2]);
        EXPECT_GT(red, 60.0f) << static_cast<int>(c.planet);
        EXPECT_GE(red / std::max(blue, 1.0f), c.minRedOverBlue) << static_cast<int>(c.planet);
        EXPECT_LE(red / std::max(blue, 1.0f), c.maxRedOverBlue) << static_cast<int>(c.planet);
        // A magnitude and a half fainter gives a smaller point (past a pixel's white the point
        // grows with its light, as the brightest stars do).
        in.planets[int(c.planet)].magnitude += 1.5f;
        const float fainter = light(render(in), without), full = light(with, without);
        EXPECT_LT(fainter, full * 0.97f) << static_cast<int>(c.planet);
        EXPECT_GT(fainter, full * 0.3f) << static_cast<int>(c.planet);
    }
}

// The planets at their brightest in view: none by day, Venus and Jupiter in a bright twilight,
// all in the night.
TEST_F(RenderTest, PlanetsShowOnlyWhereTheSkysBrightnessLetsThemThrough) {
    struct Case {
        float sunAltitude;
        int planetsShown;
    };
    // Venus at a usual evening brightness, the others near their brightest.
    const float magnitudes[PLANET_COUNT] = {-1.2f, -4.0f, -2.0f, -2.7f, 0.2f};
    const Case cases[] = {{50.0f, 0}, {20.0f, 0}, {-1.0f, 2}, {-4.0f, 4}, {-30.0f, 5}};
    for (const Case& c : cases) {
        FrameInputs in = dayInputs();
        in.terrainVisible = false;
        in.sunAltitude = c.sunAltitude;
        in.sunDirection = directionOf(c.sunAltitude, 300.0f);
        in.cameraRotation = look(-30.0f, 240.0f);
        for (PlanetLight& p : in.planets)
            p = PlanetLight{};
        const Image without = render(in);
        for (int i = 0; i < PLANET_COUNT; ++i)
            in.planets[i] = {
                directionOf(25.0f + 4.0f * static_cast<float>(i), 230.0f + 5.0f * static_cast<float>(i)),
                magnitudes[i]};
        const Image with = render(in);
        EXPECT_EQ(renderer().planetsDrawn(), c.planetsShown) << "sun at " << c.sunAltitude;
        if (c.planetsShown == 0)
            EXPECT_EQ(with.differingPixels(without, 1), 0) << "sun at " << c.sunAltitude;
        else
            EXPECT_GE(with.differingPixels(without, 10), c.planetsShown) << "sun at " << c.sunAltitude;
    }
}

} // namespace nimbrel::render::test
